#pragma once
// The speaker buffer of a device output (the wave-audio speaker and the
// core-audio render): each frame from the jitter buffer gets the conference
// legs mixed in, goes to the device through the write callback, and is kept
// twice, as received and as mixed, by stream position, so the echo canceller
// can fetch exactly what was played at a device play position.
//
// WriteFrame runs on the jitter buffer's playout thread, the lookups on the
// capture-processing thread; the owner's lock keeps them apart.
#include "voice/engine/SpeakerBufferMixer.h"
#include "voice/engine/SpeakerRing.h"
#include "voice/processing/dsp/AlignedBuffer.h"

#include <cstdint>

namespace VoiceEngine {

class CSpeakerBufBase
{
public:
    // Hands a frame to the device: how many bytes it took, and whether it
    // had run dry before.
    using TWriteCallback = void (*)(void* pUser, const int16_t* pSamples, int iBytes, int& iWritten, bool& bUnderrun);

    CSpeakerBufBase() = default;
    CSpeakerBufBase(const CSpeakerBufBase&) = delete;
    CSpeakerBufBase& operator=(const CSpeakerBufBase&) = delete;

    bool Init(ISpeakerBufferMixer* pMixer, void* pUser, TWriteCallback pfnWrite, int iRate, int iMainMs, int iFrameMs,
        int iExtraMs);
    void Reset();
    // Takes no more frames; the memory stays for the next Init.
    void Close();
    void Release();
    void WriteFrame(const int16_t* pSamples, int iBytes);
    // The frame that ends at a device play position (low 32 bits, bytes).
    const int16_t* GetLastSpeakerFrame(uint32_t uiPlayPos, bool& bAhead, bool& bUnderrun);
    // The mixed frame that starts at a device play position.
    const int16_t* GetLastSpeakerFrameMix(uint32_t uiPlayPos, bool& bAhead, bool& bUnderrun);

    bool IsInitialised() const { return m_bInitialised; }
    int GetFrameBytes() const { return m_iFrameBytes; }
    uint64_t GetWritten() const { return m_ring.GetWritten(); }
    CSpeakerRing& GetRing() { return m_ring; }
    const int16_t* GetSilenceFrame() const { return m_silence.Data(); }

private:
    const int16_t* Lookup(uint32_t uiPlayPos, bool bMixed, bool& bAhead, bool& bUnderrun);

    ISpeakerBufferMixer* m_pMixer = nullptr;
    bool m_bInitialised = false;
    int m_iFrameBytes = 0;
    void* m_pUser = nullptr;
    TWriteCallback m_pfnWrite = nullptr;
    CSpeakerRing m_ring;
    CAlignedBuffer<uint8_t> m_speakerRing;
    CAlignedBuffer<uint8_t> m_mixedRing;
    CAlignedBuffer<int16_t> m_scratch;
    CAlignedBuffer<int16_t> m_silence;
    bool m_bDeviceUnderrun = false;
};

} // namespace VoiceEngine
