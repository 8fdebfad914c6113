#!/usr/bin/env python3
"""Draws the program's icon: a white "Z" on a blue disc, at 32 x 32 and
16 x 16, and writes app.ico beside this script (32-bit entries with their
mask, the large one first). Run by hand; the icon is kept in the tree."""
import math
import os
import struct

BLUE = (30, 120, 200)
WHITE = (255, 255, 255)
SAMPLES = 4


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def sample(x, y):
    """Colour at a point of the unit square, or None outside the disc."""
    if math.hypot(x - 0.5, y - 0.5) > 0.48:
        return None
    strokes = [(0.3, 0.3, 0.7, 0.3), (0.7, 0.3, 0.3, 0.7), (0.3, 0.7, 0.7, 0.7)]
    if any(segment_distance(x, y, *s) < 0.065 for s in strokes):
        return WHITE
    return BLUE


def pixels(size):
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total, covered = [0, 0, 0], 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = sample((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if colour is not None:
                        covered += 1
                        total = [t + c for t, c in zip(total, colour)]
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(t // covered for t in total) + (covered * 255 // SAMPLES ** 2,))
        rows.append(row)
    return rows


def entry_image(rows):
    """One square entry from rows of (red, green, blue, alpha), top row first."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    # Bottom row first, blue, green, red, alpha; then the mask, rows padded to
    # four bytes, set where the pixel is fully transparent.
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    stride = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + colour + mask


def ico(pictures):
    """An icon file of square pictures given as rows, largest first."""
    images = [entry_image(rows) for rows in pictures]
    out = struct.pack("<HHH", 0, 1, len(pictures))
    offset = 6 + 16 * len(pictures)
    for rows, image in zip(pictures, images):
        out += struct.pack("<BBBBHHII", len(rows), len(rows), 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


if __name__ == "__main__":
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "app.ico"), "wb") as out:
        out.write(ico([pixels(32), pixels(16)]))
