/*
 * Builds common parts of signaling messages: a contact record from an account, a status message,
 * and the flag and result parts that are added to a message the caller already has.
 */
#include "testing/service/FakeServerMessages.h"

namespace Zeq::Testing {

using CMessage = CVoipSignalingMessageV2;

CMessage::IEUserInfoV2 UserInfo(const TFakeAccount& account, uint16_t uiStatus)
{
    CMessage::IEUserInfoV2 info;
    info.uiContactKind = 1;
    info.sUsername = account.sUserName;
    info.sDisplayName = account.sDisplayName;
    info.eStatus = static_cast<CMessage::EUserStatus>(uiStatus);
    // Stops at the shorter of the two lists: mobiles beyond the size of aPhoneNumbers are left
    // out, and unused slots keep their defaults.
    for (size_t i = 0; i < account.mobiles.size() && i < info.aPhoneNumbers.size(); ++i)
        info.aPhoneNumbers[i] = {::Signaling::Enums::pntMobile, account.mobiles[i]};
    return info;
}

// A contact's status (110).
CMessage StatusMessage(const std::string& sUserName, uint16_t uiStatus)
{
    CMessage status;
    status.HasHeader = true;
    status.Header.uiMessageType = 110;
    status.HasUsernameV1 = true;
    status.UsernameV1.sUsername = sUserName;
    status.HasUserstatusV2 = true;
    status.UserstatusV2.uiStatus = uiStatus;
    return status;
}

void SetMutualFlags(CMessage& message)
{
    // The part's presence flag is set along with its first three flags; the rest of the message
    // stays as the caller filled it.
    message.HasType311 = true;
    for (size_t i = 0; i < 3; ++i)
        message.Type311.aFlags[i] = true;
}

void SetResult(CMessage& message, uint16_t uiCode, const std::string& sText)
{
    // A second call replaces the earlier code and text.
    message.HasResultV1 = true;
    message.ResultV1.uiResultCode = uiCode;
    message.ResultV1.sResultText = sText;
}

} // namespace Zeq::Testing
