/*
 * Sends one HTTP request through libcurl and gathers the reply in a string. Get and Post differ in
 * whether a body reaches Perform, which sets up a handle of its own, lets AppendReply collect the
 * data and turns transport failures and answers outside 200 to 299 into false with an error text.
 * Calls share nothing but the one-time start of the library.
 */
#include "util/CrashWebRequest.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace Zeq::Ng {

namespace {

struct TCurlFreer
{
    void operator()(CURL* pCurl) const { curl_easy_cleanup(pCurl); }
};

// libcurl treats a return value short of the byte count as a write error, so an oversized reply
// makes the whole request fail. A reply of exactly kMaxReplySize bytes still fits.
size_t AppendReply(char* pData, size_t uiSize, size_t uiCount, void* pUser)
{
    auto* psReply = static_cast<std::string*>(pUser);
    const size_t uiBytes = uiSize * uiCount;
    if (psReply->size() + uiBytes > CCrashWebRequest::kMaxReplySize)
        return 0; // ends the transfer: no reply of ours is that long
    psReply->append(pData, uiBytes);
    return uiBytes;
}

bool Perform(const std::string& sUrl, const std::string& sAgent, const std::string* psBody,
    std::string& sReply, std::string& sError)
{
    // When two threads make the first request together, one runs the global start and the other
    // waits for it.
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, TCurlFreer> curl(curl_easy_init());
    if (!curl) {
        sError = "No web request object";
        return false;
    }
    char szError[CURL_ERROR_SIZE] = {};
    sReply.clear();
    curl_easy_setopt(curl.get(), CURLOPT_URL, sUrl.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, sAgent.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, szError);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, CCrashWebRequest::kConnectTimeoutSeconds);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, CCrashWebRequest::kTransferTimeoutSeconds);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, AppendReply);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sReply);
    if (psBody) {
        curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
        // libcurl keeps this pointer and makes no copy, so the body must outlive the transfer. The
        // explicit size lets the body contain zero bytes.
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, psBody->data());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(psBody->size()));
    }
    const CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK) {
        // The buffer stays empty when libcurl has no detail to add.
        sError = szError[0] ? szError : curl_easy_strerror(code);
        return false;
    }
    long lStatus = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &lStatus);
    // Redirects are not followed by default, so a 302 fails here as well.
    if (lStatus < 200 || lStatus > 299) {
        sError = "The server returned error " + std::to_string(lStatus);
        return false;
    }
    return true;
}

} // namespace

bool CCrashWebRequest::Get(
    const std::string& sUrl, const std::string& sAgent, std::string& sReply, std::string& sError)
{
    return Perform(sUrl, sAgent, nullptr, sReply, sError);
}

bool CCrashWebRequest::Post(const std::string& sUrl, const std::string& sAgent, const std::string& sBody,
    std::string& sReply, std::string& sError)
{
    return Perform(sUrl, sAgent, &sBody, sReply, sError);
}

} // namespace Zeq::Ng
