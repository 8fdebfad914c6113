#!/usr/bin/env python3
"""Draws the audio set-up wizard's 48 x 48 picture: a loudspeaker with two
sound waves on a light disc with a blue rim. Writes audio-wizard.png beside
this script. Run by hand; the picture is kept in the tree."""
import math
import os

from pngfile import png

SAMPLES = 4


def coverage(test, x, y):
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            if test(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES):
                hits += 1
    return hits / float(SAMPLES * SAMPLES)


def speaker(u, v, size):
    # The box and the cone, pointing right.
    s = size / 48.0
    if 11 * s <= u <= 18 * s and 19 * s <= v <= 29 * s:
        return True
    if 18 * s <= u <= 27 * s:
        half = 5 * s + (u - 18 * s) * (7.0 / 9.0)
        return abs(v - 24 * s) <= half
    return False


def wave(u, v, size):
    s = size / 48.0
    dx, dy = u - 26 * s, v - 24 * s
    distance = math.hypot(dx, dy)
    if dx <= 0 or abs(math.degrees(math.atan2(dy, dx))) > 45:
        return False
    return abs(distance - 7 * s) <= 1.2 * s or abs(distance - 12 * s) <= 1.2 * s


def picture(size):
    centre = size / 2.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            disc = coverage(lambda u, v: math.hypot(u - centre, v - centre) <= size * 0.47, x, y)
            if disc == 0:
                row.append((0, 0, 0, 0))
                continue
            rim = coverage(lambda u, v: math.hypot(u - centre, v - centre) > size * 0.40, x, y)
            ink = coverage(lambda u, v: speaker(u, v, size) or wave(u, v, size), x, y)
            base = tuple(int(b * (1 - rim) + r * rim) for b, r in zip((245, 245, 245), (40, 90, 170)))
            colour = tuple(int(c * (1 - ink) + i * ink) for c, i in zip(base, (35, 35, 45)))
            row.append(colour + (int(255 * disc),))
        rows.append(row)
    return rows


if __name__ == "__main__":
    folder = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(folder, "audio-wizard.png"), "wb") as out:
        out.write(png(picture(48)))
