#pragma once
// New GUIDs as text, for the identities the client hands out (an SMS, an
// account-page request, a client id). Any thread.
#include <string>

namespace Zeq::Ng {

// A new random GUID as 36 lower-case hexadecimal digits with hyphens, no
// braces; false (text unchanged) when none can be made.
bool CreateGuidString(std::string& sGuid);

} // namespace Zeq::Ng
