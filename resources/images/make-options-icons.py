#!/usr/bin/env python3
"""Draws the pictures of the options dialog: the page list's entries
(24 x 24) and the small pictures on the pages (32 x 32 or 16 x 16), each a
rounded square in the page's colour with a white letter. Writes
options<id>.png beside this script. Run by hand; the pictures are kept in
the tree."""
import os

from pngfile import png

# 5 x 7 letters, one string per row.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
}

BLUE, GREEN, ORANGE, RED, PURPLE, TEAL, GREY, BROWN = (
    (40, 100, 190), (40, 150, 70), (230, 130, 20), (200, 50, 40),
    (120, 70, 170), (20, 140, 150), (110, 110, 120), (150, 100, 50))

# id: (size, colour, letter)
PICTURES = {
    # The page list, in list order.
    968: (24, BLUE, "G"), 983: (24, GREY, "P"), 982: (24, ORANGE, "N"), 988: (24, GREEN, "S"),
    974: (24, PURPLE, "K"), 967: (24, TEAL, "C"), 963: (24, BROWN, "A"), 966: (24, RED, "T"),
    # General: away, not available, profile.
    971: (32, ORANGE, "Z"), 972: (32, RED, "X"), 970: (32, BLUE, "P"),
    # Notifications: online, calls, authorises; incoming, outgoing, error;
    # connection; on top.
    977: (16, GREEN, "O"), 964: (16, BLUE, "C"), 976: (16, PURPLE, "A"), 980: (16, GREEN, "C"),
    981: (16, TEAL, "C"), 979: (16, RED, "E"), 978: (16, GREY, "H"), 990: (16, ORANGE, "T"),
    # Privacy: who may call or chat; the chat history.
    984: (32, GREY, "L"), 985: (32, BROWN, "H"),
    # Call settings: forwarding.
    1010: (32, RED, "F"),
    # The unlisted pages: voicemail, caller id.
    961: (32, PURPLE, "V"), 965: (32, BLUE, "I"),
}


def pixels(size, colour, letter):
    rows = [[(0, 0, 0, 0)] * size for _ in range(size)]
    radius = size // 6
    for y in range(size):
        for x in range(size):
            dx = max(radius - x, x - (size - 1 - radius), 0)
            dy = max(radius - y, y - (size - 1 - radius), 0)
            if dx * dx + dy * dy <= radius * radius:
                rows[y][x] = colour + (255,)
    scale = max(1, size // 12)
    left = (size - 5 * scale) // 2
    top = (size - 7 * scale) // 2
    for row, bits in enumerate(FONT[letter]):
        for column, bit in enumerate(bits):
            if bit == "1":
                for y in range(scale):
                    for x in range(scale):
                        rows[top + row * scale + y][left + column * scale + x] = (255, 255, 255, 255)
    return rows


if __name__ == "__main__":
    folder = os.path.dirname(os.path.abspath(__file__))
    for picture, (size, colour, letter) in PICTURES.items():
        with open(os.path.join(folder, "options%d.png" % picture), "wb") as out:
            out.write(png(pixels(size, colour, letter)))
