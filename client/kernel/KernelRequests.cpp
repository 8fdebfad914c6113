/*
 * Builds the kernel's simpler messages: a sender fills a fresh message with its type and elements
 * and passes it to Send, which hands it to SendToServer in mode 1 and without a call. The result
 * is that of SendToServer, so after a refused record evSERVER_ERROR has already been raised when
 * false comes back. The key exchange also restarts the sequence numbers that later messages
 * continue.
 */
#include "client/kernel/Kernel.h"
#include "platform/TickSource.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

namespace {

constexpr uint32_t kModeAutomatic = 1;
constexpr uint16_t kUnitMilliseconds = 2;
constexpr uint16_t kUnitSeconds = 3;
constexpr uint32_t kMaxPublicKeyBlob = 100;

} // namespace

// SendToServer takes the mode by reference, so it needs a variable; a changed mode is not passed
// on to the caller.
bool CKernel::Send(CVoipSignalingMessageV2& message)
{
    uint32_t uiMode = kModeAutomatic;
    return SendToServer(message, uiMode);
}

bool CKernel::SendSimple(uint32_t uiType)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = uiType;
    return Send(message);
}

bool CKernel::SendKeyExchange()
{
    uint8_t blob[kMaxPublicKeyBlob];
    uint32_t uiLength = 0;
    // Without a key the function leaves early, and the running sequence count is kept.
    if (!m_cryptoSession.GetPublicKey(blob, sizeof(blob), uiLength))
        return false;
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 203;
    // Must come before Send, which draws the number: the key exchange then carries 0 and the
    // message after it 1.
    m_uiSequenceNumber = 0;
    message.HasTickCountV1 = true;
    message.TickCountV1.iTickCount = static_cast<int32_t>(Platform::GetTickCount());
    message.HasCryptoKeyV1 = true;
    // Copies only the uiLength bytes that were filled in, not the whole 100-byte buffer.
    message.CryptoKeyV1.tKey.aBytes.assign(blob, blob + uiLength);
    return Send(message);
}

bool CKernel::SendHeartbeat(int32_t iIntervalMs)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 2;
    // -1 leaves the interval element out, giving a bare heartbeat.
    if (iIntervalMs != -1) {
        message.HasHeartbeatIntervalV1 = true;
        message.HeartbeatIntervalV1.uiUnit = kUnitSeconds;
        // Whole seconds, rounded down: 30000 becomes 30, and 1999 becomes 1.
        message.HeartbeatIntervalV1.iValue = iIntervalMs / 1000;
    }
    return Send(message);
}

bool CKernel::SendLogoff()
{
    return SendLogoff(0, "Unknown reason for logoff");
}

bool CKernel::SendLogoff(uint32_t uiReasonCode, const std::string& sReasonText)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 4;
    message.HasReasonV1 = true;
    message.ReasonV1.uiReasonCode = uiReasonCode;
    message.ReasonV1.sReasonText = sReasonText;
    return Send(message);
}

bool CKernel::SendMissingIEError()
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 201;
    message.HasResultV1 = true;
    message.ResultV1.uiResultCode = 30;
    message.ResultV1.uiResultDetail = 0;
    message.ResultV1.sResultText = "Missing mandatory IE in received message";
    return Send(message);
}

// Sends the interval unchanged in milliseconds: 45000 stays 45000 with unit 2, where SendHeartbeat
// would send 45 with unit 3.
bool CKernel::SendHeartbeatIntervalAck(int32_t iIntervalMs)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 20;
    message.HasHeartbeatIntervalV1 = true;
    message.HeartbeatIntervalV1.uiUnit = kUnitMilliseconds;
    message.HeartbeatIntervalV1.iValue = iIntervalMs;
    return Send(message);
}

bool CKernel::SendUserStatus(uint16_t uiStatus)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 16;
    message.HasUserstatusV2 = true;
    message.UserstatusV2.uiStatus = uiStatus;
    message.UserstatusV2.bFlag = false;
    return Send(message);
}

bool CKernel::SendDeleteContact(const std::string& sUserName)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 7;
    message.HasUsernameV1 = true;
    message.UsernameV1.sUsername = sUserName;
    return Send(message);
}

// iKind must already be an EContactType value, as the cast does not check it.
bool CKernel::SendRenameContact(const std::string& sUserName, const std::string& sDisplayName, int32_t iKind)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 29;
    message.HasUsernameV1 = true;
    message.UsernameV1.sUsername = sUserName;
    message.HasDisplayNameV1 = true;
    message.DisplayNameV1.sDisplayName = sDisplayName;
    message.HasContactTypeV1 = true;
    message.ContactTypeV1.eContactType = static_cast<CVoipSignalingMessageV2::EContactType>(iKind);
    return Send(message);
}

bool CKernel::SendDisplayPictureChecksum(int32_t iChecksum)
{
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 35;
    message.HasDisplayPictureChecksumV1 = true;
    message.DisplayPictureChecksumV1.iChecksum = iChecksum;
    return Send(message);
}

// Like the two senders below, this sets no elements of its own; SendToServer still adds the header
// fields and any command line options.
bool CKernel::SendType133()
{
    return SendSimple(133);
}

bool CKernel::SendType803()
{
    return SendSimple(803);
}

bool CKernel::SendType10000()
{
    return SendSimple(10000);
}

} // namespace Zeq::Ng
