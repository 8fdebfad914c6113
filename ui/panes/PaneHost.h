#pragma once
// What a pane of the main window asks of its host beyond the main window's
// own operations (IMainWindow): the kernel, the signed-in user's history
// and own record, the profile. The main window implements it; tests give
// their own. User-interface thread.
#include <string>

namespace Zeq::Ng {

class CHistoryStore;
class IKernelUi;
class IProfileStore;
struct TContact;

class IPaneHost
{
public:
    virtual ~IPaneHost() = default;

    virtual IKernelUi& GetKernelUi() = 0;
    // Empty while logged off.
    virtual CHistoryStore& GetHistoryStore() = 0;
    // The signed-in user's own record; reset while logged off.
    virtual const TContact& GetOwnContact() const = 0;
    virtual IProfileStore& GetProfile() = 0;
};

} // namespace Zeq::Ng
