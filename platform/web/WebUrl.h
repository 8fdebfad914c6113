#pragma once
// An http or https URL taken apart for a request, and a redirect's Location
// read against the URL that answered it. Outside input: anything else fails.
#include <cstdint>
#include <string>
#include <string_view>

namespace Zeq::Platform {

struct TWebUrl
{
    bool bHttps = false;
    // A name, an IPv4 address, or an IPv6 address without its brackets.
    std::string sHost;
    uint16_t uiPort = 0;
    // The path and query as the request line carries them ("/" at least);
    // the fragment is dropped.
    std::string sTarget;
};

// Fails for another scheme, credentials, an empty host, a port outside
// 1..65535, and control characters or spaces anywhere. Bytes from 0x80 on
// are sent as %XX.
bool ParseWebUrl(std::string_view sUrl, TWebUrl& url);

// A redirect's target: an absolute URL, "//host…", "/path", "?query" or a
// path relative to the base's folder. Spaces are sent as %20 there.
bool ResolveWebLocation(const TWebUrl& base, std::string_view sLocation, TWebUrl& url);

// "host" or "host:port" when the port is not the scheme's own; an IPv6
// address in brackets. For the Host header and CONNECT.
std::string WebAuthority(const TWebUrl& url, bool bAlwaysPort = false);

// "http://authority/target", the request target a proxy is sent.
std::string WebAbsoluteUrl(const TWebUrl& url);

// Appends the byte as %XX (upper-case hex).
void AppendPercentEscape(unsigned char uc, std::string& sOut);

} // namespace Zeq::Platform
