#pragma once
// Whether a numeric peer address is a loopback one (127.0.0.0/8 or ::1, also
// IPv4-mapped): the framework service clients serve such peers without TLS.
#include <string>

namespace Zeq::Ng {

bool IsLoopbackAddress(const std::string& sAddress);

} // namespace Zeq::Ng
