#!/usr/bin/env python3
"""Draws the program's bitmaps, icons and cursor and writes the resource
script that names them.

    make_skin_art.py OUT_DIR

writes OUT_DIR/art/*.bmp|*.ico|*.cur and OUT_DIR/orvalo_art.rc. Everything is
drawn here from shapes; nothing is taken from elsewhere."""

import os
import sys

# The source tree stays clean: no compiled modules are written beside us.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from icons import SIZES_24, hand_cursor, icons  # noqa: E402
from pixel_art import draw_icon, write_bmp, write_cur, write_ico  # noqa: E402
from skin_bitmaps import BACKGROUND, GOLD_BAR, mix, skin_bitmaps  # noqa: E402


def toolbar_background(width, height, mark):
    """The viewer's toolbar panel and the session bar: a soft gold gradient
    across, with the program's mark of three dots at the start when `mark`."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            t = (y / max(1, height - 1)) if width > height else (x / max(1, width - 1))
            colour = mix((255, 248, 170), BACKGROUND, t)
            if (width > height and y in (0, height - 1)) or (width <= height and x in (0, width - 1)):
                colour = GOLD_BAR
            row.append(colour)
        rows.append(row)
    if mark:
        for i, colour in enumerate(((214, 48, 36), (250, 200, 40), (60, 168, 72))):
            cx, cy = (12 + i * 9, height // 2) if width > height else (width // 2, 12 + i * 9)
            for y in range(cy - 3, cy + 4):
                for x in range(cx - 3, cx + 4):
                    if 0 <= x < width and 0 <= y < height and (x - cx) ** 2 + (y - cy) ** 2 <= 10:
                        rows[y][x] = colour
    return rows


def arrow_tag():
    """The participants' name tag: a pointer arrow above a label. Black is the
    shape, white lies outside it."""
    width, height = 120, 48
    rows = [[(255, 255, 255)] * width for _ in range(height)]
    for y in range(height):
        for x in range(width):
            in_arrow = y < 22 and x <= y * 0.6 + 1 and x <= 14 - max(0, y - 16)
            in_label = 24 <= y < 46 and 0 <= x < 118
            if in_arrow or in_label:
                rows[y][x] = (0, 0, 0)
    return rows


def pattern(kind):
    rows = []
    for y in range(8):
        row = []
        for x in range(8):
            on = (x + y) % 2 == 0 if kind == 1 else (x + y) % 4 == 0
            row.append((0, 0, 0) if on else (255, 255, 255))
        rows.append(row)
    return rows


def other_bitmaps():
    return {
        'BMP_BACKGROUND': toolbar_background(40, 420, True),
        'BMP_BACKEMPTY': toolbar_background(40, 420, False),
        'BMP_BACKGROUND_SERVER': toolbar_background(641, 36, True),
        'BMP_BACKEMPTY_SERVER': toolbar_background(641, 36, False),
        'BMP_ARROW': arrow_tag(),
        'BMP_PATTERN': pattern(1),
        'BMP_PATTERN2': pattern(2),
    }


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = sys.argv[1]
    art = os.path.join(out, 'art')
    os.makedirs(art, exist_ok=True)
    lines = ['// Written by make_skin_art.py: the program\'s bitmaps, icons and cursor.', '']
    bitmaps = dict(skin_bitmaps())
    bitmaps.update(other_bitmaps())
    for name in sorted(bitmaps):
        path = os.path.join(art, name.lower() + '.bmp')
        write_bmp(path, bitmaps[name])
        lines.append('%s BITMAP "%s"' % (name, path))
    for name, layers in sorted(icons().items()):
        sizes = (16, 24, 32) if name in SIZES_24 else (16, 32)
        path = os.path.join(art, name.lower() + '.ico')
        write_ico(path, [draw_icon(size, layers) for size in sizes])
        lines.append('%s ICON "%s"' % (name, path))
    path = os.path.join(art, 'hand.cur')
    write_cur(path, draw_icon(32, hand_cursor()), (10, 1))
    lines.append('HAND CURSOR "%s"' % path)
    with open(os.path.join(out, 'orvalo_art.rc'), 'w') as f:
        f.write('\n'.join(lines) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())
