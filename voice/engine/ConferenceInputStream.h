#pragma once
// The receive side of one conference leg that is not the main leg: decodes
// the leg's payloads with its own vocoder, brings them to the conference
// rate and plays them through its own jitter buffer into a conference
// speaker, from which the conferencer takes the leg's audio.
// WriteFrame runs on the thread that delivers payloads, the frame operations
// inside the mixes; the conferencer's lock keeps them apart.
#include "platform/RecursiveMutex.h"
#include "voice/engine/ConferenceLegStatistics.h"
#include "voice/engine/JitterBuffer.h"
#include "voice/engine/Speaker_conference.h"
#include "voice/engine/base/UpDownSampler.h"
#include "voice/processing/dsp/AlignedBuffer.h"

#include <cstdint>
#include <memory>

namespace VoiceEngine {

class CVocoder;

class CConferenceInputStream
{
public:
    // The extension of the leg's speaker ring, in frames.
    static constexpr int kSpeakerExtraFrames = 9;

    CConferenceInputStream();
    ~CConferenceInputStream();
    CConferenceInputStream(const CConferenceInputStream&) = delete;
    CConferenceInputStream& operator=(const CConferenceInputStream&) = delete;

    bool Init(Zeq::Platform::CRecursiveMutex* pLock, int iCodec, int iConferenceRate, int iSpeakerBufferMs,
        int iHeaderRoom);
    void WriteFrame(const uint8_t* pPayload, int iPayloadBytes, uint16_t usSequence);
    void ChangeCodec(int iCodec);
    const int16_t* GetFrameAt(uint64_t uiPosition);
    bool TakeDeviceFrame(int16_t*& pFrame, int iBytes, uint64_t uiPosition);
    void GetStatistics(CConferenceLegStatistics& statistics);
    void Stop();

    // For tests: what the leg plays, and its jitter buffer.
    CSpeaker_conference& GetSpeaker() { return m_speaker; }
    CJitterBuffer& GetJitterBuffer() { return m_jitterBuffer; }
    int GetCodec() const { return m_iCodec; }

private:
    bool m_bInitialised = false;
    CSpeaker_conference m_speaker;
    CUpDownSampler m_sampler;
    CJitterBuffer m_jitterBuffer;
    std::unique_ptr<CVocoder> m_pVocoder;
    int m_iCodec = 0;
    int m_iCodecRate = 0;
    CAlignedBuffer<int16_t> m_frame;
    CAlignedBuffer<int16_t> m_resampled;
    bool m_bResample = false;
    int m_iPcmBytes = 0;
    int m_iHeaderRoom = 0;
    int m_iShift = 0;
};

} // namespace VoiceEngine
