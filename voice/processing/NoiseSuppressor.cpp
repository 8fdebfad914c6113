#include "voice/processing/NoiseSuppressor.h"
#include "voice/processing/NoiseGainTable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <utility>

namespace VoiceEngine {

namespace {

constexpr float kRegularisation = 1e-6f;
constexpr float kOldNoiseWeight = 0.8f;
constexpr float kNewNoiseWeight = 0.2f;
constexpr float kHistorySeconds = 0.8f;
constexpr float kEps = 2.220446e-16f;
constexpr float kAlphaDd = 0.98f;

// The minimum of each bin over a seed row and n rows of K bins, uiStride
// apart. Eight bins at a time, so that their running minima stay in
// registers across the rows.
void MinOfRows(const float* pSeed, const float* pFirst, size_t nRows, size_t uiStride, size_t K, float* pOut)
{
    constexpr size_t kLanes = 8;
    size_t k = 0;
    for (; k + kLanes <= K; k += kLanes) {
        float fMin[kLanes];
        for (size_t j = 0; j < kLanes; ++j)
            fMin[j] = pSeed[k + j];
        for (size_t r = 0; r < nRows; ++r) {
            const float* pRow = pFirst + r * uiStride + k;
            for (size_t j = 0; j < kLanes; ++j)
                fMin[j] = pRow[j] < fMin[j] ? pRow[j] : fMin[j];
        }
        for (size_t j = 0; j < kLanes; ++j)
            pOut[k + j] = fMin[j];
    }
    for (; k < K; ++k) {
        float fMin = pSeed[k];
        for (size_t r = 0; r < nRows; ++r)
            fMin = pFirst[r * uiStride + k] < fMin ? pFirst[r * uiStride + k] : fMin;
        pOut[k] = fMin;
    }
}

// True when a positive double in the float range is more than uiMargin of
// its last places away from the middle between two floats: every value that
// close then rounds to the same float.
bool RoundsToFloatClearly(double d, uint32_t uiMargin)
{
    const uint32_t uiLow = static_cast<uint32_t>(std::bit_cast<uint64_t>(d)) & 0x1fffffffu;
    return uiLow - (0x10000000u - uiMargin) >= 2 * uiMargin;
}

// Taylor coefficients of (1 - (1 + x) e^-x) / x^2, the sum of
// (-1)^n (n + 1) / (n + 2)! x^n, enough for x up to 1.
constexpr int kP2Terms = 18;
constexpr std::array<double, kP2Terms> kP2Taylor = [] {
    std::array<double, kP2Terms> c {};
    double dFactorial = 2.0;
    for (int n = 0; n < kP2Terms; ++n) {
        c[static_cast<size_t>(n)] = (n % 2 ? -1.0 : 1.0) * (n + 1) / dFactorial;
        dFactorial *= n + 3;
    }
    return c;
}();

// P2(x) and e^-x for x in (0, 1] from one polynomial, in place of the
// series, log and exp per bin. The polynomial is within 1e-14 of the series;
// expf rounds from within 2^-33. So the floats are the same but within a few
// hundred last places of a rounding boundary: there (margins 2^16 and 2^22
// of the 2^29 places between floats) they come from P2 and expf themselves.
constexpr float kBiasTermsLowest = 0x1p-60f;
constexpr uint32_t kP2Margin = 1u << 16;
constexpr uint32_t kExpMargin = 1u << 22;

// Horner's scheme written out, so that a loop over bins around it vectorises.
template <size_t... I>
inline double P2Horner(double x, std::index_sequence<I...>)
{
    double dPoly = kP2Taylor[kP2Terms - 1];
    ((dPoly = dPoly * x + kP2Taylor[kP2Terms - 2 - I]), ...);
    return dPoly;
}

inline double P2Polynomial(double x)
{
    return x * x * P2Horner(x, std::make_index_sequence<kP2Terms - 1> {});
}

void BiasTerms(float x, float& fP2, float& fExp)
{
    if (!(x >= kBiasTermsLowest && x <= 1.0f)) {
        fP2 = static_cast<float>(CNoiseSuppressor::P2(x));
        fExp = std::exp(-x);
        return;
    }
    const double dP2 = P2Polynomial(x);
    const double dExp = (1.0 - dP2) / (1.0 + static_cast<double>(x));
    fP2 = RoundsToFloatClearly(dP2, kP2Margin) ? static_cast<float>(dP2) : static_cast<float>(CNoiseSuppressor::P2(x));
    fExp = RoundsToFloatClearly(dExp, kExpMargin) ? static_cast<float>(dExp) : std::exp(-x);
}

// BiasTerms over all bins, in a loop the compiler vectorises; the few bins
// outside (0, 1] or near a rounding boundary go through BiasTerms again.
[[gnu::always_inline]] inline void BiasTermsOfBins(uint32_t K, const float* __restrict pX, float* __restrict pP2, float* __restrict pExp,
    double* __restrict pP2Wide, double* __restrict pExpWide)
{
    for (uint32_t k = 0; k < K; ++k) {
        const double x = pX[k];
        pP2Wide[k] = P2Polynomial(x);
        pExpWide[k] = (1.0 - pP2Wide[k]) / (1.0 + x);
    }
    for (uint32_t k = 0; k < K; ++k) {
        if (pX[k] >= kBiasTermsLowest && pX[k] <= 1.0f && RoundsToFloatClearly(pP2Wide[k], kP2Margin)
            && RoundsToFloatClearly(pExpWide[k], kExpMargin)) {
            pP2[k] = static_cast<float>(pP2Wide[k]);
            pExp[k] = static_cast<float>(pExpWide[k]);
        } else {
            BiasTerms(pX[k], pP2[k], pExp[k]);
        }
    }
}

// The decision-directed a priori SNR; on the first hop from the a
// posteriori SNR alone.
template <bool bFirst>
float PriorSnr(float fGamma, float fPrevPow, float fNoise)
{
    if constexpr (bFirst)
        return std::max(fGamma - 1.0f, kEps);
    else
        return std::max(kAlphaDd * fPrevPow / fNoise + (1.0f - kAlphaDd) * (fGamma - 1.0f), kEps);
}

// The passes of the per-bin noise tracking and SNR estimation, each a loop
// the compiler vectorises. First the a priori SNR with the old estimate,
// the ML estimate of the noise power and the bias correction's terms.
template <bool bFirst>
[[gnu::always_inline]] inline void TrackTerms(uint32_t K, const float* __restrict P, const float* __restrict pNoise,
    const float* __restrict pPrevPow, float* __restrict pNoisePow, float* __restrict pSum, float* __restrict pX)
{
    for (uint32_t k = 0; k < K; ++k) {
        const float fLambda = pNoise[k];
        const float fXiA = PriorSnr<bFirst>(P[k] / (fLambda + kRegularisation), pPrevPow[k], fLambda);
        const float fXiMl = std::max(P[k] / fLambda - 1.0f, kEps);
        // gN x P written without dividing by P: an empty bin (P = 0) keeps a
        // finite estimate.
        pNoisePow[k] = fXiMl * fLambda / (1.0f + fXiMl) + P[k] / ((1.0f + fXiMl) * (1.0f + fXiMl));
        pSum[k] = fLambda + fXiA * fLambda;
        pX[k] = fLambda / pSum[k];
    }
}

// Then the new estimate, bias-compensated and at least the minimum of the
// history, and the SNRs with it.
template <bool bFirst>
[[gnu::always_inline]] inline void UpdateNoise(uint32_t K, const float* __restrict P, const float* __restrict pMinimum,
    const float* __restrict pPrevPow, const float* __restrict pNoisePow, const float* __restrict pSum,
    const float* __restrict pP2, const float* __restrict pExp, float* __restrict pNoise, float* __restrict pGamma,
    float* __restrict pXi)
{
    for (uint32_t k = 0; k < K; ++k) {
        const float fLambda = pNoise[k];
        const float fBias = fLambda / (pP2[k] * pSum[k] + fLambda * pExp[k]);
        const float fTracked = std::max(kOldNoiseWeight * fLambda + kNewNoiseWeight * fBias * pNoisePow[k], kEps);
        const float fNoise = std::max(fTracked, pMinimum[k]);
        pNoise[k] = fNoise;
        pGamma[k] = P[k] / (fNoise + kRegularisation);
        pXi[k] = PriorSnr<bFirst>(pGamma[k], pPrevPow[k], fNoise);
    }
}

// The per-bin passes of a hop, from the SNRs with the old noise estimate to
// those with the new one.
struct TBinPasses
{
    uint32_t K;
    const float* P;
    const float* pMinimum;
    const float* pPrevPow;
    float* pNoise;
    float* pNoisePow;
    float* pSum;
    float* pX;
    float* pP2;
    float* pExp;
    double* pP2Wide;
    double* pExpWide;
    float* pGamma;
    float* pXi;
};

template <bool bFirst>
[[gnu::always_inline]] inline void RunBinPasses(const TBinPasses& b)
{
    TrackTerms<bFirst>(b.K, b.P, b.pNoise, b.pPrevPow, b.pNoisePow, b.pSum, b.pX);
    BiasTermsOfBins(b.K, b.pX, b.pP2, b.pExp, b.pP2Wide, b.pExpWide);
    UpdateNoise<bFirst>(b.K, b.P, b.pMinimum, b.pPrevPow, b.pNoisePow, b.pSum, b.pP2, b.pExp, b.pNoise, b.pGamma,
        b.pXi);
}

template <bool bFirst>
void BinPassesPlain(const TBinPasses& b)
{
    RunBinPasses<bFirst>(b);
}

// Twice as wide where the processor allows: the loops neither contract nor
// reorder their operations, so every bin gets the same floats.
template <bool bFirst>
__attribute__((target("avx2"))) void BinPassesAvx2(const TBinPasses& b)
{
    RunBinPasses<bFirst>(b);
}

template <bool bFirst>
void BinPasses(const TBinPasses& b)
{
    static const bool bAvx2 = __builtin_cpu_supports("avx2");
    if (bAvx2)
        BinPassesAvx2<bFirst>(b);
    else
        BinPassesPlain<bFirst>(b);
}

// The gain table's dB steps by bit pattern: positive floats order as their
// patterns, so ToTableDb is the table value below plus the number of step
// patterns passed. Patterns are looked up in cells of an eighth of an octave,
// each holding at most one step (steps are 0.1 decade apart).
class CTableDbIndex
{
public:
    CTableDbIndex()
    {
        for (uint32_t j = 0; j < kSteps; ++j) {
            // The first pattern at or above the step; 0 maps to the lowest
            // value and infinity to the highest.
            uint32_t uiLow = 0;
            uint32_t uiHigh = kInfinity;
            while (uiHigh - uiLow > 1) {
                const uint32_t uiMid = uiLow + (uiHigh - uiLow) / 2;
                const int iDb = CNoiseSuppressor::ToTableDb(std::bit_cast<float>(uiMid));
                if (iDb > kNoiseGainTableMinDb + static_cast<int>(j))
                    uiHigh = uiMid;
                else
                    uiLow = uiMid;
            }
            m_uiStep[j + 1] = uiHigh;
        }
        // Far from every pattern, below and above.
        m_uiStep[0] = 0x80000000u;
        m_uiStep[kSteps + 1] = 0xffffffffu;
        for (size_t c = 0; c < m_uiStepsBelow.size(); ++c)
            m_uiStepsBelow[c] = static_cast<uint8_t>(std::count_if(
                m_uiStep.begin() + 1, m_uiStep.end() - 1, [c](uint32_t u) { return u < (c << kCellShift); }));
    }

    int ToTableDb(float f) const
    {
        uint32_t u = std::bit_cast<uint32_t>(f);
        // Negative, -0 and NaN go with 0 to the lowest value.
        u = u > kInfinity ? 0 : u;
        const uint32_t uiBelow = m_uiStepsBelow[u >> kCellShift];
        const uint32_t uiSteps = uiBelow + (u >= m_uiStep[uiBelow + 1]);
        // Beside a step log10f may be an ulp or two off the true logarithm:
        // there the step follows log10f itself.
        if ((u - m_uiStep[uiSteps] < kNearStep) | (m_uiStep[uiSteps + 1] - u <= kNearStep))
            return CNoiseSuppressor::ToTableDb(f);
        return kNoiseGainTableMinDb + static_cast<int>(uiSteps);
    }

    // The table's gain for an a posteriori and an a priori SNR.
    float Gain(const float* pTable, float fGamma, float fXi) const
    {
        const int iRow = ToTableDb(fGamma) - kNoiseGainTableMinDb;
        const int iCol = ToTableDb(fXi) - kNoiseGainTableMinDb;
        return std::max(pTable[iRow * kNoiseGainTableDim + iCol], kEps);
    }

private:
    static constexpr uint32_t kSteps = kNoiseGainTableDim - 1;
    static constexpr uint32_t kInfinity = 0x7f800000u;
    static constexpr int kCellShift = 20;
    static constexpr uint32_t kNearStep = 1024;
    // The first pattern of each step, between two far sentinels.
    std::array<uint32_t, kSteps + 2> m_uiStep {};
    std::array<uint8_t, (kInfinity >> kCellShift) + 1> m_uiStepsBelow {};
};

// The spectrum times the gains, kept for the next hop's a priori SNR; real
// and imaginary parts side by side.
void ApplyGains(uint32_t K, const float* __restrict pGain, float* __restrict pSpectrum, float* __restrict pPrevOut)
{
    for (uint32_t k = 0; k < K; ++k) {
        pSpectrum[2 * k] *= pGain[k];
        pSpectrum[2 * k + 1] *= pGain[k];
        pPrevOut[2 * k] = pSpectrum[2 * k];
        pPrevOut[2 * k + 1] = pSpectrum[2 * k + 1];
    }
}

// ToPcm16 inside this file, where calls to it are inlined.
int16_t RoundToPcm16(float f)
{
    // Clamped before rounding, which gives the same. Adding and taking away
    // 1.5 x 2^23 rounds halves to the even neighbour (the default rounding
    // mode) without a call, so that a loop over a frame vectorises.
    const float fClamped = std::clamp(f * 32768.0f, -32768.0f, 32767.0f);
    const float fRounded = (fClamped + 12582912.0f) - 12582912.0f;
    // NaN gives silence.
    return fRounded == fRounded ? static_cast<int16_t>(fRounded) : int16_t {0};
}

// Built once from ToTableDb, then only read.
const CTableDbIndex& TableDbIndex()
{
    static const CTableDbIndex index;
    return index;
}

// The gains in single precision, made once for every suppressor.
const float* GainTable()
{
    alignas(64) static const std::array<float, kNoiseGainTableSize> table = [] {
        std::array<float, kNoiseGainTableSize> gains {};
        for (size_t i = 0; i < kNoiseGainTableSize; ++i)
            gains[i] = static_cast<float>(kNoiseGainTable[i]);
        return gains;
    }();
    return table.data();
}

} // namespace

bool CNoiseSuppressor::Init(uint32_t uiFrameLen, uint32_t uiSampleRate)
{
    // Buffers of the same sizes are kept and zeroed, the transform's plans
    // kept: set up again for the next call, the suppressor allocates nothing.
    m_bReady = false;
    if (uiFrameLen == 0 || uiFrameLen > kMaxFrameLen) {
        Uninit();
        return false;
    }
    m_nFrameLen = uiFrameLen;
    m_nFftLen = uiFrameLen <= 256 ? 256 : uiFrameLen <= 512 ? 512 : 1024;
    m_nHop = uiFrameLen / 2;
    m_nBins = m_nFftLen / 2 + 1;
    m_nSampleRate = uiSampleRate;
    m_nHistLen = static_cast<uint32_t>(static_cast<float>(uiSampleRate) * kHistorySeconds / static_cast<float>(m_nHop));
    if (m_nHistLen == 0 || m_nHistLen > 100000) {
        Uninit();
        return false;
    }
    // Blocks of about the cube root of twice the history's length: a hop then
    // reads the fewest rows on average.
    m_nBlockRows = std::max(1u, static_cast<uint32_t>(std::lround(std::cbrt(2.0 * m_nHistLen))));
    m_nBlocks = (m_nHistLen + m_nBlockRows - 1) / m_nBlockRows;
    const int iOrder = m_nFftLen == 256 ? 8 : m_nFftLen == 512 ? 9 : 10;
    const size_t B = m_nFrameLen;
    const size_t K = m_nBins;
    // The window depends on the frame length only: a kept one stays.
    const bool bNewWindow = m_fWindow.Size() != B;
    const bool bAllocated = m_fft.Init(iOrder, static_cast<int>(B), EFftScaling::DivideInverseBySize)
        && (!bNewWindow || m_fWindow.Allocate(B)) && m_cPrevOut.Allocate(K) && m_fHistory.Allocate(K * m_nHistLen)
        && m_fBlockMin.Allocate(K * m_nBlocks) && m_fOthersMin.Allocate(K) && m_fNoise.Allocate(K)
        && m_fMinimum.Allocate(K) && m_fWarmup.Allocate(kWarmupHops * K) && m_fScratch.Allocate(kScratchRows * K)
        && m_dScratch.Allocate(2 * K) && m_cSpectrum.Allocate(K) && m_fCur.Allocate(B) && m_fPrev.Allocate(B)
        && m_fStage.Allocate(B) && m_fOla.Allocate(B)
        && m_fFrame.Allocate(B) && m_fWindowed.Allocate(B)
        && m_fPcm.Allocate(B);
    if (!bAllocated) {
        // A window allocated but not yet filled must not pass for a kept one.
        m_fWindow.Release();
        Uninit();
        return false;
    }
    if (bNewWindow) {
        // Square root of the symmetric Hann window, for analysis and synthesis.
        float* pWindow = m_fWindow.Data();
        for (size_t n = 0; n < B; ++n) {
            const double dHann
                = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(B - 1));
            pWindow[n] = static_cast<float>(std::sqrt(dHann));
        }
    }
    // Built here, off the audio path.
    GainTable();
    TableDbIndex();
    m_bFirstSnr = true;
    m_nHops = 0;
    m_nHistPos = 0;
    m_bReady = true;
    return true;
}

void CNoiseSuppressor::Uninit()
{
    // The buffers and the transform's plans stay for the next Init; Init
    // zeroes what it keeps.
    m_bReady = false;
}

const float* CNoiseSuppressor::GetGainTable() const
{
    return GainTable();
}

void CNoiseSuppressor::Reset()
{
    if (!m_bReady)
        return;
    std::fill_n(m_cPrevOut.Data(), m_nBins, CFftTransform::TComplex {});
    std::fill_n(m_fHistory.Data(), static_cast<size_t>(m_nBins) * m_nHistLen, 0.0f);
    std::fill_n(m_fBlockMin.Data(), static_cast<size_t>(m_nBins) * m_nBlocks, 0.0f);
    std::fill_n(m_fPrev.Data(), m_nFrameLen, 0.0f);
    std::fill_n(m_fStage.Data(), m_nFrameLen, 0.0f);
    std::fill_n(m_fOla.Data(), m_nFrameLen, 0.0f);
    m_nHops = 0;
    m_nHistPos = 0;
    m_bFirstSnr = true;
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
    return RoundToPcm16(f);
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
    return TableDbIndex().Gain(pTable, fGamma, fXi);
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
    m_fft.ForwardHalf(pWindowed, m_cSpectrum.Data());
}

void CNoiseSuppressor::UpdateMinimum()
{
    // The history keeps one row of K bins per hop, in blocks of rows. While
    // a block fills, the minimum of all the others stays; the block's own
    // minimum is taken once it is full.
    const size_t K = m_nBins;
    const float* pHistory = m_fHistory.Data();
    float* pBlockMin = m_fBlockMin.Data();
    float* pOthers = m_fOthersMin.Data();
    const uint32_t nBlock = m_nHistPos / m_nBlockRows;
    const uint32_t nFirst = nBlock * m_nBlockRows;
    const uint32_t nRows = std::min(m_nBlockRows, m_nHistLen - nFirst);
    if (m_nHistPos == nFirst) {
        const uint32_t nFull = (nBlock + m_nBlocks - 1) % m_nBlocks;
        const uint32_t nFullFirst = nFull * m_nBlockRows;
        std::fill_n(pOthers, K, std::numeric_limits<float>::infinity());
        MinOfRows(pOthers, pHistory + nFullFirst * K, std::min(m_nBlockRows, m_nHistLen - nFullFirst), K, K,
            pBlockMin + nFull * K);
        MinOfRows(pOthers, pBlockMin, nBlock, K, K, pOthers);
        MinOfRows(pOthers, pBlockMin + (nBlock + 1) * K, m_nBlocks - nBlock - 1, K, K, pOthers);
    }
    MinOfRows(pOthers, pHistory + nFirst * K, nRows, K, K, m_fMinimum.Data());
    m_nHistPos = (m_nHistPos + 1) % m_nHistLen;
}

template <bool bFirst>
void CNoiseSuppressor::Enhance(const float* P)
{
    // Per bin: the a priori SNR with the old noise estimate, the tracked
    // noise power, the SNRs with the new estimate and their gain.
    const uint32_t K = m_nBins;
    float* pNoise = m_fNoise.Data();
    CFftTransform::TComplex* Y = m_cSpectrum.Data();
    CFftTransform::TComplex* pPrevOut = m_cPrevOut.Data();
    float* pPrevPow = m_fScratch.Data();
    float* pNoisePow = pPrevPow + K;
    float* pSum = pNoisePow + K;
    float* pX = pSum + K;
    float* pP2 = pX + K;
    float* pExp = pP2 + K;
    float* pGamma = pExp + K;
    float* pXi = pGamma + K;
    for (uint32_t k = 0; k < K; ++k)
        pPrevPow[k] = std::norm(pPrevOut[k]);
    BinPasses<bFirst>({K, P, m_fMinimum.Data(), pPrevPow, pNoise, pNoisePow, pSum, pX, pP2, pExp, m_dScratch.Data(),
        m_dScratch.Data() + K, pGamma, pXi});
    const float* pTable = GainTable();
    const CTableDbIndex& index = TableDbIndex();
    float* pGain = pGamma;
    for (uint32_t k = 0; k < K; ++k)
        pGain[k] = index.Gain(pTable, pGamma[k], pXi[k]);
    ApplyGains(K, pGain, reinterpret_cast<float*>(Y), reinterpret_cast<float*>(pPrevOut));
}

void CNoiseSuppressor::Synthesise(int h, float* pFrame)
{
    float* pOut = m_fFrame.Data();
    m_fft.InverseHalf(m_cSpectrum.Data(), pOut, 0, static_cast<int>(m_nFrameLen));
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
    const uint32_t K = m_nBins;
    float* pWindowed = m_fWindowed.Data();
    for (int h = 0; h < 2; ++h) {
        if (m_nHops < kWarmupHops) {
            if (std::all_of(pCur, pCur + m_nFrameLen, [](float f) { return f == 0.0f; }))
                return;
            Analyse(h, pWindowed);
            float* pSlot = m_fWarmup.Data() + static_cast<size_t>(m_nHops) * K;
            const CFftTransform::TComplex* Y = m_cSpectrum.Data();
            for (uint32_t k = 0; k < K; ++k)
                pSlot[k] = std::norm(Y[k]);
            if (m_nHops == kWarmupHops - 1) {
                float* pNoise = m_fNoise.Data();
                const float* pSlots = m_fWarmup.Data();
                for (uint32_t k = 0; k < K; ++k) {
                    float fSum = 0.0f;
                    for (uint32_t s = 0; s < kWarmupHops; ++s)
                        fSum += pSlots[static_cast<size_t>(s) * K + k];
                    // A bin without energy would divide by zero later.
                    pNoise[k] = std::max(fSum / static_cast<float>(kWarmupHops), kEps);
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
        // The periodogram goes straight into its history row.
        float* P = m_fHistory.Data() + static_cast<size_t>(m_nHistPos) * K;
        const CFftTransform::TComplex* Y = m_cSpectrum.Data();
        for (uint32_t k = 0; k < K; ++k)
            P[k] = std::norm(Y[k]);
        UpdateMinimum();
        if (m_bFirstSnr)
            Enhance<true>(P);
        else
            Enhance<false>(P);
        m_bFirstSnr = false;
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
        pFrame[n] = RoundToPcm16(pPcm[n]);
}

} // namespace VoiceEngine
