#pragma once
// What the kernel tells the live-update dialog: the transport came up or
// went down. The dialog installs itself once it exists; until then the
// notices go nowhere.
#include <string>

namespace Zeq::Ng {

class ILiveUpdateNotices
{
public:
    virtual ~ILiveUpdateNotices() = default;
    virtual void OnTransportUp() = 0;
    virtual void OnTransportDown(const std::string& sReason) = 0;
};

// The installed receiver; one that does nothing when none is installed.
ILiveUpdateNotices& GetLiveUpdateNotices();
// Not owned; nullptr goes back to the one that does nothing. Any thread may call.
void SetLiveUpdateNotices(ILiveUpdateNotices* pNotices);

} // namespace Zeq::Ng
