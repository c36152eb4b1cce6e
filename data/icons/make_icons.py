#!/usr/bin/env python3
"""Draws the viewer's own 16x16 toolbar pictures into PNG files.

Each picture is a list of simple shapes painted in order; every pixel is
sampled 4 x 4 times for smooth edges. Only the standard library is used.
Run it in this folder after changing a picture: python3 make_icons.py
"""
import math
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from picture_shapes import coverage, line, poly, rect  # noqa: E402

SIZE = 16
SAMPLES = 4

INK = (40, 40, 40)
GREY = (128, 128, 128)
LIGHT = (200, 200, 200)
PAPER = (255, 255, 255)
BLUE = (40, 90, 180)
GREEN = (40, 140, 60)
RED = (190, 40, 40)
YELLOW = (250, 215, 60)
ORANGE = (225, 150, 40)
PINK = (240, 150, 170)
SKIN = (240, 200, 160)
BROWN = (140, 90, 50)


def frame(x0, y0, x1, y1, colour, w=1.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        return x < x0 + w or x > x1 - w or y < y0 + w or y > y1 - w
    return inside, colour


def circle(cx, cy, r, colour):
    return (lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r), colour


def ring(cx, cy, r, w, colour, gap=None):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if not (r - w / 2 <= d <= r + w / 2):
            return False
        if gap:
            a = math.degrees(math.atan2(cy - y, x - cx)) % 360
            lo, hi = gap
            if lo <= a <= hi:
                return False
        return True
    return inside, colour


def ellipse(cx, cy, rx, ry, colour):
    return (lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1), colour


def sheet():
    return [rect(3, 1, 13, 15, PAPER), frame(3, 1, 13, 15, GREY)]


def magnifier(sign=None):
    shapes = [circle(6.5, 6.5, 4.5, PAPER), ring(6.5, 6.5, 4.5, 1.5, INK),
              line([(10, 10), (14.5, 14.5)], 2.5, INK)]
    if sign in ("+", "-"):
        shapes.append(line([(4.5, 6.5), (8.5, 6.5)], 1.4, BLUE))
    if sign == "+":
        shapes.append(line([(6.5, 4.5), (6.5, 8.5)], 1.4, BLUE))
    return shapes


def printer(extra=()):
    return [rect(4, 1.5, 12, 7, PAPER), frame(4, 1.5, 12, 7, GREY),
            rect(1.5, 6.5, 14.5, 12, LIGHT), frame(1.5, 6.5, 14.5, 12, INK),
            rect(4, 10, 12, 14.5, PAPER), frame(4, 10, 12, 14.5, GREY)] + list(extra)


def floppy(extra=()):
    return [rect(2, 2, 14, 14, BLUE), rect(4.5, 2, 11.5, 7, PAPER),
            rect(5, 10, 11, 14, INK)] + list(extra)


def grid(colour):
    shapes = sheet()
    for y in (4.5, 7.5, 10.5):
        shapes.append(line([(5, y), (11, y)], 1, colour))
    shapes.append(line([(8, 3.5), (8, 12.5)], 1, colour))
    return shapes


ICONS = {
    "back01": [rect(2.5, 3, 4.5, 13, BLUE), poly([(12.5, 3), (12.5, 13), (5, 8)], BLUE)],
    "back02": [poly([(11.5, 3), (11.5, 13), (4, 8)], BLUE)],
    "ir": sheet() + [line([(5, 8), (10, 8)], 1.6, BLUE), poly([(9, 5), (12, 8), (9, 11)], BLUE)],
    "for01": [poly([(4.5, 3), (4.5, 13), (12, 8)], BLUE)],
    "for02": [poly([(3.5, 3), (3.5, 13), (11, 8)], BLUE), rect(11.5, 3, 13.5, 13, BLUE)],
    "acerca": magnifier("+"),
    "aleja": magnifier("-"),
    "findtext": sheet() + magnifier(),
    "findagain": magnifier() + [poly([(11, 1), (15, 3.5), (11, 6)], GREEN)],
    "fixedver": [rect(1.5, 1.5, 14.5, 14.5, PAPER), frame(1.5, 1.5, 14.5, 14.5, GREY),
                 rect(5, 1.5, 7, 14.5, BLUE)],
    "fixedhor": [rect(1.5, 1.5, 14.5, 14.5, PAPER), frame(1.5, 1.5, 14.5, 14.5, GREY),
                 rect(1.5, 5, 14.5, 7, BLUE)],
    "fixedboth": [rect(1.5, 1.5, 14.5, 14.5, PAPER), frame(1.5, 1.5, 14.5, 14.5, GREY),
                  rect(5, 1.5, 7, 14.5, BLUE), rect(1.5, 5, 14.5, 7, BLUE)],
    "imprime": printer(),
    "printsetup": printer([line([(9, 15), (15, 9)], 1.8, BLUE)]),
    "sendbymail": [rect(1, 3.5, 15, 12.5, PAPER), frame(1, 3.5, 15, 12.5, INK),
                   line([(1.5, 4), (8, 9), (14.5, 4)], 1.2, INK)],
    "abrir": [poly([(1, 4), (6, 4), (7.5, 5.5), (14, 5.5), (14, 13), (1, 13)], ORANGE),
              poly([(3, 8), (15.5, 8), (14, 13), (1, 13)], YELLOW)],
    "salvar": floppy(),
    "CSV": grid(GREEN),
    "PDFbutton": sheet() + [rect(3, 9, 13, 13, RED)],
    "XLSbutton": grid(GREEN) + [rect(3, 1, 7, 4.5, GREEN)],
    "refresh": [ring(8, 8, 5, 1.8, GREEN, gap=(20, 80)), poly([(10, 1), (14.5, 3), (11, 6.5)], GREEN)],
    "salir": [rect(2, 1.5, 9, 14.5, BROWN), circle(7.5, 8, 0.8, YELLOW),
              line([(8, 8), (14, 8)], 1.8, GREEN), poly([(12, 5), (15.5, 8), (12, 11)], GREEN)],
    "about": [circle(8, 8, 7, BLUE), circle(8, 4.5, 1.2, PAPER), rect(7, 6.5, 9, 12, PAPER)],
    "MANO": [rect(4, 7, 12, 14, SKIN)] +
            [line([(x, 7.5), (x, top)], 1.8, SKIN) for x, top in ((5, 3), (7.3, 2), (9.6, 2.5))] +
            [line([(11.5, 9), (14, 6)], 1.8, SKIN), frame(4, 7, 12, 14, BROWN, 0.6)],
    "MARKER": [line([(3, 13), (11, 5)], 4, YELLOW), poly([(11, 2), (14, 5), (12, 7), (9, 4)], INK),
               line([(1, 15), (6, 15)], 1.2, YELLOW)],
    "changecolor": [rect(1.5, 1.5, 7.5, 7.5, RED), rect(8.5, 1.5, 14.5, 7.5, GREEN),
                    rect(1.5, 8.5, 7.5, 14.5, BLUE), rect(8.5, 8.5, 14.5, 14.5, YELLOW)],
    "TILDE": [line([(2.5, 8.5), (6, 12.5), (13.5, 3.5)], 2.4, GREEN)],
    "COMMENTS": [poly([(2, 2), (14, 2), (14, 10), (10, 14), (2, 14)], YELLOW),
                 poly([(10, 14), (10, 10), (14, 10)], ORANGE),
                 line([(4, 5), (12, 5)], 1, BROWN), line([(4, 8), (11, 8)], 1, BROWN)],
    "TEXTNOTE": [rect(1.5, 2.5, 14.5, 13.5, LIGHT), frame(1.5, 2.5, 14.5, 13.5, GREY),
                 line([(5, 5), (11, 5)], 1.6, INK), line([(8, 5), (8, 11.5)], 1.6, INK)],
    "SEEORNOT": [ellipse(8, 8, 7, 4.5, PAPER), ring(8, 8, 2.6, 1.2, BLUE), circle(8, 8, 1.3, INK),
                 line([(1.5, 8), (4, 5), (8, 3.5), (12, 5), (14.5, 8), (12, 11), (8, 12.5), (4, 11), (1.5, 8)],
                      1, INK)],
    "DELETEMARKS": [poly([(2, 10), (8, 4), (14, 10), (10, 14), (6, 14)], PINK),
                    line([(2, 10), (8, 4), (14, 10), (10, 14), (6, 14), (2, 10)], 0.8, BROWN),
                    line([(5, 7), (11, 13)], 0.8, BROWN)],
    "DELETEALL": sheet() + [line([(4, 4), (12, 12)], 2.2, RED), line([(12, 4), (4, 12)], 2.2, RED)],
    "UNDO": [ring(9, 9, 4.5, 1.8, BLUE, gap=(200, 360)), poly([(1.5, 9), (7.5, 9), (4.5, 13)], BLUE)],
    "REDO": [ring(7, 9, 4.5, 1.8, BLUE, gap=(180, 340)), poly([(14.5, 9), (8.5, 9), (11.5, 13)], BLUE)],
    "AUTOSAVE": floppy([line([(7, 10.5), (9, 12.5), (14.5, 6)], 2, GREEN)]),
    "config": [ring(8, 8, 4.2, 3, GREY)] +
              [line([(8 + 4.5 * math.cos(a), 8 + 4.5 * math.sin(a)),
                     (8 + 6.8 * math.cos(a), 8 + 6.8 * math.sin(a))], 2.4, GREY)
               for a in [i * math.pi / 4 for i in range(8)]],
    "edit": [line([(3, 13), (12, 4)], 3, YELLOW), poly([(12, 1.5), (14.5, 4), (13, 5.5), (10.5, 3)], RED),
             poly([(1.5, 14.5), (2, 11.5), (4.5, 14)], INK)],
    "columns": [rect(1.5, 1.5, 14.5, 14.5, PAPER), frame(1.5, 1.5, 14.5, 14.5, GREY)] +
               [line([(x, y), (x, y + 1.5)], 1.2, BLUE) for x in (5.5, 10.5) for y in (3, 6, 9, 12)],
    "noprint": printer([line([(2, 14), (14, 2)], 2, RED)]),
    "graphaid": [line([(1.5, 14.5), (14.5, 14.5)], 1, INK), rect(3, 9, 5.5, 14, BLUE),
                 rect(7, 4, 9.5, 14, GREEN), rect(11, 7, 13.5, 14, RED)],
    "colors": [poly([(8, 8), (8, 1), (15, 1), (15, 8)], RED), poly([(8, 8), (15, 8), (15, 15), (8, 15)], GREEN),
               poly([(8, 8), (8, 15), (1, 15), (1, 8)], BLUE), poly([(8, 8), (1, 8), (1, 1), (8, 1)], YELLOW)],
    "reportlabel": [circle(8, 8, 6.5, (120, 170, 230)), ring(8, 8, 6.5, 1, BLUE),
                    ellipse(8, 8, 2.5, 6.5, (120, 170, 230)), line([(1.5, 8), (14.5, 8)], 1, BLUE),
                    line([(8, 1.5), (8, 14.5)], 1, BLUE)],
    "sectionlabel": [poly([(4, 1), (12, 1), (12, 15), (8, 11), (4, 15)], RED)],
    "templatelabel": sheet() + [rect(5, 3.5, 11, 5.5, BLUE)] +
                     [line([(5, y), (11, y)], 1, LIGHT) for y in (8, 10, 12)],
}


def render(shapes):
    rows = []
    for sums in coverage(shapes, SIZE, SAMPLES):
        row = bytearray([0])  # filter type: none
        for r, g, b, n in sums:
            if n == 0:
                row += bytes(4)
            else:
                row += bytes([round(r / n), round(g / n), round(b / n), round(255 * n / (SAMPLES * SAMPLES))])
        rows.append(bytes(row))
    return b"".join(rows)


def png(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, shapes in ICONS.items():
        with open(os.path.join(here, name + ".png"), "wb") as out:
            out.write(png(render(shapes)))


if __name__ == "__main__":
    main()
