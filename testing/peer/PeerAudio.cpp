/*
 * Gives a peer an in-memory microphone and speaker in place of real sound devices: a WAV file is
 * spoken into one, and what the other plays is written to a WAV file. Start puts the backend in
 * scope and has the speaker keep its air, which WriteOutput later saves at the rate SetInput took
 * from the input file. Backend clock times are turned into steady-clock microseconds, so input and
 * output can be placed on one time line.
 */
#include "testing/peer/PeerAudio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "voice/engine/VoiceCallTesting.h"
#include "voice/engine/base/WaveFile.h"

namespace Zeq::Testing {

namespace {

constexpr uint16_t kWavePcm = 1;

} // namespace

CPeerAudio::CPeerAudio()
{
    using Platform::Audio::EDataFlow;
    m_pMicrophone = &m_backend.AddDevice(EDataFlow::Capture, kMicrophone, kMicrophone);
    // Only the air is written out; the played bytes would grow by 384 KB a
    // second of call.
    Audio::TMemoryDeviceSetup speaker;
    speaker.bKeepPlayed = false;
    m_pSpeaker = &m_backend.AddDevice(EDataFlow::Render, kSpeaker, kSpeaker, speaker);
}

bool CPeerAudio::SetInput(const std::string& sWav, std::string& sError)
{
    VoiceEngine::TWaveFormat format;
    std::vector<uint8_t> data;
    if (!VoiceEngine::ReadWaveFile(sWav, format, data)) {
        sError = sWav + " is not a WAV file that can be read";
        return false;
    }
    // The zero test must come before the modulo, which would otherwise divide by zero. A refused
    // file leaves the rate and the microphone as they were.
    if (format.usFormatTag != kWavePcm || format.usChannels != 1 || format.usBitsPerSample != 16
        || format.uiSamplesPerSec == 0 || VoiceEngine::kDeviceRate % static_cast<int>(format.uiSamplesPerSec) != 0) {
        sError = sWav + " is not 16-bit mono PCM at 8, 16 or 48 kHz";
        return false;
    }
    // Rounds down to whole samples: 5 bytes give 2 samples, and the odd byte is dropped.
    std::vector<int16_t> samples(data.size() / 2);
    std::memcpy(samples.data(), data.data(), samples.size() * 2);
    m_uiRate = format.uiSamplesPerSec;
    m_pMicrophone->SetNearEnd(VoiceEngine::ToDeviceRate(samples, static_cast<int>(format.uiSamplesPerSec)));
    return true;
}

void CPeerAudio::HearTheRoom()
{
    m_pMicrophone->SetEcho(m_pSpeaker, &m_room);
}

void CPeerAudio::ReportStalls(std::function<void(const std::string& sLine)> print)
{
    constexpr uint64_t kClockPerMs = 10000;
    // Gaps come in 100 ns units: 250000 prints as "stall 25".
    m_backend.ReportCaptureGaps(kStallMs * kClockPerMs, [print = std::move(print)](uint64_t uiGap) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        print("stall " + std::to_string(uiGap / kClockPerMs) + " at "
            + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    });
}

void CPeerAudio::HoldInput()
{
    // A marker in place of a clock time; SpeakFromNow replaces it with a real one.
    m_pMicrophone->SetNearEndFrom(Audio::CMemoryAudioDevice::kNearEndHeld);
}

void CPeerAudio::SpeakFromNow()
{
    uint64_t uiNow;
    {
        const auto lock = m_backend.LockNow();
        uiNow = m_backend.TimeLocked();
    }
    m_pMicrophone->SetNearEndFrom(uiNow);
}

void CPeerAudio::Start()
{
    m_pSpeaker->KeepAir();
    m_pScope = std::make_unique<Platform::Audio::CScopedAudioBackend>(m_backend);
}

bool CPeerAudio::WriteOutput(const std::string& sWav) const
{
    const std::vector<float> played = VoiceEngine::ToCallRate(m_pSpeaker->Air(), static_cast<int>(m_uiRate));
    std::vector<int16_t> samples(played.size());
    std::transform(played.begin(), played.end(), samples.begin(), [](float f) {
        // The upper bound keeps 1.0 at 32767, as 32768 would not fit in 16 bits; -1.0 gives
        // -32768.
        return static_cast<int16_t>(std::lround(std::clamp(f, -1.0f, 32767.0f / 32768.0f) * 32768.0f));
    });
    VoiceEngine::TWaveFormat format;
    VoiceEngine::MakeWaveFormat(false, m_uiRate, 16, format);
    return VoiceEngine::WriteWaveFile(sWav, format, samples.data(), samples.size() * sizeof(int16_t));
}

int64_t CPeerAudio::ToSteadyUs(uint64_t uiClock) const
{
    const int64_t iStartUs =
        std::chrono::duration_cast<std::chrono::microseconds>(m_start.time_since_epoch()).count();
    // Signed, since a clock before kClockStart gives a time before m_start; 50000 units after it
    // is 5000 us later.
    return iStartUs + (static_cast<int64_t>(uiClock) - static_cast<int64_t>(kClockStart)) / 10;
}

int64_t CPeerAudio::OutputStartUs() const
{
    // Output counts from clock 0, not from kClockStart.
    return ToSteadyUs(0);
}

std::vector<int64_t> CPeerAudio::InputStartsUs() const
{
    std::vector<int64_t> starts;
    for (const uint64_t uiClock : m_pMicrophone->NearEndStarts())
        starts.push_back(ToSteadyUs(uiClock));
    return starts;
}

} // namespace Zeq::Testing
