#include "platform/web/WebRequest.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

#include "platform/WinError.h"

namespace Zeq::Platform {

namespace {

struct TCurlDeleter
{
    void operator()(CURL* pCurl) const { curl_easy_cleanup(pCurl); }
};
struct TSlistDeleter
{
    void operator()(curl_slist* pList) const { curl_slist_free_all(pList); }
};

struct TBodySink
{
    std::string* pBody;
    size_t uiLimit;
    bool bTooLong = false;
};

size_t WriteBody(char* pData, size_t uiSize, size_t uiCount, void* pUser)
{
    auto* pSink = static_cast<TBodySink*>(pUser);
    const size_t uiBytes = uiSize * uiCount;
    if (pSink->pBody->size() + uiBytes > pSink->uiLimit) {
        pSink->bTooLong = true;
        return 0; // makes curl stop with CURLE_WRITE_ERROR
    }
    pSink->pBody->append(pData, uiBytes);
    return uiBytes;
}

uint32_t CodeFromCurl(CURLcode eCode)
{
    switch (eCode) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return ERROR_WINHTTP_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
        return ERROR_WINHTTP_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_WINHTTP_TIMEOUT;
    default:
        return ERROR_WINHTTP_CONNECTION_ERROR;
    }
}

void InitCurlOnce()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The headers and options every request has: http and https only (also
// after redirects), certificate and host checks, no cache, and a form POST
// of the body when there is one. The proxy comes from the environment.
class CCurlRequest
{
public:
    bool Open(const std::string& sUrl, const std::string* psBody, const std::string& sUserAgent, TWebError& error)
    {
        InitCurlOnce();
        m_pCurl.reset(curl_easy_init());
        if (!m_pCurl) {
            error.uiCode = ERROR_NOT_ENOUGH_MEMORY;
            error.sText = "Unable to open an internet session";
            return false;
        }
        // "Expect:" keeps curl from waiting for a 100 Continue before a longer body.
        for (const char* pszHeader : {"Cache-Control: no-cache", "Pragma: no-cache", psBody ? "Expect:" : nullptr}) {
            if (!pszHeader)
                continue;
            curl_slist* pList = curl_slist_append(m_pHeaders.get(), pszHeader);
            if (!pList)
                break;
            (void)m_pHeaders.release();
            m_pHeaders.reset(pList);
        }
        CURL* pHandle = m_pCurl.get();
        curl_easy_setopt(pHandle, CURLOPT_URL, sUrl.c_str());
        curl_easy_setopt(pHandle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(pHandle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(pHandle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(pHandle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(pHandle, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(pHandle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(pHandle, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(pHandle, CURLOPT_ERRORBUFFER, m_szError);
        if (!sUserAgent.empty())
            curl_easy_setopt(pHandle, CURLOPT_USERAGENT, sUserAgent.c_str());
        if (m_pHeaders)
            curl_easy_setopt(pHandle, CURLOPT_HTTPHEADER, m_pHeaders.get());
        if (psBody) {
            curl_easy_setopt(pHandle, CURLOPT_POST, 1L);
            curl_easy_setopt(pHandle, CURLOPT_POSTFIELDS, psBody->data());
            curl_easy_setopt(pHandle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(psBody->size()));
        }
        return true;
    }
    CURL* Get() const { return m_pCurl.get(); }
    void FillError(CURLcode eResult, TWebError& error) const
    {
        error.uiCode = CodeFromCurl(eResult);
        error.sText = m_szError[0] ? m_szError : curl_easy_strerror(eResult);
    }

private:
    std::unique_ptr<CURL, TCurlDeleter> m_pCurl;
    std::unique_ptr<curl_slist, TSlistDeleter> m_pHeaders;
    char m_szError[CURL_ERROR_SIZE] = {};
};

// A GET without a body, else a POST of it.
bool Perform(const std::string& sUrl, const std::string* psBody, const TWebGetOptions& options,
    TWebResponse& response, TWebError& error)
{
    response = {};
    error = {};
    CCurlRequest request;
    if (!request.Open(sUrl, psBody, options.sUserAgent, error))
        return false;
    CURL* pHandle = request.Get();
    TBodySink sink {&response.sBody, options.uiMaxBodyBytes};
    curl_easy_setopt(pHandle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.uiTimeoutMs));
    curl_easy_setopt(pHandle, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(pHandle, CURLOPT_WRITEDATA, &sink);

    const CURLcode eResult = curl_easy_perform(pHandle);
    if (eResult != CURLE_OK) {
        response.sBody.clear();
        if (sink.bTooLong) {
            error.uiCode = ERROR_INSUFFICIENT_BUFFER;
            error.sText = "The answer is too long";
        } else {
            request.FillError(eResult, error);
        }
        return false;
    }
    long lStatus = 0;
    curl_easy_getinfo(pHandle, CURLINFO_RESPONSE_CODE, &lStatus);
    response.uiStatus = static_cast<uint32_t>(lStatus);
    return true;
}

// Hands the final answer's head and body to the sink; heads of redirects
// that curl follows and of interim answers are read and passed over.
struct TStreamState
{
    IWebStreamSink& sink;
    CHttpHeadReader heads;
    bool bHeadDelivered = false;
    bool bStopped = false;
};

bool IsInterim(uint32_t uiStatus)
{
    return uiStatus == 100 || uiStatus == 102 || uiStatus == 103;
}

size_t StreamHeader(char* pData, size_t uiSize, size_t uiCount, void* pUser)
{
    auto* pState = static_cast<TStreamState*>(pUser);
    const size_t uiBytes = uiSize * uiCount;
    std::string_view sBytes(pData, uiBytes);
    while (!sBytes.empty()) {
        size_t uiUsed = 0;
        const CHttpHeadReader::EFeed eFeed = pState->heads.Feed(sBytes, uiUsed);
        sBytes.remove_prefix(uiUsed);
        if (eFeed == CHttpHeadReader::EFeed::TooLong)
            return 0;
        if (eFeed != CHttpHeadReader::EFeed::HeadComplete)
            break;
        const THttpHead& head = pState->heads.GetHead();
        const bool bRedirect = head.uiStatus >= 300 && head.uiStatus <= 399 && head.bLocation;
        if (IsInterim(head.uiStatus) || bRedirect || pState->bHeadDelivered)
            continue;
        pState->bHeadDelivered = true;
        if (!pState->sink.OnHead(head)) {
            pState->bStopped = true;
            return 0;
        }
    }
    return uiBytes;
}

size_t StreamBody(char* pData, size_t uiSize, size_t uiCount, void* pUser)
{
    auto* pState = static_cast<TStreamState*>(pUser);
    const size_t uiBytes = uiSize * uiCount;
    if (!pState->bHeadDelivered)
        return uiBytes;
    if (!pState->sink.OnBody(std::string_view(pData, uiBytes))) {
        pState->bStopped = true;
        return 0;
    }
    return uiBytes;
}

int StreamProgress(void* pUser, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* pState = static_cast<TStreamState*>(pUser);
    if (pState->sink.KeepGoing())
        return 0;
    pState->bStopped = true;
    return 1;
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

EWebStreamEnd WebStream(const std::string& sUrl, const std::string* psPostBody, const TWebStreamOptions& options,
    IWebStreamSink& sink, TWebError& error)
{
    error = {};
    CCurlRequest request;
    if (!request.Open(sUrl, psPostBody, options.sUserAgent, error))
        return EWebStreamEnd::Failed;
    CURL* pHandle = request.Get();
    TStreamState state {sink, {}};
    curl_easy_setopt(pHandle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(pHandle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.uiConnectTimeoutMs));
    curl_easy_setopt(pHandle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(pHandle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.uiLowSpeedSeconds));
    if (!options.sCaFile.empty())
        curl_easy_setopt(pHandle, CURLOPT_CAINFO, options.sCaFile.c_str());
    curl_easy_setopt(pHandle, CURLOPT_HEADERFUNCTION, StreamHeader);
    curl_easy_setopt(pHandle, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(pHandle, CURLOPT_WRITEFUNCTION, StreamBody);
    curl_easy_setopt(pHandle, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(pHandle, CURLOPT_XFERINFOFUNCTION, StreamProgress);
    curl_easy_setopt(pHandle, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(pHandle, CURLOPT_NOPROGRESS, 0L);

    const CURLcode eResult = curl_easy_perform(pHandle);
    if (state.bStopped)
        return EWebStreamEnd::Stopped;
    if (eResult == CURLE_OK && state.bHeadDelivered)
        return EWebStreamEnd::Complete;
    // The server closed before the length it announced.
    if (eResult == CURLE_PARTIAL_FILE && state.bHeadDelivered)
        return EWebStreamEnd::Truncated;
    if (eResult == CURLE_OK) {
        error.uiCode = ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
        error.sText = "The server sent no answer";
    } else {
        request.FillError(eResult, error);
    }
    return EWebStreamEnd::Failed;
}

std::vector<std::string_view> SplitBodyLines(std::string_view sBody)
{
    std::vector<std::string_view> lines;
    while (!sBody.empty()) {
        const size_t uiEnd = sBody.find('\n');
        std::string_view sLine = sBody.substr(0, uiEnd);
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
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string sOut;
    sOut.reserve(sText.size());
    for (const char c : sText) {
        const auto uc = static_cast<unsigned char>(c);
        if ((uc >= 'A' && uc <= 'Z') || (uc >= 'a' && uc <= 'z') || (uc >= '0' && uc <= '9') || uc == '-'
            || uc == '.' || uc == '_' || uc == '~') {
            sOut += c;
        } else {
            sOut += '%';
            sOut += kHex[uc >> 4];
            sOut += kHex[uc & 15];
        }
    }
    return sOut;
}

} // namespace Zeq::Platform
