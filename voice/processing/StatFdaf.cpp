#include "voice/processing/StatFdaf.h"
#include "voice/engine/base/VoiceTrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VoiceEngine {

namespace {

// The step's reference power never falls below this share of the frame's
// mean bin power, so a bin the reference hardly excites takes small steps.
constexpr float kStepFloorShare = 0.01f;
// An echo estimate louder than the microphone by 6 dB for 200 ms is a
// filter that diverged, never an echo path.
constexpr float kDivergedRatio = 4.0f;
constexpr int kDivergedFrames = 10;
// Energy floor of that comparison: a frame at -70 dBFS.
constexpr float kEnergyFloor = 1e-7f;

float Energy(const float* p, int n)
{
    float f = 0.0f;
    for (int i = 0; i < n; ++i)
        f += p[i] * p[i];
    return f;
}

void CopyFinite(const float* pFrom, float* pTo, int n)
{
    for (int i = 0; i < n; ++i)
        pTo[i] = std::isfinite(pFrom[i]) ? pFrom[i] : 0.0f;
}

} // namespace

bool CStatFdaf::Init(int nSampleRate, int nFrameLen, int nFilterLen)
{
    Uninit();
    m_nSampleRate = nSampleRate;
    m_nFrameLen = nFrameLen;
    m_nFilterLen = nFilterLen;
    m_nExcitedFrames = 0;
    m_nDiverged = 0;
    m_nNewest = 0;
    m_nNextConstraint = 0;
    m_fUncertaintySum = 0.0f;
    int nFilterOrder = 0;
    while ((1 << nFilterOrder) < nFilterLen && nFilterOrder < 30)
        ++nFilterOrder;
    const bool bShape = nFrameLen > 0 && nFilterLen >= 2 * nFrameLen && (1 << nFilterOrder) == nFilterLen;
    m_nTransformLen = bShape ? 2 * nFrameLen : 2;
    m_nParts = bShape ? (nFilterLen + nFrameLen - 1) / nFrameLen : 1;
    m_nBins = m_nTransformLen / 2 + 1;
    const size_t F = static_cast<size_t>(m_nTransformLen);
    const size_t K = static_cast<size_t>(m_nBins);
    const size_t M = static_cast<size_t>(m_nParts);
    if (!bShape || !m_fErrPower.Allocate(K) || !m_fGain.Allocate(K) || !m_fRefPower.Allocate(K)
        || !m_fRefHistory.Allocate(F) || !m_fEstimate.Allocate(static_cast<size_t>(nFrameLen)) || !m_fError.Allocate(F)
        || !m_fUpdateError.Allocate(F) || !m_cRefSpectra.Allocate(M * K)
        || !m_cWork.Allocate(K) || !m_cUpdateError.Allocate(K) || !m_cFilter.Allocate(M * K) || !m_fFilterPower.Allocate(K)
        || !m_fUncertainty.Allocate(K) || !m_cOutSpectrum.Allocate(K) || !m_fTaps.Allocate(F)
        || !m_fImpulse.Allocate(M * static_cast<size_t>(nFrameLen))
        || !m_fImpulseCopy[0].Allocate(static_cast<size_t>(nFilterLen / 2))
        || !m_fImpulseCopy[1].Allocate(static_cast<size_t>(nFilterLen / 2))
        || !m_fft.InitSize(m_nTransformLen, m_nTransformLen, EFftScaling::DivideInverseBySize)) {
        Trace::Message("CStatFdaf::Init - could not allocate memory");
        Release();
        return false;
    }
    std::fill_n(m_fUncertainty.Data(), K, m_fInitUncertainty);
    m_nPublished = 0;
    m_bInit = true;
    return true;
}

void CStatFdaf::Uninit()
{
    // The buffers and plans stay for the next Init, which zeroes them: a
    // canceller started call after call allocates once.
    m_bInit = false;
}

void CStatFdaf::Release()
{
    std::lock_guard lock(m_display);
    for (CAlignedBuffer<float>* p : {&m_fErrPower, &m_fGain, &m_fRefPower, &m_fRefHistory, &m_fEstimate, &m_fError,
             &m_fUpdateError, &m_fFilterPower, &m_fUncertainty, &m_fTaps, &m_fImpulse, &m_fImpulseCopy[0],
             &m_fImpulseCopy[1]})
        p->Release();
    for (CAlignedBuffer<TComplex>* p : {&m_cRefSpectra, &m_cWork, &m_cUpdateError, &m_cFilter, &m_cOutSpectrum})
        p->Release();
    m_fft.Release();
}

void CStatFdaf::PublishImpulse()
{
    const int nNext = 1 - m_nPublished.load();
    std::memcpy(m_fImpulseCopy[nNext].Data(), m_fImpulse.Data(), static_cast<size_t>(m_nFilterLen / 2) * sizeof(float));
    std::lock_guard lock(m_display);
    m_nPublished = nNext;
}

void CStatFdaf::GetFilter(float* pDst, int nMaxCount, int* pCount) const
{
    std::lock_guard lock(m_display);
    const int nCount = m_bInit ? std::clamp(nMaxCount, 0, m_nFilterLen / 2) : 0;
    if (pCount)
        *pCount = nCount;
    if (nCount > 0 && pDst)
        std::memcpy(pDst, m_fImpulseCopy[m_nPublished.load()].Data(), static_cast<size_t>(nCount) * sizeof(float));
}

CStatFdaf::TComplex* CStatFdaf::RefSpectrum(int m)
{
    const int nAt = (m_nNewest - m + m_nParts) % m_nParts;
    return m_cRefSpectra.Data() + static_cast<size_t>(nAt) * static_cast<size_t>(m_nBins);
}

void CStatFdaf::Constrain(int m)
{
    TComplex* W = m_cFilter.Data() + static_cast<size_t>(m) * static_cast<size_t>(m_nBins);
    float* pTaps = m_fTaps.Data();
    const int nTaps = std::min(m_nFrameLen, m_nFilterLen - m * m_nFrameLen);
    m_fft.InverseHalf(W, pTaps, 0, nTaps);
    std::memcpy(m_fImpulse.Data() + m * m_nFrameLen, pTaps, static_cast<size_t>(nTaps) * sizeof(float));
    std::fill_n(pTaps + nTaps, m_nTransformLen - nTaps, 0.0f);
    m_fft.ForwardHalf(pTaps, W);
}

void CStatFdaf::GetResponse(float* pDst)
{
    if (!m_bInit)
        return;
    float* pTaps = m_fTaps.Data();
    for (int m = 0; m < m_nParts; ++m) {
        const int nTaps = std::min(m_nFrameLen, m_nFilterLen - m * m_nFrameLen);
        m_fft.InverseHalf(m_cFilter.Data() + static_cast<size_t>(m) * static_cast<size_t>(m_nBins), pTaps, 0, nTaps);
        std::memcpy(pDst + m * m_nFrameLen, pTaps, static_cast<size_t>(nTaps) * sizeof(float));
    }
}

bool CStatFdaf::Process(const float* pReference, const float* pMicrophone, float* pOutput, bool bAdapt, float** ppEstimate)
{
    if (!m_bInit)
        return false;
    const int F = m_nTransformLen;
    const int B = m_nFrameLen;
    const int K = m_nBins;
    const int M = m_nParts;
    float* pHistory = m_fRefHistory.Data();
    std::memmove(pHistory, pHistory + B, static_cast<size_t>(F - B) * sizeof(float));
    std::memcpy(pHistory + F - B, pReference, static_cast<size_t>(B) * sizeof(float));
    // The spectra are real transforms: the bins up to the middle say it all.
    m_nNewest = (m_nNewest + 1) % m_nParts;
    m_fft.ForwardHalf(pHistory, RefSpectrum(0));

    TComplex* pWork = m_cWork.Data();
    float* pRefPower = m_fRefPower.Data();
    std::fill_n(pWork, K, TComplex {});
    std::fill_n(pRefPower, K, 0.0f);
    for (int m = 0; m < M; ++m) {
        const TComplex* X = RefSpectrum(m);
        const TComplex* W = m_cFilter.Data() + static_cast<size_t>(m) * static_cast<size_t>(K);
        for (int k = 0; k < K; ++k) {
            pWork[k] += X[k] * W[k];
            pRefPower[k] += std::norm(X[k]);
        }
    }
    // Only the last B points of the echo estimate are valid.
    float* pEstimate = m_fEstimate.Data();
    m_fft.InverseHalf(pWork, pEstimate, F - B, B);
    if (ppEstimate)
        *ppEstimate = pEstimate;

    float* pError = m_fError.Data();
    float* pUpdateError = m_fUpdateError.Data();
    for (int i = 0; i < B; ++i)
        pError[F - B + i] = pUpdateError[F - B + i] = pMicrophone[i] - pEstimate[i];
    TComplex* E = pWork;
    m_fft.ForwardHalf(pError, E);
    float* pErrPower = m_fErrPower.Data();
    for (int k = 0; k < K; ++k)
        pErrPower[k] = std::norm(E[k]);

    float* pGain = m_fGain.Data();
    float* pUncertainty = m_fUncertainty.Data();
    const float* pFilterPower = m_fFilterPower.Data();
    const float fAlpha = m_nExcitedFrames < m_nWarmupFrames ? m_fAlphaFast : m_fAlphaSlow;
    m_fUncertaintySum = 0.0f;
    // A frame renews half of each partition's transform, and the
    // uncertainty falls by that share of the gain: a full step would end the
    // learning of the late partitions before their taps have grown.
    const float fShare = static_cast<float>(B) / static_cast<float>(F);
    for (int k = 0; k < K; ++k) {
        // pGain still holds the previous frame's gain here.
        pUncertainty[k] = pUncertainty[k] * (1.0f - fShare * pGain[k]) + fAlpha * pFilterPower[k];
        m_fUncertaintySum += pUncertainty[k];
        pGain[k] = std::min(pUncertainty[k] * pRefPower[k] / (pErrPower[k] + m_fErrPowerReg), 0.95f);
    }

    TComplex* pOut = m_cOutSpectrum.Data();
    for (int k = 0; k < K; ++k)
        pOut[k] = (1.0f - pGain[k]) * E[k];
    // All F points: the part before the frame is the next frame's error history.
    m_fft.InverseHalf(pOut, pError, 0, F);
    std::memcpy(pOutput, pError + F - B, static_cast<size_t>(B) * sizeof(float));

    // A filter gone wrong starts again from nothing, and its frame is the
    // microphone's: the canceller never sends more than it heard.
    const float fMic = Energy(pMicrophone, B) + kEnergyFloor;
    const float fEstimate = Energy(pEstimate, B);
    const float fOutput = Energy(pOutput, B);
    m_nDiverged = fEstimate > kDivergedRatio * fMic ? m_nDiverged + 1 : 0;
    if (!std::isfinite(fEstimate + fOutput + m_fUncertaintySum) || m_nDiverged >= kDivergedFrames) {
        Trace::Message("CStatFdaf::Process - the filter diverged and was reset");
        Restart();
        CopyFinite(pMicrophone, pOutput, B);
        return false;
    }
    if (fOutput > kDivergedRatio * fMic)
        CopyFinite(pMicrophone, pOutput, B);

    if (!bAdapt)
        return false;
    float fMeanRefPower = 0.0f;
    for (int k = 0; k < K; ++k)
        fMeanRefPower += pRefPower[k];
    const float fStepFloor = kStepFloorShare * fMeanRefPower / static_cast<float>(K);
    // The update's error, its steps folded in; 0 in the bins left alone.
    TComplex* pStep = m_cUpdateError.Data();
    m_fft.ForwardHalf(pUpdateError, pStep);
    int nUpdated = 0;
    for (int k = 0; k < K; ++k) {
        if (!(pRefPower[k] > m_fRefPowerMin)) {
            pStep[k] = TComplex {};
            continue;
        }
        pStep[k] *= static_cast<float>(static_cast<double>(pGain[k]) / (pRefPower[k] + fStepFloor));
        ++nUpdated;
    }
    if (nUpdated > 20)
        ++m_nExcitedFrames;
    if (nUpdated == 0)
        return false;
    for (int m = 0; m < M; ++m) {
        const TComplex* X = RefSpectrum(m);
        TComplex* W = m_cFilter.Data() + static_cast<size_t>(m) * static_cast<size_t>(K);
        for (int k = 0; k < K; ++k)
            W[k] += std::conj(X[k]) * pStep[k];
    }

    // One partition a frame, in turn, is cut back to its own taps: the others
    // carry a little of what their transform wraps round until their turn,
    // which costs the cancellation nothing measurable and saves transforms.
    Constrain(m_nNextConstraint);
    m_nNextConstraint = (m_nNextConstraint + 1) % M;
    PublishImpulse();
    float* pPower = m_fFilterPower.Data();
    std::fill_n(pPower, K, 0.0f);
    for (int m = 0; m < M; ++m) {
        const TComplex* W = m_cFilter.Data() + static_cast<size_t>(m) * static_cast<size_t>(K);
        for (int k = 0; k < K; ++k)
            pPower[k] += std::norm(W[k]);
    }
    return true;
}

void CStatFdaf::Reset()
{
    if (!m_bInit)
        return;
    std::fill_n(m_fUncertainty.Data(), m_nBins, m_fInitUncertainty);
    std::fill_n(m_cFilter.Data(), m_cFilter.Size(), TComplex {});
    std::fill_n(m_fImpulse.Data(), m_fImpulse.Size(), 0.0f);
    m_nExcitedFrames = 0;
}

void CStatFdaf::Restart()
{
    Reset();
    for (CAlignedBuffer<float>* p : {&m_fErrPower, &m_fGain, &m_fRefPower, &m_fRefHistory, &m_fEstimate, &m_fError,
             &m_fUpdateError, &m_fFilterPower})
        std::fill_n(p->Data(), p->Size(), 0.0f);
    std::fill_n(m_cRefSpectra.Data(), m_cRefSpectra.Size(), TComplex {});
    m_fUncertaintySum = 0.0f;
    m_nDiverged = 0;
    PublishImpulse();
}

bool CStatFdaf::ShiftFilter(int d)
{
    if (!m_bInit)
        return false;
    const int L = m_nFilterLen;
    if (std::abs(d) >= L / 2) {
        Reset();
        return false;
    }
    float* pImpulse = m_fImpulse.Data();
    GetResponse(pImpulse);
    std::fill_n(m_fUncertainty.Data(), m_nBins, m_fInitUncertainty);
    std::fill_n(m_fGain.Data(), m_nBins, 0.0f);
    if (d > 0) {
        std::memmove(pImpulse + d, pImpulse, static_cast<size_t>(L - d) * sizeof(float));
        std::fill_n(pImpulse, d, 0.0f);
    } else if (d < 0) {
        std::memmove(pImpulse, pImpulse - d, static_cast<size_t>(L + d) * sizeof(float));
        std::fill_n(pImpulse + L + d, -d, 0.0f);
    }
    float* pTaps = m_fTaps.Data();
    for (int m = 0; m < m_nParts; ++m) {
        const int nTaps = std::min(m_nFrameLen, L - m * m_nFrameLen);
        std::memcpy(pTaps, pImpulse + m * m_nFrameLen, static_cast<size_t>(nTaps) * sizeof(float));
        std::fill_n(pTaps + nTaps, m_nTransformLen - nTaps, 0.0f);
        m_fft.ForwardHalf(pTaps, m_cFilter.Data() + static_cast<size_t>(m) * static_cast<size_t>(m_nBins));
    }
    return true;
}

} // namespace VoiceEngine
