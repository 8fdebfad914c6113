#!/usr/bin/env python3
"""Makes the built-in splash picture, bitmap resource 812: 420 x 300 pixels,
24-bit BMP. The corners outside a rounded rectangle are magenta (0xFF00FF),
which the splash window leaves out of its shape. Run by hand; the output is
committed beside this script."""
import math
import struct

WIDTH, HEIGHT, RADIUS = 420, 300, 24
MAGENTA = (255, 0, 255)


def inside(x, y):
    # The rounded rectangle: outside only in the four corner squares.
    cx = min(max(x, RADIUS), WIDTH - 1 - RADIUS)
    cy = min(max(y, RADIUS), HEIGHT - 1 - RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2


def colour(x, y):
    if not inside(x, y):
        return MAGENTA
    # A blue gradient with a lighter disc as the logo.
    t = y / (HEIGHT - 1)
    r, g, b = int(20 + 30 * t), int(70 + 60 * t), int(160 + 80 * t)
    d = math.hypot(x - 210, y - 120)
    if d < 60:
        k = 1 - d / 60
        r, g, b = (int(c + (255 - c) * k * 0.8) for c in (r, g, b))
    return (r, g, b)


def main():
    row_bytes = (WIDTH * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(HEIGHT - 1, -1, -1):  # bottom row first
        row = bytearray()
        for x in range(WIDTH):
            r, g, b = colour(x, y)
            row += bytes((b, g, r))
        row += bytes(row_bytes - len(row))
        pixels += row
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open('splash.bmp', 'wb') as out:
        out.write(header + info + pixels)


if __name__ == '__main__':
    main()
