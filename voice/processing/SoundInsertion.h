#pragma once
// Plays prepared sounds (in-band DTMF tones, sounds the call inserts) into
// the outgoing microphone stream of one capture device. Sounds are queued in
// 40 ms chunks, converted once to the capture rate when they come up, and
// replace the microphone samples frame by frame. The owner hears of each
// sound through events: 2 started, 0 finished (not for repeating sounds),
// 1 ended, 5 discarded before its last chunk played.
//
// InsertSound and DiscardSounds run on the caller's thread, SoundInsertion
// on the capture thread; the chunk queue is the only shared structure. Each
// chunk owns its buffers and is freed exactly once, whichever path ends it.
#include "framework/messaging/BufferQueue.h"
#include "voice/engine/base/MicResample.h"
#include "voice/engine/base/WaveFormat.h"

#include <atomic>
#include <cstdint>

namespace VoiceEngine {

using PFN_SOUND_EVENT = void (*)(void* pContext, int iEvent, int iValue);

// One queued 40 ms piece of a sound; the owner of the chunk frees both buffers.
struct TSoundChunk
{
    bool bRepeat = false;
    TWaveFormat* pFormat = nullptr; // first chunk of a sound only
    uint8_t* pData = nullptr;
    int iBytes = 0;
    int iValue = 0;
    int iIndex = 0;
    bool bConverted = false;
    bool bLast = false;
};

class CSoundInsertion
{
public:
    static constexpr int kEventFinished = 0;
    static constexpr int kEventEnded = 1;
    static constexpr int kEventStarted = 2;
    static constexpr int kEventDiscarded = 5;

    CSoundInsertion();
    ~CSoundInsertion();
    CSoundInsertion(const CSoundInsertion&) = delete;
    CSoundInsertion& operator=(const CSoundInsertion&) = delete;

    // Capture-device start.
    bool Init(int nRate, void* pEventContext, PFN_SOUND_EVENT pfnEvent);
    // False, queueing nothing, before Init, for a format the converter
    // refuses or that carries under 25 bytes a second, and when memory is short.
    bool InsertSound(const uint8_t* pData, int iBytes, const TWaveFormat& format, bool bRepeat, int iValue);
    // True when the frame was (partly) overwritten by sound samples.
    bool SoundInsertion(int16_t* pFrame, int iFrameBytes);
    // True when queued chunks were dropped; the chunk in play goes with the next frame.
    bool DiscardSounds();
    // Capture-device stop: drops everything, the chunk in play included.
    void Release();

private:
    static constexpr uint32_t kQueueSlots = 20;

    static void FreeChunk(TSoundChunk& chunk);
    void SendEvent(int iEvent, int iValue);
    void ReleaseConverter();
    void ConvertChunk();
    // Done with the chunk in play: back into the queue or freed, event 1
    // after a sound's last chunk.
    void EndCurrent(bool bRequeue);

    friend struct TSoundInsertionProbe;

    std::atomic<bool> m_bInit {false};
    void* m_pEventContext = nullptr;
    PFN_SOUND_EVENT m_pfnEvent = nullptr;
    bool m_bPlaying = false;
    std::atomic<bool> m_bAbort {false};
    std::atomic<bool> m_bQueueing {false};
    int m_nRate = 0;
    CMicResample m_converter;
    TSoundChunk m_current;
    int m_nOffset = 0;
    bool m_bConverterReady = false;
    Zeq::Ng::CBufferQueue<TSoundChunk> m_queue;
};

} // namespace VoiceEngine
