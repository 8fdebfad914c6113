/*
 * Completes an outgoing signaling message with the fields the kernel adds to its sends, encodes it
 * and hands a copy of the bytes to the services. Calls of type 3 or 4 take their sequence number
 * from the call and add a source element; other messages draw on the kernel's own counter. A
 * record the services refuse becomes an evSERVER_ERROR event, while one sent in server mode can
 * restart the heartbeat timer.
 */
#include <vector>

#include "client/kernel/AccountStore.h"
#include "client/kernel/CommandLine.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/PhoneInfoList.h"
#include "client/kernel/WipeString.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/TimerQueue.h"
#include "framework/core/ZeqBase.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

namespace {

constexpr uint32_t kKeyExchangeType = 203;
constexpr uint32_t kUserInfoListType = 23;
constexpr uint32_t kHeartbeatType = 2;
constexpr uint32_t kHeadRoom = 18;
constexpr uint32_t kModeServer = 2;
constexpr int32_t kOtherPartyThroughServer = 3;
constexpr uint32_t kClientProcess = 1;
constexpr uint32_t kClientCallProcess = 12;

bool IsDirectCall(const IServerMessageCall& call)
{
    return call.GetCallType() == 3 || call.GetCallType() == 4;
}

} // namespace

// uiMode works in both directions: a call whose other-party type is 3 overwrites it with 2, and
// the caller sees the change.
bool CKernel::SendToServer(CVoipSignalingMessageV2& message, uint32_t& uiMode, IServerMessageCall* pCall, int32_t iCallId)
{
    // Held to the end, so that taking a sequence number and handing over the record are one step
    // for threads that come through here.
    Synchronization::CFrameworkLock lock;
    const std::string sUserName = GetAccountStore().GetUserName();
    message.HasHeader = true;
    message.Header.iSessionId = static_cast<int32_t>(m_uiSessionId);

    std::string sOption;
    // Assigned in both cases, so a flag already set in the message is cleared when the option is
    // absent.
    message.HasServiceProcessorV1 = GetCommandLineOption("ServiceProcessor", sOption);
    if (message.HasServiceProcessorV1)
        message.ServiceProcessorV1.sText = sOption;
    message.HasResellerModuleV1 = GetCommandLineOption("ResellerModule", sOption);
    if (message.HasResellerModuleV1)
        message.ResellerModuleV1.sText = sOption;

    if (pCall != nullptr && pCall->GetOtherPartyType() == kOtherPartyThroughServer)
        uiMode = kModeServer;
    const bool bPeer = pCall != nullptr && IsDirectCall(*pCall);
    message.Header.bForCall = bPeer;
    if (bPeer) {
        // -1 stands for "no id given"; only a direct call replaces it with its own id.
        if (iCallId == -1)
            iCallId = pCall->GetCallId();
        message.HasSourceV3 = true;
        message.SourceV3.uiKind = 1;
        message.SourceV3.bFirstFlag = false;
        message.SourceV3.sNumber = sUserName;
        message.SourceV3.bSecondFlag = CPhoneInfoList::GetInstance().IsPresentationRestricted();
        message.SourceV3.uiValue = static_cast<uint16_t>(pCall->GetSourceValue());
        message.Header.iSequenceNumber = pCall->TakeP2PSequence();
    } else {
        // The number is taken before the increment: after a reset to 0 the first message carries 0
        // and the next 1.
        message.Header.iSequenceNumber = static_cast<int32_t>(m_uiSequenceNumber++);
    }

    // The key exchange carries the public key itself, so it is the one type sent unencrypted.
    const bool bEncrypt = message.Header.uiMessageType != kKeyExchangeType;
    // The user-info list goes out under each owner's name.
    const std::string& sHeaderName = message.Header.uiMessageType == kUserInfoListType ? message.Header.sUsername : sUserName;
    // An encoding failure returns without raising evSERVER_ERROR, unlike a refused record below.
    if (!message.Encode(bPeer ? kClientCallProcess : kClientProcess, sHeaderName, kHeadRoom, bEncrypt))
        return false;
    std::vector<uint8_t> record(message.GetEncodedData(), message.GetEncodedData() + message.GetEncodedLength());
    const bool bSent = m_pServices->SendRecord(record.data(), static_cast<uint32_t>(record.size()), bEncrypt, uiMode, iCallId);
    // The copy may hold a password in clear.
    WipeBytes(record);
    if (!bSent) {
        CZeqBase::GetInstance().Trace("Kernel: the engine refused message type %u", message.Header.uiMessageType);
        HandleEvent(evSERVER_ERROR, nullptr, nullptr);
        return false;
    }
    // Any message through the server keeps the link alive like a heartbeat.
    if (m_bHeartbeatRearm && message.Header.uiMessageType != kHeartbeatType && uiMode == kModeServer)
        m_pServices->KernelTimers().ResetTimer(tmHeartbeat, 0, 0, 0);
    return true;
}

} // namespace Zeq::Ng
