/*
 * Each call of Process carries the tail of the previous frame to the front of two history buffers,
 * turns the samples into products and powers, and runs one recursion over them that moves the
 * caller's ratio. The variance and the two running powers are members, so they carry over from
 * frame to frame. Process does nothing until Init has succeeded, and Reset restores the starting
 * state without allocating.
 */
#include "voice/processing/DriftEstimator.h"
#include "voice/engine/base/VoiceTrace.h"

#include <algorithm>
#include <cstring>

namespace VoiceEngine {

namespace {
constexpr float kInitVariance = 0.2f;
// The two weights sum to 1, which makes each running power an exponential average with a memory of
// about 100 samples.
constexpr float kPowerWeight = 0.01f;
constexpr float kPowerKeep = 0.99f;
constexpr float kMinDiffPower = 1e-6f;
} // namespace

bool CDriftEstimator::Init(int nFrameLen)
{
    Uninit();
    const size_t B = static_cast<size_t>(std::max(nFrameLen, 0));
    if (nFrameLen <= 0 || !m_fEstHist.Allocate(B + 2) || !m_fErrHist.Allocate(B + 1) || !m_fDiff.Allocate(B)
        || !m_fCorr.Allocate(B)) {
        Trace::Message("CDriftEstimator::Init - Not enough memory");
        Uninit();
        return false;
    }
    m_nFrameLen = nFrameLen;
    m_fVariance = kInitVariance;
    SetDefaults();
    m_bInit = true;
    return true;
}

void CDriftEstimator::SetDefaults()
{
    m_fVarRate = 0.001f;
    m_fStep = 8e-7f;
    m_fVarTarget = 0.001f;
    m_fDiffPow = 0.0f;
    m_fErrPow = 0.0f;
}

void CDriftEstimator::Uninit()
{
    // The buffers stay for the next Init, which zeroes them.
    m_bInit = false;
}

void CDriftEstimator::Reset()
{
    if (!m_bInit || m_nFrameLen <= 0)
        return;
    const size_t B = static_cast<size_t>(m_nFrameLen);
    std::fill_n(m_fEstHist.Data(), B + 2, 0.0f);
    std::fill_n(m_fErrHist.Data(), B + 1, 0.0f);
    std::fill_n(m_fDiff.Data(), B, 0.0f);
    std::fill_n(m_fCorr.Data(), B, 0.0f);
    m_fVariance = kInitVariance;
    SetDefaults();
}

void CDriftEstimator::Process(const float* pError, const float* pEstimate, double* pRatio)
{
    if (!m_bInit || !pError || !pEstimate || !pRatio)
        return;
    const int B = m_nFrameLen;
    float* y = m_fEstHist.Data();
    float* e = m_fErrHist.Data();
    float* d = m_fDiff.Data();
    float* c = m_fCorr.Data();
    y[0] = y[B];
    y[1] = y[B + 1];
    std::memcpy(y + 2, pEstimate, static_cast<size_t>(B) * sizeof(float));
    e[0] = e[B];
    std::memcpy(e + 1, pError, static_cast<size_t>(B) * sizeof(float));
    for (int k = 0; k < B; ++k) {
        // y[k + 2] - y[k] is centred on y[k + 1], sample k - 1 of the new frame, and e[k] is the
        // error at that same sample. For k = 0 both belong to the end of the previous frame.
        d[k] = y[k + 2] - y[k];
        c[k] = e[k] * d[k];
        // The floor keeps dDiffPow above zero, so the gain's divisor is not zero in silence. The
        // signed difference must be used for c[k] before this line squares it.
        d[k] = std::max(d[k] * d[k], kMinDiffPower);
        // The loop stops before e[B], so the sample carried into the next frame is still
        // unsquared.
        e[k] = e[k] * e[k];
    }
    // The recursion runs in locals: the members and *pRatio are read and
    // written once per frame.
    double dErrPow = m_fErrPow;
    double dDiffPow = m_fDiffPow;
    double dRatio = *pRatio;
    float fVar = m_fVariance;
    const float fVarRate = m_fVarRate;
    const float fVarTarget = m_fVarTarget;
    const double dStep = m_fStep;
    for (int k = 0; k < B; ++k) {
        dErrPow = static_cast<double>(kPowerWeight) * e[k] + static_cast<double>(kPowerKeep) * dErrPow;
        dDiffPow = static_cast<double>(kPowerWeight) * d[k] + static_cast<double>(kPowerKeep) * dDiffPow;
        const float fGain = static_cast<float>(fVar / (fVar * dDiffPow + dErrPow));
        // f stays between 0 and fVarRate. With no error power and fVar = 0.2, f is 0.001 and the
        // next variance is 0.199801.
        const float f = static_cast<float>(fGain * dDiffPow * fVarRate);
        fVar = (1.0f - f) * fVar + f * fVarTarget;
        dRatio += dStep * fGain * c[k];
    }
    *pRatio = dRatio;
    m_fVariance = fVar;
    m_fErrPow = static_cast<float>(dErrPow);
    m_fDiffPow = static_cast<float>(dDiffPow);
}

} // namespace VoiceEngine
