#pragma once
// The headless peer's sound devices: a microphone that speaks a WAV file
// and a speaker whose output is written to a WAV file, both in-memory
// devices whose clock follows real time. The voice engine's calls open
// them by the names the peer's calls ask for.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/audio/AudioBackend.h"
#include "testing/audio/MemoryAudioBackend.h"

namespace Zeq::Testing {

class CPeerAudio
{
public:
    static constexpr const char* kMicrophone = "Peer microphone";
    static constexpr const char* kSpeaker = "Peer speaker";

    CPeerAudio();
    ~CPeerAudio();
    CPeerAudio(const CPeerAudio&) = delete;
    CPeerAudio& operator=(const CPeerAudio&) = delete;

    // 16-bit mono PCM at 8, 16 or 48 kHz; each capture stream speaks it from
    // its start, then silence. Empty: silence only. False with sError for
    // a file it cannot use.
    bool SetInput(const std::string& sWav, std::string& sError);
    // Installs the devices and starts their clock.
    void Start();
    // Everything the speaker played, as 16-bit mono PCM at the input's rate
    // (8 kHz without one); false when the file cannot be written.
    bool WriteOutput(const std::string& sWav) const;

private:
    void Run();

    Audio::CMemoryAudioBackend m_backend;
    Audio::CMemoryAudioDevice* m_pMicrophone = nullptr;
    Audio::CMemoryAudioDevice* m_pSpeaker = nullptr;
    uint32_t m_uiRate = 8000;
    std::unique_ptr<Platform::Audio::CScopedAudioBackend> m_pScope;
    std::atomic<bool> m_bStop {false};
    std::thread m_clock;
};

} // namespace Zeq::Testing
