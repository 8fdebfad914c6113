#pragma once
// The playout sink of a conference leg's jitter buffer: what the leg plays
// goes into its speaker ring, the mixer pulls it frame by frame for the
// device (ReadFrame), and GetFrameAt maps a mixer position onto the leg's
// own positions to find the leg's frame that reached the device then.
// Play runs on the leg's playout thread, ReadFrame inside the main leg's mix,
// GetFrameAt on the capture path; the owner's lock serialises them.
#include "voice/engine/JitterBufferPlayout.h"
#include "voice/engine/Speaker_buffer.h"

#include <cstdint>

namespace VoiceEngine {

class CSpeaker_conference : public CJitterBufferPlayout
{
public:
    // iExtraMs: the ring's extension in ms (the input stream passes 9 frames).
    bool Init(int iExtraMs, int iFrameBytes, int iRate, int iMainMs);
    void Close();
    void ResetReading();

    int GetBufferedBytes() override;
    void Play(const int16_t* pSamples, int iBytes) override;

    bool ReadFrame(int16_t*& pFrame, int iBytes, uint64_t uiMixerPosition);
    const int16_t* GetFrameAt(uint64_t uiMixerPosition);

    CSpeaker_buffer& GetSpeakerBuffer() { return m_speakerBuffer; }
    int32_t GetPositionOffset() const { return m_iPositionOffset; }

private:
    bool m_bInitialised = false;
    CSpeaker_buffer m_speakerBuffer;
    bool m_bHasData = false;
    int m_iFrameBytes = 0;
    uint64_t m_uiReadTotal = 0;
    int32_t m_iPositionOffset = 0;
    int m_iStartFrames = 0;
};

} // namespace VoiceEngine
