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

// A GET without a body, else a POST of it.
bool Perform(const std::string& sUrl, const std::string* psBody, const TWebGetOptions& options,
    TWebResponse& response, TWebError& error)
{
    InitCurlOnce();
    response = {};
    error = {};
    std::unique_ptr<CURL, TCurlDeleter> pCurl(curl_easy_init());
    if (!pCurl) {
        error.uiCode = ERROR_NOT_ENOUGH_MEMORY;
        error.sText = "Unable to open an internet session";
        return false;
    }
    CURL* pHandle = pCurl.get();
    std::unique_ptr<curl_slist, TSlistDeleter> pHeaders;
    // "Expect:" keeps curl from waiting for a 100 Continue before a longer body.
    for (const char* pszHeader :
        {"Cache-Control: no-cache", "Pragma: no-cache", psBody ? "Expect:" : nullptr}) {
        if (!pszHeader)
            continue;
        curl_slist* pList = curl_slist_append(pHeaders.get(), pszHeader);
        if (!pList)
            break;
        (void)pHeaders.release();
        pHeaders.reset(pList);
    }
    char szError[CURL_ERROR_SIZE] = {};
    TBodySink sink {&response.sBody, options.uiMaxBodyBytes};
    curl_easy_setopt(pHandle, CURLOPT_URL, sUrl.c_str());
    curl_easy_setopt(pHandle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(pHandle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(pHandle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(pHandle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(pHandle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(pHandle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(pHandle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(pHandle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.uiTimeoutMs));
    curl_easy_setopt(pHandle, CURLOPT_ERRORBUFFER, szError);
    curl_easy_setopt(pHandle, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(pHandle, CURLOPT_WRITEDATA, &sink);
    if (!options.sUserAgent.empty())
        curl_easy_setopt(pHandle, CURLOPT_USERAGENT, options.sUserAgent.c_str());
    if (pHeaders)
        curl_easy_setopt(pHandle, CURLOPT_HTTPHEADER, pHeaders.get());
    if (psBody) {
        curl_easy_setopt(pHandle, CURLOPT_POST, 1L);
        curl_easy_setopt(pHandle, CURLOPT_POSTFIELDS, psBody->data());
        curl_easy_setopt(pHandle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(psBody->size()));
    }

    const CURLcode eResult = curl_easy_perform(pHandle);
    if (eResult != CURLE_OK) {
        response.sBody.clear();
        if (sink.bTooLong) {
            error.uiCode = ERROR_INSUFFICIENT_BUFFER;
            error.sText = "The answer is too long";
        } else {
            error.uiCode = CodeFromCurl(eResult);
            error.sText = szError[0] ? szError : curl_easy_strerror(eResult);
        }
        return false;
    }
    long lStatus = 0;
    curl_easy_getinfo(pHandle, CURLINFO_RESPONSE_CODE, &lStatus);
    response.uiStatus = static_cast<uint32_t>(lStatus);
    return true;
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
