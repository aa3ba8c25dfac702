"""A tiny rasteriser for the program's own pixel art: shapes in a 32-unit
square (or pixel coordinates on bitmaps), sampled 4 x 4 per pixel, and
writers for BMP, ICO and CUR files. Standard library only."""

import math
import struct

SAMPLES = 4


class Canvas:
    """RGBA pixels, each channel 0..255 as floats, top row first."""

    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.pixels = [[list(fill) for _ in range(width)] for _ in range(height)]

    def put(self, x, y, colour, coverage=1.0):
        if coverage <= 0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        r, g, b = colour[:3]
        a = (colour[3] / 255.0 if len(colour) > 3 else 1.0) * coverage
        dst = self.pixels[y][x]
        da = dst[3] / 255.0
        out_a = a + da * (1 - a)
        if out_a <= 0:
            return
        for i, c in enumerate((r, g, b)):
            dst[i] = (c * a + dst[i] * da * (1 - a)) / out_a
        dst[3] = out_a * 255.0

    def shape(self, inside, colour, scale=1.0, box=None):
        """Fills every pixel by the share of its samples for which
        inside(x, y) holds; x and y are in shape units (pixel / scale)."""
        x0, y0, x1, y1 = box if box else (0, 0, self.width, self.height)
        x0, y0 = max(0, int(x0 * scale) - 1), max(0, int(y0 * scale) - 1)
        x1, y1 = min(self.width, int(math.ceil(x1 * scale)) + 1), min(self.height, int(math.ceil(y1 * scale)) + 1)
        step = 1.0 / SAMPLES
        for py in range(y0, y1):
            for px in range(x0, x1):
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        if inside((px + (sx + 0.5) * step) / scale, (py + (sy + 0.5) * step) / scale):
                            hits += 1
                self.put(px, py, colour, hits / (SAMPLES * SAMPLES))

    def rows_rgb(self, background=(255, 255, 255)):
        """Opaque rows: each pixel over `background`."""
        out = []
        for row in self.pixels:
            line = []
            for r, g, b, a in row:
                k = a / 255.0
                line.append(tuple(int(round(c * k + bg * (1 - k))) for c, bg in zip((r, g, b), background)))
            out.append(line)
        return out


# Shapes: each returns (inside(x, y), bounding box).

def circle(cx, cy, r):
    return (lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r), (cx - r, cy - r, cx + r, cy + r)


def ring(cx, cy, r, width, start=None, end=None):
    """A ring of `width` at radius r; with start/end (degrees, 0 = right,
    counter-clockwise as on screen with y down: 90 = up) only that arc."""

    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2:
            return False
        if start is None:
            return True
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        s, e = start % 360, end % 360
        return s <= a <= e if s <= e else (a >= s or a <= e)

    h = r + width
    return inside, (cx - h, cy - h, cx + h, cy + h)


def rect(x0, y0, x1, y1):
    return (lambda x, y: x0 <= x <= x1 and y0 <= y <= y1), (x0, y0, x1, y1)


def rrect(x0, y0, x1, y1, radius):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius

    return inside, (x0, y0, x1, y1)


def poly(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                hit = not hit
        return hit

    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return inside, (min(xs), min(ys), max(xs), max(ys))


def line(x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-9

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= width / 2

    h = width / 2 + 1
    return inside, (min(x0, x1) - h, min(y0, y1) - h, max(x0, x1) + h, max(y0, y1) + h)


def minus(a, b):
    """Shape a without shape b."""
    return (lambda x, y: a[0](x, y) and not b[0](x, y)), a[1]


def union(*shapes):
    boxes = [s[1] for s in shapes]
    box = (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes))
    return (lambda x, y: any(s[0](x, y) for s in shapes)), box


def draw_icon(size, layers):
    """layers: (shape, colour) pairs in 32-unit coordinates."""
    canvas = Canvas(size, size)
    scale = size / 32.0
    for shape, colour in layers:
        canvas.shape(shape[0], colour, scale, shape[1])
    return canvas


# File writers.

def _bmp_rows(rows):
    data = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        while len(line) % 4:
            line.append(0)
        data += line
    return bytes(data)


def write_bmp(path, rows):
    """A 24-bit bottom-up BMP of opaque (r, g, b) rows."""
    height, width = len(rows), len(rows[0])
    pixels = _bmp_rows(rows)
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + pixels)


def _icon_image(canvas):
    """The DIB of one icon or cursor image: 32-bit colour with alpha, then
    the 1-bit mask (set where the pixel is transparent), both bottom-up."""
    size_w, size_h = canvas.width, canvas.height
    info = struct.pack('<IiiHHIIiiII', 40, size_w, size_h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    for row in reversed(canvas.pixels):
        bits = 0
        line = bytearray()
        for i, (r, g, b, a) in enumerate(row):
            ai = int(round(a))
            colour += bytes((int(round(b)), int(round(g)), int(round(r)), ai)) if ai else bytes(4)
            bits = (bits << 1) | (1 if ai < 128 else 0)
            if i % 8 == 7:
                line.append(bits)
                bits = 0
        if size_w % 8:
            line.append(bits << (8 - size_w % 8))
        while len(line) % 4:
            line.append(0)
        mask += line
    return info + bytes(colour) + bytes(mask)


def _write_group(path, kind, canvases, hotspot=(0, 0)):
    images = [_icon_image(c) for c in canvases]
    out = bytearray(struct.pack('<HHH', 0, kind, len(images)))
    offset = 6 + 16 * len(images)
    for canvas, image in zip(canvases, images):
        a, b = (1, 32) if kind == 1 else hotspot
        out += struct.pack('<BBBBHHII', canvas.width % 256, canvas.height % 256, 0, 0, a, b, len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    with open(path, 'wb') as f:
        f.write(out)


def write_ico(path, canvases):
    _write_group(path, 1, canvases)


def write_cur(path, canvas, hotspot):
    _write_group(path, 2, [canvas], hotspot)
