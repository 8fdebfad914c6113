/*
 * Connects the kernel with its two sources of incoming data, the connection server's transport and
 * the engine, and with the way out for records. Transport bytes go to m_channel; engine records
 * are sorted by kind into signaling, media and keep-alives. Signaling that decodes and has its
 * mandatory elements goes to the dispatcher, and the rest to OnDecodeFailure, which may end the
 * log-on. Both entrances take the framework lock before they touch shared state. The remaining
 * methods are short adapters to the dispatcher, the cipher, the trace and the services.
 */
#include <vector>

#include "client/calls/p2p/P2PEngine.h"
#include "client/calls/p2p/P2PReference.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/UNSSessionReceiver.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "protocol/signaling/ValueCodec.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

namespace {

using Synchronization::CFrameworkLock;

constexpr uint32_t kServerProcess = 2;
constexpr uint32_t kLogoffMissingElement = 4;
constexpr int32_t kServerCallId = 64;
constexpr int32_t kServerRawCallId = -2;

bool IsKind(const CP2PReference* pOwner, int32_t iKind)
{
    return pOwner != nullptr && pOwner->GetKind() == iKind;
}

} // namespace

void CKernel::OnMessage(const uint8_t* pData, uint32_t uiLength)
{
    // Under the lock: the cipher's key stream is shared with the senders.
    CFrameworkLock lock;
    m_channel.OnConnectionServerData(pData, uiLength);
}

// Server flag 1 marks a record for the channel, which is passed on undecoded; other signaling is
// decoded here as a V2 message.
void CKernel::OnEngineRecord(uint32_t uiKind, int32_t iCallId, const uint8_t* pData, uint32_t uiLength,
    uint32_t uiCodec, uint16_t uiSequence, uint32_t uiServerFlag)
{
    CFrameworkLock lock;
    switch (uiKind) {
    case pnSignaling:
        if (uiServerFlag == 1) {
            m_channel.OnServerRecord(pData, uiLength, iCallId);
        } else {
            CVoipSignalingMessageV2 message;
            // The same message object goes to OnDecodeFailure, which reads from it which error
            // occurred.
            if (message.Decode(kServerProcess, pData, uiLength, true) && message.CheckMandatoryIEs(false, kServerProcess))
                DispatchServerMessage(iCallId, message);
            else
                OnDecodeFailure(message, pData, uiLength);
        }
        break;
    case pnMedia:
        // Media goes to calls alone; a session's id, an unknown id or -1 drops the data.
        // Keep-alives below are accepted by sessions as well.
        if (iCallId != -1) {
            CP2PReference* pOwner = m_pServices->GetReference(iCallId);
            if (IsKind(pOwner, CP2PReference::kindCall))
                pOwner->OnData(pData, uiLength, uiCodec, uiSequence);
        }
        break;
    case pnKeepAlive:
        if (iCallId != -1) {
            CP2PReference* pOwner = m_pServices->GetReference(iCallId);
            if (IsKind(pOwner, CP2PReference::kindCall) || IsKind(pOwner, CP2PReference::kindSession))
                pOwner->OnKeepAlive(pData, uiLength);
        }
        break;
    default:
        break;
    }
}

void CKernel::Dispatch(CVoipSignalingMessageV2& message, int32_t iCallId)
{
    DispatchServerMessage(iCallId, message);
}

// Any failure raises the error event, but only a missing mandatory element in a message from the
// server leads to a log-off.
void CKernel::OnDecodeFailure(CVoipSignalingMessageV2& message, const uint8_t* pData, uint32_t uiLength)
{
    HandleEvent(evMESSAGE_ERROR, nullptr, nullptr);
    if (message.GetLastError() != seMandatoryMissing)
        return;
    // The header is read again from the raw bytes. If even that fails, the sender is unknown and
    // nobody is logged off.
    CVoipSignalingMessageV2 peek;
    CVoipSignalingMessageV2::IEHeader header;
    // Only the server is logged off for its own faulty message.
    if (!peek.PeekHeader(pData, uiLength, header) || header.bForCall)
        return;
    // The error report goes out before the log-off, and both precede the fall to NULL_STATE. The
    // reconnect is scheduled last.
    SendMissingIEError();
    SendLogoff(kLogoffMissingElement, "Missing mandatory IE in message:\n" + message.Dump());
    SetState(NULL_STATE);
    ScheduleReconnect();
}

void CKernel::ReceiveNotification(const CUserNotificationClientMessage& notification)
{
    CUserNotificationClientMessage outcome;
    CUNSSessionReceiver::Receive(m_pServices->SessionTimers(), notification, outcome);
}

void CKernel::Trace(const std::string& sText)
{
    // The text is passed as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    CZeqBase::GetInstance().Trace("%s", sText.c_str());
}

void CKernel::Decrypt(uint8_t* pData, uint32_t uiLength)
{
    m_cryptoSession.Decrypt(pData, uiLength, true, 0);
}

// The services are handed a writable buffer, while pData is const, hence the copy. The record type
// is passed on as the mode.
bool CKernel::SendRecord(const uint8_t* pData, uint32_t uiLength, uint8_t uiRecordType, bool bEncrypt, int32_t iCallId)
{
    // The engine names the server's raw slot -2.
    std::vector<uint8_t> record(pData, pData + uiLength);
    uint32_t uiMode = uiRecordType;
    // Call id 64 becomes -2; another id, such as 3, is passed on unchanged.
    return m_pServices->SendRecord(record.data(), static_cast<uint32_t>(record.size()), bEncrypt, uiMode,
        iCallId == kServerCallId ? kServerRawCallId : iCallId);
}

void CKernel::Write(const uint8_t*, uint32_t uiLength)
{
    CZeqBase::GetInstance().Trace("Kernel: %u bytes for the connection-server session not sent", uiLength);
}

} // namespace Zeq::Ng
