#pragma once
// A seeded room for echo-canceller tests: the far end (the speech fixture,
// looped) plays through a loudspeaker, optionally with a tanh nonlinearity,
// into an exponentially decaying room response (150 ms unless set) with
// about 6 dB of echo return loss; the microphone hears that echo, white noise at
// -70 dBFS and, between 15 and 25 s when asked, near-end speech (the
// fixture played backwards). Signals are floats with full scale 1.0.
#include <cstdint>
#include <vector>

namespace Zeq::Testing {

struct TRoomConfig
{
    int nRate = 8000;
    double dSeconds = 30.0;
    bool bNonlinear = false;
    bool bNearEnd = true;
    uint32_t uiSeed = 1;
    // Speaker clock over microphone clock: the loudspeaker plays this many
    // far-end samples per microphone sample.
    double dSpeakerClock = 1.0;
    // Length of the room response (it falls 60 dB over it).
    double dTailSeconds = 0.150;
    // When set, the room is one reflection this late instead (same loss).
    double dSingleEchoSeconds = 0.0;
    // The far end first plays one loud 20 ms frame of the fixture over and
    // over for this long (a stuck sender), then the fixture.
    double dRepeatSeconds = 0.0;
};

struct TRoomSignals
{
    int nRate = 0;
    std::vector<float> far; // what the loudspeaker is sent, in speaker samples
    std::vector<float> echo; // what of it reaches the microphone
    std::vector<float> near; // near-end speech alone
    std::vector<float> mic; // echo + noise + near end
    // Per 20 ms frame: the far end talks / the near end talks.
    std::vector<bool> farActive;
    std::vector<bool> nearActive;
    int FrameLength() const { return nRate / 50; }
};

inline constexpr double kNearStartSeconds = 15.0;
inline constexpr double kNearEndSeconds = 25.0;

// The signals, or empty ones when the speech fixture cannot be read.
TRoomSignals MakeRoom(const TRoomConfig& config);

// Floats to 16-bit samples, rounded and saturated.
std::vector<int16_t> ToPcm16(const std::vector<float>& signal);

} // namespace Zeq::Testing
