#!/usr/bin/env python3
"""Draws help/images/gauge.png: the mug's bar graph at 0.066 (the standard
settings), with its tick marks, for the compiled help pages.

The geometry follows the mug: ticks 2 x 7 pixels seven pixels above a
180 x 20 gauge with a sunken border, red fill, medium grey remainder.
Run it from anywhere; it rewrites the file byte for byte the same."""
import struct
import zlib
from pathlib import Path

WIDTH, HEIGHT = 180, 27
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
RED = (255, 0, 0)
GREY = (160, 160, 164)
SHADOW = (105, 105, 105)
LIGHT = (227, 227, 227)
TICK_LEFTS = [36, 53, 71, 89, 106, 123, 141, 158, 176, 194, 212]
GAUGE_LEFT = 35
ESTIMATE = 0.066
FULL_SCALE = 0.20


def draw():
    px = [[WHITE] * WIDTH for _ in range(HEIGHT)]
    for left in TICK_LEFTS:
        for y in range(7):
            for x in range(left - GAUGE_LEFT, left - GAUGE_LEFT + 2):
                px[y][x] = BLACK
    top = 7
    filled = round(ESTIMATE / FULL_SCALE * (WIDTH - 4))
    for y in range(top, HEIGHT):
        for x in range(WIDTH):
            inner_x, inner_y = x - 2, y - top - 2
            if y in (top, top + 1) or x in (0, 1):
                px[y][x] = SHADOW
            elif y in (HEIGHT - 1, HEIGHT - 2) or x in (WIDTH - 1, WIDTH - 2):
                px[y][x] = LIGHT
            else:
                px[y][x] = RED if inner_x < filled and inner_y >= 0 else GREY
    return px


def png(px):
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in px)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    out = Path(__file__).resolve().parent.parent / "help" / "images" / "gauge.png"
    out.write_bytes(png(draw()))
    print(out)
