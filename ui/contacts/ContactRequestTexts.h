#pragma once
// The texts of the two contact-request dialogs, free of any window: who asks
// and what he wrote for an incoming request, and for an outgoing one the
// heading, the character counter and the text that travels. Texts come from
// the installed string table; any thread.
#include <cstddef>
#include <string>
#include <string_view>

#include "client/stores/Contact.h"

namespace Zeq::Ng {

// The personal message's limit, in characters.
inline constexpr int kRequestTextLimit = 255;

// The user name, or "display name (user name)" when there is a display name.
std::string RequesterName(const std::string& sDisplayName, const std::string& sUserName);
// String 197 with the requester's name (escaped), as HTML for the heading.
std::string IncomingRequestHeading(const TContact& requester);
// What the requester wrote, or the default request (string 548) when he
// wrote nothing.
std::string IncomingRequestMessage(const TContact& requester);

// The outgoing dialog's heading format filled with the contact's name.
std::string OutgoingRequestHeading(std::string_view sFormat, const std::string& sDisplayName,
    const std::string& sUserName);
// "%d of %d characters used" filled with the message's length in
// characters (UTF-8 code points) and the limit.
std::string RequestCounterText(std::string_view sFormat, std::string_view sMessage, int iLimit);
size_t CountCharacters(std::string_view sText);
// The message cut to iLimit characters, never inside a character.
std::string LimitCharacters(std::string_view sText, int iLimit);
// What travels as the request text: nothing while the message is still
// the default request, so that the receiver shows his own translation.
std::string RequestTextToSend(const std::string& sMessage);

} // namespace Zeq::Ng
