#pragma once
// Finds the HTTP proxy that the user's settings name for a URL, as an IPv4
// socket address, and reports it to a listener. The settings are read in
// this order: the https_proxy, http_proxy and all_proxy variables of the
// environment (with no_proxy), then the desktop's proxy settings through
// libproxy when that library is installed. No automatic discovery (WPAD) and
// no proxy script is run by the program itself.
//
// A detection runs on a framework pool thread and reports exactly once,
// success or failure, under the framework lock. The caller starts and
// cancels detections holding the framework lock; a cancelled detection still
// reports, with a detector that the caller's handle no longer holds.
#include <cstdint>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace Zeq::Ng {

namespace _Private {
class CProxyDetectPriv;
}

class IProxyDetect
{
public:
    virtual ~IProxyDetect() = default;
    // The address is valid for the call only.
    virtual void IProxyDetectSuccess(
        _Private::CProxyDetectPriv* pDetector, uintptr_t uiContext, const sockaddr_in& proxyAddress)
        = 0;
    virtual void IProxyDetectFailed(
        _Private::CProxyDetectPriv* pDetector, uintptr_t uiContext, const char* pszText)
        = 0;
};

// The proxy named for one URL by a proxy text.
struct TProxyEntry
{
    std::string sHost;
    uint16_t uiPort = 0;
    // "user:password" when the text held one; never logged.
    std::string sCredentials;
};

// Reads the proxy for a URL of the given scheme ("http" or "https") from a
// proxy text: a list of entries separated by ';' or blanks, each
// "[scheme=][proxy scheme://][user:password@]host:port[/]". An entry with a
// scheme serves only URLs of that scheme; the first entry that serves the
// URL wins. False when no entry serves it or the entry has no valid port.
bool ParseProxyText(const std::string& sProxyText, const std::string& sUrlScheme, TProxyEntry& entry);

// Where a detection looks; the defaults read the environment, libproxy and
// the system's resolver.
struct TProxySources
{
    // The proxy text for a URL from the environment; empty when none applies.
    std::function<std::string(const std::string& sUrl)> environment;
    // The proxy text for a URL from the desktop's settings; empty when none.
    std::function<std::string(const std::string& sUrl)> desktop;
    // The IPv4 addresses of a host name, in network byte order.
    std::function<std::vector<uint32_t>(const std::string& sHost)> resolve;
};

TProxySources GetSystemProxySources();

// The proxy text that the environment names for a URL: https_proxy for
// https URLs, http_proxy for http URLs, all_proxy for both (upper-case
// variants after the lower-case ones, except HTTP_PROXY); empty when none is
// set or the URL's host matches an entry of no_proxy.
std::string GetEnvironmentProxyText(const std::string& sUrl);

class CProxyDetect
{
public:
    using THandle = _Private::CProxyDetectPriv*;

    // Starts a detection for the URL and stores it in the caller's handle.
    static void Start(IProxyDetect& listener, uintptr_t uiContext, THandle& handle, const std::string& sUrl);
    // The same with other sources.
    static void Start(IProxyDetect& listener, uintptr_t uiContext, THandle& handle, const std::string& sUrl,
        TProxySources sources);
    // Forgets the detection on the caller's side; it still reports once.
    static void Cancel(THandle& handle);
};

} // namespace Zeq::Ng
