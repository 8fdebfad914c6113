#pragma once
// What the display-picture exchange needs of the kernel, its sessions and
// the stores: the process-wide kernel in the program, two clients of their
// own in tests. Called with the framework lock held.
#include <cstdint>
#include <string>

#include "framework/core/TimersV2.h"

namespace Zeq {
class CTimerService;
}

namespace Zeq::Ng {

class CP2PSession;
class IP2PSessionHost;

class IDisplayPictureLinks
{
public:
    virtual ~IDisplayPictureLinks() = default;
    // What a new outgoing session runs on.
    virtual IP2PSessionHost& GetSessionHost() = 0;
    virtual CTimerService& GetSessionTimers() = 0;
    // The transfers' timers, which also end the exchange's objects.
    virtual TimersV2::Timers& GetTransferTimers() = 0;
    // The session of a call id; nullptr once it is gone.
    virtual CP2PSession* FindSession(int32_t iCallId) = 0;
    // The web configuration's ALLOWDISPLAYPICTURETHROUGHCS.
    virtual bool AllowsPicturesThroughServer() = 0;
    // A stored account contact (kind 1) that is online.
    virtual bool IsOnlineContact(const std::string& sUserName) = 0;
    // A stored account contact (kind 1).
    virtual bool IsContact(const std::string& sUserName) = 0;
    // The file of the own chosen picture; empty when none can be sent.
    virtual std::string GetOwnPicturePath() = 0;
    // Where a contact's received picture is kept; empty when the name makes
    // no file in the folder.
    virtual std::string GetReceivedPicturePath(const std::string& sUserName) = 0;
};

// Over the process-wide kernel, its sessions and the application timers.
IDisplayPictureLinks& GetKernelDisplayPictureLinks();

} // namespace Zeq::Ng
