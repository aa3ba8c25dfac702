"""The skin's bitmaps: the window frame, the caption buttons and the four
nine-piece push-button sets, in the warm yellow of the unshifted skin. The
client background is BACKGROUND exactly, so a bitmap pixel of that colour and
the window background stay equal under any colour shift."""

from pixel_art import Canvas, line, rrect, union

BACKGROUND = (254, 244, 75)
OUTLINE = (128, 92, 16)
HIGHLIGHT = (255, 250, 190)
INNER_SHADE = (214, 168, 36)
GOLD_BAR = (214, 168, 36)


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


# The caption band, top row first: outline, highlight, a gradient, a darker
# row and the shade line above the client area.
TITLE_TOP = (255, 247, 150)
TITLE_BOTTOM = (250, 218, 62)


def title_row(y):
    if y == 0:
        return OUTLINE
    if y == 1:
        return HIGHLIGHT
    if y == 24:
        return (236, 196, 52)
    if y == 25:
        return INNER_SHADE
    return mix(TITLE_TOP, TITLE_BOTTOM, (y - 2) / 21.0)


# The side and bottom edges, from the outside in.
EDGE = [OUTLINE, (255, 246, 150), (250, 224, 76), (248, 216, 64), (236, 196, 52), INNER_SHADE]


def solid(width, height, colour_at):
    return [[colour_at(x, y) for x in range(width)] for y in range(height)]


def frame_set():
    """The eight active frame pieces as rows of (r, g, b)."""
    pieces = {}
    pieces['BMP_TITLE'] = solid(52, 26, lambda x, y: title_row(y))

    def left_up(x, y):
        # The window region rounds this corner with an 11 x 11 ellipse; the
        # outline follows its arc.
        d = ((x + 0.5 - 5.5) ** 2 + (y + 0.5 - 5.5) ** 2) ** 0.5
        if x < 6 and y < 6 and d > 4.6:
            return OUTLINE
        if x == 0:
            return OUTLINE
        if x == 1 and y > 0:
            return HIGHLIGHT if y < 24 else EDGE[1]
        return title_row(y)

    pieces['BMP_LEFTUP'] = solid(6, 26, left_up)
    pieces['BMP_RIGHTUP'] = solid(6, 26, lambda x, y: left_up(5 - x, y))
    pieces['BMP_LEFT'] = solid(6, 50, lambda x, y: EDGE[x])
    pieces['BMP_RIGHT'] = solid(6, 50, lambda x, y: EDGE[5 - x])
    pieces['BMP_DOWN'] = solid(50, 6, lambda x, y: EDGE[5 - y])

    def left_down(x, y):
        # Where the left edge turns into the bottom edge: the outer ring wins.
        return EDGE[min(x, 5 - y)]

    pieces['BMP_LEFTDOWN'] = solid(6, 6, left_down)
    pieces['BMP_RIGHTDOWN'] = solid(6, 6, lambda x, y: left_down(5 - x, y))
    return pieces


def caption_button(width, glyph, look, close):
    """One caption button, drawn over the caption band where it sits (y 5)."""
    canvas = Canvas(width, 18)
    for y in range(18):
        for x in range(width):
            canvas.put(x, y, title_row(y + 5))
    if close:
        faces = {'': ((236, 92, 64), (190, 40, 24)), 'HOT': ((252, 132, 104), (214, 62, 40)),
                 'DOWN': ((168, 32, 18), (206, 64, 42))}
        edge, ink = (120, 24, 12), (255, 255, 255)
    else:
        faces = {'': ((255, 240, 150), (238, 198, 56)), 'HOT': ((255, 252, 214), (250, 220, 96)),
                 'DOWN': ((224, 178, 40), (246, 214, 70))}
        edge, ink = (150, 108, 20), (88, 58, 8)
    top, bottom = faces[look]
    body = rrect(0.5, 0.5, width - 0.5, 17.5, 3.5)
    canvas.shape(body[0], edge, 1.0, body[1])
    for y in range(18):
        inner = rrect(1.5, 1.5, width - 1.5, 16.5, 2.5)
        colour = mix(top, bottom, y / 17.0)
        canvas.shape(inner[0], colour, 1.0, (0, y, width, y + 1))
    shift = 1 if look == 'DOWN' else 0
    for shape in glyph(width, shift):
        canvas.shape(shape[0], ink, 1.0, shape[1])
    return canvas.rows_rgb()


def glyph_close(width, s):
    c = width / 2.0 + s
    m = 9 + s
    return [line(c - 4, m - 4, c + 4, m + 4, 2.2), line(c - 4, m + 4, c + 4, m - 4, 2.2)]


def glyph_minimise(width, s):
    return [rrect(4.5 + s, 11.5 + s, 13.5 + s, 13.5 + s, 0.5)]


def glyph_maximise(width, s):
    outer = rrect(4.5 + s, 4.5 + s, 13.5 + s, 13.5 + s, 0.5)
    hole = rrect(6 + s, 7 + s, 12 + s, 12 + s, 0)
    return [(lambda x, y: outer[0](x, y) and not hole[0](x, y), outer[1])]


def glyph_restore(width, s):
    back = rrect(7 + s, 3.5 + s, 14.5 + s, 10.5 + s, 0)
    back_hole = rrect(8.2 + s, 5.5 + s, 13.3 + s, 9.3 + s, 0)
    front = rrect(3.5 + s, 7 + s, 11 + s, 14.5 + s, 0)
    front_hole = rrect(4.7 + s, 9 + s, 9.8 + s, 13.3 + s, 0)
    return [(lambda x, y: (back[0](x, y) and not back_hole[0](x, y) and not front[0](x, y)) or
             (front[0](x, y) and not front_hole[0](x, y)), union(back, front)[1])]


def caption_buttons():
    out = {}
    kinds = [('BMP_BUTTON_X', 19, glyph_close, True), ('BMP_BUTTON_MAX', 18, glyph_maximise, False),
             ('BMP_BUTTON_RES', 18, glyph_restore, False), ('BMP_BUTTON_MIN', 18, glyph_minimise, False)]
    for name, width, glyph, close in kinds:
        for look in ('', 'HOT', 'DOWN'):
            out[name + ('_' + look if look else '')] = caption_button(width, glyph, look, close)
    return out


# Push buttons: one 28 x 28 button per look, cut into its nine pieces (4 x 4
# corners, 20 x 4 and 4 x 20 edges, a 20 x 20 face). The face and the side
# edges share one vertical gradient, so that they stay in line when stretched.
BUTTON_LOOKS = {
    '': dict(edge=(170, 126, 28), top=(255, 253, 232), bottom=(255, 236, 150), ring=None),
    '_SEL': dict(edge=(186, 110, 4), top=(255, 232, 150), bottom=(255, 196, 70), ring=None),
    '_HOT': dict(edge=(196, 118, 8), top=(255, 255, 246), bottom=(255, 228, 120), ring=(255, 186, 52)),
    '_PRESSED': dict(edge=(146, 100, 18), top=(236, 200, 84), bottom=(252, 234, 156), ring=(214, 168, 52)),
}


def push_button(look):
    canvas = Canvas(28, 28)
    for y in range(28):
        for x in range(28):
            canvas.put(x, y, BACKGROUND)
    outer = rrect(0, 0, 28, 28, 4)
    canvas.shape(outer[0], look['edge'], 1.0, outer[1])
    for y in range(28):
        colour = mix(look['top'], look['bottom'], max(0.0, min(1.0, (y - 1) / 25.0)))
        inner = rrect(1, 1, 27, 27, 3)
        canvas.shape(inner[0], colour, 1.0, (0, y, 28, y + 1))
    if look['ring']:
        ring_outer = rrect(1, 1, 27, 27, 3)
        ring_inner = rrect(2, 2, 26, 26, 2)
        canvas.shape(lambda x, y: ring_outer[0](x, y) and not ring_inner[0](x, y), look['ring'], 1.0,
                     (0, 0, 28, 28))
    return canvas.rows_rgb()


def cut(rows, x, y, w, h):
    return [row[x:x + w] for row in rows[y:y + h]]


def push_buttons():
    out = {}
    for suffix, look in BUTTON_LOOKS.items():
        full = push_button(look)
        parts = {
            'LEFTUP': (0, 0, 4, 4), 'UP': (4, 0, 20, 4), 'RIGHTUP': (24, 0, 4, 4),
            'LEFT': (0, 4, 4, 20), 'FACE': (4, 4, 20, 20), 'RIGHT': (24, 4, 4, 20),
            'LEFTDOWN': (0, 24, 4, 4), 'DOWN': (4, 24, 20, 4), 'RIGHTDOWN': (24, 24, 4, 4),
        }
        for name, box in parts.items():
            out['BMP_BUTTON_' + name + suffix] = cut(full, *box)
    return out


def skin_bitmaps():
    out = {}
    out.update(frame_set())
    out.update(caption_buttons())
    out.update(push_buttons())
    return out
