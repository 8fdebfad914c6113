#pragma once
// The one-time GUID that logs the user on to the account web page without
// a password: the request that hands the GUID to the service, the answer
// that accepts it and the page's address that carries it. Shared by the
// history list's account links and the start pane's account link. Any
// thread; the caller keeps the request state.
#include <cstdint>
#include <string>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

class CAccountPageToken
{
public:
    static constexpr uint32_t kRequestType = 33;
    static constexpr uint32_t kAnswerType = 132;
    // The kernel's time-out of the request, and when its asker gives up.
    static constexpr uint32_t kRequestTimeoutMs = 5000;
    static constexpr uint32_t kGiveUpMs = 7000;

    // Fills a fresh message as the request that hands a new GUID to the
    // service; the GUID is kept.
    void MakeRequest(const std::string& sGuid, CVoipSignalingMessageV2& message);
    // The GUID of the last request; empty before the first.
    const std::string& GetGuid() const { return m_sGuid; }

    // The answer of the kind that accepts or refuses the GUID.
    static bool IsAnswer(const CVoipSignalingMessageV2& answer);
    // The service took the GUID: the page logs the user on.
    static bool IsAccepted(const CVoipSignalingMessageV2& answer);

    // "<page>?username=<user>&guid=<guid>&actionid=<action>" with the user
    // name and GUID percent-encoded; empty unless the page is https.
    std::string GetUrl(const std::string& sAutoLogonUrl, const std::string& sUserName, int32_t iActionId) const;

private:
    std::string m_sGuid;
};

} // namespace Zeq::Ng
