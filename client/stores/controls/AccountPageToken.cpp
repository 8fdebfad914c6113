/*
 * Builds the request that hands over a GUID, judges the answer and puts the same GUID into the
 * page address. MakeRequest has to come before GetUrl, which uses the GUID kept there. The answer
 * checks are static and do not compare GUIDs.
 */
#include "client/stores/controls/AccountPageToken.h"

#include "platform/web/WebRequest.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

namespace {

constexpr uint16_t kResultAccepted = 1;

} // namespace

void CAccountPageToken::MakeRequest(const std::string& sGuid, CVoipSignalingMessageV2& message)
{
    m_sGuid = sGuid;
    message.HasHeader = true;
    message.Header.uiMessageType = kRequestType;
    message.HasGuidV1 = true;
    message.GuidV1.sGuid = m_sGuid;
}

bool CAccountPageToken::IsAnswer(const CVoipSignalingMessageV2& answer)
{
    return answer.Header.uiMessageType == kAnswerType;
}

bool CAccountPageToken::IsAccepted(const CVoipSignalingMessageV2& answer)
{
    return IsAnswer(answer) && answer.HasResultV1 && answer.ResultV1.uiResultCode == kResultAccepted;
}

std::string CAccountPageToken::GetUrl(
    const std::string& sAutoLogonUrl, const std::string& sUserName, int32_t iActionId) const
{
    // The address carries a GUID that logs the user on, so it is built for https pages only.
    if (!StartsWithIgnoringAsciiCase(sAutoLogonUrl, "https://"))
        return {};
    return sAutoLogonUrl + "?username=" + Platform::UrlEncode(sUserName)
        + "&guid=" + Platform::UrlEncode(m_sGuid) + "&actionid=" + std::to_string(iActionId);
}

} // namespace Zeq::Ng
