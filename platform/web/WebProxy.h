#pragma once
// The proxy a request goes through, read from the environment as curl reads
// it: http_proxy (lower case only) for http, https_proxy or HTTPS_PROXY for
// https, else all_proxy or ALL_PROXY; none for a host that no_proxy (or
// NO_PROXY) names. A proxy is "[http://][user[:password]@]host[:port]",
// port 1080 when none is given.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/web/WebUrl.h"

namespace Zeq::Platform {

struct TWebProxy
{
    bool bUsed = false;
    std::string sHost;
    uint16_t uiPort = 0;
    // "Basic …" when the proxy's URL carries credentials, else empty.
    std::string sAuthorization;
};

// False when the variable that applies names no proxy this client can use
// (another scheme, a malformed address).
bool FindWebProxy(const TWebUrl& url, TWebProxy& proxy);

// Whether a no_proxy list names the host: "*" names every host; an entry
// names itself and, for a name, every name under it (a leading dot makes no
// difference); an address entry may carry "/bits". Entries are split by
// commas or spaces; case does not count.
bool IsHostExcluded(std::string_view sNoProxy, std::string_view sHost);

} // namespace Zeq::Platform
