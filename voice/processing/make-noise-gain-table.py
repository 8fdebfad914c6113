#!/usr/bin/env python3
"""Writes NoiseGainTable.cpp: the noise suppressor's 91 x 91 gain table.

Rows are the a posteriori SNR, columns the a priori SNR, both in whole dB
from -40 to 50. The 10 dB grid below is fixed; the values between grid
points are a fill of our own, log-linear between anchors:
- rows below 10 dB run along the a priori SNR; rows from 10 dB up run along
  the sum of both SNRs in dB, where high rows step from near zero to about
  0.5 at a sum of 0 dB (the product of the SNRs reaching 1);
- rows 1 and 2 dB dip slightly below row 0, so that every column from 0 dB
  a priori SNR has its minimum there;
- rows from -7 dB up stay below 1.
Run by hand: python3 make-noise-gain-table.py > NoiseGainTable.cpp
"""
import math

GRID_DB = list(range(-40, 51, 10))
GRID = [  # rows: a posteriori SNR -40 ... 50 dB; columns: a priori SNR -40 ... 50 dB
    [0.61216851, 1.93, 5.935, 15.57, 27.54, 34.67, 37.5, 38.46, 38.77, 38.87298083],
    [0.1936, 0.6104, 1.877, 4.924, 8.712, 10.97, 11.86, 12.17, 12.27, 12.3],
    [0.06122, 0.193, 0.5937, 1.559, 2.764, 3.483, 3.768, 3.865, 3.897, 3.907],
    [0.01936, 0.06105, 0.1882, 0.5001, 0.9013, 1.146, 1.244, 1.278, 1.289, 1.292],
    [0.006124, 0.01936, 0.06115, 0.1834, 0.390656417, 0.5366, 0.5971, 0.6179, 0.6247, 0.6268],
    [0.001942, 0.006312, 0.02673, 0.3572, 0.7768, 0.8951, 0.9317, 0.9431, 0.9467, 0.9479],
    [0.0006334, 0.002956, 0.5009, 0.8397, 0.9462, 0.9799, 0.9905, 0.9939, 0.995, 0.9953],
    [0.00029959, 0.5092, 0.8445, 0.9505, 0.9841, 0.9946, 0.998, 0.9991, 0.9994, 0.9995],
    [0.51, 0.845, 0.951, 0.9845, 0.9951, 0.9984, 0.9995, 0.9998, 0.9999, 0.9999],
    # 1 at 40 dB a priori SNR (four digits) lies below the corner 0.999990601.
    [0.8451, 0.951, 0.9845, 0.9951, 0.9984, 0.9995, 0.9998, 0.9999, 0.99998, 0.999990601],
]
MIN_GAIN = 0.00029959
NEAR_ZERO = 0.01  # a sum of -1 dB on the high rows
STEP_GAIN = 0.51  # a sum of 0 dB on rows whose grid does not reach it
DIP = {1: 0.985, 2: 0.975}
BELOW_ONE = 0.999


def loglin(points, x):
    """Log-linear through (x, value) points sorted by x; constant outside."""
    if x <= points[0][0]:
        return points[0][1]
    if x >= points[-1][0]:
        return points[-1][1]
    for (x0, v0), (x1, v1) in zip(points, points[1:]):
        if x0 <= x <= x1:
            t = (x - x0) / (x1 - x0)
            return math.exp((1 - t) * math.log(v0) + t * math.log(v1))
    raise AssertionError


def grid_row_by_xi(r):
    return [(xi, GRID[r][j]) for j, xi in enumerate(GRID_DB)]


def grid_row_by_sum(r):
    """A grid row from 10 dB up as a function of the SNR sum in dB."""
    gamma = GRID_DB[r]
    points = {gamma + xi: GRID[r][j] for j, xi in enumerate(GRID_DB)}
    if gamma >= 20:
        points.setdefault(0, STEP_GAIN)
        points.setdefault(-10, MIN_GAIN)
        points[-1] = NEAR_ZERO
    return sorted(points.items())


def gain(gamma, xi):
    if gamma % 10 == 0 and xi % 10 == 0:
        return GRID[GRID_DB.index(gamma)][GRID_DB.index(xi)]
    if gamma >= 10:
        lo = min(40, (gamma // 10) * 10)
        hi = lo + 10
        t = (gamma - lo) / 10
        s = gamma + xi
        a = loglin(grid_row_by_sum(GRID_DB.index(lo)), s)
        if t == 0:
            return a
        b = loglin(grid_row_by_sum(GRID_DB.index(hi)), s)
        return math.exp((1 - t) * math.log(a) + t * math.log(b))
    if gamma in DIP:
        return DIP[gamma] * loglin(grid_row_by_xi(GRID_DB.index(0)), xi)
    if 2 < gamma < 10:
        a = gain(2, xi)
        b = gain(10, xi)
        t = (gamma - 2) / 8
        return math.exp((1 - t) * math.log(a) + t * math.log(b))
    lo = (gamma // 10) * 10
    hi = lo + 10
    t = (gamma - lo) / 10
    a = loglin(grid_row_by_xi(GRID_DB.index(lo)), xi)
    b = loglin(grid_row_by_xi(GRID_DB.index(hi)), xi) if t else a
    g = math.exp((1 - t) * math.log(a) + t * math.log(b))
    if gamma >= -7:
        g = min(g, BELOW_ONE)
    return g


def main():
    values = [gain(g, x) for g in range(-40, 51) for x in range(-40, 51)]
    print("// Written by make-noise-gain-table.py; do not edit.")
    print('#include "voice/processing/NoiseGainTable.h"')
    print()
    print("namespace VoiceEngine {")
    print()
    print("const double kNoiseGainTable[kNoiseGainTableSize] = {")
    for r in range(91):
        row = values[r * 91:(r + 1) * 91]
        print("    // a posteriori SNR %d dB" % (r - 40))
        for i in range(0, 91, 6):
            print("    " + " ".join("%.9g," % v for v in row[i:i + 6]))
    print("};")
    print()
    print("} // namespace VoiceEngine")


if __name__ == "__main__":
    main()
