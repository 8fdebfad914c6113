#pragma once
// What a speaker buffer asks of the conference: mix the other legs into a
// frame on its way to the device. The conferencer implements it. Called on
// the thread that writes to the device (the jitter buffer's playout thread).
#include <cstdint>

namespace VoiceEngine {

class ISpeakerBufferMixer
{
public:
    virtual ~ISpeakerBufferMixer() = default;
    // uiPosition: the bytes written to the device before this frame.
    virtual void MixIntoDeviceFrame(int16_t* pFrame, int iBytes, uint64_t uiPosition) = 0;
};

} // namespace VoiceEngine
