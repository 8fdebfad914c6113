#pragma once
// Lets a second start of the client reach the running instance: the running
// one waits on a Unix datagram socket named after its label in the runtime
// folder (0700) and tells its listener; a starting one sends it one
// datagram. Only datagrams of the same user count. Notifications that
// arrive before the detector waits again are told once.
#include <cstdint>
#include <string>

namespace Zeq::Ng::SecondApplicationStartDetector {

class CDetector;

class ISecondApplicationStartDetector
{
public:
    // Called on the detector's thread with the framework lock held.
    virtual void OnSecondApplicationStart(CDetector* pDetector, intptr_t iUserValue) = 0;

protected:
    ~ISecondApplicationStartDetector() = default;
};

// "<label> has been started {122DA47B-821F-4385-82CC-97B87D12118D}".
std::string MakeEventName(const std::string& sLabelName);

// Starts a detector for the label on the framework's thread pool and puts
// it into pDetector; false (pDetector null) when the socket cannot be bound,
// for example because a detector of the label already runs.
bool Start(ISecondApplicationStartDetector* pListener, intptr_t iUserValue, CDetector*& pDetector,
    const std::string& sLabelName);
// The listener is not called after this returns; the detector's thread then
// ends and frees it. Sets pDetector to null.
void Stop(CDetector*& pDetector);
// Tells the detector of the label; false when none listens.
bool Signal(const std::string& sLabelName);

} // namespace Zeq::Ng::SecondApplicationStartDetector
