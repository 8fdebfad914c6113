#include "voice/processing/NoiseSuppressor.h"
#include "voice/processing/NoiseGainTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace VoiceEngine {

namespace {

constexpr float kRegularisation = 1e-6f;
constexpr float kOldNoiseWeight = 0.8f;
constexpr float kNewNoiseWeight = 0.2f;
constexpr float kHistorySeconds = 0.8f;

} // namespace

bool CNoiseSuppressor::Init(uint32_t uiFrameLen, uint32_t uiSampleRate)
{
    Uninit();
    if (uiFrameLen == 0 || uiFrameLen > kMaxFrameLen)
        return false;
    m_nFrameLen = uiFrameLen;
    m_nFftLen = uiFrameLen <= 256 ? 256 : uiFrameLen <= 512 ? 512 : 1024;
    m_nHop = uiFrameLen / 2;
    m_nBins = m_nFftLen / 2 + 1;
    m_nSampleRate = uiSampleRate;
    m_nHistLen = static_cast<uint32_t>(static_cast<float>(uiSampleRate) * kHistorySeconds / static_cast<float>(m_nHop));
    if (m_nHistLen == 0 || m_nHistLen > 100000)
        return false;
    const int iOrder = m_nFftLen == 256 ? 8 : m_nFftLen == 512 ? 9 : 10;
    const size_t B = m_nFrameLen;
    const size_t N = m_nFftLen;
    const size_t K = m_nBins;
    const bool bAllocated = m_fft.Init(iOrder, static_cast<int>(B), EFftScaling::DivideInverseBySize)
        && m_fWindow.Allocate(B) && m_cPrevOut.Allocate(K) && m_fHistory.Allocate(K * m_nHistLen)
        && m_fNoise.Allocate(K) && m_fMinimum.Allocate(K) && m_fWarmup.Allocate(kWarmupHops * N)
        && m_cSpectrum.Allocate(N) && m_fGammaA.Allocate(N) && m_fXiA.Allocate(N) && m_fGammaB.Allocate(N)
        && m_fXiB.Allocate(N) && m_fSpeechPow.Allocate(K) && m_fPeriodogram.Allocate(K) && m_fGain.Allocate(K)
        && m_fCur.Allocate(B) && m_fPrev.Allocate(B) && m_fStage.Allocate(B) && m_fOla.Allocate(B)
        && m_fGainTable.Allocate(kNoiseGainTableSize) && m_fFrame.Allocate(B) && m_fWindowed.Allocate(B)
        && m_fPcm.Allocate(B);
    if (!bAllocated) {
        Uninit();
        return false;
    }
    // Square root of the symmetric Hann window, for analysis and synthesis.
    float* pWindow = m_fWindow.Data();
    for (size_t n = 0; n < B; ++n) {
        const double dHann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(B - 1));
        pWindow[n] = static_cast<float>(std::sqrt(dHann));
    }
    float* pTable = m_fGainTable.Data();
    for (size_t i = 0; i < kNoiseGainTableSize; ++i)
        pTable[i] = static_cast<float>(kNoiseGainTable[i]);
    m_bFirstSnrA = true;
    m_bFirstSnrB = true;
    m_nHops = 0;
    m_nHistPos = 0;
    m_bReady = true;
    return true;
}

void CNoiseSuppressor::Uninit()
{
    m_bReady = false;
    m_fft.Release();
    for (CAlignedBuffer<float>* p : {&m_fWindow, &m_fHistory, &m_fNoise, &m_fMinimum, &m_fWarmup, &m_fGammaA,
             &m_fXiA, &m_fGammaB, &m_fXiB, &m_fSpeechPow, &m_fPeriodogram, &m_fGain, &m_fCur, &m_fPrev,
             &m_fStage, &m_fOla, &m_fGainTable, &m_fFrame, &m_fWindowed, &m_fPcm})
        p->Release();
    m_cPrevOut.Release();
    m_cSpectrum.Release();
}

void CNoiseSuppressor::Reset()
{
    if (!m_bReady)
        return;
    std::fill_n(m_cPrevOut.Data(), m_nBins, CFftTransform::TComplex {});
    std::fill_n(m_fHistory.Data(), static_cast<size_t>(m_nBins) * m_nHistLen, 0.0f);
    std::fill_n(m_fPrev.Data(), m_nFrameLen, 0.0f);
    std::fill_n(m_fStage.Data(), m_nFrameLen, 0.0f);
    std::fill_n(m_fOla.Data(), m_nFrameLen, 0.0f);
    m_nHops = 0;
    m_nHistPos = 0;
    m_bFirstSnrA = true;
    m_bFirstSnrB = true;
}

double CNoiseSuppressor::P2(double x)
{
    if (x <= 0.0)
        return 0.0;
    double dTerm = 0.5;
    double dSum = dTerm;
    for (int n = 1; n < 60; ++n) {
        dTerm *= x / (n + 2);
        dSum += dTerm;
        if (std::fabs(dTerm / dSum) < 1e-15)
            break;
    }
    return std::exp(2.0 * std::log(x) - x) * dSum;
}

int CNoiseSuppressor::ToTableDb(float fRatio)
{
    return RoundTableDb(10.0f * std::log10(fRatio));
}

int16_t CNoiseSuppressor::ToPcm16(float f)
{
    // Halves to the even neighbour: the default rounding mode.
    const float fRounded = std::nearbyint(f * 32768.0f);
    if (std::isnan(fRounded))
        return 0;
    return static_cast<int16_t>(std::clamp(fRounded, -32768.0f, 32767.0f));
}

int CNoiseSuppressor::RoundTableDb(float fDb)
{
    if (std::isnan(fDb) || fDb < static_cast<float>(kNoiseGainTableMinDb))
        return kNoiseGainTableMinDb;
    if (fDb > static_cast<float>(kNoiseGainTableMaxDb))
        return kNoiseGainTableMaxDb;
    const int iDb = fDb >= 0.0f ? static_cast<int>(std::floor(fDb + 0.5f)) : -static_cast<int>(std::floor(-fDb + 0.5f));
    return std::clamp(iDb, kNoiseGainTableMinDb, kNoiseGainTableMaxDb);
}

float CNoiseSuppressor::LookupGain(const float* pTable, float fGamma, float fXi)
{
    const int iRow = ToTableDb(fGamma) - kNoiseGainTableMinDb;
    const int iCol = ToTableDb(fXi) - kNoiseGainTableMinDb;
    return std::max(pTable[iRow * kNoiseGainTableDim + iCol], 2.220446e-16f);
}

void CNoiseSuppressor::Analyse(int h, float* pWindowed)
{
    const float* pWindow = m_fWindow.Data();
    const float* pCur = m_fCur.Data();
    const float* pPrev = m_fPrev.Data();
    if (h == 0) {
        // The previous frame's second half (B - H samples), then H of this one.
        const uint32_t nTail = m_nFrameLen - m_nHop;
        for (uint32_t n = 0; n < nTail; ++n)
            pWindowed[n] = pWindow[n] * pPrev[m_nHop + n];
        for (uint32_t n = 0; n < m_nHop; ++n)
            pWindowed[nTail + n] = pWindow[nTail + n] * pCur[n];
    } else {
        for (uint32_t n = 0; n < m_nFrameLen; ++n)
            pWindowed[n] = pWindow[n] * pCur[n];
    }
    m_fft.Forward(pWindowed, m_cSpectrum.Data());
}

void CNoiseSuppressor::EstimateSnr(bool& bFirst, float* pGamma, float* pXi)
{
    const float* P = m_fPeriodogram.Data();
    const float* pNoise = m_fNoise.Data();
    const CFftTransform::TComplex* pPrevOut = m_cPrevOut.Data();
    const float fOneMinusAlpha = 1.0f - m_fAlphaDd;
    for (uint32_t k = 0; k < m_nBins; ++k) {
        pGamma[k] = P[k] / (pNoise[k] + kRegularisation);
        if (bFirst)
            pXi[k] = std::max(pGamma[k] - 1.0f, m_fEps);
        else
            pXi[k] = std::max(m_fAlphaDd * std::norm(pPrevOut[k]) / pNoise[k] + fOneMinusAlpha * (pGamma[k] - 1.0f), m_fEps);
    }
    bFirst = false;
}

void CNoiseSuppressor::TrackNoise()
{
    const float* P = m_fPeriodogram.Data();
    const float* pXiA = m_fXiA.Data();
    float* pNoise = m_fNoise.Data();
    for (uint32_t k = 0; k < m_nBins; ++k) {
        const float fLambda = pNoise[k];
        const float fGamma = P[k] / fLambda;
        const float fXiMl = std::max(fGamma - 1.0f, m_fEps);
        // gN x P written without dividing by P: an empty bin (P = 0) keeps a
        // finite estimate.
        const float fNoisePow = fXiMl * fLambda / (1.0f + fXiMl) + P[k] / ((1.0f + fXiMl) * (1.0f + fXiMl));
        const float fSum = fLambda + pXiA[k] * fLambda;
        const float x = fLambda / fSum;
        const float fBias = fLambda / (static_cast<float>(P2(x)) * fSum + fLambda * std::exp(-x));
        pNoise[k] = std::max(kOldNoiseWeight * fLambda + kNewNoiseWeight * fBias * fNoisePow, m_fEps);
    }
}

void CNoiseSuppressor::MinimumStatistics()
{
    // The history keeps one row of K bins per hop, so the minimum of each
    // bin is taken row by row across all bins at once.
    const size_t K = m_nBins;
    float* pHistory = m_fHistory.Data();
    std::memcpy(pHistory + m_nHistPos * K, m_fPeriodogram.Data(), K * sizeof(float));
    m_nHistPos = (m_nHistPos + 1) % m_nHistLen;
    float* pMinimum = m_fMinimum.Data();
    std::memcpy(pMinimum, pHistory, K * sizeof(float));
    for (size_t h = 1; h < m_nHistLen; ++h) {
        const float* pRow = pHistory + h * K;
        for (size_t k = 0; k < K; ++k)
            pMinimum[k] = pRow[k] < pMinimum[k] ? pRow[k] : pMinimum[k];
    }
    float* pNoise = m_fNoise.Data();
    for (size_t k = 0; k < K; ++k)
        pNoise[k] = std::max(pNoise[k], pMinimum[k]);
}

void CNoiseSuppressor::Synthesise(int h, float* pFrame)
{
    CFftTransform::TComplex* pS = m_cSpectrum.Data();
    const uint32_t K = m_nBins;
    for (uint32_t i = 0; i + 2 < K; ++i)
        pS[K + i] = std::conj(pS[K - 2 - i]);
    float* pOut = m_fFrame.Data();
    m_fft.Inverse(pS, pOut);
    const float* pWindow = m_fWindow.Data();
    for (uint32_t n = 0; n < m_nFrameLen; ++n)
        pOut[n] *= pWindow[n];

    float* pOla = m_fOla.Data();
    float* pStage = m_fStage.Data();
    const uint32_t H = m_nHop;
    const uint32_t nTail = m_nFrameLen - H;
    std::memcpy(pStage + nTail, pOla, H * sizeof(float));
    std::memmove(pOla, pOla + H, nTail * sizeof(float));
    std::fill_n(pOla + nTail, H, 0.0f);
    for (uint32_t n = 0; n < m_nFrameLen; ++n)
        pOla[n] += pOut[n];
    if (h == 1) {
        std::memcpy(pFrame, pStage + nTail, H * sizeof(float));
        std::memcpy(pFrame + H, pOla, nTail * sizeof(float));
    }
}

void CNoiseSuppressor::Process(float* pFrame)
{
    if (!m_bReady || !pFrame)
        return;
    float* pCur = m_fCur.Data();
    std::memcpy(pCur, pFrame, m_nFrameLen * sizeof(float));
    const uint32_t N = m_nFftLen;
    const uint32_t K = m_nBins;
    float* pWindowed = m_fWindowed.Data();
    for (int h = 0; h < 2; ++h) {
        if (m_nHops < kWarmupHops) {
            if (std::all_of(pCur, pCur + m_nFrameLen, [](float f) { return f == 0.0f; }))
                return;
            Analyse(h, pWindowed);
            float* pSlot = m_fWarmup.Data() + static_cast<size_t>(m_nHops) * N;
            const CFftTransform::TComplex* Y = m_cSpectrum.Data();
            for (uint32_t k = 0; k < N; ++k)
                pSlot[k] = std::norm(Y[k]);
            if (m_nHops == kWarmupHops - 1) {
                float* pNoise = m_fNoise.Data();
                const float* pSlots = m_fWarmup.Data();
                for (uint32_t k = 0; k < K; ++k) {
                    float fSum = 0.0f;
                    for (uint32_t s = 0; s < kWarmupHops; ++s)
                        fSum += pSlots[static_cast<size_t>(s) * N + k];
                    // A bin without energy would divide by zero later.
                    pNoise[k] = std::max(fSum / static_cast<float>(kWarmupHops), m_fEps);
                }
            }
            if (h == 1)
                std::memcpy(m_fPrev.Data(), pCur, m_nFrameLen * sizeof(float));
            ++m_nHops;
            continue;
        }
        Analyse(h, pWindowed);
        if (h == 1)
            std::memcpy(m_fPrev.Data(), pCur, m_nFrameLen * sizeof(float));
        CFftTransform::TComplex* Y = m_cSpectrum.Data();
        float* P = m_fPeriodogram.Data();
        for (uint32_t k = 0; k < K; ++k)
            P[k] = std::norm(Y[k]);

        EstimateSnr(m_bFirstSnrA, m_fGammaA.Data(), m_fXiA.Data());
        float* pSpeech = m_fSpeechPow.Data();
        for (uint32_t k = 0; k < K; ++k)
            pSpeech[k] = m_fXiA.Data()[k] * m_fNoise.Data()[k];
        TrackNoise();
        MinimumStatistics();
        EstimateSnr(m_bFirstSnrB, m_fGammaB.Data(), m_fXiB.Data());

        float* pGain = m_fGain.Data();
        const float* pTable = m_fGainTable.Data();
        CFftTransform::TComplex* pPrevOut = m_cPrevOut.Data();
        for (uint32_t k = 0; k < K; ++k) {
            pGain[k] = LookupGain(pTable, m_fGammaB.Data()[k], m_fXiB.Data()[k]);
            Y[k] *= pGain[k];
            pPrevOut[k] = Y[k];
        }
        Synthesise(h, pFrame);
        ++m_nHops;
    }
}

void CNoiseSuppressor::ProcessPcm16(int16_t* pFrame)
{
    if (!m_bReady || !pFrame)
        return;
    float* pPcm = m_fPcm.Data();
    for (uint32_t n = 0; n < m_nFrameLen; ++n)
        pPcm[n] = static_cast<float>(pFrame[n]) / 32768.0f;
    Process(pPcm);
    for (uint32_t n = 0; n < m_nFrameLen; ++n)
        pFrame[n] = ToPcm16(pPcm[n]);
}

} // namespace VoiceEngine
