#!/usr/bin/env python3
"""Writes the application icon kex-SIZE.png for the desktop's icon theme sizes:
a white report page with a folded corner, grey text lines and a yellow
highlighter stroke over one of them. Drawn at four times the size and
averaged down so edges stay smooth at 16 pixels."""
import struct
import sys
import zlib

SIZES = [16, 24, 32, 48, 64, 128, 256]
SS = 4  # samples per pixel along each axis


def shapes(u):
    """Returns (colour RGBA, test(x, y)) layers in painting order; u is the unit
    (size / 32), coordinates in a 32 x 32 design grid scaled by u."""
    def rect(x0, y0, x1, y1):
        return lambda x, y: x0 * u <= x < x1 * u and y0 * u <= y < y1 * u

    def page(x, y):
        gx, gy = x / u, y / u
        return 5 <= gx < 27 and 2 <= gy < 30 and not (gx - 20 > gy - 2)  # corner cut

    def border(x, y):
        gx, gy = x / u, y / u
        inside = 6 <= gx < 26 and 3 <= gy < 29 and not (gx - 19.5 > gy - 3)
        return page(x, y) and not inside

    def fold(x, y):
        gx, gy = x / u, y / u
        return 20 <= gx < 27 and 2 <= gy < 9 and gx - 20 <= gy - 2

    layers = [((255, 255, 255, 255), page), ((60, 70, 90, 255), border), ((200, 205, 215, 255), fold)]
    for i, (x0, x1) in enumerate([(9, 22), (9, 23), (9, 19), (9, 23), (9, 21), (9, 16)]):
        layers.append(((110, 120, 135, 255), rect(x0, 11 + i * 3, x1, 12.4 + i * 3)))
    layers.append(((255, 220, 0, 170), rect(8, 15.6, 24, 19)))
    return layers


def picture(size):
    big = size * SS
    layers = shapes(big / 32.0)
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    x, y = px * SS + sx + 0.5, py * SS + sy + 0.5
                    r = g = b = a = 0.0
                    for (cr, cg, cb, ca), test in layers:
                        if test(x, y):
                            al = ca / 255.0
                            r, g, b = r * (1 - al) + cr * al, g * (1 - al) + cg * al, b * (1 - al) + cb * al
                            a = a + al * (1 - a)
                    acc[0] += r * a; acc[1] += g * a; acc[2] += b * a; acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha > 0:
                row += bytes(int(round(c / acc[3])) for c in acc[:3]) + bytes([int(round(alpha * 255))])
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "data/icons"
    for s in SIZES:
        with open(f"{folder}/kex-{s}.png", "wb") as f:
            f.write(png(s, picture(s)))
