/*
 * Performs blocking HTTP and HTTPS requests. The public calls turn their options into limits and
 * hand a sink to one exchange, which loops over redirects: find the proxy, connect, send the head
 * and any form body, read the answer's head, then either follow the Location or stream the body to
 * the sink. WebGet and WebPost use a sink that collects the body up to a cap, while WebStream
 * passes the caller's. One buffer carries bytes from the head stage to the body stage, since a
 * single read may hold parts of both. Failures are written to the caller's error, apart from the
 * outcome returned.
 */
#include "platform/web/WebRequest.h"

#include <algorithm>

#include "platform/WinError.h"
#include "platform/tls/TlsContext.h"
#include "platform/web/HttpBody.h"
#include "platform/web/WebConnection.h"
#include "platform/web/WebProxy.h"
#include "platform/web/WebUrl.h"

namespace Zeq::Platform {

namespace {

// Redirects followed, not requests sent: the first request plus five redirects makes six requests
// at most.
constexpr int kMaxRedirects = 5;

// Returns false so that a bool function can fail and give its reason in one statement.
bool SetError(TWebError& error, uint32_t uiCode, std::string sText)
{
    error.uiCode = uiCode;
    error.sText = std::move(sText);
    return false;
}

// One request with its redirects, each over a connection of its own that
// the server closes after its answer.
class CWebExchange
{
public:
    // Keeps references to the sink and the error, so both must outlive Run; the limits and strings
    // are copied.
    CWebExchange(const TWebLimits& limits, const std::string& sUserAgent, const std::string& sCaFile,
        IWebStreamSink& sink, TWebError& error)
        : m_limits(limits)
        , m_sUserAgent(sUserAgent)
        , m_sCaFile(sCaFile)
        , m_sink(sink)
        , m_error(error)
    {
    }

    // Follows redirects until an answer is final. The sink sees the final head only, and a
    // redirect's own body is left unread when its connection goes out of scope.
    EWebStreamEnd Run(const std::string& sUrl, const std::string* psBody)
    {
        TWebUrl url;
        if (!ParseWebUrl(sUrl, url)) {
            SetError(m_error, ERROR_WINHTTP_INVALID_URL, "Not an http or https URL");
            return EWebStreamEnd::Failed;
        }
        for (int iRedirects = 0;; ++iRedirects) {
            // Looked up again for each address, since a redirect may change the scheme or lead to
            // a host that no_proxy names.
            TWebProxy proxy;
            if (!FindWebProxy(url, proxy)) {
                SetError(m_error, ERROR_WINHTTP_INVALID_URL,
                    "The proxy the environment names is not an http proxy");
                return EWebStreamEnd::Failed;
            }
            CWebConnection connection(m_limits);
            std::string sBuffer;
            THttpHead head;
            // The order is fixed: each step needs the one before, and the first failure skips the
            // rest. WasStopped then tells a sink that gave up from a real failure, for which the
            // error is already filled in.
            if (!Open(connection, url, proxy) || !connection.Send(RequestHead(url, proxy, psBody), m_error)
                || !ReadHead(connection, sBuffer, head))
                return connection.WasStopped() ? EWebStreamEnd::Stopped : EWebStreamEnd::Failed;
            // A 3xx status without a Location, such as a 304, leads nowhere and is handed to the
            // caller as the answer.
            if (head.uiStatus < 300 || head.uiStatus > 399 || head.sLocation.empty()) {
                if (!m_sink.OnHead(head))
                    return EWebStreamEnd::Stopped;
                return ReadBody(connection, sBuffer, head);
            }
            // Tested after the answer has arrived: iRedirects is 5 on the sixth request, which may
            // still succeed but may not redirect again.
            if (iRedirects == kMaxRedirects) {
                SetError(m_error, ERROR_WINHTTP_CONNECTION_ERROR, "More than 5 redirects");
                return EWebStreamEnd::Failed;
            }
            // Resolved against the current address, so a relative Location such as "/again" keeps
            // the scheme and host of the hop that sent it.
            TWebUrl next;
            if (!ResolveWebLocation(url, head.sLocation, next)) {
                SetError(m_error, ERROR_WINHTTP_INVALID_URL,
                    "A redirect leads to an address that is not http or https");
                return EWebStreamEnd::Failed;
            }
            // As browsers do, a form posted to a moved address is not posted again there.
            if (head.uiStatus == 301 || head.uiStatus == 302 || head.uiStatus == 303)
                psBody = nullptr;
            url = std::move(next);
        }
    }

private:
    std::string RequestHead(const TWebUrl& url, const TWebProxy& proxy, const std::string* psBody) const
    {
        // Only plain http is addressed to the proxy itself, with an absolute URL and the proxy's
        // credentials. An https request travels inside the tunnel to the server, which must get
        // the short target and must not see those credentials.
        const bool bThroughProxy = proxy.bUsed && !url.bHttps;
        std::string sHead = std::string(psBody ? "POST " : "GET ")
            + (bThroughProxy ? WebAbsoluteUrl(url) : url.sTarget) + " HTTP/1.1\r\nHost: " + WebAuthority(url)
            + "\r\n";
        if (!m_sUserAgent.empty())
            sHead += "User-Agent: " + m_sUserAgent + "\r\n";
        sHead += "Accept: */*\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n";
        if (bThroughProxy && !proxy.sAuthorization.empty())
            sHead += "Proxy-Authorization: " + proxy.sAuthorization + "\r\n";
        if (psBody) {
            sHead += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                + std::to_string(psBody->size()) + "\r\n";
        }
        // One request per connection: the server's close can then mark the end of a body that has
        // neither a length nor chunks.
        sHead += "Connection: close\r\n\r\n";
        return psBody ? sHead + *psBody : sHead;
    }

    // Connects to the proxy or the server and, for https, opens the tunnel first and starts TLS
    // inside it. Connecting counts as ended only after the handshake, so a proxy or server that
    // stalls in any of these steps meets the connect limit.
    bool Open(CWebConnection& connection, const TWebUrl& url, const TWebProxy& proxy)
    {
        if (!connection.Connect(
                proxy.bUsed ? proxy.sHost : url.sHost, proxy.bUsed ? proxy.uiPort : url.uiPort, m_error))
            return false;
        if (url.bHttps) {
            if (proxy.bUsed && !OpenTunnel(connection, url, proxy))
                return false;
            // Created at the first https hop and reused by later ones, so a plain http request
            // never loads certificates.
            if (!m_pTlsContext) {
                Tls::TTlsSettings settings;
                settings.sCaFile = m_sCaFile;
                std::string sError;
                m_pTlsContext = Tls::CTlsContext::CreateClient(settings, sError);
                if (!m_pTlsContext)
                    return SetError(m_error, ERROR_WINHTTP_CONNECTION_ERROR, sError);
            }
            // The name checked is the server's even when the connection was made to a proxy,
            // because the tunnel's far end is the server.
            if (!connection.StartTls(*m_pTlsContext, url.sHost, m_error))
                return false;
        }
        connection.EndConnecting();
        return true;
    }

    // An https request through a proxy goes through a tunnel the proxy opens.
    bool OpenTunnel(CWebConnection& connection, const TWebUrl& url, const TWebProxy& proxy)
    {
        const std::string sAuthority = WebAuthority(url, true);
        std::string sRequest = "CONNECT " + sAuthority + " HTTP/1.1\r\nHost: " + sAuthority + "\r\n";
        if (!m_sUserAgent.empty())
            sRequest += "User-Agent: " + m_sUserAgent + "\r\n";
        if (!proxy.sAuthorization.empty())
            sRequest += "Proxy-Authorization: " + proxy.sAuthorization + "\r\n";
        sRequest += "\r\n";
        // Separate from Run's buffer: what follows the proxy's head would belong to the TLS
        // stream, not to the answer Run reads next.
        std::string sBuffer;
        THttpHead head;
        if (!connection.Send(sRequest, m_error) || !ReadHead(connection, sBuffer, head))
            return false;
        if (head.uiStatus < 200 || head.uiStatus > 299) {
            return SetError(m_error, ERROR_WINHTTP_CONNECTION_ERROR,
                "The proxy refused a tunnel to " + sAuthority + " (status " + std::to_string(head.uiStatus)
                    + ")");
        }
        // The server speaks first only after the client's hello.
        if (!sBuffer.empty())
            return SetError(
                m_error, ERROR_WINHTTP_INVALID_SERVER_RESPONSE, "The proxy sent more than its answer");
        return true;
    }

    // Reads heads up to the final answer's, passing interim answers over;
    // the bytes after it stay in sBuffer. All heads together are capped.
    bool ReadHead(CWebConnection& connection, std::string& sBuffer, THttpHead& head)
    {
        // One reader and one byte count serve all the heads. The count is not reset between
        // interim answers, so an endless row of short 100 answers still reaches the cap.
        CHttpHeadReader reader;
        size_t uiHeadBytes = 0;
        bool bAny = false;
        for (;;) {
            // Works through what is buffered before reading again, since one read may bring
            // several heads. After an interim head the loop goes on with the bytes behind it.
            while (!sBuffer.empty()) {
                size_t uiUsed = 0;
                const CHttpHeadReader::EFeed eFeed = reader.Feed(sBuffer, uiUsed);
                sBuffer.erase(0, uiUsed);
                uiHeadBytes += uiUsed;
                if (eFeed == CHttpHeadReader::EFeed::TooLong
                    || uiHeadBytes > CHttpHeadReader::kMaxHeadBytes) {
                    return SetError(m_error, ERROR_WINHTTP_INVALID_SERVER_RESPONSE,
                        "The answer's head is longer than " + std::to_string(CHttpHeadReader::kMaxHeadBytes)
                            + " bytes");
                }
                if (eFeed != CHttpHeadReader::EFeed::HeadComplete)
                    break;
                head = reader.GetHead();
                if (head.uiStatus < 100)
                    return SetError(
                        m_error, ERROR_WINHTTP_INVALID_SERVER_RESPONSE, "The server's answer is not HTTP");
                // Continue, Processing and Early Hints come before the answer; any other status is the
                // answer.
                if (head.uiStatus != 100 && head.uiStatus != 102 && head.uiStatus != 103)
                    return true;
            }
            switch (connection.Receive(sBuffer, m_error)) {
            case CWebConnection::EReceive::Data:
                // Separates a server that closed without a word from one that closed in the middle
                // of its head, for the error text.
                bAny = true;
                break;
            case CWebConnection::EReceive::Closed:
                return SetError(m_error, ERROR_WINHTTP_CONNECTION_ERROR,
                    bAny ? "The server closed before the end of its answer's head"
                         : "The server sent no answer");
            case CWebConnection::EReceive::Failed:
                return false;
            }
        }
    }

    // Feeds first and reads second, because sBuffer may already hold the start of the body, or all
    // of it, from the read that completed the head.
    EWebStreamEnd ReadBody(CWebConnection& connection, std::string& sBuffer, const THttpHead& head)
    {
        CHttpBodyReader body(head);
        const CHttpBodyReader::TBodySink onBody
            = [this](std::string_view sBytes) { return m_sink.OnBody(sBytes); };
        for (;;) {
            switch (body.Feed(sBuffer, onBody)) {
            case CHttpBodyReader::EFeed::Complete:
                return EWebStreamEnd::Complete;
            case CHttpBodyReader::EFeed::Stopped:
                return EWebStreamEnd::Stopped;
            case CHttpBodyReader::EFeed::Malformed:
                SetError(m_error, ERROR_WINHTTP_INVALID_SERVER_RESPONSE, "The answer's chunks are malformed");
                return EWebStreamEnd::Failed;
            case CHttpBodyReader::EFeed::TooLong:
                SetError(m_error, ERROR_WINHTTP_INVALID_SERVER_RESPONSE,
                    "A chunk-size line or the trailer of the answer is too long");
                return EWebStreamEnd::Failed;
            case CHttpBodyReader::EFeed::NeedMore:
                break;
            }
            // Feed has dealt with these bytes already; keeping them would hand them to the body
            // reader a second time.
            sBuffer.clear();
            switch (connection.Receive(sBuffer, m_error)) {
            case CWebConnection::EReceive::Data:
                break;
            case CWebConnection::EReceive::Closed:
                // Over TLS only close_notify tells the end from a cut.
                return body.EndsAtClose() && connection.ClosedCleanly() ? EWebStreamEnd::Complete
                                                                        : EWebStreamEnd::Truncated;
            case CWebConnection::EReceive::Failed:
                return connection.WasStopped() ? EWebStreamEnd::Stopped : EWebStreamEnd::Failed;
            }
        }
    }

    const TWebLimits m_limits;
    const std::string m_sUserAgent;
    const std::string m_sCaFile;
    IWebStreamSink& m_sink;
    TWebError& m_error;
    // Belongs to the exchange, so it outlives each connection, which is local to one turn of Run's
    // loop.
    std::unique_ptr<Tls::CTlsContext> m_pTlsContext;
};

// Keeps a whole answer up to its cap, for WebGet and WebPost.
class CWholeBody final : public IWebStreamSink
{
public:
    CWholeBody(TWebResponse& response, size_t uiMaxBytes)
        : m_response(response)
        , m_uiMaxBytes(uiMaxBytes)
    {
    }
    bool OnHead(const THttpHead& head) override
    {
        m_response.uiStatus = head.uiStatus;
        // An announced length over the cap is refused before a byte of the body is read. With
        // chunks the length says nothing, so OnBody alone enforces the cap.
        m_bTooLong = !head.bChunked && head.bLengthKnown && head.uiLength > m_uiMaxBytes;
        return !m_bTooLong;
    }
    bool OnBody(std::string_view sBytes) override
    {
        // The subtraction cannot wrap: a piece that would pass the cap is never appended, so the
        // body stays within it. With a cap of 1000 and 900 bytes held, 100 more fit and 101 stop
        // the transfer.
        m_bTooLong = sBytes.size() > m_uiMaxBytes - m_response.sBody.size();
        if (!m_bTooLong)
            m_response.sBody += sBytes;
        return !m_bTooLong;
    }
    bool KeepGoing() override { return true; }

private:
    TWebResponse& m_response;
    const size_t m_uiMaxBytes;
    bool m_bTooLong = false;
};

// A GET without a body, else a POST of it.
bool Perform(const std::string& sUrl, const std::string* psBody, const TWebGetOptions& options,
    TWebResponse& response, TWebError& error)
{
    response = {};
    error = {};
    TWebLimits limits;
    // A point in time fixed once, before the first connection, so redirects share the timeout
    // instead of renewing it. Zero leaves the default of TWebLimits.
    if (options.uiTimeoutMs != 0)
        limits.whole = TWebClock::now() + std::chrono::milliseconds(options.uiTimeoutMs);
    CWholeBody body(response, options.uiMaxBodyBytes);
    const EWebStreamEnd eEnd = CWebExchange(limits, options.sUserAgent, {}, body, error).Run(sUrl, psBody);
    if (eEnd == EWebStreamEnd::Complete)
        return true;
    // Drops the status and any partial body, so a caller never finds half an answer after false.
    // For Failed the exchange has already written the error, which stays as it is.
    response = {};
    // Only the body's cap stops a whole request.
    if (eEnd == EWebStreamEnd::Stopped)
        SetError(error, ERROR_INSUFFICIENT_BUFFER, "The answer is too long");
    else if (eEnd == EWebStreamEnd::Truncated)
        SetError(error, ERROR_WINHTTP_CONNECTION_ERROR, "The server closed before the end of its answer");
    return false;
}

} // namespace

bool WebGet(const std::string& sUrl, const TWebGetOptions& options, TWebResponse& response, TWebError& error)
{
    return Perform(sUrl, nullptr, options, response, error);
}

bool WebPost(const std::string& sUrl, const std::string& sBody, const TWebGetOptions& options,
    TWebResponse& response, TWebError& error)
{
    return Perform(sUrl, &sBody, options, response, error);
}

EWebStreamEnd WebStream(const std::string& sUrl, const std::string* psPostBody,
    const TWebStreamOptions& options, IWebStreamSink& sink, TWebError& error)
{
    error = {};
    TWebLimits limits;
    limits.uiConnectMs = options.uiConnectTimeoutMs;
    // Clamped before the multiplication so that it cannot overflow: at most 4294967 seconds become
    // 4294967000 ms, which still fits 32 bits.
    limits.uiIdleMs = std::min<uint32_t>(options.uiLowSpeedSeconds, UINT32_MAX / 1000) * 1000;
    // The sink goes into the limits as well, so the connection can ask KeepGoing while it waits; a
    // whole request leaves this unset.
    limits.pSink = &sink;
    return CWebExchange(limits, options.sUserAgent, options.sCaFile, sink, error).Run(sUrl, psPostBody);
}

// The lines are views into sBody, so its text must outlive them. A final line feed opens no
// further line: "a\n" gives one line, "a\n\n" gives two.
std::vector<std::string_view> SplitBodyLines(std::string_view sBody)
{
    std::vector<std::string_view> lines;
    while (!sBody.empty()) {
        const size_t uiEnd = sBody.find('\n');
        std::string_view sLine = sBody.substr(0, uiEnd);
        // At most one CR is removed, and only at the end of a line; any other CR stays in the
        // text.
        if (!sLine.empty() && sLine.back() == '\r')
            sLine.remove_suffix(1);
        lines.push_back(sLine);
        if (uiEnd == std::string_view::npos)
            break;
        sBody.remove_prefix(uiEnd + 1);
    }
    return lines;
}

std::string UrlEncode(std::string_view sText)
{
    std::string sOut;
    sOut.reserve(sText.size());
    for (const char c : sText) {
        // Unsigned, so bytes from 0x80 up are escaped by their value and not as negative numbers.
        // The ranges are spelled out to keep the result independent of the locale.
        const auto uc = static_cast<unsigned char>(c);
        if ((uc >= 'A' && uc <= 'Z') || (uc >= 'a' && uc <= 'z') || (uc >= '0' && uc <= '9') || uc == '-'
            || uc == '.' || uc == '_' || uc == '~') {
            sOut += c;
        } else {
            AppendPercentEscape(uc, sOut);
        }
    }
    return sOut;
}

} // namespace Zeq::Platform
