#!/usr/bin/env python3
"""Draws the end handles of the measure tool's caliper: the scale pins and the ruler pins.

A pin is a ring with a stem through its middle. The measure tool draws each handle image offset
from the handle's position by its anchor (in 1x pixels from the image centre, scaled with the
content scale), so the point the caliper measures from lies at the image centre plus the anchor.
Each pin is drawn with its ring's centre and its stem on that point: what the user lines up with
an edge of the photo is the point that is stored.

Every picture is drawn at 1x and at twice that size (Qt's "@2x" name) from one drawing in 1x
units. Python 3 standard library only; the output is deterministic.

    scripts/make-measure-handles.py [output folder, default vellum/resources/measuretool]
"""

import pathlib
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent

SCALE_COLOUR = (0x67, 0xFD, 0xF7)
RULER_COLOUR = (0xFA, 0xC8, 0x3C)
# The ring's inside: a light veil through which the photo still shows.
INSIDE = (255, 255, 255, 200)

RING_RADIUS = 13.0
RING_WIDTH = 3.0
STEM_WIDTH = 2.0
SAMPLES = 4

# name, colour, image width and height, anchor: the anchors are those the measure tool gives the
# caliper's second (left) and first (right) handles.
PINS = [
    ("Scale_manip_left", SCALE_COLOUR, 80, 124, (24.0, -47.0)),
    ("Scale_manip", SCALE_COLOUR, 80, 124, (-24.0, -47.0)),
    ("Ruler_manip_left", RULER_COLOUR, 76, 120, (21.5, -45.0)),
    ("Ruler_manip", RULER_COLOUR, 76, 120, (-21.5, -45.0)),
]


def pin_pixel(x, y, point, height, colour):
    """The pin's colour at a point in 1x units, alpha 0..1."""
    px, py = point
    d = ((x - px) ** 2 + (y - py) ** 2) ** 0.5
    inside_ring = d <= RING_RADIUS - RING_WIDTH
    on_ring = RING_RADIUS - RING_WIDTH < d <= RING_RADIUS
    on_stem = abs(x - px) <= STEM_WIDTH / 2 and py - (RING_RADIUS - RING_WIDTH) <= y <= height
    if on_ring or on_stem:
        return (colour[0], colour[1], colour[2], 1.0)
    if inside_ring:
        return (INSIDE[0], INSIDE[1], INSIDE[2], INSIDE[3] / 255.0)
    return (0.0, 0.0, 0.0, 0.0)


def draw(width, height, anchor, colour, scale):
    point = (width / 2 + anchor[0], height / 2 + anchor[1])
    rows = []
    for j in range(height * scale):
        row = bytearray()
        for i in range(width * scale):
            r = g = b = a = 0.0
            for sj in range(SAMPLES):
                for si in range(SAMPLES):
                    x = (i + (si + 0.5) / SAMPLES) / scale
                    y = (j + (sj + 0.5) / SAMPLES) / scale
                    pr, pg, pb, pa = pin_pixel(x, y, point, height, colour)
                    r += pr * pa
                    g += pg * pa
                    b += pb * pa
                    a += pa
            n = SAMPLES * SAMPLES
            if a > 0.0:
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(rows, width, height):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "vellum/resources/measuretool"
    out.mkdir(parents=True, exist_ok=True)
    for name, colour, width, height, anchor in PINS:
        for scale, suffix in ((1, ""), (2, "@2x")):
            rows = draw(width, height, anchor, colour, scale)
            (out / f"{name}{suffix}.png").write_bytes(png(rows, width * scale, height * scale))


if __name__ == "__main__":
    main()
