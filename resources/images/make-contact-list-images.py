#!/usr/bin/env python3
"""Draws the contact list's pictures beside this script: the row images that
are not presence shapes (contact<id>.png, 16 x 16 unless noted, transparent
background), and the image strips as 24-bit bitmaps on magenta, which the
list makes transparent: number types (contacts856.bmp: globe, white stone,
house, mobile phone, grey ring, office building), arrows (contacts880.bmp:
grey and orange right, grey and orange down) and the pane's status and mark
images without their first eight cells (contacts203-cells.bmp, sixteen; 11
lightning bolt, 14 mobile phone, 15 speech bubble). The presence shapes and
those eight cells are drawn at build time (resources/icons). Run by hand;
the pictures are kept in the tree."""
import os
import struct

from pngfile import png

CLEAR = (0, 0, 0, 0)
MAGENTA = (255, 0, 255, 255)
WHITE, BLACK = (255, 255, 255, 255), (0, 0, 0, 255)
GREEN, DGREEN = (70, 190, 70, 255), (30, 120, 30, 255)
YELLOW, DYELLOW = (250, 210, 50, 255), (190, 140, 0, 255)
GREY, DGREY, LGREY = (160, 160, 160, 255), (90, 90, 90, 255), (215, 215, 215, 255)
RED, BLUE, LBLUE = (220, 40, 40, 255), (40, 80, 210, 255), (120, 170, 240, 255)
ORANGE, BROWN, BEIGE = (250, 140, 40, 255), (150, 90, 40, 255), (240, 225, 190, 255)


class Picture:
    def __init__(self, width, height, background=CLEAR):
        self.width, self.height = width, height
        self.px = [[background] * width for _ in range(height)]

    def set(self, x, y, c):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        self.rect(x0, y0, x1, y0 + 1, c), self.rect(x0, y1 - 1, x1, y1, c)
        self.rect(x0, y0, x0 + 1, y1, c), self.rect(x1 - 1, y0, x1, y1, c)

    def disc(self, cx, cy, r, c):
        for y in range(self.height):
            for x in range(self.width):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def ring(self, cx, cy, r, width, c):
        for y in range(self.height):
            for x in range(self.width):
                d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
                if r - width <= d <= r:
                    self.set(x, y, c)

    def paste(self, other, ox, oy):
        for y in range(other.height):
            for x in range(other.width):
                if other.px[y][x][3]:
                    self.set(ox + x, oy + y, other.px[y][x])


def corner_mark(kind):
    """A mark in the lower right quarter, the rest transparent."""
    p = Picture(16, 16)
    if kind == "check":
        p.disc(12, 12, 4, WHITE)
        for i in range(3):
            p.rect(9 + i, 11 + i, 10 + i, 13 + i, DGREEN)
        for i in range(4):
            p.rect(12 + i, 13 - i, 13 + i, 15 - i, DGREEN)
    elif kind == "mobile":
        p.rect(12, 0, 16, 7, DGREY), p.rect(13, 1, 15, 4, LBLUE)
    return p


def mobile(width, height, body, screen):
    p = Picture(width, height)
    left, right = width // 2 - 3, width // 2 + 3
    p.rect(left, 1, right, height - 1, body)
    p.rect(left + 1, 2, right - 1, height // 2, screen)
    for y in range(height // 2 + 1, height - 2, 2):
        for x in range(left + 1, right - 1, 2):
            p.set(x, y, WHITE)
    return p


def card(mark):
    p = Picture(16, 16)
    p.rect(1, 3, 15, 13, BEIGE), p.frame(1, 3, 15, 13, BROWN)
    p.disc(5, 7, 1.8, BROWN), p.rect(3, 9, 7, 11, BROWN)
    for y in (6, 8, 10):
        p.rect(8, y, 13, y + 1, DGREY)
    if mark:
        p.disc(13, 12, 3, BLUE), p.rect(12, 11, 15, 13, WHITE)
    return p


def test_lettering():
    glyphs = {"T": ["111", "010", "010", "010", "010"], "E": ["111", "100", "110", "100", "111"],
              "S": ["111", "100", "111", "001", "111"]}
    p = Picture(16, 16)
    p.rect(0, 9, 16, 16, WHITE)
    for i, ch in enumerate("TEST"):
        for y, row in enumerate(glyphs[ch]):
            for x, bit in enumerate(row):
                if bit == "1":
                    p.set(i * 4 + x, 10 + y, RED)
    return p


def envelope():
    p = Picture(16, 16)
    p.rect(1, 4, 15, 13, YELLOW), p.frame(1, 4, 15, 13, DYELLOW)
    for i in range(7):
        p.set(1 + i, 4 + i // 1 if i < 5 else 8, DYELLOW), p.set(14 - i, 4 + i if i < 5 else 8, DYELLOW)
    return p


def globe():
    p = Picture(16, 16, MAGENTA)
    p.disc(8, 8, 7, BLUE), p.disc(8, 8, 6, LBLUE)
    p.rect(2, 7, 14, 8, BLUE), p.rect(7, 2, 8, 14, BLUE), p.ring(8, 8, 4, 1, BLUE)
    p.rect(4, 4, 7, 6, GREEN), p.rect(9, 9, 12, 12, GREEN)
    return p


def number_types():
    cells = [globe()]
    stone = Picture(16, 16, MAGENTA)
    stone.disc(8, 9, 5, DGREY), stone.disc(8, 9, 4, WHITE)
    cells.append(stone)
    house = Picture(16, 16, MAGENTA)
    for i in range(7):
        house.rect(7 - i, 1 + i, 9 + i, 2 + i, RED)
    house.rect(3, 8, 13, 15, BEIGE), house.rect(7, 10, 9, 15, BROWN)
    cells.append(house)
    phone = Picture(16, 16, MAGENTA)
    phone.paste(mobile(16, 16, DGREY, LBLUE), 0, 0)
    cells.append(phone)
    ring = Picture(16, 16, MAGENTA)
    ring.ring(8, 8, 6, 2, GREY)
    cells.append(ring)
    office = Picture(16, 16, MAGENTA)
    office.rect(3, 1, 13, 15, DGREY)
    for y in range(3, 13, 3):
        for x in (5, 9):
            office.rect(x, y, x + 2, y + 2, YELLOW)
    cells.append(office)
    return cells


def arrow(colour, down):
    p = Picture(16, 16, MAGENTA)
    for i in range(5):
        if down:
            p.rect(4 + i, 6 + i, 12 - i, 7 + i, colour)
        else:
            p.rect(6 + i, 4 + i, 7 + i, 12 - i, colour)
    return p


def pane_images():
    cells = [Picture(16, 16, MAGENTA) for _ in range(8)]
    for picture in (card(False), card(True), envelope()):
        cell = Picture(16, 16, MAGENTA)
        cell.paste(picture, 0, 0)
        cells.append(cell)
    bolt = Picture(16, 16, MAGENTA)
    for i, (x0, x1) in enumerate([(8, 11), (7, 10), (6, 9), (5, 8), (4, 12), (8, 11), (7, 10), (6, 9), (5, 8)]):
        bolt.rect(x0, 2 + i, x1, 3 + i, ORANGE)
    cells.append(bolt)
    for kind in ("mobile", "check"):
        cell = Picture(16, 16, MAGENTA)
        cell.paste(corner_mark(kind), 0, 0)
        cells.append(cell)
    phone = Picture(16, 16, MAGENTA)
    phone.paste(mobile(16, 16, DGREY, LBLUE), 0, 0)
    cells.append(phone)
    bubble = Picture(16, 16, MAGENTA)
    bubble.disc(8, 7, 6.5, BLUE), bubble.disc(8, 7, 5.5, WHITE)
    bubble.rect(4, 12, 6, 15, BLUE)
    for x in (5, 8, 11):
        bubble.rect(x, 7, x + 1, 8, BLUE)
    cells.append(bubble)
    return cells


def strip(cells):
    p = Picture(16 * len(cells), 16, MAGENTA)
    for i, cell in enumerate(cells):
        p.paste(cell, 16 * i, 0)
    return p


def bmp(picture):
    """24 bits per pixel, bottom row first, rows padded to four bytes."""
    row_size = (picture.width * 3 + 3) & ~3
    rows = []
    for row in reversed(picture.px):
        data = b"".join(bytes((b, g, r)) for r, g, b, _ in row)
        rows.append(data + b"\0" * (row_size - len(data)))
    pixels = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, picture.width, picture.height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(pixels), 0, 0, 54) + header + pixels


def row_images():
    note = mobile(6, 12, DGREY, LBLUE)
    return {
        1056: test_lettering(),
        932: corner_mark("mobile"), 936: note, 1004: card(False), 1015: card(True),
        1141: mobile(16, 16, GREY, LGREY), 1078: envelope(),
    }


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for resource, picture in row_images().items():
        with open(os.path.join(here, "contact%d.png" % resource), "wb") as f:
            f.write(png(picture.px))
    strips = {856: number_types(), 880: [arrow(GREY, False), arrow(ORANGE, False), arrow(GREY, True),
                                         arrow(ORANGE, True)], "203-cells": pane_images()}
    for resource, cells in strips.items():
        with open(os.path.join(here, "contacts%s.bmp" % resource), "wb") as f:
            f.write(bmp(strip(cells)))


if __name__ == "__main__":
    main()
