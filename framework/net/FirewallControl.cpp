/*
 * Holds fixed answers with no state behind them, so the calls may come in any order; only Init
 * writes anything, the error text, which it overwrites on every call.
 */
#include "framework/net/FirewallControl.h"

namespace Zeq::Ng {

bool CFirewallControl::Init(std::string& sErrorText)
{
    sErrorText = kNoFirewallText;
    return false;
}

bool CFirewallControl::IsApplicationAuthorized(const std::string&) const
{
    return true;
}

bool CFirewallControl::AuthorizeApplication(const std::string&, const std::string&)
{
    return false;
}

bool CFirewallControl::IsFirewallEnabled() const
{
    return false;
}

bool CFirewallControl::AreExceptionsAllowed() const
{
    return true;
}

bool CFirewallControl::AllowExceptions()
{
    return true;
}

void CFirewallControl::Cleanup()
{
}

} // namespace Zeq::Ng
