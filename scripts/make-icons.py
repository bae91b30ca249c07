#!/usr/bin/env python3
"""Draws the pictures of the design page's tools and context actions, and the program's logo.

Every picture is drawn at 1x and at twice that size (Qt's "@2x" name), from one drawing in
design units, so both sizes show the same picture:

- the tool column's pictures, "Tool/<icon name>.png", and the context actions' pictures,
  "Tool/ContextActions/<icon name>.png" (the shape tool shows its mode's action picture once a
  mode is chosen): light pictograms with accent details, each over a dark rim that keeps it
  readable on the chosen tile's accent and on the photo;
- the logo "GMRLogo.png" of the navigation drawer and the dialogs: a tooth in a ring.

The icon names are those the editing tools give (their tool table, the shape modes and the
context actions of the select, shape and simulation tools). Shapes are rasterised from their
distance to the outline, which antialiases every edge by a pixel's width. Python 3 standard
library only; the output is deterministic.

    scripts/make-icons.py [output folder, default app/resources]
"""

import math
import pathlib
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent

# A tool tile is 58 pixels with a padding of 4: its picture is 50 pixels at 1x.
ICON_SIZE = 50
LOGO_SIZE = 144

WHITE = (0.96, 0.96, 0.96)
LIGHT_GREY = (0.78, 0.78, 0.78)
GREY = (0.58, 0.58, 0.58)
ACCENT = (0x7B / 255.0, 0xD1 / 255.0, 0xE5 / 255.0)
RIM = (0.10, 0.10, 0.10)

# Line widths in design units.
LINE = 2.6
THIN = 2.0


# Geometry: every shape becomes line segments in design units.

def cubic(p0, p1, p2, p3, steps=24):
    """Points of a cubic Bezier curve after p0, up to and with p3."""
    points = []
    for i in range(1, steps + 1):
        t = i / steps
        u = 1.0 - t
        points.append(tuple(u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d
                            for a, b, c, d in zip(p0, p1, p2, p3)))
    return points


def curve(start, pieces, steps=24):
    """A chain of cubic pieces (control, control, end) from start."""
    points = [start]
    for c1, c2, end in pieces:
        points += cubic(points[-1], c1, c2, end, steps)
    return points


def circle(cx, cy, r, steps=96):
    return [(cx + r * math.cos(2 * math.pi * i / steps), cy + r * math.sin(2 * math.pi * i / steps))
            for i in range(steps)]


def polar(cx, cy, r, degrees):
    """Angles count counter-clockwise on screen, where y grows downwards."""
    return (cx + r * math.cos(math.radians(degrees)), cy - r * math.sin(math.radians(degrees)))


def arc(cx, cy, r, start, end, steps=32):
    return [polar(cx, cy, r, start + (end - start) * i / steps) for i in range(steps + 1)]


def rounded_rect(x0, y0, x1, y1, r, steps=8):
    points = []
    for cx, cy, start in ((x1 - r, y0 + r, 0), (x0 + r, y0 + r, 90), (x0 + r, y1 - r, 180),
                          (x1 - r, y1 - r, 270)):
        points += arc(cx, cy, r, start, start + 90, steps)
    return points


def star(cx, cy, outer, inner):
    """A four-pointed sparkle."""
    points = []
    for i in range(8):
        r = outer if i % 2 == 0 else inner
        a = math.pi / 2 * (i // 2) + (math.pi / 4 if i % 2 else 0.0)
        points.append((cx + r * math.cos(a), cy - r * math.sin(a)))
    return points


def rotated(points, cx, cy, degrees):
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in points]


def dashed(points, dash, gap):
    """The pieces of a polyline that a dash pattern draws."""
    pieces = []
    current = [points[0]]
    drawn, left = True, dash
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        length = math.hypot(x1 - x0, y1 - y0)
        at = 0.0
        while length - at > left:
            at += left
            point = (x0 + (x1 - x0) * at / length, y0 + (y1 - y0) * at / length)
            if drawn:
                pieces.append(current + [point])
            current = [point]
            drawn = not drawn
            left = dash if drawn else gap
        left -= length - at
        current.append((x1, y1))
    if drawn and len(current) > 1:
        pieces.append(current)
    return pieces


# The tooth of the pictograms and the logo: a crown of two lobes over two roots, in a box of
# 100 by 100. Its left half runs from the notch between the lobes to the fork of the roots; the
# right half mirrors it.
TOOTH_LEFT_HALF = [
    ((40.0, 5.5), (20.0, 0.0), (10.0, 8.0)),
    ((0.5, 16.0), (0.0, 36.0), (6.0, 50.0)),
    ((11.0, 61.0), (14.0, 76.0), (17.0, 90.0)),
    ((19.0, 99.5), (29.0, 101.0), (31.5, 91.0)),
    ((34.5, 79.0), (38.0, 64.0), (50.0, 64.0)),
]
TOOTH_NOTCH = (50.0, 15.0)


def tooth(x0, y0, width, height):
    """The tooth's closed outline in the box from (x0, y0)."""
    left = curve(TOOTH_NOTCH, TOOTH_LEFT_HALF)
    right = [(100.0 - x, y) for x, y in reversed(left)]
    return [(x0 + x * width / 100.0, y0 + y * height / 100.0) for x, y in left + right[1:-1]]


# Shapes: segments with a width (a stroke) or closed polygons (a fill, even-odd).

class Shape:
    def __init__(self, segments, width=None):
        self.segments = segments
        self.width = width


def stroke(points, width=LINE, closed=False):
    ends = points + [points[0]] if closed else points
    return Shape(list(zip(ends, ends[1:])), width)


def fill(*polygons):
    segments = []
    for polygon in polygons:
        segments += zip(polygon, polygon[1:] + polygon[:1])
    return Shape(segments)


def segment_distance(px, py, x0, y0, dx, dy, length2):
    t = 0.0 if length2 == 0.0 else max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / length2))
    return math.hypot(px - x0 - t * dx, py - y0 - t * dy)


class Canvas:
    """Premultiplied RGBA in floats; size pixels square over units design units."""

    CELL = 4

    def __init__(self, size, units):
        self.size = size
        self.scale = size / units
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]

    def coverage(self, shape, grow):
        """Per pixel index, how much of it the shape (grown by grow design units) covers."""
        s, size, cell = self.scale, self.size, self.CELL
        half = (shape.width or 0.0) * s / 2.0 + grow * s
        reach = half + 1.0
        cells = (size + cell - 1) // cell
        buckets = {}
        segments = []
        for (x0, y0), (x1, y1) in shape.segments:
            x0, y0, x1, y1 = x0 * s, y0 * s, x1 * s, y1 * s
            index = len(segments)
            segments.append((x0, y0, x1 - x0, y1 - y0, (x1 - x0) ** 2 + (y1 - y0) ** 2))
            for cx in range(max(0, int((min(x0, x1) - reach) // cell)),
                            min(cells, int((max(x0, x1) + reach) // cell) + 1)):
                for cy in range(max(0, int((min(y0, y1) - reach) // cell)),
                                min(cells, int((max(y0, y1) + reach) // cell) + 1)):
                    buckets.setdefault((cx, cy), []).append(index)

        result = {}
        filled = shape.width is None
        for py in range(size):
            y = py + 0.5
            crossings = []
            if filled:
                for x0, y0, dx, dy, _ in segments:
                    if (y0 <= y < y0 + dy) or (y0 + dy <= y < y0):
                        crossings.append(x0 + (y - y0) / dy * dx)
                crossings.sort()
            for px in range(size):
                near = buckets.get((px // cell, py // cell))
                if not near and not filled:
                    continue
                x = px + 0.5
                distance = math.inf
                for index in near or ():
                    distance = min(distance, segment_distance(x, y, *segments[index]))
                # Away from every edge, a fill covers what lies inside it entirely.
                if filled:
                    inside = sum(1 for c in crossings if c < x) % 2 == 1
                    signed = -distance if inside else distance
                else:
                    signed = distance
                value = min(1.0, max(0.0, 0.5 - (signed - half)))
                if value > 0.0:
                    result[py * size + px] = value
        return result

    def paint(self, shape, colour, opacity=1.0, grow=0.0):
        for index, value in self.coverage(shape, grow).items():
            a = value * opacity
            pixel = self.pixels[index]
            for channel in range(3):
                pixel[channel] = colour[channel] * a + pixel[channel] * (1.0 - a)
            pixel[3] = a + pixel[3] * (1.0 - a)

    def erase(self, shape, grow=0.0):
        """Clears what lies under the shape, so that a shape in front stands apart."""
        for index, value in self.coverage(shape, grow).items():
            self.pixels[index] = [c * (1.0 - value) for c in self.pixels[index]]

    def outlined(self, shape, colour, opacity=1.0):
        """The shape over a dark rim a little wider than itself."""
        self.paint(shape, RIM, 0.55 * opacity, grow=1.1)
        self.paint(shape, colour, opacity)

    def rows(self):
        """Straight-alpha RGBA rows of 8-bit levels."""
        rows = []
        for y in range(self.size):
            out = bytearray()
            for r, g, b, a in self.pixels[y * self.size:(y + 1) * self.size]:
                if a <= 0.0:
                    out += bytes(4)
                    continue
                out += bytes(min(255, int(round(c / a * 255.0))) for c in (r, g, b))
                out.append(min(255, int(round(a * 255.0))))
            rows.append(bytes(out))
        return rows


# PNG output.

def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def png_bytes(rows, size):
    previous = bytes(4 * size)
    stream = bytearray()
    for row in rows:
        left = bytes(4) + row[:-4]
        upleft = bytes(4) + previous[:-4]
        candidates = [
            row,
            bytes((row[i] - left[i]) & 0xFF for i in range(len(row))),
            bytes((row[i] - previous[i]) & 0xFF for i in range(len(row))),
            bytes((row[i] - ((left[i] + previous[i]) >> 1)) & 0xFF for i in range(len(row))),
            bytes((row[i] - paeth(left[i], previous[i], upleft[i])) & 0xFF
                  for i in range(len(row))),
        ]
        # Per row the filter whose bytes, read as signed, sum smallest.
        costs = [sum(x if x < 128 else 256 - x for x in c) for c in candidates]
        chosen = costs.index(min(costs))
        stream.append(chosen)
        stream += candidates[chosen]
        previous = row

    def chunk(kind, payload):
        body = kind + payload
        return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(stream), 9)) + chunk(b"IEND", b""))


# The pictures, each drawn on a canvas of ICON_SIZE design units.

def control_point(canvas, x, y):
    canvas.outlined(fill(circle(x, y, 2.4, 24)), ACCENT)


def draw_select(canvas):
    arrow = [(16.0, 8.0), (16.0, 39.0), (23.5, 32.0), (28.5, 43.5), (33.5, 41.3), (28.6, 30.0),
             (38.5, 30.0)]
    canvas.outlined(fill(arrow), WHITE)


def draw_tooth_outline(canvas):
    outline = tooth(11.0, 8.0, 28.0, 34.0)
    canvas.outlined(stroke(outline, closed=True), WHITE)
    # The points the outline is drawn through.
    for index in (0, len(outline) // 8, len(outline) * 7 // 8, len(outline) * 3 // 10,
                  len(outline) * 7 // 10):
        control_point(canvas, *outline[index])


CURVE = curve((9.0, 37.0), [((24.0, 46.0), (26.0, 4.0), (41.0, 13.0))])


def draw_curve(canvas):
    canvas.outlined(stroke(CURVE), WHITE)
    for x, y in (CURVE[0], CURVE[len(CURVE) // 2], CURVE[-1]):
        control_point(canvas, x, y)


def draw_line(canvas):
    canvas.outlined(stroke([(10.0, 38.0), (40.0, 12.0)]), WHITE)
    control_point(canvas, 10.0, 38.0)
    control_point(canvas, 40.0, 12.0)


def draw_rectangle(canvas):
    corners = [(10.0, 14.0), (40.0, 14.0), (40.0, 36.0), (10.0, 36.0)]
    canvas.outlined(stroke(corners, closed=True), WHITE)
    for x, y in corners:
        control_point(canvas, x, y)


def draw_sketch(canvas):
    line = curve((8.0, 31.0), [((12.0, 13.0), (19.0, 13.0), (21.0, 25.0)),
                               ((23.0, 37.0), (29.0, 39.0), (32.0, 27.0)),
                               ((34.0, 18.0), (39.0, 16.0), (42.0, 22.0))])
    canvas.outlined(stroke(line), WHITE)


def draw_angle_snap(canvas):
    vertex = (10.0, 38.0)
    canvas.outlined(stroke([(41.0, 38.0), vertex, (33.0, 15.0)]), WHITE)
    canvas.outlined(stroke(arc(*vertex, 20.0, 0.0, 45.0), THIN), ACCENT)
    # The steps the angle snaps to.
    for angle in (15.0, 30.0):
        canvas.outlined(fill(circle(*polar(*vertex, 20.0, angle), 1.8, 16)), ACCENT)


def draw_measure(canvas):
    canvas.outlined(stroke(rounded_rect(7.0, 25.0, 43.0, 37.0, 1.5), THIN, closed=True), WHITE)
    for i, x in enumerate(range(11, 40, 4)):
        canvas.outlined(stroke([(float(x), 25.0), (float(x), 31.0 if i % 2 == 0 else 28.0)], 1.6),
                        WHITE)
    # The measured distance between its two end marks.
    canvas.outlined(stroke([(9.0, 16.0), (41.0, 16.0)], THIN), ACCENT)
    for x in (9.0, 41.0):
        canvas.outlined(stroke([(x, 11.5), (x, 20.5)], THIN), ACCENT)


def draw_simulation(canvas):
    canvas.outlined(fill(tooth(9.0, 14.0, 25.0, 30.0)), WHITE)
    canvas.outlined(fill(star(36.5, 12.0, 7.0, 1.8)), ACCENT)
    canvas.outlined(fill(star(41.0, 25.5, 4.0, 1.1)), ACCENT)


def draw_lip_mask(canvas):
    upper = curve((7.0, 25.0), [((11.0, 20.0), (16.0, 14.5), (20.5, 15.0)),
                                ((23.0, 15.3), (24.0, 17.0), (25.0, 17.5)),
                                ((26.0, 17.0), (27.0, 15.3), (29.5, 15.0)),
                                ((34.0, 14.5), (39.0, 20.0), (43.0, 25.0))])
    lower = curve((43.0, 25.0), [((38.0, 37.0), (12.0, 37.0), (7.0, 25.0))])
    canvas.outlined(fill(upper + lower[1:-1]), WHITE)
    mouth = curve((9.0, 25.0), [((17.0, 28.0), (33.0, 28.0), (41.0, 25.0))])
    canvas.paint(stroke(mouth, 1.6), RIM)
    # The mask follows the lips' outline.
    for piece in dashed(circle(25.0, 25.0, 21.0, 72) + [(46.0, 25.0)], 3.0, 2.5):
        canvas.outlined(stroke(piece, 1.5), ACCENT)


def draw_templates(canvas):
    for x, y in ((7.0, 6.0), (27.0, 6.0), (7.0, 27.0), (27.0, 27.0)):
        canvas.outlined(stroke(tooth(x, y, 16.0, 18.0), 1.8, closed=True), WHITE)


def draw_mirror(canvas):
    for piece in dashed([(25.0, 8.0), (25.0, 42.0)], 3.5, 2.5):
        canvas.outlined(stroke(piece, THIN), ACCENT)
    canvas.outlined(fill([(21.5, 13.0), (21.5, 37.0), (8.5, 37.0)]), WHITE)
    canvas.outlined(stroke([(28.5, 13.0), (28.5, 37.0), (41.5, 37.0)], THIN, closed=True), WHITE)


def draw_copy(canvas):
    canvas.outlined(stroke(tooth(9.0, 7.0, 20.0, 25.0), THIN, closed=True), ACCENT)
    front = tooth(20.0, 17.0, 20.0, 25.0)
    canvas.erase(fill(front), grow=1.2)
    canvas.outlined(stroke(front, THIN, closed=True), WHITE)


def draw_delete(canvas):
    lid = stroke([(11.0, 15.0), (39.0, 15.0)])
    handle = stroke([(20.0, 15.0), (21.0, 10.5), (29.0, 10.5), (30.0, 15.0)], THIN)
    body = stroke([(14.0, 19.0), (16.0, 41.0), (34.0, 41.0), (36.0, 19.0)])
    for part in (lid, handle, body):
        canvas.outlined(part, WHITE)
    for x in (20.5, 25.0, 29.5):
        canvas.outlined(stroke([(x, 23.0), (x, 36.5)], THIN), ACCENT)


def draw_select_material(canvas):
    tab = rounded_rect(19.5, 7.0, 30.5, 38.0, 5.0)
    # A fan of shade tabs, the darkest at the back.
    for angle, colour in ((-24.0, GREY), (24.0, LIGHT_GREY), (0.0, WHITE)):
        shape = fill(rotated(tab, 25.0, 40.0, angle))
        canvas.erase(shape, grow=1.3)
        canvas.outlined(shape, colour)
    canvas.outlined(fill(circle(25.0, 40.0, 2.6, 24)), ACCENT)


def draw_whitening(canvas):
    canvas.outlined(fill(tooth(16.5, 15.5, 17.0, 22.0)), WHITE)
    for angle in (0.0, 36.0, 72.0, 108.0, 144.0, 180.0):
        ray = [polar(25.0, 27.0, 15.0, angle), polar(25.0, 27.0, 20.0, angle)]
        canvas.outlined(stroke(ray, THIN), ACCENT)


def draw_smudge(canvas):
    path = curve((9.0, 40.0), [((14.0, 28.0), (22.0, 32.0), (31.0, 19.0))], 32)
    # A trail that widens and brightens towards the fingertip.
    for i, ((x0, y0), (x1, y1)) in enumerate(zip(path, path[1:])):
        t = i / (len(path) - 2)
        canvas.paint(stroke([(x0, y0), (x1, y1)], 1.5 + 8.0 * t), LIGHT_GREY, 0.12 + 0.10 * t)
    canvas.outlined(fill(circle(33.0, 16.5, 6.5, 48)), WHITE)
    canvas.outlined(stroke(arc(33.0, 16.5, 9.5, 200.0, 300.0), THIN), ACCENT)


def draw_logo(canvas):
    canvas.paint(stroke(circle(72.0, 72.0, 64.0, 192), 7.0, closed=True), ACCENT)
    canvas.paint(fill(tooth(43.0, 39.0, 58.0, 64.0)), WHITE)


TOOLS = {
    "Select": draw_select,
    "DrawTooth": draw_tooth_outline,
    "Curve": draw_curve,
    "Measure": draw_measure,
    "Simulation": draw_simulation,
    "LipMask": draw_lip_mask,
    "Templates": draw_templates,
}

CONTEXT_ACTIONS = {
    "Mirror": draw_mirror,
    "Copy": draw_copy,
    "Delete": draw_delete,
    "AngleSnap": draw_angle_snap,
    "Curve": draw_curve,
    "Line": draw_line,
    "Rectangle": draw_rectangle,
    "Free_curve": draw_sketch,
    "Simulation_import": draw_select_material,
    "Simulate_whitening": draw_whitening,
    "Simulate_Smudge": draw_smudge,
}


def write(path, draw, units):
    for factor, suffix in ((1, ""), (2, "@2x")):
        canvas = Canvas(units * factor, units)
        draw(canvas)
        target = path.with_name(path.stem + suffix + path.suffix)
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(png_bytes(canvas.rows(), canvas.size))


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "app/resources"
    for name, draw in TOOLS.items():
        write(out / "Tool" / f"{name}.png", draw, ICON_SIZE)
    for name, draw in CONTEXT_ACTIONS.items():
        write(out / "Tool/ContextActions" / f"{name}.png", draw, ICON_SIZE)
    write(out / "GMRLogo.png", draw_logo, LOGO_SIZE)


if __name__ == "__main__":
    main()
