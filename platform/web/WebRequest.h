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

#include "platform/web/HttpHead.h"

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

// Receives a streamed answer on the requesting thread. Returning false from
// any call ends the transfer at once.
class IWebStreamSink
{
public:
    // The final answer's head (redirects are followed, interim answers passed
    // over); comes before any body.
    virtual bool OnHead(const THttpHead& head) = 0;
    virtual bool OnBody(std::string_view sBytes) = 0;
    // Asked about once a second while the transfer waits.
    virtual bool KeepGoing() = 0;

protected:
    ~IWebStreamSink() = default;
};

struct TWebStreamOptions
{
    std::string sUserAgent;
    uint32_t uiConnectTimeoutMs = 60000;
    // The transfer fails when less than one byte arrives in this time.
    uint32_t uiLowSpeedSeconds = 60;
    // Certificate authorities in a PEM file instead of the system's.
    std::string sCaFile;
};

enum class EWebStreamEnd {
    Complete,
    // The server closed before the length its head announced.
    Truncated,
    // A sink call returned false.
    Stopped,
    Failed,
};

// An HTTP/1.1 GET, or a form POST of *psPostBody, without content encoding,
// as WebGet otherwise.
EWebStreamEnd WebStream(const std::string& sUrl, const std::string* psPostBody, const TWebStreamOptions& options,
    IWebStreamSink& sink, TWebError& error);

// The body's lines in order, without their CR LF or LF; a last line without
// an ending counts, an empty body has none.
std::vector<std::string_view> SplitBodyLines(std::string_view sBody);

// The text with every byte outside A-Z, a-z, 0-9 and "-._~" written as %XX,
// for a value inside a query string.
std::string UrlEncode(std::string_view sText);

} // namespace Zeq::Platform
