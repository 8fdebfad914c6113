#!/usr/bin/env python3
"""Draws the sort arrows of report-list headers beside this script:
sort726.ico (ascending, the point up) and sort727.ico (descending, the
point down), 16 x 16, a grey triangle on a transparent ground. Run by
hand; the pictures are kept in the tree."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
SIZE = 16
GREY = (0x60, 0x60, 0x60, 0xFF)  # BGRA


def arrow(up):
    pixels = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]
    for r in range(5):
        y = 5 + r if up else 10 - r
        for x in range(7 - r, 9 + r):
            pixels[y][x] = GREY
    return pixels


def ico(path, pixels):
    colour = b"".join(bytes(pixels[y][x]) for y in reversed(range(SIZE)) for x in range(SIZE))
    mask = b""
    for y in reversed(range(SIZE)):
        bits = 0
        for x in range(SIZE):
            if pixels[y][x][3] == 0:
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    data = header + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(data), 22)
    with open(path, "wb") as out:
        out.write(directory + data)


ico(os.path.join(here, "sort726.ico"), arrow(True))
ico(os.path.join(here, "sort727.ico"), arrow(False))
