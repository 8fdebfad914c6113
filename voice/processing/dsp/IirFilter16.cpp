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

// One section, transposed direct form II: p holds b0, b1, b2, a1, a2 and
// the two delay values.
inline double Section(double* p, double dValue)
{
    const double dOut = p[0] * dValue + p[5];
    p[5] = p[1] * dValue - p[3] * dOut + p[6];
    p[6] = p[2] * dValue - p[4] * dOut;
    return dOut;
}

// The same sums for a cascade of known length, with the taps and the delay
// values in locals for the block: the recurrences then stay in registers
// instead of passing through memory at every sample.
template <size_t kSections>
void FilterFixed(double* pState, int16_t* pSamples, int iCount)
{
    double section[kSections][kStride];
    for (size_t s = 0; s < kSections; ++s) {
        for (size_t i = 0; i < kStride; ++i)
            section[s][i] = pState[kStride * s + i];
    }
    for (int n = 0; n < iCount; ++n) {
        double dValue = pSamples[n];
        for (size_t s = 0; s < kSections; ++s)
            dValue = Section(section[s], dValue);
        pSamples[n] = RoundSaturated(dValue);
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

void CIirFilter16::Filter(int16_t* pSamples, int iCount)
{
    switch (m_iSections) {
    case 0:
        return;
    case 1:
        return FilterFixed<1>(m_state.Data(), pSamples, iCount);
    case 2:
        return FilterFixed<2>(m_state.Data(), pSamples, iCount);
    case 3:
        return FilterFixed<3>(m_state.Data(), pSamples, iCount);
    case 4:
        return FilterFixed<4>(m_state.Data(), pSamples, iCount);
    case 5:
        return FilterFixed<5>(m_state.Data(), pSamples, iCount);
    default:
        break;
    }
    const size_t uiSections = static_cast<size_t>(m_iSections);
    for (int n = 0; n < iCount; ++n) {
        double dValue = pSamples[n];
        for (size_t s = 0; s < uiSections; ++s)
            dValue = Section(m_state.Data() + kStride * s, dValue);
        pSamples[n] = RoundSaturated(dValue);
    }
}

void CIirFilter16::Release()
{
    m_state.Release();
    m_iSections = 0;
}

} // namespace VoiceEngine
