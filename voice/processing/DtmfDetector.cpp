#include "voice/processing/DtmfDetector.h"
#include "voice/engine/base/VoiceTrace.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <numbers>

namespace VoiceEngine {

namespace {

constexpr float kToneHz[8] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};
constexpr float kMinRowPower = 20.0f;
// A sender's tones may be 1.5 % off their frequencies.
constexpr double kFrequencyTolerance = 0.015;
// The pair holds at least this share of the window's energy. A clean pair
// holds all of it and one at 20 dB SNR 0.99; speech whose peaks land on a
// row and a column stays below 0.55.
constexpr float kMinToneShare = 0.65f;

struct TDtmfTone
{
    char cDigit;
    int iLowHz;
    int iHighHz;
};

constexpr TDtmfTone kTones[16] = {
    {'1', 697, 1209}, {'2', 697, 1336}, {'3', 697, 1477}, {'4', 770, 1209},
    {'5', 770, 1336}, {'6', 770, 1477}, {'7', 852, 1209}, {'8', 852, 1336},
    {'9', 852, 1477}, {'*', 941, 1209}, {'0', 941, 1336}, {'#', 941, 1477},
    {'A', 697, 1633}, {'B', 770, 1633}, {'C', 852, 1633}, {'D', 941, 1633},
};

double GoertzelPower(const float* pX, int n, double dCoeff)
{
    double s1 = 0.0;
    double s2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double s = pX[i] + dCoeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - dCoeff * s1 * s2;
}

// Powers of the window's DFT at the eight tone frequencies, given by their
// Goertzel coefficients 2 cos(2 pi f). The eight recursions run side by side.
void GoertzelPowers(const float* pX, int n, const double* pCoeff, float* pPower)
{
    double s1[8] = {};
    double s2[8] = {};
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < 8; ++j) {
            const double s = pX[i] + pCoeff[j] * s1[j] - s2[j];
            s2[j] = s1[j];
            s1[j] = s;
        }
    }
    for (int j = 0; j < 8; ++j)
        pPower[j] = static_cast<float>(s1[j] * s1[j] + s2[j] * s2[j] - pCoeff[j] * s1[j] * s2[j]);
}

// Index of the strongest of four powers (the first wins a tie), or -1 when
// another one exceeds a tenth of it.
int Dominant(const float* pPower)
{
    int iBest = 0;
    for (int i = 1; i < 4; ++i)
        if (pPower[i] > pPower[iBest])
            iBest = i;
    for (int i = 0; i < 4; ++i)
        if (i != iBest && pPower[i] > 0.1f * pPower[iBest])
            return -1;
    return iBest;
}

} // namespace

CDtmfDetector::CDtmfDetector()
{
    std::memcpy(m_cDigits, "123A456B789C*0#D", 16);
}

bool CDtmfDetector::Init(int nFrameLen, int nRate)
{
    Uninit();
    m_nFrameLen = nFrameLen;
    m_nWindow = 0;
    const int nWindow = nRate == 8000 ? 205 : nRate == 16000 ? 410 : 0;
    // Frames longer than the window leave the detector inert as well.
    if (nFrameLen > 0 && nFrameLen <= nWindow) {
        if (!m_pFrame.Allocate(static_cast<size_t>(nFrameLen))
            || !m_pWindow.Allocate(static_cast<size_t>(nWindow))) {
            Trace::Message("CDtmfDetector::Init - Not enough memory");
            Uninit();
            return false;
        }
        m_nWindow = nWindow;
        for (int i = 0; i < 8; ++i) {
            const float fFreq = kToneHz[i] / static_cast<float>(nRate);
            m_dCoeff[i] = 2.0 * std::cos(2.0 * std::numbers::pi * fFreq);
            m_dCoeffLow[i] = 2.0 * std::cos(2.0 * std::numbers::pi * fFreq * (1.0 - kFrequencyTolerance));
            m_dCoeffHigh[i] = 2.0 * std::cos(2.0 * std::numbers::pi * fFreq * (1.0 + kFrequencyTolerance));
        }
    }
    m_nCount = 0;
    m_nState = 0;
    m_bInit = true;
    return true;
}

void CDtmfDetector::Uninit()
{
    m_pFrame.Release();
    m_pWindow.Release();
    m_nWindow = 0;
    m_bInit = false;
}

bool CDtmfDetector::DetectInFrame(const int16_t* pFrame, char& cDigit)
{
    if (!m_bInit || m_nWindow == 0)
        return false;
    float* pF = m_pFrame.Data();
    for (int i = 0; i < m_nFrameLen; ++i)
        pF[i] = pFrame[i] / 32768.0f;
    return CDetectDtmf(pF, cDigit);
}

bool CDtmfDetector::CDetectDtmf(const float* pFrame, char& cDigit)
{
    if (!m_bInit || m_nWindow == 0)
        return false;
    float* pW = m_pWindow.Data();
    const int nKeep = m_nWindow - m_nFrameLen;
    std::memmove(pW, pW + m_nFrameLen, static_cast<size_t>(nKeep) * sizeof(float));
    std::memcpy(pW + nKeep, pFrame, static_cast<size_t>(m_nFrameLen) * sizeof(float));

    GoertzelPowers(pW, m_nWindow, m_dCoeff, m_fPower);

    bool bTone = false;
    int nRow = Dominant(m_fPower);
    int nCol = -1;
    if (nRow >= 0 && m_fPower[nRow] >= kMinRowPower) {
        nCol = Dominant(m_fPower + 4);
        if (nCol >= 0 && m_fPower[4 + nCol] > 0.0f) {
            const float fTwist = m_fPower[nRow] / m_fPower[4 + nCol];
            bTone = fTwist > kMinTwist && fTwist < kMaxTwist && HoldsTheWindow(nRow, 4 + nCol);
        }
    }

    if (bTone) {
        if (m_nState == 1 && nRow == m_nRow && nCol == m_nCol) {
            ++m_nCount;
        } else {
            m_nRow = nRow;
            m_nCol = nCol;
            m_nCount = 0;
            m_nState = 1;
        }
        return false;
    }
    if (m_nState == 1 && m_nCount >= 1) {
        cDigit = m_cDigits[m_nRow * 4 + m_nCol];
        Trace::Message("CDetectDtmf - report digit %c received", cDigit);
        m_nCount = 0;
        m_nState = 0;
        return true;
    }
    m_nState = 0;
    return false;
}

float CDtmfDetector::TonePower(int iTone) const
{
    const float* pW = m_pWindow.Data();
    const double dOff = std::max(GoertzelPower(pW, m_nWindow, m_dCoeffLow[iTone]),
        GoertzelPower(pW, m_nWindow, m_dCoeffHigh[iTone]));
    return std::max(m_fPower[iTone], static_cast<float>(dOff));
}

bool CDtmfDetector::HoldsTheWindow(int iRow, int iCol) const
{
    const float* pW = m_pWindow.Data();
    float fEnergy = 0.0f;
    for (int i = 0; i < m_nWindow; ++i)
        fEnergy += pW[i] * pW[i];
    // A sine of amplitude a over n samples has the power (a n / 2)^2 and
    // the energy n a^2 / 2.
    return TonePower(iRow) + TonePower(iCol) >= kMinToneShare * 0.5f * static_cast<float>(m_nWindow) * fEnergy;
}

bool GenerateDtmfTone(char cDigit, int nRate, CAlignedBuffer<int16_t>& samples, int& nCount)
{
    const char cUpper = static_cast<char>(std::toupper(static_cast<unsigned char>(cDigit)));
    const TDtmfTone* pTone = nullptr;
    for (const TDtmfTone& tone : kTones)
        if (tone.cDigit == cUpper)
            pTone = &tone;
    if (!pTone || nRate <= 0)
        return false;
    const int n = nRate * 100 / 1000;
    if (n <= 0 || !samples.Allocate(2 * static_cast<size_t>(n)))
        return false;
    const double dLow = 2.0 * std::numbers::pi * pTone->iLowHz / nRate;
    const double dHigh = 2.0 * std::numbers::pi * pTone->iHighHz / nRate;
    int16_t* pOut = samples.Data();
    for (int i = 0; i < n; ++i) {
        const float fSum = 0.32f * static_cast<float>(std::cos(dLow * i)) + 0.4f * static_cast<float>(std::cos(dHigh * i));
        pOut[i] = static_cast<int16_t>(std::lrint(std::fmax(-32768.0f, std::fmin(32767.0f, fSum * 32768.0f))));
    }
    // The second half stays zero: Allocate clears it.
    nCount = 2 * n;
    return true;
}

} // namespace VoiceEngine
