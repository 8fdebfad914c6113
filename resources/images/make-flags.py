#!/usr/bin/env python3
"""Draws the flag strip of the country lists: 27 x 27 cells of 16 x 11
pixels (432 x 297, RGBA). The flag of a country with the lower-case
alpha-2 code xy is the cell in column x - 'a' and row y - 'a'. Simple
national flags (stripes, crosses, discs) are drawn for the countries listed
below; every other code of the country table gets a neutral flag (grey
with a darker band), "zz" a question mark, the 27th column and row carry
the letters A to Z, and cells of letter pairs that are no country code stay
transparent. Reads the codes from countries/CountryRows.inc; writes
flags.png beside this script. Run by hand; the picture is kept in the tree."""
import os
import re

from pngfile import png

CELL_W, CELL_H, CELLS = 16, 11, 27
WIDTH, HEIGHT = CELL_W * CELLS, CELL_H * CELLS

R, W, B, G, Y, K = (206, 17, 38), (255, 255, 255), (0, 56, 147), (0, 122, 61), (252, 209, 22), (0, 0, 0)
O, S, LB, DR = (255, 136, 62), (120, 120, 120), (92, 155, 213), (140, 20, 40)

# Three equal stripes: "h" top to bottom, "v" left to right.
TRICOLOURS = {
    "de": ("h", K, R, Y), "at": ("h", R, W, R), "nl": ("h", R, W, B), "ru": ("h", W, B, R),
    "hu": ("h", R, W, G), "bg": ("h", W, G, R), "lt": ("h", Y, G, R), "ee": ("h", B, K, W),
    "lu": ("h", R, W, LB), "ye": ("h", R, W, K), "am": ("h", R, B, O), "ga": ("h", G, Y, B),
    "sl": ("h", G, W, B), "co": ("h", Y, B, R), "ar": ("h", LB, W, LB), "in": ("h", O, W, G),
    "eg": ("h", R, W, K), "sy": ("h", R, W, K), "iq": ("h", R, W, K), "es": ("h", R, Y, R),
    "fr": ("v", B, W, R), "it": ("v", G, W, R), "ie": ("v", G, W, O), "be": ("v", K, Y, R),
    "ro": ("v", B, Y, R), "td": ("v", B, Y, R), "ml": ("v", G, Y, R), "gn": ("v", R, Y, G),
    "ci": ("v", O, W, G), "ng": ("v", G, W, G), "pe": ("v", R, W, R), "mx": ("v", G, W, R),
    "ca": ("v", R, W, R),
}
# Two equal horizontal stripes.
BICOLOURS = {"pl": (W, R), "ua": (B, Y), "id": (R, W), "mc": (R, W), "ht": (B, R)}
# A cross of the Nordic kind: field, cross, inner cross or None.
CROSSES = {"dk": (R, W, None), "se": (B, Y, None), "fi": (W, B, None), "no": (R, W, B), "is": (B, W, R)}
# A disc on a field: field, disc.
DISCS = {"jp": (W, R), "bd": (G, R), "pw": (LB, Y)}
# A centred cross on a field.
PLAIN_CROSSES = {"ch": (R, W), "ge": (W, R)}

# A 3 x 5 pixel font for the letters of the index row and column.
FONT = {
    "A": "010101111101101", "B": "110101110101110", "C": "011100100100011", "D": "110101101101110",
    "E": "111100110100111", "F": "111100110100100", "G": "011100101101011", "H": "101101111101101",
    "I": "111010010010111", "J": "001001001101010", "K": "101101110101101", "L": "100100100100111",
    "M": "101111111101101", "N": "110101101101101", "O": "010101101101010", "P": "110101110100100",
    "Q": "010101101011001", "R": "110101110101101", "S": "011100010001110", "T": "111010010010010",
    "U": "101101101101111", "V": "101101101101010", "W": "101101111111101", "X": "101101010101101",
    "Y": "101101010010010", "Z": "111001010100111",
}
QUESTION = ["0110", "1001", "0010", "0100", "0000", "0100"]


def codes():
    folder = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(folder, "..", "..", "countries", "CountryRows.inc")
    with open(path) as table:
        return sorted(set(re.findall(r'^\{-?\d+, "(?:[^"\\]|\\.)*", "([a-z]{2})"', table.read(), re.M)))


def flag(code):
    """The cell's pixels, rows of (r, g, b, a)."""
    cell = [[W] * CELL_W for _ in range(CELL_H)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(max(y0, 0), min(y1, CELL_H)):
            for x in range(max(x0, 0), min(x1, CELL_W)):
                cell[y][x] = colour

    if code in TRICOLOURS:
        kind, a, b, c = TRICOLOURS[code]
        if kind == "h":
            fill(0, 0, 16, 4, a), fill(0, 4, 16, 7, b), fill(0, 7, 16, 11, c)
        else:
            fill(0, 0, 5, 11, a), fill(5, 0, 11, 11, b), fill(11, 0, 16, 11, c)
        if code == "ca":
            fill(7, 3, 9, 8, R), fill(6, 4, 10, 6, R)
    elif code in BICOLOURS:
        a, b = BICOLOURS[code]
        fill(0, 0, 16, 6, a), fill(0, 6, 16, 11, b)
    elif code in CROSSES:
        field, cross, inner = CROSSES[code]
        fill(0, 0, 16, 11, field), fill(4, 0, 8, 11, cross), fill(0, 4, 16, 7, cross)
        if inner:
            fill(5, 0, 7, 11, inner), fill(0, 5, 16, 6, inner)
    elif code in DISCS:
        field, disc = DISCS[code]
        fill(0, 0, 16, 11, field)
        for y in range(CELL_H):
            for x in range(CELL_W):
                if (x - 7.5) ** 2 + (y - 5) ** 2 <= 9:
                    cell[y][x] = disc
    elif code in PLAIN_CROSSES:
        field, cross = PLAIN_CROSSES[code]
        fill(0, 0, 16, 11, field), fill(7, 2, 9, 9, cross), fill(4, 4, 12, 7, cross)
    elif code == "us":
        for y in range(CELL_H):
            fill(0, y, 16, y + 1, R if y % 2 == 0 else W)
        fill(0, 0, 7, 6, B)
    elif code == "gb":
        fill(0, 0, 16, 11, B), fill(6, 0, 10, 11, W), fill(0, 4, 16, 7, W), fill(7, 0, 9, 11, R), fill(0, 5, 16, 6, R)
    elif code == "cn":
        fill(0, 0, 16, 11, R), fill(2, 2, 5, 5, Y)
    elif code == "tr":
        fill(0, 0, 16, 11, R), fill(4, 3, 8, 8, W), fill(5, 4, 8, 7, R), fill(9, 5, 11, 6, W)
    elif code == "zz":
        fill(0, 0, 16, 11, (235, 235, 235))
        for y, row in enumerate(QUESTION):
            for x, bit in enumerate(row):
                if bit == "1":
                    cell[y + 3][x + 6] = K
    else:
        fill(0, 0, 16, 11, (200, 200, 200)), fill(0, 4, 16, 7, S)
    # A one-pixel dark edge keeps white flags apart from white rows.
    for x in range(CELL_W):
        for y in (0, CELL_H - 1):
            cell[y][x] = tuple(c * 3 // 4 for c in cell[y][x])
    for y in range(CELL_H):
        for x in (0, CELL_W - 1):
            cell[y][x] = tuple(c * 3 // 4 for c in cell[y][x])
    return [[pixel + (255,) for pixel in row] for row in cell]


def letter(ch):
    cell = [[(0, 0, 0, 0)] * CELL_W for _ in range(CELL_H)]
    bits = FONT[ch]
    for y in range(5):
        for x in range(3):
            if bits[y * 3 + x] == "1":
                cell[y + 3][x + 6] = (0, 0, 0, 255)
    return cell


def strip():
    image = [[(0, 0, 0, 0)] * WIDTH for _ in range(HEIGHT)]

    def place(column, row, cell):
        for y in range(CELL_H):
            for x in range(CELL_W):
                image[row * CELL_H + y][column * CELL_W + x] = cell[y][x]

    for code in codes() + ["zz"]:
        place(ord(code[0]) - ord("a"), ord(code[1]) - ord("a"), flag(code))
    for i in range(26):
        place(26, i, letter(chr(ord("A") + i)))
        place(i, 26, letter(chr(ord("A") + i)))
    return image


if __name__ == "__main__":
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "flags.png"), "wb") as out:
        out.write(png(strip()))
