/*
 * Builds one ring period as PCM bytes and has a sound player loop it. The buffer is made once with
 * the object, and a device set while ringing is merely stored until the next Start opens the
 * player with it.
 */
#include "desktop/sounds/SpeakerRinger.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace Zeq::Ng::Sounds {
namespace {

constexpr uint32_t kToneSamples = CSpeakerRinger::kSampleRate / 10;
constexpr uint32_t kTones = 8;
constexpr uint32_t kPauseSamples = CSpeakerRinger::kSampleRate;
constexpr double kAmplitude = 12000;

} // namespace

void CSpeakerRinger::SetDevice(int iDeviceId, std::string sDeviceName)
{
    m_iDeviceId = iDeviceId;
    m_sDeviceName = std::move(sDeviceName);
}

bool CSpeakerRinger::Start()
{
    return m_player.Open(m_iDeviceId, m_sDeviceName, false, kSampleRate, 16, nullptr, nullptr)
        && m_player.Play(m_ring.data(), static_cast<uint32_t>(m_ring.size()), UINT32_MAX, nullptr);
}

void CSpeakerRinger::Stop()
{
    m_player.Stop();
}

bool CSpeakerRinger::IsRinging()
{
    return m_player.IsPlaying();
}

std::vector<uint8_t> CSpeakerRinger::MakeRing()
{
    std::vector<uint8_t> ring((kTones * kToneSamples + kPauseSamples) * 2, 0);
    for (uint32_t t = 0; t < kTones; ++t) {
        const double dHz = t % 2 == 0 ? 1000 : 970;
        // The phase restarts at zero for each tone, yet the joins are smooth: 100 ms holds 100
        // whole cycles at 1000 Hz and 97 at 970 Hz, so every tone ends where the next begins.
        for (uint32_t i = 0; i < kToneSamples; ++i) {
            const auto iSample = static_cast<int16_t>(
                std::lround(kAmplitude * std::sin(2 * std::numbers::pi * dHz * i / kSampleRate)));
            std::memcpy(&ring[(t * kToneSamples + i) * 2], &iSample, 2);
        }
    }
    return ring;
}

} // namespace Zeq::Ng::Sounds
