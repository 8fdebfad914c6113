#pragma once
// Watches decoded received audio for DTMF digits: a sliding window of
// 25.6 ms, Goertzel powers at the eight tone frequencies, and tracking that
// reports a digit once, in the first window after its tone ends, when the
// same pair was seen in at least two consecutive windows. A pair counts only
// when its two tones hold most of the window's energy, which speech with
// peaks near a row and a column does not. Only 8000 and
// 16000 Hz are analysed; at any other rate nothing is ever reported.
// Called only on the leg's receive path, under the owner's lock.
#include "voice/processing/dsp/AlignedBuffer.h"

#include <cstdint>

namespace VoiceEngine {

class CDtmfDetector
{
public:
    CDtmfDetector();
    ~CDtmfDetector() { Uninit(); }
    CDtmfDetector(const CDtmfDetector&) = delete;
    CDtmfDetector& operator=(const CDtmfDetector&) = delete;

    bool Init(int nFrameLen, int nRate);
    void Uninit();
    // True with the digit's character when a digit was recognised.
    bool DetectInFrame(const int16_t* pFrame, char& cDigit);
    // The same on a frame already divided by 32768.
    bool CDetectDtmf(const float* pFrame, char& cDigit);

    // A pair counts only when low/high power lies strictly inside these.
    static constexpr float kMinTwist = 0.4f;
    static constexpr float kMaxTwist = 6.3f;

private:
    // The power of a tone, allowing for a sender slightly off frequency.
    float TonePower(int iTone) const;
    bool HoldsTheWindow(int iRow, int iCol) const;

    bool m_bInit = false;
    char m_cDigits[16];
    // 2 cos(2 pi f) of each tone's normalised frequency.
    double m_dCoeff[8] = {};
    // The same at the frequencies 1.5 % below and above.
    double m_dCoeffLow[8] = {};
    double m_dCoeffHigh[8] = {};
    float m_fPower[8] = {};
    int m_nRow = 0;
    int m_nCol = 0;
    int m_nState = 0;
    int m_nWindow = 0;
    int m_nFrameLen = 0;
    int m_nCount = 0;
    // The imaginary parts of the window are zero: only the real parts are kept.
    CAlignedBuffer<float> m_pWindow;
    CAlignedBuffer<float> m_pFrame;
};

// One digit's tone for the microphone stream: 100 ms of the two tones (low
// 0.32, high 0.4 of full scale) and 100 ms of silence. False for a
// character outside 0-9, *, #, A-D (either case) or when memory is short.
bool GenerateDtmfTone(char cDigit, int nRate, CAlignedBuffer<int16_t>& samples, int& nCount);

} // namespace VoiceEngine
