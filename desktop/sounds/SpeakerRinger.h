#pragma once
// Rings on the ring device with a synthesised trill, independent of any
// sound file: 1000 and 970 Hz in turn, 100 ms each, eight tones, then one
// second of silence, as one buffer looped until stopped. The main window
// owns one and starts it with the ring sound.
#include <cstdint>
#include <string>
#include <vector>

#include "desktop/sounds/SoundPlayer.h"

namespace Zeq::Ng::Sounds {

class CSpeakerRinger
{
public:
    static constexpr uint32_t kSampleRate = 8000;

    // The device the trill plays on; -1 for the default.
    void SetDevice(int iDeviceId, std::string sDeviceName);
    // Restarts the trill at 1000 Hz; false when the device cannot play.
    bool Start();
    // Ends the trill at once.
    void Stop();
    bool IsRinging();

    // One period: the eight tones and the pause, 16-bit mono samples.
    static std::vector<uint8_t> MakeRing();

private:
    int m_iDeviceId = -1;
    std::string m_sDeviceName;
    std::vector<uint8_t> m_ring = MakeRing();
    CSoundPlayer m_player;
};

} // namespace Zeq::Ng::Sounds
