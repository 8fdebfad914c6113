#pragma once
// A conference leg's speaker ring, read by pulling: the leg's jitter buffer
// writes frames, the mixer reads them in order (silence fills a read beyond
// the written data), and lookups by stream position give the frame that
// reached the device at a moment. No lock of its own: the owner's lock
// serialises the leg's playout thread, the mixing thread and the lookups.
#include "voice/engine/SpeakerRing.h"
#include "voice/processing/dsp/AlignedBuffer.h"

#include <cstdint>

namespace VoiceEngine {

class CSpeaker_buffer
{
public:
    CSpeaker_buffer() = default;
    CSpeaker_buffer(const CSpeaker_buffer&) = delete;
    CSpeaker_buffer& operator=(const CSpeaker_buffer&) = delete;

    bool Init(int iRate, int iMainMs, int iFrameMs, int iMarginMs, int iExtraMs);
    void Release();
    void Reset();
    void WriteFrame(const int16_t* pSamples, int iBytes);
    // The next iBytes: copied into pFrame with bCopy, else pFrame is pointed
    // at them. False when they cannot be had.
    bool ReadFrame(int16_t*& pFrame, int iBytes, bool bCopy);
    const int16_t* GetLastSpeakerFrame(uint32_t uiPosition);
    void FillSilence(int iBytes);

    bool IsInitialised() const { return m_bInitialised; }
    int GetFill() const { return m_iFill; }
    uint64_t GetWritten() const { return m_ring.GetWritten(); }
    int GetReadTotal() const { return m_iReadTotal; }
    CSpeakerRing& GetRing() { return m_ring; }
    const int16_t* GetSilenceFrame() const { return m_silence.Data(); }

private:
    void Write(const int16_t* pSamples, int iBytes);

    bool m_bInitialised = false;
    int m_iFrameBytes = 0;
    int m_iReadIdx = 0;
    int m_iFill = 0;
    int m_iReadTotal = 0;
    CSpeakerRing m_ring;
    CAlignedBuffer<uint8_t> m_data;
    CAlignedBuffer<uint8_t> m_scratch;
    CAlignedBuffer<int16_t> m_silence;
};

} // namespace VoiceEngine
