#!/usr/bin/env python3
"""Draws the 25 icons of the history list (20 x 20, transparent background)
as history<id>.png beside this script: calls as a green (incoming) or blue
(outgoing) ball with a white arrow, documents, speech bubbles, a telephone
disc, envelopes and tapes, each with its mark (red exclamation mark, red
bar, black or red cross, green tick, red dots, blue handset). Run by hand;
the pictures are kept in the tree."""
import os
import struct
import zlib

SIZE = 20
CLEAR = (0, 0, 0, 0)
WHITE, BLACK, RED, GREEN, BLUE = (255, 255, 255, 255), (0, 0, 0, 255), (220, 30, 30, 255), (40, 160, 60, 255), (40, 90, 200, 255)
GREY, YELLOW, BEIGE, DARK = (150, 150, 150, 255), (250, 210, 60, 255), (235, 220, 180, 255), (70, 70, 70, 255)


class Icon:
    def __init__(self):
        self.px = [[CLEAR] * SIZE for _ in range(SIZE)]

    def set(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(SIZE):
            for x in range(SIZE):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def arrow(self, down, c, cx=8, top=4):
        self.rect(cx - 1, top, cx + 1, top + 7, c)
        for i in range(4):
            y = top + 7 - i if down else top + i
            self.rect(cx - 1 - (3 - i), y, cx + 1 + (3 - i), y + 1, c)

    def mark(self, kind):
        if kind == "excl":
            self.rect(15, 9, 18, 16, RED), self.rect(15, 17, 18, 20, RED)
        elif kind == "bar":
            self.rect(11, 14, 20, 18, RED)
        elif kind in ("xblack", "xred"):
            c = BLACK if kind == "xblack" else RED
            for i in range(7):
                self.rect(12 + i, 12 + i, 14 + i, 13 + i, c), self.rect(18 - i, 12 + i, 20 - i, 13 + i, c)
        elif kind == "tick":
            for i in range(4):
                self.rect(11 + i, 14 + i, 13 + i, 16 + i, GREEN)
            for i in range(6):
                self.rect(14 + i, 17 - 2 * i // 2 - i // 2, 16 + i, 19 - i, GREEN)
        elif kind == "dots":
            for x in (11, 15, 19):
                self.disc(x, 17, 1.6, RED)
        elif kind == "handset":
            self.rect(12, 13, 20, 16, BLUE), self.rect(12, 16, 14, 19, BLUE), self.rect(18, 16, 20, 19, BLUE)

    def png(self):
        raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in self.px)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


def call(incoming, mark=None):
    icon = Icon()
    icon.disc(8, 8, 7.5, GREEN if incoming else BLUE)
    icon.arrow(incoming, WHITE)
    if mark:
        icon.mark(mark)
    return icon


def document(mark):
    icon = Icon()
    icon.rect(2, 1, 14, 18, WHITE), icon.rect(2, 1, 14, 2, GREY), icon.rect(2, 17, 14, 18, GREY)
    icon.rect(2, 1, 3, 18, GREY), icon.rect(13, 1, 14, 18, GREY)
    for y in (5, 8, 11):
        icon.rect(4, y, 12, y + 1, GREY)
    icon.mark(mark)
    return icon


def bubble(incoming):
    icon = Icon()
    icon.rect(1, 3, 19, 14, YELLOW), icon.rect(4, 14, 7, 18, YELLOW)
    icon.arrow(incoming, DARK, cx=10, top=3)
    return icon


def envelope(arrow=None, mark=None, opened=False):
    icon = Icon()
    icon.rect(1, 5, 19, 17, BEIGE)
    for i in range(9):
        y = 5 + i // 2 if not opened else 5 - i // 2 + 4
        icon.set(1 + i, y, DARK), icon.set(18 - i, y, DARK)
    if arrow is not None:
        icon.arrow(arrow == "down", BLUE, cx=10, top=6)
    if mark:
        icon.mark(mark)
    return icon


def tape(mark):
    icon = Icon()
    icon.rect(1, 4, 19, 15, DARK)
    icon.disc(6, 9.5, 3, WHITE), icon.disc(14, 9.5, 3, WHITE)
    icon.mark(mark)
    return icon


def phone():
    icon = Icon()
    icon.disc(10, 10, 9.5, GREEN)
    icon.rect(5, 7, 15, 10, WHITE), icon.rect(5, 10, 8, 13, WHITE), icon.rect(12, 10, 15, 13, WHITE)
    return icon


ICONS = {
    902: call(True), 901: call(False), 912: call(True, "excl"), 911: call(False, "excl"),
    900: call(True, "bar"), 899: call(False, "bar"), 906: call(True, "xblack"), 905: call(False, "xblack"),
    914: call(True, "xred"), 913: call(False, "xred"), 910: document("excl"), 909: document("tick"),
    904: bubble(True), 903: bubble(False), 923: phone(), 918: envelope("down"), 916: envelope("up"),
    919: envelope(mark="dots"), 917: envelope(mark="tick"), 915: envelope(mark="xblack"), 920: envelope(opened=True),
    957: tape("excl"), 958: tape("tick"), 922: call(True, "handset"), 921: call(False, "handset"),
}

if __name__ == "__main__":
    folder = os.path.dirname(os.path.abspath(__file__))
    for resource, icon in ICONS.items():
        with open(os.path.join(folder, "history%d.png" % resource), "wb") as out:
            out.write(icon.png())
