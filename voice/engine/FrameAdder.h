#pragma once
// A frame that other frames are added into, sample by sample, saturating to
// 16 bits: the conference mixes. Allocated once, grown only on request.
#include "voice/processing/dsp/AlignedBuffer.h"

#include <cstdint>

namespace VoiceEngine {

// pTo[i] = saturate(pTo[i] + pFrom[i]).
void AddSaturated(int16_t* pTo, const int16_t* pFrom, int iCount);

class CFrameAdder
{
public:
    bool Allocate(int iSamples);
    // Room for at least iSamples, keeping nothing.
    bool Grow(int iSamples);
    void Release();
    // The frame becomes the first iCount samples of pFrom.
    void Set(const int16_t* pFrom, int iCount);
    void Add(const int16_t* pFrom) { AddSaturated(m_samples.Data(), pFrom, m_iCount); }

    int16_t* Data() { return m_samples.Data(); }
    int GetCount() const { return m_iCount; }
    int GetCapacity() const { return static_cast<int>(m_samples.Size()); }

private:
    CAlignedBuffer<int16_t> m_samples;
    int m_iCount = 0;
};

} // namespace VoiceEngine
