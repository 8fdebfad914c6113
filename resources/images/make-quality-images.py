#!/usr/bin/env python3
"""Draws the six pictures of the connection-quality indicator: five bars
rising left to right, as many filled as the level (0 none, 5 all), in a
colour from red (1) to green (5); empty bars are grey outlines. Writes
quality0.png ... quality5.png (40 x 16, transparent background) beside this
script. Run by hand; the pictures are kept in the tree."""
import os

from pngfile import png

WIDTH, HEIGHT = 40, 16
FILLS = {1: (220, 40, 30), 2: (240, 130, 20), 3: (230, 200, 20), 4: (140, 200, 40), 5: (40, 170, 60)}
OUTLINE = (150, 150, 150)


def pixels(level):
    rows = [[(0, 0, 0, 0)] * WIDTH for _ in range(HEIGHT)]
    for bar in range(5):
        left = 2 + bar * 8
        top = HEIGHT - 4 - bar * 3
        for y in range(top, HEIGHT):
            for x in range(left, left + 6):
                edge = y in (top, HEIGHT - 1) or x in (left, left + 5)
                if bar < level:
                    rows[y][x] = FILLS[level] + (255,)
                elif edge:
                    rows[y][x] = OUTLINE + (255,)
    return rows


if __name__ == "__main__":
    folder = os.path.dirname(os.path.abspath(__file__))
    for level in range(6):
        with open(os.path.join(folder, "quality%d.png" % level), "wb") as out:
            out.write(png(pixels(level)))
