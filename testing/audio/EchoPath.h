#pragma once
// What a microphone picks up of what the paired speaker played. The room
// model of the echo tests plugs in here; without one the room is silent.
namespace Zeq::Testing::Audio {

class IEchoPath
{
public:
    virtual ~IEchoPath() = default;
    // One played sample in (mono, -1..1), the echo at the microphone out.
    virtual float Process(float fPlayed) = 0;
};

} // namespace Zeq::Testing::Audio
