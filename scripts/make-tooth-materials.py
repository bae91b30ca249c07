#!/usr/bin/env python3
"""Draws the tooth materials of SimulationMaterials/.

Every material folder holds one image per tooth number in four shades (normal or whitened, with
or without highlights), each at 1x and at twice that size (@2x), and a material_preview.png.
A tooth image is the crown seen from the front on a transparent background: an enamel gradient
from a warmer cervical third to a lighter incisal third, the labial surface darkening towards
its proximal sides, and a soft, slightly translucent incisal edge.

A fill shows its @2x image at half scale, stretched to its outline's box in the ratio of that box
to the tooth's default box, so an image is sized after the default box of its tooth (read from
vellum/scene/ToothDefaults.cpp): 1x is the box, @2x twice that. Upper teeth have the cervical end
at the top, lower teeth at the bottom; the teeth of the patient's right (quadrants 1 and 4) show
their mesial side to the right, towards the midline.

The shading adds whole-number terms that each depend on the row or on the column alone, so PNG's
row filters predict most of an image and the files stay small. Python 3 standard library only;
the output is deterministic.

    scripts/make-tooth-materials.py [output folder, default SimulationMaterials]
"""

import math
import pathlib
import re
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent

FRONT_TEETH = [11, 12, 13, 14, 15, 21, 22, 23, 24, 25]
ALL_TEETH = FRONT_TEETH + [16, 26, 31, 32, 33, 34, 35, 41, 42, 43, 44, 45]

# Per material: the teeth it holds and its shade as cervical, body and incisal colour (0..1).
MATERIALS = {
    "GMR-Frenalto": (ALL_TEETH, ((0.86, 0.78, 0.62), (0.93, 0.89, 0.80), (0.96, 0.95, 0.92))),
    "QUIX-SS1": (FRONT_TEETH, ((0.91, 0.87, 0.77), (0.96, 0.94, 0.89), (0.98, 0.98, 0.97))),
    "QUIX-SS7": (FRONT_TEETH, ((0.80, 0.68, 0.50), (0.89, 0.82, 0.68), (0.93, 0.90, 0.84))),
}

# Folder, whitened, highlights.
SHADES = [
    ("NormalShade/NoHighlights", False, False),
    ("Whitened/NoHighlights", True, False),
    ("NormalShade/Highlights", False, True),
    ("Whitened/Highlights", True, True),
]

# Translucent enamel at the incisal edge lets the mouth's darkness through.
EDGE_TINT = (0.70, 0.73, 0.79)


def smoothstep(e0, e1, x):
    t = min(1.0, max(0.0, (x - e0) / (e1 - e0)))
    return t * t * (3.0 - 2.0 * t)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def luminance(c):
    return 0.3 * c[0] + 0.55 * c[1] + 0.15 * c[2]


def rounded_intersection(a, b, r):
    """Distance inside two overlapping regions (positive inside), their corner rounded by r."""
    if a < r and b < r:
        return r - math.hypot(r - a, r - b)
    return min(a, b)


def tooth_boxes():
    """Full size of each tooth's default box by tooth number."""
    source = (ROOT / "vellum/scene/ToothDefaults.cpp").read_text()
    rows = re.findall(r'\{"(\d\d)", [-\d.]+f, [-\d.]+f, ([\d.]+)f, ([\d.]+)f\}', source)
    boxes = {int(tag): (2.0 * float(ox), 2.0 * float(oy)) for tag, ox, oy in rows}
    if 13 not in boxes:
        sys.exit("No tooth boxes found in vellum/scene/ToothDefaults.cpp")
    return boxes


class ToothForm:
    """The crown outline of one kind of tooth in u (-1 distal .. 1 mesial) and v (0 cervical ..
    1 incisal), as fractions of the half width and of the height."""

    def __init__(self, number):
        self.kind = number % 10
        self.lower = number // 10 in (3, 4)
        # cervical_width, widest, incisal_width: half width at the cervical line, the height of
        # the widest point, half width at the incisal end. cervical_rise, zenith: how far the
        # cervical line drops at the sides, and where its top lies. corners: incisal corner radii
        # (mesial, distal) in half widths. cusp: tip, mesial and distal slope (height per u).
        self.cusp = None
        if self.lower and self.kind in (1, 2):
            self.cervical_width, self.widest, self.incisal_width = 0.64, 0.80, 1.0
            self.cervical_rise, self.zenith = 0.12, 0.0
            self.corners = (0.10, 0.14)
        elif self.kind == 1:
            self.cervical_width, self.widest, self.incisal_width = 0.78, 0.70, 0.99
            self.cervical_rise, self.zenith = 0.18, -0.15
            self.corners = (0.10, 0.26)
        elif self.kind == 2:
            self.cervical_width, self.widest, self.incisal_width = 0.72, 0.66, 0.96
            self.cervical_rise, self.zenith = 0.19, -0.12
            self.corners = (0.18, 0.36)
        elif self.kind == 3:
            self.cervical_width, self.widest, self.incisal_width = 0.70, 0.56, 0.90
            self.cervical_rise, self.zenith = 0.19, -0.08
            self.corners = (0.26, 0.30)
            # The mesial cusp ridge is the shorter one.
            self.cusp = (0.12, 0.15, 0.19)
        elif self.kind in (4, 5):
            self.cervical_width, self.widest, self.incisal_width = 0.70, 0.52, 0.86
            self.cervical_rise, self.zenith = 0.17, 0.0
            self.corners = (0.30, 0.32)
            self.cusp = (0.04, 0.15, 0.16)
        else:
            self.cervical_width, self.widest, self.incisal_width = 0.86, 0.55, 0.94
            self.cervical_rise, self.zenith = 0.09, 0.0
            self.corners = (0.26, 0.26)

    def half_width(self, v):
        if v < self.widest:
            t = max(0.0, v) / self.widest
            return self.cervical_width + (1.0 - self.cervical_width) * (1.0 - (1.0 - t) ** 2)
        t = min(1.0, (v - self.widest) / (1.0 - self.widest))
        return 1.0 - (1.0 - self.incisal_width) * t * t

    def cervical_line(self, u):
        d = (u - self.zenith) / (1.0 + abs(self.zenith))
        return self.cervical_rise * d * d

    def incisal_line(self, u):
        if self.kind == 6:
            # Two buccal cusps with a shallow groove between them.
            groove = 0.035 * max(0.0, 1.0 - abs(u) / 0.25) ** 2
            return 1.0 - 0.08 * (abs(u) - 0.45) ** 2 - groove
        if self.cusp is None:
            return 1.0 - 0.02 * u * u
        tip, mesial, distal = self.cusp
        d = u - tip
        slope = mesial if d > 0 else distal
        return 1.0 - slope * (math.sqrt(d * d + 0.08) - math.sqrt(0.08))


class ToothImage:
    """One tooth at one pixel size: per pixel its alpha and where it lies on the crown."""

    def __init__(self, number, width, height, pixel_ratio):
        self.form = form = ToothForm(number)
        mesial_right = number // 10 in (1, 4)
        margin_x = max(1.5, 0.035 * width)
        margin_y = max(1.5, 0.025 * height)
        body_w = width - 2.0 * margin_x
        body_h = height - 2.0 * margin_y
        soft = 1.1 * pixel_ratio
        cervical_round = 0.16 * body_w
        edge = 0.10 * body_h

        # Shading is drawn at 1x, in blocks of pixel_ratio pixels: the gradients are too smooth
        # to show the difference, and repeated rows compress to almost nothing. The outline and
        # its alpha take every pixel.
        def across(px):
            x = (px + 0.5 - margin_x) / body_w * 2.0 - 1.0
            return x if mesial_right else -x

        def along(py):
            y = (py + 0.5 - margin_y) / body_h
            return 1.0 - y if form.lower else y

        def block(p):
            return p - p % pixel_ratio + 0.5 * (pixel_ratio - 1)

        # Per column its u; per row its v and its half width (in steps, so that rows of one step
        # shade alike); per pixel its alpha and how much of the incisal edge's tint it takes.
        self.columns = [across(block(px)) for px in range(width)]
        self.rows = []
        self.pixels = []
        for py in range(height):
            v = along(py)
            shade_v = along(block(py))
            w = form.half_width(v)
            shade_w = round(form.half_width(shade_v) * 50.0) / 50.0
            self.rows.append((min(1.0, max(0.0, shade_v)), shade_w))
            line = []
            for px, shade_u in enumerate(self.columns):
                u = across(px)
                side = (w - abs(u)) * body_w * 0.5
                cervical = (v - form.cervical_line(u)) * body_h
                incisal = (form.incisal_line(u) - v) * body_h
                corner = form.corners[0 if u > 0 else 1] * body_w * 0.5
                inside = rounded_intersection(side, incisal, corner)
                inside = rounded_intersection(inside, cervical, cervical_round)
                translucency = 1.0 - smoothstep(0.0, edge, incisal)
                alpha = smoothstep(-0.5 * soft, 1.5 * soft, inside) * (1.0 - 0.35 * translucency)
                shade_incisal = (form.incisal_line(shade_u) - shade_v) * body_h
                tint = round(16.0 * (1.0 - smoothstep(0.0, edge, shade_incisal))) / 16.0
                line.append((alpha, tint))
            self.pixels.append(line)


# How much darker a tooth shows the further back it stands in the arch.
DEPTH = {1: 1.0, 2: 0.975, 3: 0.95, 4: 0.92, 5: 0.90, 6: 0.86}


def tooth_palette(palette, form, whitened):
    """The material's colours as this tooth shows them in this shade."""
    colours = palette
    if form.kind == 3:
        # Canines carry more chroma.
        colours = tuple(tuple(luminance(c) + (x - luminance(c)) * 1.2 for x in c) for c in colours)
    colours = tuple(tuple(x * DEPTH[form.kind] for x in c) for c in colours)
    if whitened:
        colours = tuple(mix(c, (luminance(c),) * 3, 0.7) for c in colours)
        colours = tuple(tuple(x + (1.0 - x) * 0.45 for x in c) for c in colours)
    return colours


def row_colour(colours, v):
    cervical, body, incisal = colours
    colour = mix(cervical, body, smoothstep(0.0, 0.45, v))
    colour = mix(colour, incisal, smoothstep(0.50, 0.92, v))
    # A touch of shadow where the crown meets the gum.
    shadow = 1.0 - 0.07 * (1.0 - smoothstep(0.0, 0.16, v))
    return tuple(x * shadow for x in colour)


def to_level(x):
    return int(round(x * 255.0))


# Reflections on the labial surface: centre u and v, extent in u and v, strength. A tall soft one
# on the convexity, weaker ones along the marginal ridges.
REFLECTIONS = [(0.15, 0.45, 0.20, 0.30, 0.55), (0.70, 0.50, 0.10, 0.40, 0.24),
               (-0.64, 0.50, 0.10, 0.36, 0.16)]


def reflection_terms(form, columns, rows, sheen):
    """Per reflection and channel its column and row levels: a pixel lights by
    max(0, column + row - full), a soft spot whose levels are whole sums of a column's and a
    row's."""
    terms = []
    for index, (u0, v0, su, sv, strength) in enumerate(REFLECTIONS):
        if index == 0 and form.cusp:
            # On a canine or premolar the main reflection runs down the cusp's ridge.
            u0 = form.cusp[0]
        for weight in (strength * x for x in sheen):
            by_column = [to_level(weight * math.exp(-((u - u0) / su) ** 2)) for u in columns]
            by_row = [to_level(weight * math.exp(-((v - v0) / sv) ** 2)) for v, _ in rows]
            terms.append((by_column, by_row, to_level(weight)))
    return terms


def render(tooth, palette, whitened, highlights):
    """RGBA rows. Transparent pixels carry the tooth's colour too, so that filtering adds no dark
    fringe to its edge."""
    form = tooth.form
    colours = tooth_palette(palette, form, whitened)
    body = colours[1]
    lobed = form.kind in (1, 2) and not form.lower
    edge_colour = tuple(t - x for t, x in zip(EDGE_TINT, body))
    sheen = tuple(1.0 - x for x in body)

    # Per column and half width: the labial surface turning away towards the proximal sides.
    curvature = {}

    def column_terms(w):
        if w not in curvature:
            terms = []
            for u in tooth.columns:
                a = min(1.0, abs(u) / max(w, 0.05))
                shade = -0.17 * a ** 2.5 - 0.10 * a ** 12
                terms.append(tuple(to_level(x * shade) for x in body))
            curvature[w] = terms
        return curvature[w]

    # The three labial lobes of an upper incisor, faint, in its incisal half.
    lobes = [sum(math.exp(-((u - k) / 0.17) ** 2) for k in (-0.52, 0.0, 0.52)) - 0.6
             for u in tooth.columns]

    reflections = reflection_terms(form, tooth.columns, tooth.rows, sheen) if highlights else []

    rows = []
    for y, ((v, w), line) in enumerate(zip(tooth.rows, tooth.pixels)):
        base = tuple(to_level(x) for x in row_colour(colours, v))
        lobe_weight = round(8.0 * smoothstep(0.4, 0.7, v)) / 8.0 * 0.018 if lobed else 0.0
        out = bytearray()
        for x, (terms, lobe, (alpha, tint)) in enumerate(zip(column_terms(w), lobes, line)):
            for channel in range(3):
                level = base[channel] + terms[channel]
                level += to_level(body[channel] * lobe * lobe_weight)
                level += to_level(edge_colour[channel] * 0.55 * tint)
                for by_column, by_row, full in reflections[channel::3]:
                    level += max(0, by_column[x] + by_row[y] - full)
                out.append(max(0, min(255, level)))
            # Alpha in steps of eight levels: the edge looks the same and compresses better.
            out.append(min(255, 8 * round(alpha * 255.0 / 8.0)))
        rows.append(bytes(out))
    return rows


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filtered(row, previous):
    """The row under each of PNG's five filters (4 bytes per pixel)."""
    n = len(row)
    left = bytes(4) + row[:-4]
    upleft = bytes(4) + previous[:-4]
    return [
        row,
        bytes((row[i] - left[i]) & 0xFF for i in range(n)),
        bytes((row[i] - previous[i]) & 0xFF for i in range(n)),
        bytes((row[i] - ((left[i] + previous[i]) >> 1)) & 0xFF for i in range(n)),
        bytes((row[i] - paeth(left[i], previous[i], upleft[i])) & 0xFF for i in range(n)),
    ]


def png_bytes(rows, width, height):
    previous = bytes(4 * width)
    streams = [bytearray() for _ in range(6)]
    for row in rows:
        candidates = filtered(row, previous)
        # One filter for every row, or per row the one whose bytes, read as signed, sum smallest.
        costs = [sum(x if x < 128 else 256 - x for x in c) for c in candidates]
        for kind, stream in enumerate(streams):
            chosen = kind if kind < 5 else costs.index(min(costs))
            stream.append(chosen)
            stream += candidates[chosen]
        previous = row
    compressed = min((zlib.compress(bytes(stream), 9) for stream in streams), key=len)

    def chunk(kind, payload):
        body = kind + payload
        return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", compressed) + chunk(b"IEND", b""))


# The preview's mouth: centre, radii (fractions of the preview) and colour.
MOUTH = ((0.5, 0.5), (0.48, 0.34), (0.33, 0.10, 0.12))


def preview_rows(palette, size):
    """The front teeth in a dark mouth, in the normal shade with highlights."""
    (cx, cy), (rx, ry), dark = MOUTH
    canvas = []
    for py in range(size):
        line = []
        for px in range(size):
            d = math.hypot((px + 0.5) / size - cx, ((py + 0.5) / size - cy) * rx / ry)
            line.append(dark + (smoothstep(0.0, 1.5 / size, rx - d),))
        canvas.append(line)
    # Tooth, centre x, top, width and height as fractions of the preview: the lower incisors
    # first, partly behind the upper ones; the upper centrals longer than the laterals.
    layout = [(42, 0.31, 0.48, 0.15, 0.20), (41, 0.435, 0.49, 0.14, 0.21),
              (31, 0.565, 0.49, 0.14, 0.21), (32, 0.69, 0.48, 0.15, 0.20),
              (12, 0.225, 0.25, 0.18, 0.27), (22, 0.775, 0.25, 0.18, 0.27),
              (11, 0.39, 0.23, 0.22, 0.33), (21, 0.61, 0.23, 0.22, 0.33)]
    for number, centre, top, width, height in layout:
        w, h = round(width * size), round(height * size)
        tooth = ToothImage(number, w, h, size // 64)
        left, top = round(centre * size - w / 2), round(top * size)
        for y, row in enumerate(render(tooth, palette, False, True)):
            for x in range(w):
                r, g, b, a = (c / 255.0 for c in row[4 * x:4 * x + 4])
                under = canvas[top + y][left + x]
                out_a = a + under[3] * (1.0 - a)
                if out_a > 0.0:
                    canvas[top + y][left + x] = tuple(
                        (c * a + d * under[3] * (1.0 - a)) / out_a for c, d in zip((r, g, b), under)
                    ) + (out_a,)
    return [bytes(to_level(c) for pixel in line for c in pixel) for line in canvas]


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "SimulationMaterials"
    boxes = tooth_boxes()
    for material, (teeth, palette) in MATERIALS.items():
        folder = out / material
        for number in teeth:
            # Teeth without a default box of their own take the box of 13, as their outlines do.
            box_w, box_h = boxes.get(number, boxes[13])
            for factor, suffix in ((1, ""), (2, "@2x")):
                width = factor * max(1, round(box_w))
                height = factor * max(1, round(box_h))
                tooth = ToothImage(number, width, height, factor)
                for shade, whitened, highlights in SHADES:
                    path = folder / shade / f"{number}{suffix}.png"
                    path.parent.mkdir(parents=True, exist_ok=True)
                    rows = render(tooth, palette, whitened, highlights)
                    path.write_bytes(png_bytes(rows, width, height))
        for factor, suffix in ((1, ""), (2, "@2x")):
            size = 64 * factor
            path = folder / f"material_preview{suffix}.png"
            path.write_bytes(png_bytes(preview_rows(palette, size), size, size))


if __name__ == "__main__":
    main()
