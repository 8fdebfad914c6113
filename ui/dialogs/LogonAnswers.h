#pragma once
// The body of the log-on dialog's newsletter request, free of any window.
// Any thread may call.
#include <string>

namespace Zeq::Ng {

// The mail request's subject and body. False (nothing made) when the
// address holds ';' or '=', which would add fields of its own.
inline constexpr const char* kNewsletterSubject = "ENewsletterRequest";
bool MakeNewsletterBody(const std::string& sEmail, int iQevProduct, int iBrand, const std::string& sDomain,
    std::string& sBody);

} // namespace Zeq::Ng
