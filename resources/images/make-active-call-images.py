#!/usr/bin/env python3
"""Draws the active-calls list's two pictures: the hold mark (two upright
bars, 24 x 24) and the picture of a call without a contact picture (a head
and shoulders, 96 x 96). Writes call-hold.png and call-default.png beside
this script. Run by hand; the pictures are kept in the tree."""
import os

from pngfile import png

CLEAR = (0, 0, 0, 0)


def hold():
    rows = [[CLEAR] * 24 for _ in range(24)]
    for y in range(4, 20):
        for x in list(range(6, 10)) + list(range(14, 18)):
            rows[y][x] = (60, 60, 60, 255)
    return rows


def person():
    size = 96
    back, figure = (214, 222, 232, 255), (140, 154, 172, 255)
    rows = [[back] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            head = (x - 48) ** 2 + (y - 36) ** 2 <= 18 ** 2
            shoulders = y >= 62 and (x - 48) ** 2 / 36.0 ** 2 + (y - 96) ** 2 / 34.0 ** 2 <= 1
            if head or shoulders:
                rows[y][x] = figure
    return rows


if __name__ == "__main__":
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, pixels in (("call-hold.png", hold()), ("call-default.png", person())):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(png(pixels))
