/*
 * Decides from the environment whether a URL is fetched through a proxy, and through which.
 * FindWebProxy first lets the no_proxy list rule the host out by IsHostExcluded, then picks the
 * variable for the URL's scheme and splits its value into credentials, host and port. It returns
 * false only for a setting it cannot use; true with bUsed unset means a direct connection, so a
 * caller has to look at both. Nothing is cached: each call reads the environment again.
 */
#include "platform/web/WebProxy.h"

#include <arpa/inet.h>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <openssl/evp.h>
#include <strings.h>

namespace Zeq::Platform {
namespace {

// A variable that is set but empty counts as found, so it hides the names after it.
const char* FirstSet(std::initializer_list<const char*> names)
{
    for (const char* pszName : names)
        if (const char* pszValue = std::getenv(pszName))
            return pszValue;
    return nullptr;
}

bool SameNoCase(std::string_view a, std::string_view b)
{
    // Views need not end in a NUL, so the sizes are compared first and then bound the comparison.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// An address of either family as 16 bytes; false for a name.
bool ReadAddress(std::string_view sText, unsigned char abyAddress[16], int& iBits)
{
    const std::string sAddress(sText);
    std::memset(abyAddress, 0, 16);
    // An IPv4 address fills only the first 4 bytes and the rest stay zero; iBits keeps it from
    // being compared with an IPv6 one.
    if (inet_pton(AF_INET, sAddress.c_str(), abyAddress) == 1) {
        iBits = 32;
        return true;
    }
    iBits = 128;
    return inet_pton(AF_INET6, sAddress.c_str(), abyAddress) == 1;
}

// Matches a host address against "address" or "address/bits"; without a slash all bits must agree.
// A prefix that is empty, not a number or longer than the address matches nothing.
bool AddressEntryMatches(std::string_view sEntry, const unsigned char abyHost[16], int iHostBits)
{
    const size_t uiSlash = sEntry.find('/');
    unsigned char abyEntry[16];
    int iEntryBits = 0;
    if (!ReadAddress(sEntry.substr(0, uiSlash), abyEntry, iEntryBits) || iEntryBits != iHostBits)
        return false;
    int iPrefix = iEntryBits;
    if (uiSlash != std::string_view::npos) {
        const std::string sBits(sEntry.substr(uiSlash + 1));
        char* pszEnd = nullptr;
        const long iValue = std::strtol(sBits.c_str(), &pszEnd, 10);
        if (sBits.empty() || *pszEnd != '\0' || iValue < 0 || iValue > iEntryBits)
            return false;
        iPrefix = static_cast<int>(iValue);
    }
    for (int i = 0; i < iPrefix; ++i) {
        const unsigned char uiMask = static_cast<unsigned char>(0x80 >> (i % 8));
        if ((abyEntry[i / 8] & uiMask) != (abyHost[i / 8] & uiMask))
            return false;
    }
    return true;
}

std::string PercentDecoded(std::string_view sText)
{
    std::string sOut;
    for (size_t i = 0; i < sText.size(); ++i) {
        uint8_t uiByte = 0;
        const char* const pHex = sText.data() + i + 1;
        // A "%" without two hex digits after it is kept as it stands: "p%40ss" becomes "p@ss", but
        // "50%" stays "50%".
        if (sText[i] == '%' && i + 2 < sText.size()
            && std::from_chars(pHex, pHex + 2, uiByte, 16).ptr == pHex + 2) {
            sOut += static_cast<char>(uiByte);
            i += 2;
        } else {
            sOut += sText[i];
        }
    }
    return sOut;
}

std::string BasicAuthorization(std::string_view sUserInfo)
{
    // Split before decoding, so that an encoded colon (%3A) in the user name is not taken for the
    // separator. Without a colon the password is empty.
    const size_t uiColon = sUserInfo.find(':');
    const std::string sPlain = PercentDecoded(sUserInfo.substr(0, uiColon)) + ":"
        + (uiColon == std::string_view::npos ? std::string() : PercentDecoded(sUserInfo.substr(uiColon + 1)));
    // Base64 makes 4 characters of every 3 bytes begun, and EVP_EncodeBlock adds a NUL: the 9
    // bytes of "user:pass" need 12 + 1. The resize below drops the NUL.
    std::string sEncoded(4 * ((sPlain.size() + 2) / 3) + 1, '\0');
    const int iLength = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(sEncoded.data()),
        reinterpret_cast<const unsigned char*>(sPlain.data()), static_cast<int>(sPlain.size()));
    sEncoded.resize(static_cast<size_t>(iLength));
    return "Basic " + sEncoded;
}

} // namespace

bool IsHostExcluded(std::string_view sNoProxy, std::string_view sHost)
{
    while (!sHost.empty() && sHost.back() == '.')
        sHost.remove_suffix(1);
    unsigned char abyHost[16];
    int iHostBits = 0;
    const bool bAddress = ReadAddress(sHost, abyHost, iHostBits);
    while (!sNoProxy.empty()) {
        const size_t uiEnd = sNoProxy.find_first_of(", \t");
        std::string_view sEntry = sNoProxy.substr(0, uiEnd);
        sNoProxy.remove_prefix(uiEnd == std::string_view::npos ? sNoProxy.size() : uiEnd + 1);
        if (sEntry == "*")
            return true;
        // ".example.com" and "example.com" thus mean the same: the domain itself and everything
        // below it.
        if (!sEntry.empty() && sEntry.front() == '.')
            sEntry.remove_prefix(1);
        while (!sEntry.empty() && sEntry.back() == '.')
            sEntry.remove_suffix(1);
        // Two separators in a row, as in "a, b", leave an empty entry between them.
        if (sEntry.empty())
            continue;
        // An address is compared only as an address; as text, the entry "0.1" would match the end
        // of 10.0.0.1.
        if (bAddress) {
            if (AddressEntryMatches(sEntry, abyHost, iHostBits))
                return true;
            continue;
        }
        if (SameNoCase(sHost, sEntry)
            || (sHost.size() > sEntry.size() && sHost[sHost.size() - sEntry.size() - 1] == '.'
                && SameNoCase(sHost.substr(sHost.size() - sEntry.size()), sEntry)))
            return true;
    }
    return false;
}

bool FindWebProxy(const TWebUrl& url, TWebProxy& proxy)
{
    proxy = {};
    if (const char* pszNoProxy = FirstSet({"no_proxy", "NO_PROXY"});
        pszNoProxy && IsHostExcluded(pszNoProxy, url.sHost))
        return true;
    // Only the lower-case http_proxy: a CGI program gets the request's "Proxy:" header as HTTP_PROXY.
    const char* pszProxy = url.bHttps ? FirstSet({"https_proxy", "HTTPS_PROXY"}) : FirstSet({"http_proxy"});
    if (!pszProxy)
        pszProxy = FirstSet({"all_proxy", "ALL_PROXY"});
    // An empty https_proxy therefore means no proxy and also keeps all_proxy from being used.
    if (!pszProxy || !*pszProxy)
        return true;
    std::string_view sProxy = pszProxy;
    if (const size_t uiScheme = sProxy.find("://"); uiScheme != std::string_view::npos) {
        if (!SameNoCase(sProxy.substr(0, uiScheme), "http"))
            return false;
        sProxy.remove_prefix(uiScheme + 3);
    }
    sProxy = sProxy.substr(0, sProxy.find('/'));
    // The last "@" ends the credentials, so a password may contain an unencoded one.
    if (const size_t uiAt = sProxy.rfind('@'); uiAt != std::string_view::npos) {
        proxy.sAuthorization = BasicAuthorization(sProxy.substr(0, uiAt));
        sProxy.remove_prefix(uiAt + 1);
    }
    // Parsed as an http URL's authority, with curl's default proxy port.
    TWebUrl address;
    // The colons inside an IPv6 address are not a port, so the search starts at the closing
    // bracket: "[::1]" gets ":1080" added, "[::1]:3128" does not.
    const bool bPort = sProxy.find(':', sProxy.rfind(']') == std::string_view::npos ? 0 : sProxy.rfind(']'))
        != std::string_view::npos;
    if (!ParseWebUrl("http://" + std::string(sProxy) + (bPort ? "" : ":1080"), address))
        return false;
    proxy.bUsed = true;
    proxy.sHost = address.sHost;
    proxy.uiPort = address.uiPort;
    return true;
}

} // namespace Zeq::Platform
