#!/usr/bin/env python3
"""Draws the object's icon, a wave on a rounded tile, as resources/icon.png.

The picture is 32 x 32 pixels, 8-bit RGBA (PNG colour type 6), not interlaced. It is
drawn with 4 x 4 supersampling so that its edges are smooth, and written with zlib
only, so the same script always produces the same bytes.

    python3 scripts/make_icon.py [output.png]
"""
import math
import os
import struct
import sys
import zlib

SIZE = 32
SAMPLES = 4  # per axis and pixel


def wave_height(x, crest, amplitude, phase):
    """The surface of the water at column x (pixels, fractional)."""
    return crest + amplitude * math.sin(2 * math.pi * (x / SIZE) * 1.25 + phase)


def inside_tile(x, y):
    """Rounded square with 1 pixel of margin and corners of radius 7."""
    lo, hi, r = 1.0, SIZE - 1.0, 7.0
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + r), hi - r)
    cy = min(max(y, lo + r), hi - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def mix(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def sample(x, y):
    """Colour (r, g, b) and coverage (0 or 1) of one sample point."""
    if not inside_tile(x, y):
        return (0.0, 0.0, 0.0), 0.0
    sky = mix((255, 214, 140), (120, 196, 255), y / 18.0)  # dawn at the top, blue lower
    back = wave_height(x, 15.5, 2.5, 2.1)
    front = wave_height(x, 20.0, 3.5, 0.4)
    colour = sky
    if y >= back:
        colour = mix((64, 160, 214), (30, 110, 180), (y - back) / 10.0)
    if abs(y - back) < 0.8:
        colour = (210, 238, 255)
    if y >= front:
        colour = mix((16, 120, 170), (6, 52, 110), (y - front) / 10.0)
    if abs(y - front) < 1.1:
        colour = (255, 255, 255)  # foam along the crest
    return colour, 1.0


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0]
            cover = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    colour, c = sample(x, y)
                    cover += c
                    for i in range(3):
                        acc[i] += colour[i] * c
            if cover == 0:
                row += bytes((0, 0, 0, 0))
            else:
                rgb = [int(round(acc[i] / cover)) for i in range(3)]
                alpha = int(round(255 * cover / (SAMPLES * SAMPLES)))
                row += bytes(rgb + [alpha])
        rows.append(bytes(row))
    return rows


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode(rows):
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every row
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "icon.png")
    data = encode(render())
    with open(out, "wb") as f:
        f.write(data)
    print(f"{out}: {len(data)} bytes")


if __name__ == "__main__":
    main()
