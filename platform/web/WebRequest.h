#pragma once
// One blocking HTTP or HTTPS GET or POST in place of WinINet's open-URL and
// read. The proxy comes from the environment, caches are bypassed,
// certificates and host names are checked, and redirects may only lead to
// http or https. The answer's body is kept whole up to a limit. Any thread
// may call; each request has its own session.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Platform {

struct TWebGetOptions
{
    std::string sUserAgent;
    uint32_t uiTimeoutMs = 30000;
    // A longer body fails the request.
    size_t uiMaxBodyBytes = 1024 * 1024;
};

struct TWebResponse
{
    uint32_t uiStatus = 0;
    std::string sBody;
};

// The outcome of a request that got no HTTP answer: a Windows network code
// (ERROR_WINHTTP_*) and a text that says why.
struct TWebError
{
    uint32_t uiCode = 0;
    std::string sText;
};

// True when an answer arrived, whatever its status; false with the reason
// otherwise.
bool WebGet(const std::string& sUrl, const TWebGetOptions& options, TWebResponse& response, TWebError& error);

// The same with sBody sent as a form POST.
bool WebPost(const std::string& sUrl, const std::string& sBody, const TWebGetOptions& options,
    TWebResponse& response, TWebError& error);

// The body's lines in order, without their CR LF or LF; a last line without
// an ending counts, an empty body has none.
std::vector<std::string_view> SplitBodyLines(std::string_view sBody);

// The text with every byte outside A-Z, a-z, 0-9 and "-._~" written as %XX,
// for a value inside a query string.
std::string UrlEncode(std::string_view sText);

} // namespace Zeq::Platform
