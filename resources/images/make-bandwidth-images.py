#!/usr/bin/env python3
"""Draws the pictures of the bandwidth test: the rating's five-pointed stars
(20 x 20: filled gold, empty outline, grey) and the dialog's 48 x 48 gauge
picture, and the built-in skin's "GettingStarted.png", the wizards' left
panel (164 x 314, a blue gradient). Writes star-filled.png, star-empty.png,
star-grey.png and bandwidth-gauge.png beside this script and the panel into
../skins/builtin. Run by hand; the pictures are kept in the tree."""
import math
import os

from pngfile import png

SAMPLES = 4


def star_points(size):
    centre = size / 2.0
    outer, inner = size * 0.48, size * 0.19
    points = []
    for k in range(10):
        radius = outer if k % 2 == 0 else inner
        angle = -math.pi / 2 + k * math.pi / 5
        points.append((centre + radius * math.cos(angle), centre + 0.5 + radius * math.sin(angle)))
    return points


def inside(points, x, y):
    result = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def coverage(test, x, y):
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            if test(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES):
                hits += 1
    return hits / float(SAMPLES * SAMPLES)


def star(size, fill, outline):
    outer = star_points(size)
    centre = size / 2.0
    shrunk = [(centre + (px - centre) * 0.8, centre + 0.5 + (py - centre - 0.5) * 0.8) for px, py in outer]
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            whole = coverage(lambda u, v: inside(outer, u, v), x, y)
            core = coverage(lambda u, v: inside(shrunk, u, v), x, y) if fill else 0.0
            if whole == 0:
                row.append((0, 0, 0, 0))
            elif fill and core > 0:
                colour = tuple(int(f * core + o * (1 - core)) for f, o in zip(fill, outline))
                row.append(colour + (int(255 * whole),))
            else:
                row.append(outline + (int(255 * whole),))
        rows.append(row)
    return rows


def gauge(size):
    centre = size / 2.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = x + 0.5 - centre, y + 0.5 - centre
            distance = math.hypot(dx, dy)
            angle = math.degrees(math.atan2(-dy, dx))
            if distance > size * 0.47:
                row.append((0, 0, 0, 0))
            elif distance > size * 0.40:
                row.append((40, 90, 170, 255))
            elif distance < size * 0.07:
                row.append((176, 12, 19, 255))
            elif abs(dy + dx * math.tan(math.radians(40))) < 1.6 and dx > 0 and dy < 0 and distance < size * 0.36:
                row.append((176, 12, 19, 255))
            elif dy < size * 0.12 and distance > size * 0.30 and -30 <= angle <= 210:
                # The scale from red on the left over yellow to green on the right.
                share = (210 - angle) / 240.0
                colour = (int(220 - 180 * share), int(60 + 110 * share), 40)
                row.append(colour + (255,))
            else:
                row.append((245, 245, 245, 255))
        rows.append(row)
    return rows


def panel(width, height):
    rows = []
    for y in range(height):
        share = y / float(height - 1)
        colour = (int(30 + 20 * share), int(110 - 60 * share), int(190 - 80 * share), 255)
        rows.append([colour] * width)
    return rows


if __name__ == "__main__":
    folder = os.path.dirname(os.path.abspath(__file__))
    pictures = {
        "star-filled.png": star(20, (250, 200, 40), (190, 130, 10)),
        "star-empty.png": star(20, (255, 255, 255), (190, 130, 10)),
        "star-grey.png": star(20, (215, 215, 215), (150, 150, 150)),
        "bandwidth-gauge.png": gauge(48),
    }
    for name, rows in pictures.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(png(rows))
    with open(os.path.join(folder, "..", "skins", "builtin", "GettingStarted.png"), "wb") as out:
        out.write(png(panel(164, 314)))
