#!/usr/bin/env python3
"""Writes DropButtonImages.inc: the PNG bytes of the drop-down arrow (9 x 5,
a black triangle pointing down, alpha rising towards the tip) and of the
hover frames of the history button (13 x 16) and the country button
(31 x 16), black with cut corners. Run by hand; the file is kept in the
tree."""
import os
import struct
import zlib


def png(rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def arrow():
    alphas = [0x8B, 0xA1, 0xB6, 0xCC, 0xE2]
    rows = []
    for y, alpha in enumerate(alphas):
        rows.append([(0, 0, 0, alpha) if y <= x <= 8 - y else (0, 0, 0, 0) for x in range(9)])
    return rows


def frame(width, height):
    rows = []
    for y in range(height):
        cut = 2 if y in (0, height - 1) else 1 if y in (1, height - 2) else 0
        rows.append([(0, 0, 0, 255) if cut <= x < width - cut else (0, 0, 0, 0) for x in range(width)])
    return rows


def array(name, data):
    lines = ["inline constexpr unsigned char %s[] = {" % name]
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join("0x%02X" % b for b in data[i:i + 16]) + ",")
    lines.append("};")
    return "\n".join(lines)


if __name__ == "__main__":
    out = ["// Made by make-drop-images.py.", array("kArrowPng", png(arrow())),
           array("kHistoryHoverPng", png(frame(13, 16))), array("kCountryHoverPng", png(frame(31, 16)))]
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "DropButtonImages.inc"), "w") as f:
        f.write("\n".join(out) + "\n")
