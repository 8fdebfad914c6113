/*
 * Finds the HTTP proxy for a URL on a thread of its own and gives a listener either its IPv4
 * address and port or a failure text. Start creates a detection object that deletes itself after
 * its single report. The object takes a proxy text from the environment or, when that gives none,
 * from the desktop through libproxy, picks the first entry that suits the URL's scheme and turns
 * its host into an address. These lookups are replaceable functions, while the parsing is fixed.
 * Listener calls are made under the framework lock.
 */
#include "framework/net/ProxyDetect.h"

#include "framework/core/FrameworkLock.h"
#include "framework/core/LogTrace.h"
#include "framework/core/ThreadPool.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <netdb.h>

namespace Zeq::Ng {
namespace {

std::string ToLower(std::string sText)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 may have.
    std::transform(sText.begin(), sText.end(), sText.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return sText;
}

// "https" of "HTTPS://host/path"; "http" when the URL names no scheme.
std::string GetUrlScheme(const std::string& sUrl)
{
    const size_t uiEnd = sUrl.find("://");
    return uiEnd == std::string::npos ? std::string("http") : ToLower(sUrl.substr(0, uiEnd));
}

// The host of a URL in lower case, without user, port or brackets.
std::string GetUrlHost(const std::string& sUrl)
{
    const size_t uiScheme = sUrl.find("://");
    std::string sAuthority = sUrl.substr(uiScheme == std::string::npos ? 0 : uiScheme + 3);
    sAuthority = sAuthority.substr(0, sAuthority.find_first_of("/?#"));
    if (const size_t uiAt = sAuthority.rfind('@'); uiAt != std::string::npos) {
        sAuthority = sAuthority.substr(uiAt + 1);
    }
    // An IPv6 address has colons of its own, so brackets are handled before the cut at ':';
    // "[::1]:80" gives "::1".
    if (!sAuthority.empty() && sAuthority.front() == '[') {
        return ToLower(sAuthority.substr(1, sAuthority.find(']') - 1));
    }
    return ToLower(sAuthority.substr(0, sAuthority.find(':')));
}

bool IsBypassed(const std::string& sHost, const std::string& sNoProxy)
{
    size_t uiPos = 0;
    // The end position is allowed too: it yields an empty entry, which is skipped, and uiPos then
    // moves past the end. An empty list therefore bypasses nothing.
    while (uiPos <= sNoProxy.size()) {
        const size_t uiEnd = std::min(sNoProxy.find(',', uiPos), sNoProxy.size());
        std::string sEntry = sNoProxy.substr(uiPos, uiEnd - uiPos);
        uiPos = uiEnd + 1;
        sEntry.erase(
            std::remove_if(sEntry.begin(), sEntry.end(), [](unsigned char c) { return std::isspace(c); }),
            sEntry.end());
        sEntry = ToLower(sEntry);
        if (sEntry == "*") {
            return true;
        }
        // ".example.test" is treated like "example.test", so it covers the bare host as well.
        if (!sEntry.empty() && sEntry.front() == '.') {
            sEntry.erase(0, 1);
        }
        if (sEntry.empty()) {
            continue;
        }
        if (sHost == sEntry
            || (sHost.size() > sEntry.size()
                && sHost.compare(sHost.size() - sEntry.size(), sEntry.size(), sEntry) == 0
                && sHost[sHost.size() - sEntry.size() - 1] == '.')) {
            return true;
        }
    }
    return false;
}

// An unset variable and an empty one look the same to the callers, which then try the next name.
std::string GetVariable(const char* pszName)
{
    const char* pszValue = std::getenv(pszName);
    return pszValue != nullptr ? std::string(pszValue) : std::string();
}

// The first HTTP proxy that libproxy names for the URL, or empty. The
// library is loaded when it is installed; without it the desktop names none.
std::string GetDesktopProxyText(const std::string& sUrl)
{
    using TNew = void* (*)();
    using TGet = char** (*)(void*, const char*);
    using TFreeProxies = void (*)(char**);
    using TFree = void (*)(void*);
    struct TLibrary
    {
        TNew pfnNew = nullptr;
        TGet pfnGet = nullptr;
        TFreeProxies pfnFreeProxies = nullptr;
        TFree pfnFree = nullptr;
    };
    // Loaded once, on the first call, and the outcome is kept: a library installed later is not
    // noticed until the program restarts.
    static const TLibrary library = [] {
        TLibrary loaded;
        // Kept loaded for the process: its plug-ins may not survive unloading.
        void* pHandle = dlopen("libproxy.so.1", RTLD_NOW | RTLD_LOCAL);
        if (pHandle != nullptr) {
            loaded.pfnNew = reinterpret_cast<TNew>(dlsym(pHandle, "px_proxy_factory_new"));
            loaded.pfnGet = reinterpret_cast<TGet>(dlsym(pHandle, "px_proxy_factory_get_proxies"));
            loaded.pfnFreeProxies
                = reinterpret_cast<TFreeProxies>(dlsym(pHandle, "px_proxy_factory_free_proxies"));
            loaded.pfnFree = reinterpret_cast<TFree>(dlsym(pHandle, "px_proxy_factory_free"));
        }
        return loaded;
    }();
    // All four functions are needed; a library that lacks one of them counts as not installed.
    if (!library.pfnNew || !library.pfnGet || !library.pfnFreeProxies || !library.pfnFree) {
        return {};
    }
    void* pFactory = library.pfnNew();
    if (pFactory == nullptr) {
        return {};
    }
    std::string sProxy;
    if (char** ppProxies = library.pfnGet(pFactory, sUrl.c_str())) {
        for (char** pp = ppProxies; *pp != nullptr && sProxy.empty(); ++pp) {
            const std::string sEntry = ToLower(*pp);
            if (sEntry.rfind("http://", 0) == 0 || sEntry.rfind("https://", 0) == 0) {
                // The test used a lower-case copy, but the entry is kept as written, since
                // credentials in it may depend on case.
                sProxy = *pp;
            }
        }
        // sProxy is a copy by now, so the list can be freed, and it goes before the factory it
        // came from.
        library.pfnFreeProxies(ppProxies);
    }
    library.pfnFree(pFactory);
    return sProxy;
}

// IPv4 addresses in network byte order, ready for sin_addr, in the order the system resolver gives
// them; empty on failure. Asking for stream sockets alone keeps an address from being listed once
// per socket type.
std::vector<uint32_t> ResolveHost(const std::string& sHost)
{
    std::vector<uint32_t> addresses;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pList = nullptr;
    if (getaddrinfo(sHost.c_str(), nullptr, &hints, &pList) != 0) {
        return addresses;
    }
    for (const addrinfo* p = pList; p != nullptr; p = p->ai_next) {
        addresses.push_back(reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr);
    }
    freeaddrinfo(pList);
    return addresses;
}

// One entry of a proxy text.
// An entry without a scheme, or with http:// or https://.
bool IsHttpProxyEntry(const std::string& sEntry)
{
    const size_t uiScheme = sEntry.find("://");
    if (uiScheme == std::string::npos) {
        return true;
    }
    const std::string sScheme = ToLower(sEntry.substr(0, uiScheme));
    return sScheme == "http" || sScheme == "https";
}

// An HTTP proxy entry (IsHttpProxyEntry) into host, port and credentials.
bool ParseEntry(std::string sEntry, TProxyEntry& entry)
{
    if (const size_t uiScheme = sEntry.find("://"); uiScheme != std::string::npos) {
        sEntry.erase(0, uiScheme + 3);
    }
    sEntry = sEntry.substr(0, sEntry.find('/'));
    std::string sCredentials;
    if (const size_t uiAt = sEntry.rfind('@'); uiAt != std::string::npos) {
        sCredentials = sEntry.substr(0, uiAt);
        sEntry.erase(0, uiAt + 1);
    }
    const size_t uiColon = sEntry.rfind(':');
    // A port is required and no default is assumed: the entry fails without a colon, with nothing
    // before it or with nothing after it. At most five digits are let through, so uiPort stays
    // below 100000 and cannot overflow before the range check.
    if (uiColon == std::string::npos || uiColon == 0 || uiColon + 1 == sEntry.size()
        || sEntry.size() - uiColon - 1 > 5) {
        return false;
    }
    uint32_t uiPort = 0;
    for (size_t i = uiColon + 1; i < sEntry.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(sEntry[i]))) {
            return false;
        }
        uiPort = uiPort * 10 + static_cast<uint32_t>(sEntry[i] - '0');
    }
    if (uiPort == 0 || uiPort > 65535) {
        return false;
    }
    // The result is written only after every check, so a failed parse leaves the caller's entry
    // unchanged.
    entry.sHost = ToLower(sEntry.substr(0, uiColon));
    entry.uiPort = static_cast<uint16_t>(uiPort);
    entry.sCredentials = std::move(sCredentials);
    return true;
}

void TraceLine(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

void TraceLine(const char* pszFormat, ...)
{
    // Longer text is cut to 511 characters.
    char szLine[512];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(szLine, sizeof szLine, pszFormat, args);
    va_end(args);
    LogTrace::CLogTrace::GetInstance().TraceText(szLine);
}

} // namespace

// Walks a list separated by semicolons or white space, in which an entry may be limited to one URL
// scheme. With "http=a.test:80;https=b.test:81" and the scheme "https", the first entry is skipped
// and "b.test:81" is parsed. An entry without such a prefix suits every scheme.
bool ParseProxyText(const std::string& sProxyText, const std::string& sUrlScheme, TProxyEntry& entry)
{
    const std::string sWanted = ToLower(sUrlScheme);
    size_t uiPos = 0;
    while (uiPos < sProxyText.size()) {
        const size_t uiStart = sProxyText.find_first_not_of("; \t\r\n", uiPos);
        if (uiStart == std::string::npos) {
            break;
        }
        const size_t uiEnd = std::min(sProxyText.find_first_of("; \t\r\n", uiStart), sProxyText.size());
        std::string sEntry = sProxyText.substr(uiStart, uiEnd - uiStart);
        uiPos = uiEnd;
        const size_t uiEquals = sEntry.find('=');
        if (uiEquals != std::string::npos && uiEquals < sEntry.find("://")) {
            if (ToLower(sEntry.substr(0, uiEquals)) != sWanted) {
                continue;
            }
            sEntry.erase(0, uiEquals + 1);
        }
        if (!IsHttpProxyEntry(sEntry)) {
            continue; // SOCKS and others are no HTTP proxies
        }
        // The first suitable entry decides: when it cannot be parsed, later ones are not tried.
        return ParseEntry(sEntry, entry);
    }
    return false;
}

std::string GetEnvironmentProxyText(const std::string& sUrl)
{
    // The lower-case name wins; the upper-case one is read only when the first is unset or empty.
    std::string sNoProxy = GetVariable("no_proxy");
    if (sNoProxy.empty()) {
        sNoProxy = GetVariable("NO_PROXY");
    }
    if (IsBypassed(GetUrlHost(sUrl), sNoProxy)) {
        return {};
    }
    const std::string sScheme = GetUrlScheme(sUrl);
    // Names in order of precedence, of which the first with a value is used. A URL scheme other
    // than http and https is left with the two general names.
    std::vector<const char*> names;
    if (sScheme == "https") {
        names = {"https_proxy", "HTTPS_PROXY"};
    } else if (sScheme == "http") {
        // HTTP_PROXY is left out: a web server's environment may set it from
        // a request header.
        names = {"http_proxy"};
    }
    names.push_back("all_proxy");
    names.push_back("ALL_PROXY");
    for (const char* pszName : names) {
        std::string sValue = GetVariable(pszName);
        if (!sValue.empty()) {
            return sValue;
        }
    }
    return {};
}

// The longer Start accepts other functions in place of these three.
TProxySources GetSystemProxySources()
{
    return {GetEnvironmentProxyText, GetDesktopProxyText, ResolveHost};
}

namespace _Private {

// One detection, which owns itself: it is created by Start, and either Failed or Success makes the
// report and deletes it. It keeps its own copies of the URL and the sources, because the thread
// may outlive the call to Start. The listener is held by reference and must live until the report.
class CProxyDetectPriv
{
public:
    CProxyDetectPriv(
        IProxyDetect& listenerIn, uintptr_t uiContextIn, std::string sUrlIn, TProxySources sourcesIn)
        : listener(listenerIn)
        , uiContext(uiContextIn)
        , sUrl(std::move(sUrlIn))
        , sources(std::move(sourcesIn))
    {
    }

    // The thread pool takes a plain function and a void pointer, so this turns the pointer back
    // into the object.
    static void DetectProxyFunction(void* pArgument) { static_cast<CProxyDetectPriv*>(pArgument)->Detect(); }

    // Reports once and deletes the detection.
    void Failed(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)))
    {
        char szText[512];
        va_list args;
        va_start(args, pszFormat);
        std::vsnprintf(szText, sizeof szText, pszFormat, args);
        va_end(args);
        {
            // The inner block releases the framework lock before the object is deleted.
            Synchronization::CFrameworkLock lock;
            TraceLine("_Private::CProxyDetectPriv::Failed (%p) %s", static_cast<void*>(this), szText);
            listener.IProxyDetectFailed(this, uiContext, szText);
        }
        // No member may be used after this, which is why Detect returns straight after each
        // report.
        delete this;
    }

private:
    void Success(const sockaddr_in& address, const std::string& sDetectionInfo)
    {
        {
            Synchronization::CFrameworkLock lock;
            TraceLine("_Private::CProxyDetectPriv::Success (%p) parameter:sDetectionInfo{%s}",
                static_cast<void*>(this), sDetectionInfo.c_str());
            listener.IProxyDetectSuccess(this, uiContext, address);
        }
        delete this;
    }

    void Detect()
    {
        TraceLine("_Private::CProxyDetectPriv::DetectProxyFunction (%p)", static_cast<void*>(this));
        std::string sDetectionInfo;
        // A source function that is not set counts as one that found nothing.
        std::string sProxyText = sources.environment ? sources.environment(sUrl) : std::string();
        if (!sProxyText.empty()) {
            sDetectionInfo = "Found proxy info in the environment";
        } else if (sources.desktop) {
            sProxyText = sources.desktop(sUrl);
            if (!sProxyText.empty()) {
                sDetectionInfo = "Found proxy info in the desktop settings";
            }
        }
        if (sProxyText.empty()) {
            Failed("No proxies configured");
            return;
        }
        TProxyEntry entry;
        if (!ParseProxyText(sProxyText, GetUrlScheme(sUrl), entry)) {
            Failed("Could not extract proxy (a)");
            return;
        }
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(entry.uiPort);
        if (std::isalpha(static_cast<unsigned char>(entry.sHost.front()))) {
            const std::vector<uint32_t> addresses
                = sources.resolve ? sources.resolve(entry.sHost) : std::vector<uint32_t>();
            if (addresses.empty()) {
                Failed("Could not resolve proxyhostname [%s]", entry.sHost.c_str());
                return;
            }
            // Only the first address is used, and it needs no conversion, unlike the port, because
            // it is already in network byte order.
            address.sin_addr.s_addr = addresses.front();
        } else if (inet_pton(AF_INET, entry.sHost.c_str(), &address.sin_addr) != 1) {
            Failed("Could not resolve proxyhostname [%s]", entry.sHost.c_str());
            return;
        }
        Success(address, sDetectionInfo);
    }

    IProxyDetect& listener;
    const uintptr_t uiContext;
    const std::string sUrl;
    const TProxySources sources;
};

} // namespace _Private

void CProxyDetect::Start(
    IProxyDetect& listener, uintptr_t uiContext, THandle& handle, const std::string& sUrl)
{
    Start(listener, uiContext, handle, sUrl, GetSystemProxySources());
}

void CProxyDetect::Start(IProxyDetect& listener, uintptr_t uiContext, THandle& handle,
    const std::string& sUrl, TProxySources sources)
{
    TraceLine("CProxyDetect::Start");
    auto* pDetection = new _Private::CProxyDetectPriv(listener, uiContext, sUrl, std::move(sources));
    const bool bStarted = CThreadPool::GetInstance().StartThread(
        _Private::CProxyDetectPriv::DetectProxyFunction, pDetection, "ProxyDetect");
    handle = pDetection;
    // This report is made on the caller's own thread before Start returns, so the listener must be
    // ready for a call from within Start.
    if (!bStarted) {
        // Still exactly one report, after the caller holds the handle.
        pDetection->Failed("Automatic proxy detection is unavailable. No thread could be started");
    }
}

// Clears the caller's handle and nothing else; a detection that is already running goes on to its
// report.
void CProxyDetect::Cancel(THandle& handle)
{
    TraceLine("CProxyDetect::Cancel");
    handle = nullptr;
}

} // namespace Zeq::Ng
