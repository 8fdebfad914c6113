#!/usr/bin/env python3
"""Draws the speed meter's dials: a round face with a rim, a scale of ten
major and ten minor ticks over 270 degrees from the lower left over the top
to the lower right (where the needle points at the minimum and maximum),
and a band along the scale. dial.png has a band from green to red (more is
worse: delays), dial-delay.png the same band thinner, dial-rate.png a band
from red to green (more is better: the receive rate). Each is 200 x 200,
transparent outside the face, written beside this script. Run by hand; the
pictures are kept in the tree."""
import math
import os

from pngfile import png

SIZE = 200
SAMPLES = 4
CENTRE = SIZE / 2
RIM = 97
FACE = 91
BAND_OUTER, BAND_INNER = 80, 74
MAJOR_INNER, MINOR_INNER, TICK_OUTER = 62, 68, 80
START, SWEEP = -225.0, 270.0


def sweep_of(angle):
    """Where an angle (degrees, screen y down) lies on the scale, 0 to 1, or None."""
    t = ((angle - START) % 360.0) / SWEEP
    return t if t <= 1.0 else None


def worse_up(t):
    if t < 0.6:
        return (60, 170, 70)
    if t < 0.8:
        return (235, 190, 30)
    return (210, 40, 30)


def better_up(t):
    return worse_up(1.0 - t)


DIALS = {
    "dial.png": (worse_up, BAND_INNER),
    "dial-delay.png": (worse_up, BAND_OUTER - 3),
    "dial-rate.png": (better_up, BAND_INNER),
}
band_colour, band_inner = DIALS["dial.png"]


def on_tick(angle, r):
    t = sweep_of(angle)
    if t is None or r > TICK_OUTER:
        return False
    steps = t * 20
    nearest = round(steps)
    # Tick width in degrees at this radius: about two pixels.
    width = math.degrees(2.0 / max(r, 1)) / (SWEEP / 20)
    if abs(steps - nearest) > width / 2:
        return False
    return r >= (MAJOR_INNER if nearest % 2 == 0 else MINOR_INNER)


def sample(x, y):
    dx, dy = x - CENTRE, y - CENTRE
    r = math.hypot(dx, dy)
    if r > RIM:
        return None
    if r > FACE:
        return (70, 75, 85)
    angle = math.degrees(math.atan2(dy, dx))
    if on_tick(angle, r):
        return (30, 30, 35)
    t = sweep_of(angle)
    if t is not None and band_inner <= r <= BAND_OUTER:
        return band_colour(t)
    shade = int(250 - 30 * r / FACE)
    return (shade, shade, shade + 3)


def pixel(px, py):
    total = [0, 0, 0]
    covered = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            colour = sample(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
            if colour is not None:
                covered += 1
                for i in range(3):
                    total[i] += colour[i]
    if covered == 0:
        return (0, 0, 0, 0)
    alpha = covered * 255 // (SAMPLES * SAMPLES)
    return tuple(c // covered for c in total) + (alpha,)


if __name__ == "__main__":
    for name, (band_colour, band_inner) in DIALS.items():
        rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), "wb") as out:
            out.write(png(rows))
