#pragma once
// The service's web DNS: a GET of "<base>?dnsrequest=<name>" that answers
// with lines "KEY=value". The reader takes the lines a resolver can use;
// the request runs one exchange on the calling thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng::WebDns {

enum class EWebDnsLine { Other, Address, Name, CName, Text, ErrorCode, ErrorMessage };

struct TWebDnsEntry
{
    EWebDnsLine eLine;
    // Address lines: the address normalised to dotted form.
    std::string sValue;
};

struct TWebDnsAnswer
{
    // Address, name, alias and text lines in line order. Address lines whose
    // value is no dotted IPv4 address are left out.
    std::vector<TWebDnsEntry> entries;
    bool bHasErrorCode = false;
    uint32_t uiErrorCode = 0;
    bool bHasErrorMessage = false;
    std::string sErrorMessage;
};

// The kind of one line (prefix compared without regard to case) and its
// value after the prefix.
EWebDnsLine ClassifyLine(std::string_view sLine, std::string_view& sValue);

// Reads a whole body. A later error code or message line overrides an
// earlier one.
TWebDnsAnswer ReadWebDnsAnswer(std::string_view sBody);

// The base with "http://" in front when it names no scheme, then
// "?dnsrequest=" and the name, URL-encoded.
std::string BuildWebDnsUrl(std::string_view sBase, std::string_view sName);

// "<scheme><label>.<domain>/dnsserver.aspx" of the service's web-DNS host.
// The scheme is https unless the setting says the host speaks only http.
std::string GetWebDnsBase(const std::string& sDomain);
// The host's label ("webdns") and scheme ("https://"); a test points the
// base at a loopback host with SetWebDnsBaseOverride ("" removes it).
void SetWebDnsHostLabel(const std::string& sLabel, const std::string& sScheme);
void SetWebDnsBaseOverride(const std::string& sBase);

enum class EWebDnsOutcome {
    Answered, // a 2xx answer was read
    HttpError, // another status: uiCode holds it
    NotFetched, // no answer: uiCode and sText say why
};

struct TWebDnsResult
{
    EWebDnsOutcome eOutcome = EWebDnsOutcome::NotFetched;
    uint32_t uiCode = 0;
    std::string sText;
    TWebDnsAnswer answer;
};

// One request with the given user agent. Blocks the calling thread.
TWebDnsResult RequestWebDns(const std::string& sUrl, const char* pszAgent);

} // namespace Zeq::Ng::WebDns
