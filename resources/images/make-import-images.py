#!/usr/bin/env python3
"""Draws the pictures of the contacts import dialog beside this script:
the list page's row and legend icons import<id>.ico (16 x 16: a found
user, a known contact, a phone, a mobile, an info mark ...) and the
information page's pictures import997.png and import995.png (the second
and third sources' access prompts, 96 x 84). Run by hand; the pictures are
kept in the tree."""
import os
import struct

from pngfile import png

here = os.path.dirname(os.path.abspath(__file__))
SIZE = 16
CLEAR = (0, 0, 0, 0)


def blank(w, h, colour=CLEAR):
    return [[colour] * w for _ in range(h)]


def disc(pixels, cx, cy, r, colour):
    for y in range(len(pixels)):
        for x in range(len(pixels[0])):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                pixels[y][x] = colour


def rect(pixels, x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            pixels[y][x] = colour


def person(colour):
    p = blank(SIZE, SIZE)
    disc(p, 7.5, 4.5, 3, colour)
    for y in range(9, 15):
        half = 2 + (y - 9)
        for x in range(max(0, int(7.5 - half)), min(SIZE, int(7.5 + half) + 1)):
            p[y][x] = colour
    return p


def info_mark(colour):
    p = person(colour)
    disc(p, 12, 12, 3.5, (255, 255, 255, 255))
    disc(p, 12, 12, 2.6, (40, 100, 190, 255))
    rect(p, 12, 11, 13, 15, (255, 255, 255, 255))
    p[9][12] = (255, 255, 255, 255)
    return p


def handset(colour):
    p = blank(SIZE, SIZE)
    rect(p, 2, 3, 6, 7, colour)
    rect(p, 10, 3, 14, 7, colour)
    rect(p, 4, 5, 12, 8, colour)
    rect(p, 3, 9, 13, 14, colour)
    return p


def mobile(colour):
    p = blank(SIZE, SIZE)
    rect(p, 4, 1, 12, 15, colour)
    rect(p, 5, 3, 11, 10, (220, 235, 255, 255))
    rect(p, 7, 12, 9, 14, (255, 255, 255, 255))
    return p


def globe(colour):
    p = blank(SIZE, SIZE)
    disc(p, 7.5, 7.5, 6.5, colour)
    rect(p, 2, 7, 14, 8, (255, 255, 255, 255))
    rect(p, 7, 2, 8, 14, (255, 255, 255, 255))
    return p


def envelope(colour):
    p = blank(SIZE, SIZE)
    rect(p, 1, 4, 15, 13, colour)
    for x in range(1, 15):
        y = 4 + min(x - 1, 14 - x) // 2
        p[y][x] = (255, 255, 255, 255)
    return p


def ico(name, pixels):
    # BGRA rows bottom up, then the AND mask.
    colour = b"".join(bytes((pixels[y][x][2], pixels[y][x][1], pixels[y][x][0], pixels[y][x][3]))
                      for y in reversed(range(SIZE)) for x in range(SIZE))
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
    with open(os.path.join(here, name), "wb") as out:
        out.write(directory + data)


GREEN = (40, 150, 70, 255)
BLUE = (40, 100, 190, 255)
GREY = (120, 120, 120, 255)
ORANGE = (230, 130, 20, 255)
TEAL = (20, 140, 150, 255)
PURPLE = (120, 60, 160, 255)

ico("import777.ico", info_mark(GREEN))   # a found user, the info icon
ico("import793.ico", person(GREY))       # already a contact
ico("import794.ico", envelope(ORANGE))   # invited by mail
ico("import800.ico", globe(TEAL))        # a SkypeOut friend
ico("import799.ico", person(PURPLE))     # another source's friend
ico("import841.ico", handset(BLUE))      # a phone number
ico("import814.ico", envelope(GREY))     # not using the service
ico("import940.ico", mobile(ORANGE))     # a mobile number


def prompt(accent):
    w, h = 96, 84
    p = blank(w, h, (255, 255, 255, 255))
    rect(p, 0, 0, w, 14, accent)
    rect(p, 8, 24, 88, 30, (200, 200, 200, 255))
    rect(p, 8, 36, 70, 42, (200, 200, 200, 255))
    rect(p, 8, 50, 16, 58, accent)
    rect(p, 10, 52, 14, 56, (255, 255, 255, 255))
    rect(p, 20, 51, 80, 57, (200, 200, 200, 255))
    rect(p, 56, 66, 88, 78, accent)
    for x in range(w):
        p[0][x] = p[h - 1][x] = (90, 90, 90, 255)
    for y in range(h):
        p[y][0] = p[y][w - 1] = (90, 90, 90, 255)
    return p


for name, accent in (("import997.png", TEAL), ("import995.png", BLUE)):
    with open(os.path.join(here, name), "wb") as out:
        out.write(png(prompt(accent)))
