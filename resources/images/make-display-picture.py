#!/usr/bin/env python3
"""Draws the default display picture beside this script (picture896.png,
96 x 96): a grey head and shoulders on a pale blue square, shown where a
contact or the user has no picture of their own. Run by hand; the picture is
kept in the tree."""
import os

from pngfile import png

SIZE = 96
BACKGROUND = (214, 226, 240, 255)
FIGURE = (150, 165, 185, 255)
EDGE = (120, 135, 155, 255)


def inside_figure(x, y):
    head = (x - 48) ** 2 + (y - 38) ** 2 <= 18 ** 2
    shoulders = y >= 62 and ((x - 48) / 34) ** 2 + ((y - 96) / 34) ** 2 <= 1
    return head or shoulders


def main():
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if x in (0, SIZE - 1) or y in (0, SIZE - 1):
                row.append(EDGE)
            elif inside_figure(x + 0.5, y + 0.5):
                row.append(FIGURE)
            else:
                row.append(BACKGROUND)
        rows.append(row)
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "picture896.png"), "wb") as f:
        f.write(png(rows))


if __name__ == "__main__":
    main()
