#!/usr/bin/env python3
"""Writes the check-mark bitmaps tildenat01.bmp .. tildenat05.bmp: 16 x 16
pixels, 24 bits, a tick in each marker colour on the grey RGB(205, 205, 205)
that the page leaves out. Row and column 0 are never drawn, so they stay grey."""
import struct

SIZE = 16
GREY = (205, 205, 205)
COLOURS = [(255, 255, 0), (128, 255, 0), (255, 0, 128), (255, 0, 0), (0, 255, 255)]
# The tick's centre line, (x, y) from the top-left corner.
TICK = [(3, 8), (4, 9), (5, 10), (6, 11), (7, 12), (8, 11), (9, 10), (10, 9), (11, 8), (12, 7), (13, 6), (14, 5)]


def picture(colour):
    px = [[GREY] * SIZE for _ in range(SIZE)]
    dark = tuple(c // 2 for c in colour)
    for x, y in TICK:
        for dy in (-1, 0, 1, 2):
            yy = y + dy
            if 1 <= yy < SIZE and 1 <= x < SIZE:
                px[yy][x] = dark if dy in (-1, 2) else colour
    return px


def bmp(px):
    row = SIZE * 3
    pad = (4 - row % 4) % 4
    data = b""
    for y in range(SIZE - 1, -1, -1):  # bottom-up
        for r, g, b in px[y]:
            data += bytes((b, g, r))
        data += b"\0" * pad
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(data), 3780, 3780, 0, 0)
    return header + info + data


for n, colour in enumerate(COLOURS, 1):
    with open(f"tildenat0{n}.bmp", "wb") as f:
        f.write(bmp(picture(colour)))
