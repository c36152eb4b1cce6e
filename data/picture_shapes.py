"""The shapes and the sampling that the picture scripts of data/ share.

A shape is a pair (inside, colour): inside(x, y) tells whether the point lies
in it. Shapes are painted in order, the last one that covers a point giving
its colour. Only the standard library is used.
"""
import math


def _segment_distance(x, y, a, b):
    (x0, y0), (x1, y1) = a, b
    dx, dy = x1 - x0, y1 - y0
    length = dx * dx + dy * dy
    t = 0 if length == 0 else max(0, min(1, ((x - x0) * dx + (y - y0) * dy) / length))
    return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy))


def line(points, w, colour):
    segments = list(zip(points, points[1:]))
    return (lambda x, y: any(_segment_distance(x, y, a, b) <= w / 2 for a, b in segments)), colour


def poly(points, colour):
    def inside(x, y):
        hit = False
        for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
            if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
                hit = not hit
        return hit
    return inside, colour


def rect(x0, y0, x1, y1, colour):
    return (lambda x, y: x0 <= x <= x1 and y0 <= y <= y1), colour


def coverage(shapes, size, samples):
    """Rows from the top of one (red, green, blue, hits) a pixel: the sums of
    the colours over the samples x samples points of the pixel that a shape
    covers, and how many points that is."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    x = px + (sx + 0.5) / samples
                    y = py + (sy + 0.5) / samples
                    colour = None
                    for inside, c in shapes:
                        if inside(x, y):
                            colour = c
                    if colour:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1
            row.append(tuple(acc))
        rows.append(row)
    return rows
