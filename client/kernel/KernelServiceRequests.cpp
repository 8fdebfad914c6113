// Requests about the account and the service: search, password, client
// information and statistics, mail and queued messages.
#include <algorithm>
#include <cstdint>
#include <ctime>

#include "client/kernel/Kernel.h"
#include "client/kernel/WipeString.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "util/UsageStatistics.h"

namespace Zeq::Ng {

namespace {

constexpr char kQueuedMessageApplication[] = "ZeriDarevo";

// Sets the value together with its Has flag, which marks the element as present in the message.
// The id lets an answer be matched to its request.
void SetQueryId(CVoipSignalingMessageV2& message, int32_t iQueryId)
{
    message.HasQueryIdV1 = true;
    message.QueryIdV1.iQueryId = iQueryId;
}

} // namespace

bool CKernel::SendSearch(const CVoipSignalingMessageV2::IESearchInfoV2& search, int32_t iQueryId)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 8;
    SetQueryId(message, iQueryId);
    message.HasSearchInfoV2 = true;
    message.SearchInfoV2 = search;
    return Send(message);
}

// Uses the same message type 8 as SendSearch; the two differ only in which version of the search
// element is present.
bool CKernel::SendSearchV3(const CVoipSignalingMessageV2::IESearchInfoV3& search, int32_t iQueryId)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 8;
    SetQueryId(message, iQueryId);
    message.HasSearchInfoV3 = true;
    message.SearchInfoV3 = search;
    return Send(message);
}

// Both passwords are taken by non-const reference because they are wiped here, whether or not the
// send succeeds. A caller that wants to try again must get them anew.
bool CKernel::SendChangePassword(std::string& sNewPassword, std::string& sOldPassword)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 11;
    message.HasPasswordV1 = true;
    message.PasswordV1.sPassword = sNewPassword;
    message.HasOldPasswordV1 = true;
    message.OldPasswordV1.sOldPassword = sOldPassword;
    AddAdapterAddress(message);
    AddPublicKeyText(message);
    AddPrivateAddress(message);
    // The result is kept so that the wiping can follow: Send still needs the passwords, and the
    // message holds copies of its own, which makes four strings to wipe.
    const bool bSent = Send(message);
    WipeString(message.PasswordV1.sPassword);
    WipeString(message.OldPasswordV1.sOldPassword);
    WipeString(sNewPassword);
    WipeString(sOldPassword);
    return bSent;
}

bool CKernel::SendClientInfo(const CUsageStatistics& statistics, std::time_t tNow)
{
    // The counters in the order the server reads them; the click-to-call
    // counters are not sent.
    static constexpr EUsageCounter kCounters[] = {eUsageStarts, eUsageManStops, eUsageCrashes, eUsageAutoStops,
        eUsageLogonOk, eUsageLogonFail, eUsageStartPSTN, eUsageStartP2P, eUsageConnPSTN, eUsageConnP2P};
    // The date and time go out in the machine's local time zone. localtime_r writes into this
    // variable and not into a buffer shared with other threads.
    std::tm local {};
    localtime_r(&tNow, &local);
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 20;
    message.HasClientStatsV2 = true;
    auto& stats = message.ClientStatsV2;
    // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2 and
    // is sent as 2024 and 3.
    stats.tDate = {static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
        static_cast<uint16_t>(local.tm_mday)};
    stats.tTime = {static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
        static_cast<uint16_t>(local.tm_sec)};
    // The table fills only the first ten places, so the array is cleared first and any place after
    // them goes out as 0. A counter's position is its only label: inserting one in the middle of
    // the table would shift all that follow.
    stats.aCounters.fill(0);
    for (size_t i = 0; i < std::size(kCounters); ++i)
        stats.aCounters[i] = statistics.GetCounter(kCounters[i]);
    AddProductVersion(message, nullptr);
    AddQevInfo(message);
    return Send(message);
}

// Shares message type 20 with SendClientInfo but carries a different element, and neither the date
// nor the product version.
bool CKernel::SendClientStats(const CVoipSignalingMessageV2::IEAutoModifyContactStatsV1& stats)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 20;
    message.HasAutoModifyContactStatsV1 = true;
    message.AutoModifyContactStatsV1 = stats;
    AddQevInfo(message);
    return Send(message);
}

// Identifies the machine with the same three additions as a password change: adapter address,
// public key text and private address.
bool CKernel::SendType21(const std::string& sEmail)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 21;
    message.HasEmailAddressV1 = true;
    message.EmailAddressV1.sEmailAddress = sEmail;
    AddAdapterAddress(message);
    AddPublicKeyText(message);
    AddPrivateAddress(message);
    return Send(message);
}

bool CKernel::SendMailRequestMessage(const CVoipSignalingMessageV2::IEMailRequestV1& mail)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 22;
    message.HasMailRequestV1 = true;
    message.MailRequestV1 = mail;
    return Send(message);
}

bool CKernel::SendQueuedMessage(const std::string& sText, const TDateTime& tWhen, uint16_t uiValue)
{
    // An empty text is refused before anything is built, so false can mean this as well as a
    // failed send.
    if (sText.empty())
        return false;
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 602;
    message.HasQueuedMessageV2 = true;
    auto& queued = message.QueuedMessageV2;
    queued.sFirstText = kQueuedMessageApplication;
    queued.iValue = 0;
    queued.tDateTime = tWhen;
    queued.uiValue = uiValue;
    queued.sMessageText = sText;
    message.HasBinaryDataV1 = true;
    // The text travels a second time as binary data, whose length is a 16-bit number. The limit
    // comes before the cast: of 70000 bytes the first 65535 are sent, whereas the bare cast would
    // wrap to 4464.
    message.BinaryDataV1.SetData(reinterpret_cast<const uint8_t*>(sText.data()),
        static_cast<uint16_t>(std::min<size_t>(sText.size(), UINT16_MAX)));
    return Send(message);
}

bool CKernel::SendQueuedMessageAck(int32_t iMessageId)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 603;
    message.HasQueuedMessageV2 = true;
    // The id of the acknowledged message goes into iValue, the field that SendQueuedMessage sends
    // as 0.
    message.QueuedMessageV2.iValue = iMessageId;
    message.HasResultV1 = true;
    message.ResultV1.uiResultCode = 1;
    return Send(message);
}

} // namespace Zeq::Ng
