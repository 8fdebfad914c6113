#pragma once
// Turns a captured device block of any supported format into engine samples
// (16-bit mono at 8000 or 16000 Hz): folds the format to 16-bit mono, then
// converts the rate with the pass filter and whole-number decimation, or
// 3-point Lagrange interpolation where the ratio is not whole. Called only
// from the capture thread of its device.
#include "voice/engine/base/AudioPassFilter.h"
#include "voice/engine/base/DeviceFormat.h"
#include "voice/processing/dsp/AlignedBuffer.h"

#include <cstdint>

namespace VoiceEngine {

class CMicResample
{
public:
    // False, with a trace line, for a format, rate, width or target it cannot convert.
    bool Init(const TWaveFormat& format, int iTargetRate);
    // pSamples points into the resampler, valid until the next call; 0
    // samples when the block cannot be converted (longer than one second of
    // device audio, memory short). A partial frame at the end is ignored.
    void Process(const uint8_t* pData, int iBytes, const int16_t*& pSamples, int& iCount);
    void Stop();
    const CAudioPassFilter& GetFilter() const { return m_filter; }

private:
    void Fold(const uint8_t* pData, int iFrames, int16_t* pOut) const;
    int Interpolate(const int16_t* pIn, int iCount, double dStep, int16_t* pOut);

    int m_iChannels = 0;
    int m_iDeviceRate = 0;
    int m_iTargetRate = 0;
    int m_iBlockAlign = 0;
    int m_iBits = 0;
    bool m_bInit = false;
    CAudioPassFilter m_filter;
    CAlignedBuffer<int16_t> m_upsample;
    CAlignedBuffer<int16_t> m_interpolation;
    CAlignedBuffer<int16_t> m_result;
    CAlignedBuffer<int16_t> m_conversion;
    // The last two samples of the previous interpolated block.
    int16_t m_history[2] = {};
};

} // namespace VoiceEngine
