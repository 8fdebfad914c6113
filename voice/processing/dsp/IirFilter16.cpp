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
    const size_t uiSections = static_cast<size_t>(m_iSections);
    if (uiSections == 0)
        return;
    for (int n = 0; n < iCount; ++n) {
        double dValue = pSamples[n];
        for (size_t s = 0; s < uiSections; ++s) {
            double* p = m_state.Data() + kStride * s;
            const double dOut = p[0] * dValue + p[5];
            p[5] = p[1] * dValue - p[3] * dOut + p[6];
            p[6] = p[2] * dValue - p[4] * dOut;
            dValue = dOut;
        }
        pSamples[n] = RoundSaturated(dValue);
    }
}

void CIirFilter16::Release()
{
    m_state.Release();
    m_iSections = 0;
}

} // namespace VoiceEngine
