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
    m_nBins = nFilterLen / 2 + 1;
    m_nExcitedFrames = 0;
    m_nDiverged = 0;
    m_fUncertaintySum = 0.0f;
    int nOrder = 0;
    while ((1 << nOrder) < nFilterLen && nOrder < 30)
        ++nOrder;
    const size_t N = static_cast<size_t>(nFilterLen);
    const size_t K = static_cast<size_t>(m_nBins);
    const bool bShape = nFrameLen > 0 && nFilterLen >= 2 * nFrameLen && (1 << nOrder) == nFilterLen;
    if (!bShape || !m_fErrPower.Allocate(K) || !m_fGain.Allocate(K) || !m_fRefPower.Allocate(K)
        || !m_fRefHistory.Allocate(N) || !m_fEstimate.Allocate(static_cast<size_t>(nFrameLen)) || !m_fError.Allocate(N)
        || !m_cRefSpectrum.Allocate(K) || !m_cWork.Allocate(K) || !m_cFilter.Allocate(N) || !m_fFilterPower.Allocate(K)
        || !m_fUncertainty.Allocate(K) || !m_cOutSpectrum.Allocate(K) || !m_fImpulse.Allocate(N) || !m_fImpulseCopy[0].Allocate(N / 2)
        || !m_fImpulseCopy[1].Allocate(N / 2) || !m_fft.Init(nOrder, nFilterLen, EFftScaling::DivideInverseBySize)) {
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
    if (!m_bInit)
        return;
    m_bInit = false;
    Release();
}

void CStatFdaf::Release()
{
    std::lock_guard lock(m_display);
    for (CAlignedBuffer<float>* p : {&m_fErrPower, &m_fGain, &m_fRefPower, &m_fRefHistory, &m_fEstimate,
             &m_fError, &m_fFilterPower, &m_fUncertainty, &m_fImpulse, &m_fImpulseCopy[0], &m_fImpulseCopy[1]})
        p->Release();
    for (CAlignedBuffer<TComplex>* p : {&m_cRefSpectrum, &m_cWork, &m_cFilter, &m_cOutSpectrum})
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

bool CStatFdaf::Process(const float* pReference, const float* pMicrophone, float* pOutput, bool bAdapt, float** ppEstimate)
{
    if (!m_bInit)
        return false;
    const int N = m_nFilterLen;
    const int B = m_nFrameLen;
    const int K = m_nBins;
    float* pHistory = m_fRefHistory.Data();
    std::memmove(pHistory, pHistory + B, static_cast<size_t>(N - B) * sizeof(float));
    std::memcpy(pHistory + N - B, pReference, static_cast<size_t>(B) * sizeof(float));
    // The spectra are real transforms: the bins up to the middle say it all.
    TComplex* X = m_cRefSpectrum.Data();
    m_fft.ForwardHalf(pHistory, X);

    TComplex* pWork = m_cWork.Data();
    const TComplex* W = m_cFilter.Data();
    for (int k = 0; k < K; ++k)
        pWork[k] = X[k] * W[k];
    // Only the last B points of the echo estimate are valid.
    float* pEstimate = m_fEstimate.Data();
    m_fft.InverseHalf(pWork, pEstimate, N - B, B);
    if (ppEstimate)
        *ppEstimate = pEstimate;

    float* pError = m_fError.Data();
    for (int i = 0; i < B; ++i)
        pError[N - B + i] = pMicrophone[i] - pEstimate[i];
    TComplex* E = pWork;
    m_fft.ForwardHalf(pError, E);
    float* pErrPower = m_fErrPower.Data();
    float* pRefPower = m_fRefPower.Data();
    for (int k = 0; k < K; ++k) {
        pErrPower[k] = std::norm(E[k]);
        pRefPower[k] = std::norm(X[k]);
    }

    float* pGain = m_fGain.Data();
    float* pUncertainty = m_fUncertainty.Data();
    const float* pFilterPower = m_fFilterPower.Data();
    const float fAlpha = m_nExcitedFrames < m_nWarmupFrames ? m_fAlphaFast : m_fAlphaSlow;
    m_fUncertaintySum = 0.0f;
    for (int k = 0; k < K; ++k) {
        // pGain still holds the previous frame's gain here.
        pUncertainty[k] = pUncertainty[k] * (1.0f - pGain[k]) + fAlpha * pFilterPower[k];
        m_fUncertaintySum += pUncertainty[k];
        pGain[k] = std::min(pUncertainty[k] * pRefPower[k] / (pErrPower[k] + m_fErrPowerReg), 0.95f);
    }

    TComplex* pOut = m_cOutSpectrum.Data();
    for (int k = 0; k < K; ++k)
        pOut[k] = (1.0f - pGain[k]) * E[k];
    // All N points: the part before the frame is the next frame's error history.
    m_fft.InverseHalf(pOut, pError, 0, N);
    std::memcpy(pOutput, pError + N - B, static_cast<size_t>(B) * sizeof(float));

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
    TComplex* pFilter = m_cFilter.Data();
    int nUpdated = 0;
    for (int k = 0; k < K; ++k) {
        if (!(pRefPower[k] > m_fRefPowerMin))
            continue;
        const long double xr = X[k].real();
        const long double xi = -X[k].imag();
        const long double er = E[k].real();
        const long double ei = E[k].imag();
        const long double step = static_cast<long double>(pGain[k]) / (pRefPower[k] + fStepFloor);
        pFilter[k] = TComplex(static_cast<float>(pFilter[k].real() + (xr * er - xi * ei) * step),
            static_cast<float>(pFilter[k].imag() + (xr * ei + xi * er) * step));
        ++nUpdated;
    }
    if (nUpdated > 20)
        ++m_nExcitedFrames;
    if (nUpdated == 0)
        return false;

    // The constrained response: its first half only. The filter keeps its
    // full spectrum, as ShiftFilter and the readers of the spectrum take it.
    float* pImpulse = m_fImpulse.Data();
    m_fft.InverseHalf(pFilter, pImpulse, 0, N / 2);
    std::fill_n(pImpulse + N / 2, N / 2, 0.0f);
    PublishImpulse();
    m_fft.Forward(pImpulse, pFilter);
    float* pPower = m_fFilterPower.Data();
    for (int k = 0; k < K; ++k)
        pPower[k] = std::norm(pFilter[k]);
    return true;
}

void CStatFdaf::Reset()
{
    if (!m_bInit)
        return;
    std::fill_n(m_fUncertainty.Data(), m_nBins, m_fInitUncertainty);
    std::fill_n(m_cFilter.Data(), m_nFilterLen, TComplex {});
    m_nExcitedFrames = 0;
}

void CStatFdaf::Restart()
{
    Reset();
    for (CAlignedBuffer<float>* p : {&m_fErrPower, &m_fGain, &m_fRefPower, &m_fRefHistory, &m_fEstimate, &m_fError,
             &m_fFilterPower, &m_fImpulse})
        std::fill_n(p->Data(), p->Size(), 0.0f);
    m_fUncertaintySum = 0.0f;
    m_nDiverged = 0;
    PublishImpulse();
}

bool CStatFdaf::ShiftFilter(int d)
{
    if (!m_bInit)
        return false;
    const int nHalf = m_nFilterLen / 2;
    if (std::abs(d) >= nHalf) {
        Reset();
        return false;
    }
    float* pImpulse = m_fImpulse.Data();
    m_fft.Inverse(m_cFilter.Data(), pImpulse);
    std::fill_n(m_fUncertainty.Data(), m_nBins, m_fInitUncertainty);
    std::fill_n(m_fGain.Data(), m_nBins, 0.0f);
    if (d > 0) {
        std::memmove(pImpulse + d, pImpulse, static_cast<size_t>(nHalf - d) * sizeof(float));
        std::fill_n(pImpulse, d, 0.0f);
    } else if (d < 0) {
        std::memmove(pImpulse, pImpulse - d, static_cast<size_t>(nHalf + d) * sizeof(float));
        std::fill_n(pImpulse + nHalf + d, -d, 0.0f);
    }
    m_fft.Forward(pImpulse, m_cFilter.Data());
    return true;
}

} // namespace VoiceEngine
