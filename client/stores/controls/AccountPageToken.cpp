#include "client/stores/controls/AccountPageToken.h"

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
    if (!StartsWithIgnoringAsciiCase(sAutoLogonUrl, "https://"))
        return {};
    return sAutoLogonUrl + "?username=" + PercentEncode(sUserName) + "&guid=" + PercentEncode(m_sGuid)
        + "&actionid=" + std::to_string(iActionId);
}

std::string CAccountPageToken::PercentEncode(std::string_view sValue)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string sOut;
    for (char c : sValue) {
        const auto uc = static_cast<unsigned char>(c);
        if ((uc >= 'A' && uc <= 'Z') || (uc >= 'a' && uc <= 'z') || (uc >= '0' && uc <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~') {
            sOut += c;
        } else {
            sOut += '%';
            sOut += kHex[uc >> 4];
            sOut += kHex[uc & 0x0F];
        }
    }
    return sOut;
}

} // namespace Zeq::Ng
