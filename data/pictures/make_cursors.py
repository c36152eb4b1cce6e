#!/usr/bin/env python3
"""Draws the page pointers of the annotation tools: hand.cur, ynote.ico,
borrador.ico, marker01.ico .. marker05.ico and tilde01.ico .. tilde05.ico.

Each is one 32 x 32 picture, 32 bits with alpha, stored as a Windows icon
(a cursor for hand.cur, which carries its hot spot in the file). The icons
carry none; the viewer knows theirs (see HOT_SPOTS and viewer/Cursors.cpp).
Only the standard library is used. Run it in this folder after a change:
python3 make_cursors.py
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from picture_shapes import coverage, line, poly, rect  # noqa: E402

SIZE = 32
SAMPLES = 4

INK = (30, 30, 30)
WHITE = (255, 255, 255)
GREY = (128, 128, 128)
SKIN = (240, 200, 160)
BROWN = (120, 80, 40)
YELLOW = (255, 255, 128)
ORANGE = (225, 150, 40)
PINK = (240, 150, 170)
BLUE = (40, 90, 180)
# The marker and check-mark colours 1 to 5.
PALETTE = [(255, 255, 0), (128, 255, 0), (255, 0, 128), (255, 0, 0), (0, 255, 255)]

# Where each pointer acts, in pixels from its top-left corner. A check mark
# is placed with its corner 100 twips (7 pixels) above the click, so with
# the hot spot 7 rows down the tick drawn lands where the mark is painted.
HOT_SPOTS = {"hand.cur": (15, 15), "ynote.ico": (1, 1), "borrador.ico": (4, 27),
             "marker": (2, 29), "tilde": (0, 7)}


def outlined(points, fill, edge=INK, w=1.2):
    return [poly(points, fill), line(points + points[:1], w, edge)]


def render(shapes):
    """Rows of (r, g, b, a) from the top, each pixel sampled SAMPLES^2 times."""
    rows = []
    for sums in coverage(shapes, SIZE, SAMPLES):
        row = []
        for r, g, b, n in sums:
            if n == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((r // n, g // n, b // n, 255 * n // (SAMPLES * SAMPLES)))
        rows.append(row)
    return rows


def icon_file(rows, cursor=None):
    """A one-picture icon (or cursor with hot spot `cursor`) of 32-bit pixels."""
    pixels = b""
    for row in reversed(rows):  # bottom-up
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask_row = ((SIZE + 31) // 32) * 4
    mask = b""
    for row in reversed(rows):
        bits = 0
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits |= 1 << (SIZE - 1 - x)
        mask += bits.to_bytes(SIZE // 8, "big") + b"\0" * (mask_row - SIZE // 8)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = info + pixels + mask
    kind = 2 if cursor else 1
    a, b = cursor if cursor else (1, 32)  # planes and bits, or the hot spot
    header = struct.pack("<HHH", 0, kind, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, a, b, len(image), 6 + 16)
    return header + entry + image


def hand():
    palm = [(9, 16), (23, 16), (23, 25), (20, 29), (12, 29), (9, 25)]
    shapes = outlined(palm, SKIN, BROWN)
    for x, top in ((10.5, 8), (14, 5), (17.5, 6), (21, 9)):
        shapes += [line([(x, 17), (x, top)], 3.2, BROWN), line([(x, 17), (x, top)], 1.6, SKIN)]
    shapes += [line([(9.5, 21), (5, 16)], 3.2, BROWN), line([(9.5, 21), (5, 16)], 1.6, SKIN), poly(palm, SKIN)]
    return shapes


def yellow_note():
    sheet = [(1, 1), (22, 1), (22, 15), (16, 21), (1, 21)]
    return outlined(sheet, YELLOW, BROWN) + [
        rect(1.6, 1.6, 21.4, 4, (128, 128, 255)),
        line([(4, 9), (18, 9)], 1, BROWN), line([(4, 13), (15, 13)], 1, BROWN),
        poly([(16, 21), (16, 15), (22, 15)], ORANGE)]


def eraser():
    body = [(4, 27), (16, 13), (26, 22), (16, 29), (8, 29)]
    return outlined(body, PINK, BROWN) + [line([(10, 20), (19, 29)], 1, BROWN)]


def marker(colour):
    dark = tuple(c // 2 for c in colour)
    body = [(4, 24), (20, 6), (26, 12), (9, 29)]
    return [line([(0, 30), (8, 30)], 2.2, colour)] + outlined(body, colour, dark) + \
        outlined([(20, 6), (24, 2), (30, 8), (26, 12)], INK, INK)


def tilde(colour):
    dark = tuple(c // 2 for c in colour)
    # The tick of the check-mark pictures (make_checks.py) where the mark
    # will lie: its corner is the picture's corner, 7 pixels above the click.
    tick = [(3.5, 8.5), (7.5, 12.5), (14.5, 5.5)]
    return [line(tick, 4.2, dark), line(tick, 2.2, colour)]


def write(name, shapes, cursor=None):
    with open(name, "wb") as f:
        f.write(icon_file(render(shapes), cursor))


write("hand.cur", hand(), HOT_SPOTS["hand.cur"])
write("ynote.ico", yellow_note())
write("borrador.ico", eraser())
for n, colour in enumerate(PALETTE, 1):
    write(f"marker0{n}.ico", marker(colour))
    write(f"tilde0{n}.ico", tilde(colour))
