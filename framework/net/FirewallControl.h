#pragma once
// Registration of the program with the system firewall. A Linux desktop has
// no firewall with a per-program exception list that a user program may
// change, so Init always reports that no firewall is present and every query
// gives the answer that makes the caller change nothing and show nothing:
// the program counts as authorised, exceptions as allowed, the firewall as off.
// Used on the user-interface thread.
#include <string>

namespace Zeq::Ng {

class CFirewallControl
{
public:
    static constexpr const char* kNoFirewallText = "CFirewallControl::Init - No firewall present";

    bool Init(std::string& sErrorText);
    bool IsApplicationAuthorized(const std::string& sPath) const;
    bool AuthorizeApplication(const std::string& sPath, const std::string& sName);
    bool IsFirewallEnabled() const;
    bool AreExceptionsAllowed() const;
    bool AllowExceptions();
    void Cleanup();
};

} // namespace Zeq::Ng
