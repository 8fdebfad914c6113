#pragma once
// The headless peer's sound devices: a microphone that speaks a WAV file
// and a speaker whose output is written to a WAV file, both in-memory
// devices whose clock follows real time. The voice engine's calls open
// them by the names the peer's calls ask for.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "testing/audio/MemoryAudioBackend.h"
#include "voice/engine/VoiceCallTesting.h"

namespace Zeq::Testing {

class CPeerAudio
{
public:
    static constexpr const char* kMicrophone = "Peer microphone";
    static constexpr const char* kSpeaker = "Peer speaker";

    CPeerAudio();
    CPeerAudio(const CPeerAudio&) = delete;
    CPeerAudio& operator=(const CPeerAudio&) = delete;

    // 16-bit mono PCM at 8, 16 or 48 kHz; each capture stream speaks it from
    // its start, then silence. Empty: silence only. False with sError for
    // a file it cannot use.
    bool SetInput(const std::string& sWav, std::string& sError);
    // The microphone also hears what the speaker plays, through a room: at
    // a quarter of its level after 30 ms and a tenth after 60 ms. Before
    // Start.
    void HearTheRoom();
    // Prints "stall <ms> at <ms>" each time a call's capture went 50 ms or
    // more unread, with the steady clock's time of its end: the peer's sound
    // threads were held up that long, on a loaded machine by the machine
    // itself. No thread of its own watches: the
    // engine's use of the devices is the measure. Before Start.
    static constexpr uint64_t kStallMs = 50;
    void ReportStalls(std::function<void(const std::string& sLine)> print);
    // The input waits (silence) until SpeakFromNow, which starts it in the
    // capture stream that runs then, or in the next one to start.
    void HoldInput();
    void SpeakFromNow();
    // Installs the devices.
    void Start();
    // What the speaker played on the clock, silence where it played
    // nothing, as 16-bit mono PCM at the input's rate (8 kHz without one);
    // false when the file cannot be written.
    bool WriteOutput(const std::string& sWav) const;
    // The steady clock's time (CLOCK_MONOTONIC, microseconds), which other
    // processes share: of the output's first sample, and of the first
    // input sample of each capture stream.
    int64_t OutputStartUs() const;
    std::vector<int64_t> InputStartsUs() const;

private:
    // The devices' clock at m_start, in 100 ns.
    static constexpr uint64_t kClockStart = 10000000;

    int64_t ToSteadyUs(uint64_t uiClock) const;

    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    // The devices move on to now whenever the engine uses them, so no
    // thread needs to keep their clock.
    Audio::CMemoryAudioBackend m_backend {
        [this] {
            return static_cast<uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_start).count()
                / 100);
        },
        kClockStart};
    Audio::CMemoryAudioDevice* m_pMicrophone = nullptr;
    Audio::CMemoryAudioDevice* m_pSpeaker = nullptr;
    VoiceEngine::CRoomEcho m_room;
    uint32_t m_uiRate = 8000;
    std::unique_ptr<Platform::Audio::CScopedAudioBackend> m_pScope;
};

} // namespace Zeq::Testing
