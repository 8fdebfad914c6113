#!/usr/bin/env python3
"""Makes the live-update dialog's state pictures that no other window has,
32 x 32 each: resource 1124, a looping GIF in which a dark dot runs round a
ring of eight light ones, and resource 1126, a warning triangle (amber,
with a dark exclamation mark). The green check mark (1125) and the red cross
(1127) are the verify wizard's. Run by hand; the outputs are committed beside
this script."""
import importlib.util
import math
import os
import struct

from pngfile import png

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 32
DOTS, RING, DOT = 8, 11, 3.2
DELAY_CS = 10
# 0 transparent, 1 light dot, 2 dark dot, 3 the dot behind it.
PALETTE = [(255, 255, 255), (190, 208, 232), (28, 76, 160), (96, 140, 204)]


def busy():
    spec = importlib.util.spec_from_file_location("busy", os.path.join(HERE, "make-busy-animation.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    centres = [(15.5 + RING * math.sin(2 * math.pi * i / DOTS), 15.5 - RING * math.cos(2 * math.pi * i / DOTS))
               for i in range(DOTS)]
    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", SIZE, SIZE, 0x80 | 0x01, 0, 0)
    gif += b"".join(bytes(c) for c in PALETTE)
    gif += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for step in range(DOTS):
        pixels = []
        for y in range(SIZE):
            for x in range(SIZE):
                index = 0
                for dot, (cx, cy) in enumerate(centres):
                    if (x - cx) ** 2 + (y - cy) ** 2 <= DOT * DOT:
                        index = 2 if dot == step else 3 if dot == (step - 1) % DOTS else 1
                pixels.append(index)
        gif += b"\x21\xf9\x04" + struct.pack("<BHB", (2 << 2) | 1, DELAY_CS, 0) + b"\0"
        gif += b"\x2c" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        gif += b"\x02" + module.blocks(module.lzw(pixels, 2))
    gif += b"\x3b"
    return bytes(gif)


def warning():
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            # A triangle from (16, 2) to (1, 29) and (30, 29).
            half = (y - 2) * 15.0 / 27.0
            inside = 2 <= y <= 29 and abs(x + 0.5 - 16) <= half + 0.5
            mark = (abs(x + 0.5 - 16) <= 1.5 and 10 <= y <= 20) or (abs(x + 0.5 - 16) <= 1.5 and 23 <= y <= 25)
            row.append((40, 40, 40, 255) if inside and mark else (240, 176, 0, 255) if inside else (0, 0, 0, 0))
        rows.append(row)
    return png(rows)


def main():
    with open(os.path.join(HERE, "liveupdate1124.gif"), "wb") as f:
        f.write(busy())
    with open(os.path.join(HERE, "liveupdate1126.png"), "wb") as f:
        f.write(warning())


if __name__ == "__main__":
    main()
