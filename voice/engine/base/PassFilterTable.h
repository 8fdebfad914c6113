#pragma once
// The low-pass designs of CAudioPassFilter: for a source rate and the rate
// whose band it keeps, five sections of b0, b1, b2, a0, a1, a2 (a0 = 1; the
// fifth is first order). PassFilterTable.cpp is written by
// make-pass-filter-table.py.
namespace VoiceEngine {

struct TPassFilterDesign
{
    int iSourceRate;
    int iFilterRate;
    int iPassbandEdge; // Hz, the last at -1 dB
    int iStopbandEdge; // Hz, the first at -60 dB
    float taps[30];
};

inline constexpr int kPassFilterDesignCount = 34;
extern const TPassFilterDesign kPassFilterDesigns[kPassFilterDesignCount];

} // namespace VoiceEngine
