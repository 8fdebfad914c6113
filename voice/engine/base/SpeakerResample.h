#pragma once
// Turns engine samples (16-bit mono at 8000 or 16000 Hz) into device frames:
// upsamples by a whole factor to an intermediate rate at or above the device
// rate, low-passes, and interpolates to the device rate with a 3-point
// Lagrange interpolator whose step follows the caller's output rate, so
// clock drift can be corrected continuously. Writes the device's own sample
// format into every channel. Called only from the render thread of its device.
#include "voice/engine/base/AudioPassFilter.h"
#include "voice/engine/base/DeviceFormat.h"
#include "voice/processing/dsp/AlignedBuffer.h"

#include <cstdint>

namespace VoiceEngine {

class CSpeakerResample
{
public:
    bool Init(const TWaveFormat& format, int iSourceRate);
    // dOutputRate is the rate the device consumes at, nominal or corrected
    // (up to twice the intermediate rate). pOut points into the resampler,
    // valid until the next call. On failure pOut and iOutBytes stay as they were.
    void Process(double dOutputRate, const int16_t* pSamples, int iCount, const uint8_t*& pOut, int& iOutBytes);
    void Stop();
    int GetFactor() const { return m_iFactor; }
    int GetIntermediateRate() const { return m_iIntermediateRate; }

private:
    // The device's sample format in every channel of each frame.
    void WriteFrames(const int16_t* pSamples, int iCount, uint8_t* pOut) const;

    bool m_bInit = false;
    int m_iIntermediateRate = 0;
    int m_iSourceRate = 0;
    int m_iBits = 0;
    int m_iChannels = 0;
    int m_iBlockAlign = 0;
    int m_iFactor = 0;
    double m_dPosition = 0.0;
    CAudioPassFilter m_filter;
    CAlignedBuffer<int16_t> m_upsample;
    CAlignedBuffer<int16_t> m_source;
    int m_iSampleCount = 0;
    // The interpolated samples of a block, before the device's format.
    CAlignedBuffer<int16_t> m_frames;
    CAlignedBuffer<uint8_t> m_output;
};

} // namespace VoiceEngine
