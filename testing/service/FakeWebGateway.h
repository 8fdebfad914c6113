#pragma once
// A loopback stand-in of the service's web gateway application for the VTP
// proxy stand-in: it decodes each gateway request written on a session,
// records it, and answers from a script per URL with text lines, data pieces
// or a size, as further gateway messages, then ends the session, cleanly or
// with an error. Any thread may call.
#include "testing/service/FakeVtpProxy.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Zeq::Testing {

class CFakeWebGateway
{
public:
    struct TAnswer
    {
        // Each a message of the request's type: a TextLine, a BinaryData piece.
        std::vector<std::string> lines;
        std::vector<std::string> pieces;
        std::optional<uint32_t> size;
        // Sent as they stand, after the above.
        std::vector<std::vector<uint8_t>> rawMessages;
        // No end: after the messages above, if any, the session stays open.
        bool bSilent = false;
        // Not 0: the session ends with this code and reason.
        int iErrorCode = 0;
        std::string sErrorReason;
    };

    struct TRequest
    {
        int iType = 0;
        std::string sUrl;
        bool bUsernamePresent = false;
        std::string sUsername;
        bool bLabelPresent = false;
        std::string sLabel;
        bool bVersionPresent = false;
        std::string sVersion;
    };

    // An answer for an address without a query also serves it with any
    // query. URLs without an answer end their session with 404 "Not Found".
    void SetAnswer(const std::string& sUrl, TAnswer answer);
    std::vector<TRequest> GetRequests();
    // For CFakeVtpProxy::SetSessionServer; the gateway must outlive the proxy's use.
    CFakeVtpProxy::TSessionServer AsSessionServer();

private:
    CFakeVtpProxy::TSessionReply Serve(const uint8_t* pData, size_t uiLength);

    std::mutex m_lock;
    std::map<std::string, TAnswer> m_answers;
    std::vector<TRequest> m_requests;
};

} // namespace Zeq::Testing
