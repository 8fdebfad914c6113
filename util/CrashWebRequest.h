#pragma once
// The two web requests of the crash reporter over libcurl: the crash request
// (GET, its reply read whole) and the error report (POST of the report
// text). Proxies come from the environment. Bounded by time-outs so a dead
// report host cannot hold the reporter. Any thread.
#include <string>

namespace Zeq::Ng {

class CCrashWebRequest
{
public:
    static constexpr long kConnectTimeoutSeconds = 10;
    static constexpr long kTransferTimeoutSeconds = 30;
    static constexpr size_t kMaxReplySize = 64 * 1024;

    // True with the reply body for a 2xx answer.
    static bool Get(
        const std::string& sUrl, const std::string& sAgent, std::string& sReply, std::string& sError);
    static bool Post(const std::string& sUrl, const std::string& sAgent, const std::string& sBody,
        std::string& sReply, std::string& sError);
};

} // namespace Zeq::Ng
