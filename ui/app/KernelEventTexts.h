#pragma once
// What the main window shows for the kernel's log-on events: the window
// title of the signed-in user and the report of a failed log-on.
#include <string>

#include "platform/ui/DesktopDialogs.h"

class CVoipSignalingMessageV2;

namespace Zeq::Ng {

struct TContact;

// The failure's text, caption and box style, and what follows the box.
struct TLogonFailureReport
{
    std::string sMessage;
    std::string sTitle;
    Platform::UINT uiStyle = Platform::MB_OK;
    // An outdated client gets the update choice instead of the log-on dialog.
    bool bVersionInvalid = false;

    bool operator==(const TLogonFailureReport&) const = default;
};

// From the failed answer's result and lock-out interval; pAnswer may be null.
TLogonFailureReport MakeLogonFailureReport(const CVoipSignalingMessageV2* pAnswer, const std::string& sProductName);

// "<product> - <user>", then the caller id: the chosen one when it is one of
// the own numbers, else the first verified own number; none when the choice
// is "presentation restricted".
std::string FormatLoggedOnTitle(const std::string& sProductName, const TContact& own, const std::string& sCallerIdChoice);
// "<product> - The client is not logged on".
std::string FormatLoggedOffTitle(const std::string& sProductName);

} // namespace Zeq::Ng
