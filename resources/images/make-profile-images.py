#!/usr/bin/env python3
"""Draws the pictures of the profile editor's phone rows, 16 x 16: the
status images profile1149.png (not verified), profile1150.png (verified)
and profile1011.png (information), and the row buttons' icons
profile1145.ico (delete) and profile1146.ico (add). Writes them beside this
script. Run by hand; the pictures are kept in the tree."""
import os
import struct

from pngfile import png

here = os.path.dirname(os.path.abspath(__file__))
SIZE = 16
GREEN, ORANGE, RED, BLUE = (40, 150, 70), (230, 130, 20), (200, 50, 40), (40, 100, 190)

# 8 x 8 marks, one string per row.
MARKS = {
    "!": ["00011000", "00011000", "00011000", "00011000", "00011000", "00000000", "00011000", "00011000"],
    "v": ["00000000", "00000011", "00000110", "00001100", "11011000", "01110000", "00100000", "00000000"],
    "i": ["00011000", "00000000", "00111000", "00011000", "00011000", "00011000", "00011000", "00111100"],
    "x": ["11000011", "01100110", "00111100", "00011000", "00111100", "01100110", "11000011", "00000000"],
    "+": ["00011000", "00011000", "00011000", "11111111", "11111111", "00011000", "00011000", "00011000"],
}


def pixels(colour, mark, disc):
    rows = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]
    centre = (SIZE - 1) / 2
    for y in range(SIZE):
        for x in range(SIZE):
            if disc and (x - centre) ** 2 + (y - centre) ** 2 <= 7.5 ** 2:
                rows[y][x] = colour + (255,)
    ink = (255, 255, 255, 255) if disc else colour + (255,)
    for y, line in enumerate(MARKS[mark]):
        for x, bit in enumerate(line):
            if bit == "1":
                rows[4 + y][4 + x] = ink
    return rows


def ico(path, rows):
    colour = b"".join(bytes((r[x][2], r[x][1], r[x][0], r[x][3])) for r in reversed(rows) for x in range(SIZE))
    mask = b""
    for r in reversed(rows):
        bits = 0
        for x in range(SIZE):
            if r[x][3] == 0:
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    data = header + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(data), 22)
    with open(path, "wb") as out:
        out.write(directory + data)


for ident, colour, mark in ((1149, ORANGE, "!"), (1150, GREEN, "v"), (1011, BLUE, "i")):
    with open(os.path.join(here, "profile%d.png" % ident), "wb") as out:
        out.write(png(pixels(colour, mark, True)))
ico(os.path.join(here, "profile1145.ico"), pixels(RED, "x", False))
ico(os.path.join(here, "profile1146.ico"), pixels(GREEN, "+", False))
