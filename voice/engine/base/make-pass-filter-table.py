#!/usr/bin/python3
# Writes PassFilterTable.cpp: the 34 low-pass designs of CAudioPassFilter.
# Each is a 9th-order elliptic low-pass (1 dB ripple, 60 dB attenuation)
# at its source rate, as four biquads and a first-order section last, a0 = 1.
# Entries 1 and 8 are the long-standing 16000/8000 coefficients, entry 9 a
# copy of entry 2. Run by hand with Debian's python3-scipy; the output is
# committed.
import os
from scipy import signal

# source rate, filter rate, passband edge (last -1 dB), stopband edge (first -60 dB)
TABLE = [
    (11025, 8000, 3950, 4026), (16000, 8000, 3900, 4044), (16000, 11025, 5450, 5569),
    (22050, 8000, 3900, 4080), (22050, 11025, 5450, 5649), (22050, 16000, 7950, 8100),
    (32000, 8000, 3850, 4052), (32000, 11025, 5350, 5604), (32000, 16000, 7800, 8088),
    (32000, 22050, 10900, 11139), (44100, 8000, 3850, 4062), (44100, 11025, 5350, 5630),
    (44100, 16000, 7725, 8083), (44100, 22050, 10700, 11097), (44100, 32000, 15775, 16079),
    (48000, 8000, 3825, 4038), (48000, 11025, 5300, 5582), (48000, 16000, 7725, 8097),
    (48000, 22050, 10650, 11077), (48000, 32000, 15720, 16097), (48000, 44100, 21975, 22085),
    (96000, 8000, 3875, 4098), (96000, 11025, 5295, 5597), (96000, 16000, 7673, 8100),
    (96000, 22050, 10537, 11099), (96000, 32000, 15360, 16100), (96000, 44100, 21295, 22150),
    (96000, 48000, 23235, 24099), (176400, 8000, 3875, 4100), (176400, 16000, 7660, 8100),
    (192000, 8000, 3875, 4100), (192000, 16000, 7659, 8100), (88200, 8000, 3877, 4100),
    (88200, 16000, 7676, 8099),
]

FIXED_16000_8000 = [
    [0.0581504554, 0.0688853264, 0.0581504554, 1, -0.830631375, 0.55578959],
    [0.596671939, 0.249606565, 0.596671939, 1, -0.368227392, 0.81117779],
    [0.837110043, 0.10943564, 0.837110043, 1, -0.150650814, 0.934306562],
    [0.932647705, 0.040466994, 0.932647705, 1, -0.0786760151, 0.984438479],
    [0.789626837, 0.789626837, 0, 1, -0.596700311, 0],
]


def design(entry):
    if entry in (1, 8):
        return FIXED_16000_8000
    if entry == 9:
        return design(2)
    source, _, passband, _ = TABLE[entry]
    zeros, poles, gain = signal.ellip(9, 1, 60, passband, fs=source, output='zpk')
    # The real pole with the real zero (at -1) makes the first-order section.
    real_pole = min(range(len(poles)), key=lambda k: abs(poles[k].imag))
    real_zero = min(range(len(zeros)), key=lambda k: abs(zeros[k].imag))
    pole, zero = poles[real_pole].real, zeros[real_zero].real
    sos = signal.zpk2sos([z for k, z in enumerate(zeros) if k != real_zero],
                         [q for k, q in enumerate(poles) if k != real_pole], gain)
    assert len(sos) == 4
    return [[float(v) for v in section] for section in sos] + [[1.0, -zero, 0.0, 1.0, -pole, 0.0]]


def number(value):
    text = '%.9g' % value
    if 'e' not in text and '.' not in text:
        text += '.0'
    return text + 'f'


lines = [
    '// Written by make-pass-filter-table.py; do not edit.',
    '#include "voice/engine/base/PassFilterTable.h"',
    '',
    'namespace VoiceEngine {',
    '',
    'const TPassFilterDesign kPassFilterDesigns[kPassFilterDesignCount] = {',
]
for entry, (source, target, passband, stopband) in enumerate(TABLE):
    lines.append('    {%d, %d, %d, %d,' % (source, target, passband, stopband))
    lines.append('        {')
    for section in design(entry):
        lines.append('            ' + ', '.join(number(v) for v in section) + ',')
    lines.append('        }},')
lines += ['};', '', '} // namespace VoiceEngine', '']
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'PassFilterTable.cpp'), 'w') as out:
    out.write('\n'.join(lines))
