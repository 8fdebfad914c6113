#pragma once
// The playout sink of a jitter buffer: the core-audio render, the wave-audio
// speaker and a conference leg's speaker. Called on the jitter buffer's
// playout thread (GetBufferedBytes also from the owner's statistics).
#include <cstdint>

namespace VoiceEngine {

class CJitterBufferPlayout
{
public:
    virtual ~CJitterBufferPlayout() = default;
    // Bytes handed over and not yet played.
    virtual int GetBufferedBytes() = 0;
    // Mono 16-bit samples.
    virtual void Play(const int16_t* pSamples, int iBytes) = 0;
};

} // namespace VoiceEngine
