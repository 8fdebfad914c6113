#include "platform/web/WebUrl.h"

#include <charconv>
#include <strings.h>

namespace Zeq::Platform {
namespace {

bool StartsNoCase(std::string_view sText, std::string_view sPrefix)
{
    return sText.size() >= sPrefix.size() && strncasecmp(sText.data(), sPrefix.data(), sPrefix.size()) == 0;
}

// Escapes what may not stand in a request line as it is; false for control
// characters, which could end the line early.
bool AppendTarget(std::string_view sPart, bool bEscapeSpace, std::string& sOut)
{
    for (const char c : sPart) {
        const auto uc = static_cast<unsigned char>(c);
        if (uc < 0x20 || uc == 0x7F || (uc == ' ' && !bEscapeSpace))
            return false;
        if (uc == ' ' || uc >= 0x80) {
            AppendPercentEscape(uc, sOut);
        } else {
            sOut += c;
        }
    }
    return true;
}

bool ParsePort(std::string_view sDigits, uint16_t& uiPort)
{
    uint32_t uiValue = 0;
    const char* const pEnd = sDigits.data() + sDigits.size();
    const auto [pStop, eError] = std::from_chars(sDigits.data(), pEnd, uiValue);
    if (sDigits.empty() || eError != std::errc() || pStop != pEnd || uiValue == 0 || uiValue > 65535)
        return false;
    uiPort = static_cast<uint16_t>(uiValue);
    return true;
}

// "host", "host:port", "[v6]" or "[v6]:port".
bool ParseAuthority(std::string_view sAuthority, TWebUrl& url)
{
    if (sAuthority.find('@') != std::string_view::npos)
        return false;
    std::string_view sPort;
    if (!sAuthority.empty() && sAuthority.front() == '[') {
        const size_t uiClose = sAuthority.find(']');
        if (uiClose == std::string_view::npos)
            return false;
        url.sHost = sAuthority.substr(1, uiClose - 1);
        const std::string_view sRest = sAuthority.substr(uiClose + 1);
        if (!sRest.empty() && sRest.front() != ':')
            return false;
        sPort = sRest.empty() ? sRest : sRest.substr(1);
        if (sRest.size() == 1)
            return false;
    } else {
        const size_t uiColon = sAuthority.find(':');
        url.sHost = sAuthority.substr(0, uiColon);
        if (uiColon != std::string_view::npos) {
            sPort = sAuthority.substr(uiColon + 1);
            if (sPort.empty())
                return false;
        }
    }
    if (url.sHost.empty())
        return false;
    for (const char c : url.sHost) {
        const auto uc = static_cast<unsigned char>(c);
        if (uc <= 0x20 || uc == 0x7F || c == '/' || c == '[' || c == ']' || c == '%')
            return false;
    }
    url.uiPort = url.bHttps ? 443 : 80;
    return sPort.empty() || ParsePort(sPort, url.uiPort);
}

// The path and query up to the fragment, "/" when empty.
bool SetTarget(std::string_view sPathAndQuery, bool bEscapeSpace, TWebUrl& url)
{
    sPathAndQuery = sPathAndQuery.substr(0, sPathAndQuery.find('#'));
    url.sTarget.clear();
    if (sPathAndQuery.empty() || sPathAndQuery.front() != '/')
        url.sTarget = "/";
    return AppendTarget(sPathAndQuery, bEscapeSpace, url.sTarget);
}

bool ParseAbsolute(std::string_view sUrl, bool bEscapeSpace, TWebUrl& url)
{
    url = {};
    if (StartsNoCase(sUrl, "https://")) {
        url.bHttps = true;
        sUrl.remove_prefix(8);
    } else if (StartsNoCase(sUrl, "http://")) {
        sUrl.remove_prefix(7);
    } else {
        return false;
    }
    const size_t uiEnd = sUrl.find_first_of("/?#");
    return ParseAuthority(sUrl.substr(0, uiEnd), url)
        && SetTarget(
            uiEnd == std::string_view::npos ? std::string_view() : sUrl.substr(uiEnd), bEscapeSpace, url);
}

} // namespace

bool ParseWebUrl(std::string_view sUrl, TWebUrl& url)
{
    return ParseAbsolute(sUrl, false, url);
}

bool ResolveWebLocation(const TWebUrl& base, std::string_view sLocation, TWebUrl& url)
{
    // A scheme is letters, digits, "+-." before a colon that comes before any "/?#".
    const size_t uiColon = sLocation.find(':');
    if (uiColon != std::string_view::npos && uiColon < sLocation.find_first_of("/?#"))
        return ParseAbsolute(sLocation, true, url);
    if (sLocation.substr(0, 2) == "//")
        return ParseAbsolute(
            std::string(base.bHttps ? "https:" : "http:") + std::string(sLocation), true, url);
    url = base;
    const std::string_view sBasePath = std::string_view(base.sTarget).substr(0, base.sTarget.find('?'));
    std::string sJoined;
    if (sLocation.empty() || sLocation.front() == '#') {
        sJoined = base.sTarget;
    } else if (sLocation.front() == '/') {
        sJoined = sLocation;
    } else if (sLocation.front() == '?') {
        sJoined = std::string(sBasePath) + std::string(sLocation);
    } else {
        sJoined = std::string(sBasePath.substr(0, sBasePath.rfind('/') + 1)) + std::string(sLocation);
    }
    return SetTarget(sJoined, true, url);
}

std::string WebAuthority(const TWebUrl& url, bool bAlwaysPort)
{
    std::string sAuthority = url.sHost.find(':') == std::string::npos ? url.sHost : "[" + url.sHost + "]";
    if (bAlwaysPort || url.uiPort != (url.bHttps ? 443 : 80))
        sAuthority += ":" + std::to_string(url.uiPort);
    return sAuthority;
}

void AppendPercentEscape(unsigned char uc, std::string& sOut)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    sOut += '%';
    sOut += kHex[uc >> 4];
    sOut += kHex[uc & 15];
}

std::string WebAbsoluteUrl(const TWebUrl& url)
{
    return std::string(url.bHttps ? "https://" : "http://") + WebAuthority(url) + url.sTarget;
}

} // namespace Zeq::Platform
