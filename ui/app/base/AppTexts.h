#pragma once
// The small text functions the windows share: the application's message
// box, relative dates, the list separator, and the checks of a new password
// and of an e-mail address. Texts come from the translated string table
// (client/kernel/TranslatedStrings.h). UI thread only.
#include <string>
#include <string_view>

#include "platform/LocalTime.h"
#include "platform/ui/DesktopDialogs.h"

namespace Zeq::Ng {

// The desktop's message box; a null caption shows the product name.
int AppMessageBox(Platform::CWnd* pOwner, std::string_view sText, const char* pszCaption, Platform::UINT uiType);

// "Today", "Yesterday" or the weekday, then ", %d-%m-%Y %H:%M:%S" of when.
std::string FormatRelativeDateTime(const Platform::TLocalTime& when, const Platform::TLocalTime& now);
std::string FormatRelativeDateTime(const Platform::TLocalTime& when);

// The user locale's separator of list items.
std::string GetLocaleListSeparator();

// True when the new password may be used; otherwise sMessage says why.
bool ValidateNewPassword(const std::string& sPassword, const std::string& sConfirmation, std::string& sMessage);

// True for name@domain.tld in the accepted characters (any case).
bool IsValidEmailAddress(std::string_view sText);

} // namespace Zeq::Ng
