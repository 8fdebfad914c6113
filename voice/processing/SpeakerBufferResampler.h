#pragma once
// Turns the played speaker stream into frames that line up with the
// microphone clock: each call resamples the stream at the caller's read
// position by the drift ratio and returns exactly one frame of N samples,
// keeping what it produced beyond the frame for the next call, and says how
// many input samples it used. Called only from the capture thread.
#include "voice/engine/base/SpeakerResample.h"
#include "voice/processing/dsp/AlignedBuffer.h"

#include <cstdint>

namespace VoiceEngine {

class CSpeakerBufferResampler
{
public:
    CSpeakerBufferResampler() = default;
    ~CSpeakerBufferResampler() { Uninit(); }
    CSpeakerBufferResampler(const CSpeakerBufferResampler&) = delete;
    CSpeakerBufferResampler& operator=(const CSpeakerBufferResampler&) = delete;

    bool Init(int iRate, int iFrameLength);
    void Uninit();
    // The source must hold ceil(needed x ratio) + 1 samples, needed being N
    // or what completes the next frame (at most N). pFrame points at N
    // samples inside the resampler, valid until the next call.
    void Resample(double dRatio, const int16_t* pSource, const int16_t*& pFrame, int& iConsumed);
    // Samples held, the frame handed out last included.
    int GetFill() const { return m_nFill; }

private:
    bool m_bInit = false;
    int m_nFrameLen = 0;
    CSpeakerResample m_resample;
    double m_dRate = 0.0;
    CAlignedBuffer<int16_t> m_pBuffer;
    int m_nCapacity = 0;
    int m_nFill = 0;
};

} // namespace VoiceEngine
