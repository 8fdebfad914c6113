#include "voice/processing/dsp/IirFilter16.h"

#include <cmath>

namespace VoiceEngine {
namespace {

constexpr size_t kStride = 7;
// Nearest integer, ties to even, saturated to 16 bits; NaN (an unstable
// cascade) gives silence. Adding and taking away 1.5 x 2^52 rounds in the
// default mode without a library call.
int16_t RoundSaturated(double dValue)
{
    if (std::isnan(dValue))
        return 0;
    const double dClamped = dValue > 32767.0 ? 32767.0 : dValue < -32768.0 ? -32768.0 : dValue;
    constexpr double kRounder = 6755399441055744.0;
    return static_cast<int16_t>((dClamped + kRounder) - kRounder);
}

// One section, transposed direct form II, on a value or on a vector of
// values of independent sections: both paths run these operations in this
// order.
template <class T>
T Section(const T& b0, const T& b1, const T& b2, const T& a1, const T& a2, T& z1, T& z2, T in)
{
    const T out = b0 * in + z1;
    z1 = b1 * in - a1 * out + z2;
    z2 = b2 * in - a2 * out;
    return out;
}

// p holds b0, b1, b2, a1, a2 and the two delay values.
inline double Section(double* p, double dValue)
{
    return Section(p[0], p[1], p[2], p[3], p[4], p[5], p[6], dValue);
}

// The input of a block, one value at a time from its start: the samples
// themselves (filtered in place), or each sample followed by factor - 1
// zeros (upsampling).
class CSampleReader
{
public:
    explicit CSampleReader(const int16_t* pSamples) : m_p(pSamples) { }
    double Next() { return *m_p++; }

private:
    const int16_t* m_p;
};

class CStuffedReader
{
public:
    CStuffedReader(const int16_t* pSamples, int iFactor) : m_p(pSamples), m_iFactor(iFactor) { }
    double Next()
    {
        const double dValue = m_iPhase == 0 ? static_cast<double>(*m_p++) : 0.0;
        m_iPhase = m_iPhase + 1 == m_iFactor ? 0 : m_iPhase + 1;
        return dValue;
    }

private:
    const int16_t* m_p;
    int m_iFactor;
    int m_iPhase = 0;
};

template <class TReader>
void FilterSerial(double* pState, size_t uiSections, TReader& reader, int iCount, int16_t* pOut)
{
    for (int n = 0; n < iCount; ++n) {
        double dValue = reader.Next();
        for (size_t s = 0; s < uiSections; ++s)
            dValue = Section(pState + kStride * s, dValue);
        pOut[n] = RoundSaturated(dValue);
    }
}

using TPair = double __attribute__((vector_size(16)));

// The same sums in a wavefront: at step t section s filters sample t - s,
// so the sections of a step are independent and run two to a vector (an
// odd count leaves a lane with zero taps). Each value still sees the same
// operations in the same order; only their schedule differs, and the
// recurrences stay in registers. The first and last kSections - 1 steps,
// where the front enters and leaves the block, run one section at a time.
// Output t is written after input t + kSections - 1 is read, so the output
// may be the input.
template <size_t kSections, class TReader>
void FilterWavefront(double* pState, TReader& reader, int iCount, int16_t* pOut)
{
    if (iCount < static_cast<int>(kSections))
        return FilterSerial(pState, kSections, reader, iCount, pOut);
    constexpr size_t kPairs = (kSections + 1) / 2;
    constexpr int kLag = static_cast<int>(kSections) - 1;
    double section[2 * kPairs][kStride] = {};
    for (size_t s = 0; s < kSections; ++s) {
        for (size_t i = 0; i < kStride; ++i)
            section[s][i] = pState[kStride * s + i];
    }
    // The latest output of each section.
    double front[2 * kPairs] = {};
    for (int t = 0; t < kLag; ++t) {
        for (int s = t; s >= 0; --s)
            front[s] = Section(section[s], s == 0 ? reader.Next() : front[s - 1]);
    }

    TPair b0[kPairs], b1[kPairs], b2[kPairs], a1[kPairs], a2[kPairs], z1[kPairs], z2[kPairs], out[kPairs];
    for (size_t g = 0; g < kPairs; ++g) {
        const double* pLow = section[2 * g];
        const double* pHigh = section[2 * g + 1];
        b0[g] = TPair {pLow[0], pHigh[0]};
        b1[g] = TPair {pLow[1], pHigh[1]};
        b2[g] = TPair {pLow[2], pHigh[2]};
        a1[g] = TPair {pLow[3], pHigh[3]};
        a2[g] = TPair {pLow[4], pHigh[4]};
        z1[g] = TPair {pLow[5], pHigh[5]};
        z2[g] = TPair {pLow[6], pHigh[6]};
        out[g] = TPair {front[2 * g], front[2 * g + 1]};
    }
    for (int t = kLag; t < iCount; ++t) {
        TPair in[kPairs];
        in[0] = TPair {reader.Next(), out[0][0]};
        for (size_t g = 1; g < kPairs; ++g)
            in[g] = __builtin_shufflevector(out[g - 1], out[g], 1, 2);
        for (size_t g = 0; g < kPairs; ++g)
            out[g] = Section(b0[g], b1[g], b2[g], a1[g], a2[g], z1[g], z2[g], in[g]);
        pOut[t - kLag] = RoundSaturated(out[kLag / 2][kLag % 2]);
    }
    for (size_t g = 0; g < kPairs; ++g) {
        for (size_t l = 0; l < 2; ++l) {
            section[2 * g + l][5] = z1[g][l];
            section[2 * g + l][6] = z2[g][l];
            front[2 * g + l] = out[g][l];
        }
    }

    for (int t = iCount; t < iCount + kLag; ++t) {
        for (int s = kLag; s > t - iCount; --s)
            front[s] = Section(section[s], front[s - 1]);
        pOut[t - kLag] = RoundSaturated(front[kLag]);
    }
    for (size_t s = 0; s < kSections; ++s) {
        pState[kStride * s + 5] = section[s][5];
        pState[kStride * s + 6] = section[s][6];
    }
}

} // namespace

bool CIirFilter16::Init(const float* pTaps, int iSections)
{
    Release();
    if (!pTaps || iSections < 1 || iSections > 32)
        return false;
    const size_t uiSections = static_cast<size_t>(iSections);
    for (size_t s = 0; s < uiSections; ++s) {
        if (pTaps[6 * s + 3] == 0.0f)
            return false;
    }
    if (!m_state.Allocate(kStride * uiSections))
        return false;
    for (size_t s = 0; s < uiSections; ++s) {
        const float* pSection = pTaps + 6 * s;
        const double dA0 = pSection[3];
        double* pState = m_state.Data() + kStride * s;
        pState[0] = pSection[0] / dA0;
        pState[1] = pSection[1] / dA0;
        pState[2] = pSection[2] / dA0;
        pState[3] = pSection[4] / dA0;
        pState[4] = pSection[5] / dA0;
    }
    m_iSections = iSections;
    return true;
}

template <class TReader>
void CIirFilter16::Run(TReader& reader, int iCount, int16_t* pOut)
{
    double* pState = m_state.Data();
    switch (m_iSections) {
    case 0:
        return;
    case 1:
        return FilterWavefront<1>(pState, reader, iCount, pOut);
    case 2:
        return FilterWavefront<2>(pState, reader, iCount, pOut);
    case 3:
        return FilterWavefront<3>(pState, reader, iCount, pOut);
    case 4:
        return FilterWavefront<4>(pState, reader, iCount, pOut);
    case 5:
        return FilterWavefront<5>(pState, reader, iCount, pOut);
    default:
        return FilterSerial(pState, static_cast<size_t>(m_iSections), reader, iCount, pOut);
    }
}

void CIirFilter16::Filter(int16_t* pSamples, int iCount)
{
    CSampleReader reader(pSamples);
    Run(reader, iCount, pSamples);
}

void CIirFilter16::FilterUpsampled(const int16_t* pIn, int iCount, int iFactor, int16_t* pOut)
{
    if (iFactor < 1)
        return;
    CStuffedReader reader(pIn, iFactor);
    Run(reader, iCount * iFactor, pOut);
}

void CIirFilter16::Release()
{
    m_state.Release();
    m_iSections = 0;
}

} // namespace VoiceEngine
