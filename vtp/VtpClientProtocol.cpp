/*
 * Multiplexes sessions and voice streams over one proxy connection through a table of channel
 * records. A start call claims a record, makes it Active and sends a request. Later sends put the
 * channel number in front of the bytes and pass them to the writer. Incoming bytes are buffered by
 * Rx_Receive and cut into frames by DecodeFrame, which routes them by channel to the control,
 * session or voice handlers and on to the registered receiver. A client stop moves a record to
 * Stopping or Closing, and the proxy's end message or a lost connection makes it Free. One control
 * message object serves both directions, so received values must be read before the next control
 * send.
 */
#include "vtp/VtpClientProtocol.h"

#include "framework/core/FormatText.h"
#include "framework/messaging/ByteOrder.h"

#include <cstdarg>
#include <cstring>

namespace Zav {

using Zeq::Ng::Connections::Zav::_Private::CVTPSessionMessage;
using Zeq::Ng::Messaging::ReadUInt16;
using Zeq::Ng::Messaging::ReadUInt32;
using Zeq::Ng::Messaging::WriteUInt32;

namespace {

// Prefix for reports from the whole receive path. DecodeFrame, OnControlMessage, ReceivedChannel
// and OnChannelEvent share it, so a report with this name does not tell which of them wrote it.
constexpr const char* kRx = "Zav::CVtpClientProtocol::Rx_DecodeFromProxyPrivate";
// This text and the next two are the default reasons OnChannelEnd uses when the proxy's message
// carries no reason element of its own.
constexpr const char* kProxyEndSession = "Proxy issued or forwarded end session";
constexpr const char* kConnectFailed = "A connection could not be established";
constexpr const char* kRefused = "Session refused by VtpProxy";
constexpr const char* kTcpSend = "Zav::CVtpClientProtocol::Tx_VtpTcpSendData";

// True while the receiver is still owed callbacks. Stopping counts, because after a non-silent
// stop the receiver waits for the end. Closing does not, because the client asked to hear nothing
// more.
bool IsLive(const TVtpChannel& channel)
{
    return channel.eState == TVtpChannel::Active || channel.eState == TVtpChannel::Stopping;
}

} // namespace

CVtpClientProtocol::CVtpClientProtocol()
{
    // Record i serves channel i + 1, so index 0 is channel 1 and index 254 is channel 255. Channel
    // number 0 has no record because it carries control messages.
    for (unsigned i = 0; i < kChannelCount; ++i) {
        m_channels[i].btChannel = static_cast<uint8_t>(i + 1);
    }
    ResetReceiveBuffer();
}

void CVtpClientProtocol::Init(IOs_UtcTime* pUtcTime, IVtpClientProtocolTx* pTx, IVtpClientProtocolReport* pReport)
{
    m_pUtcTime = pUtcTime;
    m_pTx = pTx;
    m_pReport = pReport;
    m_bActive = true;
    m_uiAllocationIndex = 0;
    ResetReceiveBuffer();
    // Records are freed without calling their receivers or sending anything to the proxy.
    // StopAllSessions is the call that tells receivers about the loss.
    for (TVtpChannel& channel : m_channels) {
        channel.eState = TVtpChannel::Free;
    }
}

void CVtpClientProtocol::Report(const char* pszFormat, ...)
{
    // Without a report interface the text is not even formatted, so reporting is allowed before
    // Init.
    if (m_pReport == nullptr) {
        return;
    }
    va_list args;
    va_start(args, pszFormat);
    const std::string sText = Zeq::Ng::FormatTextV(pszFormat, args);
    va_end(args);
    m_pReport->ReportText(sText);
}

// Returns to an empty buffer of the initial size, which also gives back the memory of a buffer
// grown by a large frame. During a receive loop it only sets a flag, which Rx_Receive acts on once
// the current frame's handler has returned.
void CVtpClientProtocol::ResetReceiveBuffer()
{
    // Cleared in both cases, so whatever is pending when the loop sees the drop flag arrived after
    // the reset and must be kept.
    m_rxPending.clear();
    if (m_bReceiving) {
        // A receiver may still read a payload inside the buffer.
        m_bDropBuffered = true;
        return;
    }
    m_rxBuffer = std::vector<uint8_t>(kInitialReceiveBuffer);
    m_uiRxStart = 0;
    m_uiRxEnd = 0;
}

void CVtpClientProtocol::ResumeInternetTime()
{
    if (m_pUtcTime != nullptr) {
        m_pUtcTime->ResumeInternetTime();
    }
}

// Takes one ended session off the count and announces when the last one is gone. The guard keeps
// the count from going below zero, where later starts and ends would no longer meet at zero.
void CVtpClientProtocol::EndSessionCount()
{
    if (m_iSessionCount <= 0) {
        Report("Something went wrong with counting the sessions???");
        return;
    }
    if (--m_iSessionCount == 0 && m_pReport != nullptr) {
        m_pReport->NoMoreActiveSessions();
    }
}

// Ends channels locally after a connection loss, with no EndSession to the proxy. The closing
// report is made once for the whole call, even if no channel was open.
void CVtpClientProtocol::StopAllSessions(int iConnection)
{
    for (TVtpChannel& channel : m_channels) {
        if (channel.eState == TVtpChannel::Free || (iConnection != 0 && channel.iConnection != iConnection)) {
            continue;
        }
        // A channel the client stopped silently has already resumed the time.
        const bool bTellReceiver = IsLive(channel);
        // Freed before the callback, so the receiver finds a channel it can no longer send on:
        // IsSendable and Tx_StopSession both require Active.
        channel.eState = TVtpChannel::Free;
        if (!bTellReceiver) {
            continue;
        }
        if (channel.eKind == TVtpChannel::VtpTcp) {
            channel.pRxVtp->OnSessionEnded(&channel, channel.pContext, 0, kLostConnectionReason);
        } else {
            CloseVoiceChannel(channel, 0, kLostConnectionReason);
        }
    }
    m_iSessionCount = 0;
    ResetReceiveBuffer();
    if (m_pReport != nullptr) {
        m_pReport->NoMoreActiveSessions();
    }
}

// Shared end of a voice channel for a lost connection and for an end sent by the proxy. It undoes
// the SuspendInternetTime of Tx_UdpRtpSessionStart. A silent stop does not come through here and
// resumes the time itself.
void CVtpClientProtocol::CloseVoiceChannel(TVtpChannel& channel, int iCode, const std::string& sReason)
{
    ResumeInternetTime();
    channel.pRxRtp->OnRxRtpClosed(&channel, channel.pContext, iCode, sReason);
}

// ---- sending

void CVtpClientProtocol::SendPieces(int iConnection, const uint8_t* pData, size_t uiLength)
{
    if (m_pTx == nullptr) {
        return;
    }
    // Cuts the data into pieces of at most kMaxSendPiece, in order. For example, 40000 bytes go
    // out as 16384, 16384 and 7232. A length of zero sends nothing.
    while (uiLength > 0) {
        const auto uiPiece = static_cast<unsigned>(uiLength < kMaxSendPiece ? uiLength : kMaxSendPiece);
        m_pTx->Send(iConnection, pData, uiPiece);
        pData += uiPiece;
        uiLength -= uiPiece;
    }
}

// Encodes the message behind five reserved bytes and then writes the channel and length into them,
// so header and body leave as one block without another copy. The length excludes the header: a
// 300 byte body on channel 3 gets the header 3, 0, 0, 1, 44 and makes 305 bytes.
void CVtpClientProtocol::SendMessage(int iConnection, uint8_t btChannel, Zeq::Ng::Messaging::CMessage& message)
{
    // The reserve must be set before Encode, or there would be no room in front of the body for
    // the header.
    message.SetHeaderReserve(kFrameHeaderSize);
    message.Encode();
    // The header reserve at the start of the calling thread's encode buffer
    // is ours to fill.
    auto* pFrame = const_cast<uint8_t*>(message.GetEncodedData());
    pFrame[0] = btChannel;
    WriteUInt32(pFrame + 1, message.GetEncodedLength());
    SendPieces(iConnection, pFrame, size_t {kFrameHeaderSize} + message.GetEncodedLength());
}

void CVtpClientProtocol::SendControlMessage(int iConnection)
{
    SendMessage(iConnection, 0, m_controlMessage);
}

void CVtpClientProtocol::Tx_ClientIdentification(
    int iConnection, int iMajorVersion, int iMinorVersion, int iBuild, const std::string& sDescription)
{
    // After Deactivate the identification is dropped without a report. The other Tx_ methods do
    // not look at this flag.
    if (!m_bActive) {
        return;
    }
    m_controlMessage.Clear();
    m_controlMessage.SetMessageType(CVTPClientMessage::ClientIdentification);
    auto& identification = m_controlMessage.clientIdentification;
    identification.iMajorVersion.Set(iMajorVersion);
    identification.iMinorVersion.Set(iMinorVersion);
    identification.iBuild.Set(iBuild);
    identification.sDescription.Set(sDescription);
    identification.SetPresent(true);
    SendControlMessage(iConnection);
}

void CVtpClientProtocol::Tx_EchoDataRequest(
    int iConnection, IVtpClientProtocolEcho* pListener, const uint8_t* pData, unsigned uiLength)
{
    // There is one listener slot, so a newer request takes over the answers to earlier ones still
    // under way. With a null listener the answer is ignored in OnControlMessage.
    m_pEchoListener = pListener;
    m_controlMessage.Clear();
    m_controlMessage.SetMessageType(CVTPClientMessage::EchoDataRequest);
    // The bytes are not copied here, unlike in SendSessionData. The message is encoded before this
    // method returns, so the caller's data must stay valid until then.
    m_controlMessage.echoData.cData.SetData(pData, uiLength, false);
    m_controlMessage.echoData.SetPresent(true);
    SendControlMessage(iConnection);
}

// Searches from the record used last and stays on it while it is free. The first open takes index
// 0. A second finds it busy and moves to index 1, which is channel 2. If channel 2 is then closed
// with the index still there, the next open gets it again.
bool CVtpClientProtocol::AllocateChannel(const char* pszOperation, unsigned& uiIndex)
{
    // The index wraps at 254, so the last record (channel 255) is never used.
    if (m_channels[m_uiAllocationIndex].eState != TVtpChannel::Free) {
        // The loop makes one step more than the 254 records in the cycle, so it comes back to its
        // starting point before giving up. The check after it tells a find from a full table.
        for (unsigned i = 0; i < kChannelCount; ++i) {
            if (++m_uiAllocationIndex == kChannelCount - 1) {
                m_uiAllocationIndex = 0;
            }
            if (m_channels[m_uiAllocationIndex].eState == TVtpChannel::Free) {
                break;
            }
        }
        if (m_channels[m_uiAllocationIndex].eState != TVtpChannel::Free) {
            Report("%s All channels in use", pszOperation);
            return false;
        }
    }
    uiIndex = m_uiAllocationIndex;
    return true;
}

// Fills the claimed record and leaves the control message holding just the session number. The
// caller must add the type and its own fields and send it before anything else uses that message.
TVtpChannel* CVtpClientProtocol::OpenChannel(const char* pszOperation, int iConnection, TVtpChannel::EKind eKind,
    void* pContext, IVtpClientProtocolRxVtp* pRxVtp, IVtpClientProtocolRxRtp* pRxRtp, TVtpChannel** ppChannel)
{
    unsigned uiIndex = 0;
    if (!AllocateChannel(pszOperation, uiIndex)) {
        return nullptr;
    }
    TVtpChannel& channel = m_channels[uiIndex];
    // Counted when opened, not when the proxy confirms. A refusal or failed connection therefore
    // passes through EndSessionCount like a normal end.
    ++m_iSessionCount;
    *ppChannel = &channel;
    channel.eState = TVtpChannel::Active;
    channel.eKind = eKind;
    channel.pContext = pContext;
    channel.iConnection = iConnection;
    channel.pRxVtp = pRxVtp;
    channel.pRxRtp = pRxRtp;

    m_controlMessage.Clear();
    m_controlMessage.SetSessionNumber(channel.btChannel);
    return &channel;
}

void CVtpClientProtocol::SetDestination(const std::string& sAddress, int iPort)
{
    m_controlMessage.destinationAddress.sAddress.Set(sAddress);
    m_controlMessage.destinationAddress.iPort.Set(iPort);
    m_controlMessage.destinationAddress.SetPresent(true);
}

bool CVtpClientProtocol::Tx_UdpRtpSessionStart(int iConnection, void* pContext, const std::string& sAddress, int iPort,
    uint8_t btPayloadType, int iFrameSize, int iPayloadSize, IVtpClientProtocolRxRtp* pReceiver,
    TVtpChannel** ppChannel)
{
    constexpr const char* kOperation = "Zav::CVtpClientProtocol::Tx_UdpRtpSessionStart";
    // Checked before a channel is claimed, so a bad size leaves the table and the session count
    // untouched. Zero is accepted, and the upper limit is 4194304 bytes. DecodeFrame and
    // Tx_UdpRtpSendData cast this value to unsigned and depend on it not being negative.
    if (iPayloadSize < 0 || static_cast<uint32_t>(iPayloadSize) > kMaxFrameLength) {
        Report("%s Payload size %d is not valid", kOperation, iPayloadSize);
        return false;
    }
    TVtpChannel* pChannel
        = OpenChannel(kOperation, iConnection, TVtpChannel::VtpRtp, pContext, nullptr, pReceiver, ppChannel);
    if (pChannel == nullptr) {
        return false;
    }
    pChannel->iPayloadSize = iPayloadSize;
    // The channel byte is written once here and stays at the front of the send buffer, so each
    // voice send has only the payload to fill in.
    pChannel->sendBuffer[0] = pChannel->btChannel;
    pChannel->iSamplesPerFrame = iFrameSize;
    // The record may have served an earlier stream, so its counters restart at zero. OnVoiceFrame
    // measures the first frame's sequence against this zero.
    pChannel->btLastSequence = 0;
    pChannel->uiExtendedSequence = 0;
    pChannel->uiPreviousExtendedSequence = 0;
    pChannel->uiTimestamp = 0;

    m_controlMessage.SetMessageType(CVTPClientMessage::UdpRtpSessionRequest);
    SetDestination(sAddress, iPort);
    m_controlMessage.rtpSessionInfo.btPayloadType.Set(btPayloadType);
    m_controlMessage.rtpSessionInfo.iFrameSize.Set(iFrameSize);
    m_controlMessage.rtpSessionInfo.iPayloadSize.Set(iPayloadSize);
    m_controlMessage.rtpSessionInfo.SetPresent(true);
    SendControlMessage(iConnection);
    // Each successful voice start suspends once. The matching resume comes from CloseVoiceChannel
    // or from a silent stop, and a change to either path must keep these calls paired.
    if (m_pUtcTime != nullptr) {
        m_pUtcTime->SuspendInternetTime();
    }
    return true;
}

bool CVtpClientProtocol::Tx_VtpTcpSessionStart(int iConnection, void* pContext, const std::string& sAddress,
    int iPort, IVtpClientProtocolRxVtp* pReceiver, TVtpChannel** ppChannel)
{
    if (OpenChannel("Zav::CVtpClientProtocol::Tx_VtpTcpSessionStart", iConnection, TVtpChannel::VtpTcp, pContext,
            pReceiver, nullptr, ppChannel)
        == nullptr) {
        return false;
    }
    m_controlMessage.SetMessageType(CVTPClientMessage::VtpTcpSessionRequest);
    SetDestination(sAddress, iPort);
    SendControlMessage(iConnection);
    return true;
}

bool CVtpClientProtocol::Tx_PasServerSessionStart(
    int iConnection, IVtpClientProtocolRxVtp* pReceiver, TVtpChannel** ppChannel)
{
    if (OpenChannel("Zav::CVtpClientProtocol::Tx_PasServerSessionStart", iConnection, TVtpChannel::VtpTcp, nullptr,
            pReceiver, nullptr, ppChannel)
        == nullptr) {
        return false;
    }
    m_controlMessage.SetMessageType(CVTPClientMessage::PasServerSessionRequest);
    SendControlMessage(iConnection);
    return true;
}

// Guards the data sends. The kind matters as much as the state, because it decides the framing: a
// frame of the wrong kind would make the other side misjudge where the next one starts.
bool CVtpClientProtocol::IsSendable(const TVtpChannel* pChannel, TVtpChannel::EKind eKind, const char* pszOperation)
{
    if (pChannel->eState != TVtpChannel::Active) {
        Report("%s Not excecuted, session is not active", pszOperation);
        return false;
    }
    if (pChannel->eKind != eKind) {
        Report("%s channel %d is not registered as a %s channel", pszOperation, pChannel->btChannel,
            eKind == TVtpChannel::VtpTcp ? "VtpTcp" : "VtpRtp");
        return false;
    }
    return true;
}

void CVtpClientProtocol::Tx_UdpRtpSendData(TVtpChannel* pChannel, const uint8_t* pPayload)
{
    if (!IsSendable(pChannel, TVtpChannel::VtpRtp, "Zav::CVtpClientProtocol::Tx_UdpRtpSendData") || m_pTx == nullptr) {
        return;
    }
    // A voice frame carries no length, so pPayload must hold the full payload size given at the
    // start of the session.
    const auto uiSize = static_cast<unsigned>(pChannel->iPayloadSize);
    // The strict comparison leaves room for the channel byte, since uiSize + 1 bytes must fit. A
    // larger payload goes out directly from the caller's memory, after a separate send of the
    // channel byte. Nothing may be sent between those two calls, or the stream loses its framing.
    if (uiSize < pChannel->sendBuffer.size()) {
        std::memcpy(pChannel->sendBuffer.data() + 1, pPayload, uiSize);
        m_pTx->Send(pChannel->iConnection, pChannel->sendBuffer.data(), uiSize + 1);
    } else {
        m_pTx->Send(pChannel->iConnection, pChannel->sendBuffer.data(), 1);
        m_pTx->Send(pChannel->iConnection, pPayload, uiSize);
    }
}

void CVtpClientProtocol::SendSessionData(
    TVtpChannel* pChannel, const uint8_t* pData, unsigned uiLength, CVTPSessionMessage::EMessageType eType)
{
    m_txSessionMessage.Clear();
    m_txSessionMessage.SetMessageType(eType);
    // A copy: the bytes may be an encoding in the encode buffer this send reuses.
    m_txSessionMessage.endPointData.cData.SetData(pData, uiLength, true);
    m_txSessionMessage.endPointData.SetPresent(true);
    SendMessage(pChannel->iConnection, pChannel->btChannel, m_txSessionMessage);
}

// Wraps a message object as plain EndPointData. The type that requires encryption can be chosen
// only in the overload that takes bytes.
void CVtpClientProtocol::Tx_VtpTcpSendData(TVtpChannel* pChannel, Zeq::Ng::Messaging::CMessage& message)
{
    if (!IsSendable(pChannel, TVtpChannel::VtpTcp, kTcpSend)) {
        return;
    }
    m_txSessionMessage.Clear();
    m_txSessionMessage.SetMessageType(CVTPSessionMessage::EndPointData);
    m_txSessionMessage.endPointData.cData.SetMessage(message);
    m_txSessionMessage.endPointData.SetPresent(true);
    SendMessage(pChannel->iConnection, pChannel->btChannel, m_txSessionMessage);
}

void CVtpClientProtocol::Tx_VtpTcpSendData(
    TVtpChannel* pChannel, const uint8_t* pData, unsigned uiLength, bool bEncryptionRequired)
{
    if (!IsSendable(pChannel, TVtpChannel::VtpTcp, kTcpSend)) {
        return;
    }
    SendSessionData(pChannel, pData, uiLength,
        bEncryptionRequired ? CVTPSessionMessage::EndPointDataEncryptionRequired : CVTPSessionMessage::EndPointData);
}

void CVtpClientProtocol::Tx_StopSessionPrivate(TVtpChannel* pChannel)
{
    Tx_StopSession(pChannel, false);
}

// Sends EndSession but keeps the record and the session count until the proxy answers. Meanwhile
// AllocateChannel cannot hand the number to a new session, which late frames of the old one could
// reach. A second stop on the same channel is reported and sends nothing.
void CVtpClientProtocol::Tx_StopSession(TVtpChannel* pChannel, bool bSilent)
{
    if (pChannel->eState != TVtpChannel::Active) {
        Report("%s channel %d is not a registered channel", "Zav::CVtpClientProtocol::Tx_StopSessionPrivate",
            pChannel->btChannel);
        return;
    }
    if (bSilent) {
        // The time is resumed now because OnChannelEnd returns early for a Closing channel and
        // never reaches CloseVoiceChannel.
        if (pChannel->eKind != TVtpChannel::VtpTcp) {
            ResumeInternetTime();
        }
        pChannel->eState = TVtpChannel::Closing;
    } else {
        pChannel->eState = TVtpChannel::Stopping;
    }
    m_controlMessage.Clear();
    m_controlMessage.SetMessageType(CVTPClientMessage::EndSession);
    m_controlMessage.SetSessionNumber(pChannel->btChannel);
    SendControlMessage(pChannel->iConnection);
}

// ---- receiving

bool CVtpClientProtocol::Rx_Receive(int iConnection, const uint8_t* pData, size_t uiLength)
{
    // A receiver's callback has led back here. Appending to the main buffer now could move or
    // reallocate the bytes that receiver is reading, so they wait until its frame is finished.
    if (m_bReceiving) {
        m_rxPending.insert(m_rxPending.end(), pData, pData + uiLength);
        return true;
    }
    // Makes room in two steps: it first slides the unread bytes to the front, and grows the buffer
    // only if that is not enough. Both invalidate pointers into the buffer, so it may run only
    // between frames.
    const auto append = [this](const uint8_t* pBytes, size_t uiCount) {
        if (m_rxBuffer.size() - m_uiRxEnd < uiCount && m_uiRxStart > 0) {
            std::memmove(m_rxBuffer.data(), m_rxBuffer.data() + m_uiRxStart, m_uiRxEnd - m_uiRxStart);
            m_uiRxEnd -= m_uiRxStart;
            m_uiRxStart = 0;
        }
        if (m_rxBuffer.size() - m_uiRxEnd < uiCount) {
            m_rxBuffer.resize(m_uiRxEnd + uiCount);
        }
        if (uiCount > 0) {
            std::memcpy(m_rxBuffer.data() + m_uiRxEnd, pBytes, uiCount);
        }
        m_uiRxEnd += uiCount;
    };
    append(pData, uiLength);

    m_bReceiving = true;
    bool bBroken = false;
    while (m_uiRxStart < m_uiRxEnd) {
        const size_t uiConsumed
            = DecodeFrame(iConnection, m_rxBuffer.data() + m_uiRxStart, m_uiRxEnd - m_uiRxStart, bBroken);
        if (bBroken) {
            break;
        }
        // A handler reset the stream during this frame, so the rest of the old bytes is discarded
        // instead of skipping one frame. Bytes that arrived after the reset are appended below and
        // decoded from a clean start.
        if (m_bDropBuffered) {
            m_bDropBuffered = false;
            m_uiRxStart = 0;
            m_uiRxEnd = 0;
        } else {
            m_uiRxStart += uiConsumed;
        }
        const bool bMore = !m_rxPending.empty();
        if (bMore) {
            append(m_rxPending.data(), m_rxPending.size());
            m_rxPending.clear();
        }
        // Zero consumed means the frame is incomplete. If pending bytes were just added they may
        // complete it, so decoding is tried again. Otherwise the partial frame waits for the next
        // call.
        if (uiConsumed == 0 && !bMore) {
            break;
        }
    }
    // Must be cleared before the reset below, which would otherwise only set the drop flag and
    // leave the broken bytes in the buffer.
    m_bReceiving = false;
    m_bDropBuffered = false;

    if (bBroken) {
        ResetReceiveBuffer();
        return false;
    }
    if (m_uiRxStart == m_uiRxEnd) {
        m_uiRxStart = 0;
        m_uiRxEnd = 0;
    } else if (m_uiRxStart > 0) {
        // Moves the partial frame to the front, so the next call starts with all free space behind
        // it.
        std::memmove(m_rxBuffer.data(), m_rxBuffer.data() + m_uiRxStart, m_uiRxEnd - m_uiRxStart);
        m_uiRxEnd -= m_uiRxStart;
        m_uiRxStart = 0;
    }
    return true;
}

// Finds one frame's length from its channel's kind, and acts on it only when it is complete. The
// kind and payload size stay in a record after it is freed, so late frames of a closed channel can
// still be measured and skipped without losing the place in the stream.
size_t CVtpClientProtocol::DecodeFrame(int iConnection, const uint8_t* pData, size_t uiLength, bool& bBroken)
{
    if (uiLength < 2) {
        return 0;
    }
    const uint8_t btChannel = pData[0];
    TVtpChannel* pChannel = btChannel == 0 ? nullptr : &m_channels[btChannel - 1];

    if (pChannel == nullptr || pChannel->eKind == TVtpChannel::VtpTcp) {
        if (uiLength < kFrameHeaderSize) {
            return 0;
        }
        const uint32_t uiMessageLength = ReadUInt32(pData + 1);
        // Checked as soon as the header is there. Waiting for the announced length would let the
        // buffer grow towards it, and with a wrong length there is no way to find the next frame.
        if (uiMessageLength > kMaxFrameLength) {
            Report("%s Frame on channel %u announces %u bytes, more than %u: the stream is broken", kRx, btChannel,
                uiMessageLength, kMaxFrameLength);
            bBroken = true;
            return 0;
        }
        const uint64_t uiFrame = uint64_t {kFrameHeaderSize} + uiMessageLength;
        if (uiLength < uiFrame) {
            return 0;
        }
        if (pChannel == nullptr) {
            OnControlMessage(iConnection, pData + kFrameHeaderSize, uiMessageLength);
        } else if (pChannel->eState != TVtpChannel::Active) {
            Report("%s Data received for session channel %u which is not in the active state", kRx, btChannel);
        } else {
            OnSessionMessage(*pChannel, pData + kFrameHeaderSize, uiMessageLength);
        }
        return static_cast<size_t>(uiFrame);
    }

    if (pChannel->eKind == TVtpChannel::VtpRtp) {
        // Channel, sequence and a fixed payload: with a payload size of 160 the frame takes 162
        // bytes.
        const uint64_t uiFrame = uint64_t {2} + static_cast<uint32_t>(pChannel->iPayloadSize);
        if (uiLength < uiFrame) {
            return 0;
        }
        if (pChannel->eState != TVtpChannel::Active) {
            OnVoiceFrame(*pChannel, pData[1], nullptr, 0);
            Report("%s Data received for session channel %u which is not in the active state", kRx, btChannel);
        } else {
            OnVoiceFrame(*pChannel, pData[1], pData + 2, static_cast<unsigned>(pChannel->iPayloadSize));
        }
        return static_cast<size_t>(uiFrame);
    }

    // The remaining kind carries its own 16 bit length after the sequence byte. A length of 20
    // gives a frame of 24 bytes, and the largest is 65539, well under kMaxFrameLength.
    if (uiLength < 4) {
        return 0;
    }
    const uint16_t uiPayload = ReadUInt16(pData + 2);
    const size_t uiFrame = size_t {4} + uiPayload;
    if (uiLength < uiFrame) {
        return 0;
    }
    if (pChannel->eState != TVtpChannel::Active) {
        // The null payload moves the counters on without calling the receiver.
        OnVoiceFrame(*pChannel, pData[1], nullptr, 0);
        Report("%s Data received for RTP variable payload session channel %u which is not in the active state", kRx,
            btChannel);
    } else {
        OnVoiceFrame(*pChannel, pData[1], pData + 4, uiPayload);
    }
    return uiFrame;
}

// Widens the 8 bit sequence to 16 bits and derives a timestamp from it, so frames missing from the
// sequence still advance the time. With the last sequence 250, the new one 3 and 160 samples per
// frame, the step is 9 and the timestamp grows by 1440.
void CVtpClientProtocol::OnVoiceFrame(
    TVtpChannel& channel, uint8_t btSequence, const uint8_t* pPayload, unsigned uiLength)
{
    // The cast takes the difference modulo 256, which carries the count over the wrap from 255 to
    // 0. A repeated sequence gives 0 and leaves the timestamp as it was.
    const auto btStep = static_cast<uint8_t>(btSequence - channel.btLastSequence);
    channel.uiExtendedSequence = static_cast<uint16_t>(channel.uiExtendedSequence + btStep);
    channel.btLastSequence = btSequence;
    // The 16 bit cast hides the wrap of the wide counter: from 65535 to 0 is one frame, not minus
    // 65535.
    const auto iFrames = static_cast<int16_t>(channel.uiExtendedSequence - channel.uiPreviousExtendedSequence);
    channel.uiTimestamp += static_cast<uint32_t>(static_cast<int64_t>(iFrames) * channel.iSamplesPerFrame);
    channel.uiPreviousExtendedSequence = channel.uiExtendedSequence;
    if (pPayload != nullptr) {
        channel.pRxRtp->OnRxRtpData(
            &channel, channel.pContext, channel.uiExtendedSequence, channel.uiTimestamp, pPayload, uiLength);
    }
}

// Decodes into the same object that outgoing control messages are built in, replacing its content.
// A message that cannot be decoded or has no type is reported and skipped, and the stream goes on.
void CVtpClientProtocol::OnControlMessage(int iConnection, const uint8_t* pData, uint32_t uiLength)
{
    if (!m_controlMessage.Decode(pData, uiLength)) {
        Report("%s could not decode the message with length %u", kRx, uiLength);
        return;
    }
    if (!m_controlMessage.messageType.IsPresent()) {
        Report("%s Message type is not present in message with length %u", kRx, uiLength);
        return;
    }
    switch (m_controlMessage.messageType.eMessageType.Get()) {
    case CVTPClientMessage::EndSession:
    case CVTPClientMessage::SessionRefused:
    case CVTPClientMessage::VtpTcpConnectionFailed:
        OnChannelEnd(m_controlMessage.messageType.eMessageType.Get(), uiLength);
        return;
    case CVTPClientMessage::StopRequest:
    case CVTPClientMessage::VtpTcpConnectionEstablished:
        OnChannelEvent(m_controlMessage.messageType.eMessageType.Get(), uiLength);
        return;
    case CVTPClientMessage::EchoDataResponse:
        if (!m_controlMessage.echoData.IsPresent()) {
            Report("%s Echodata payload is missing in message with length %u", kRx, uiLength);
        } else if (m_pEchoListener != nullptr) {
            const auto& data = m_controlMessage.echoData.cData;
            m_pEchoListener->EchoResponse(iConnection, data.GetData(), data.GetLength());
        }
        return;
    case CVTPClientMessage::PreferredWanUpdate:
        if (!m_controlMessage.preferredWan.IsPresent()) {
            Report("%s PreferredWan IE is missing in message with length %u", kRx, uiLength);
        } else if (m_pReport != nullptr) {
            m_pReport->PreferredWanUpdate(m_controlMessage.preferredWan.iPreferredWan.Get());
        }
        return;
    case CVTPClientMessage::ShutdownRequested:
        if (m_pReport != nullptr) {
            m_pReport->ShutdownRequested();
        }
        return;
    default:
        break;
    }
    const int32_t iType = m_controlMessage.messageType.eMessageType.GetValue();
    Report("CVtpClientProtocol::Rx_DecodeFromProxyPrivate - Messagetype %s (%d) is not handled",
        CVTPClientMessage::GetMessageTypeName(static_cast<CVTPClientMessage::EMessageType>(iType)), iType);
}

TVtpChannel* CVtpClientProtocol::ReceivedChannel(const char* pszMessage, uint32_t uiLength)
{
    if (!m_controlMessage.sessionNumber.IsPresent()) {
        Report("%s Session number is missing in %s message with length %u", kRx, pszMessage, uiLength);
        return nullptr;
    }
    const int iNumber = m_controlMessage.sessionNumber.iSessionNumber.Get();
    // Both limits protect the table access below: number 0 would give index -1, and 256 would lie
    // behind the last record.
    if (iNumber < 1 || iNumber > static_cast<int>(kChannelCount)) {
        Report("%s Session number %d is out of range in %s message with length %u", kRx, iNumber, pszMessage,
            uiLength);
        return nullptr;
    }
    return &m_channels[iNumber - 1];
}

// Ends a channel at the proxy's word, in a fixed order: free the record, answer if needed, tell
// the receiver, then lower the session count.
void CVtpClientProtocol::OnChannelEnd(CVTPClientMessage::EMessageType eType, uint32_t uiLength)
{
    const char* pszName = eType == CVTPClientMessage::EndSession ? "end session"
        : eType == CVTPClientMessage::SessionRefused                 ? "SessionRefused"
                                                                     : "VtpTcpConnectionFailed";
    TVtpChannel* pChannel = ReceivedChannel(pszName, uiLength);
    if (pChannel == nullptr) {
        return;
    }
    TVtpChannel& channel = *pChannel;
    // The old state is kept because the record is freed before the decisions that depend on it.
    const TVtpChannel::EState eState = channel.eState;
    if (eState == TVtpChannel::Free) {
        Report("Received %s for session %d which is marked as a free channel ???", pszName, channel.btChannel);
        return;
    }
    channel.eState = TVtpChannel::Free;
    // The client stopped this channel silently, so this message merely confirms it. The receiver
    // is not called, but the session still has to leave the count.
    if (eState == TVtpChannel::Closing) {
        EndSessionCount();
        return;
    }
    // Code and text are copied out of the control message because the reply below clears it. A
    // reason element replaces both defaults together.
    int iCode = 0;
    std::string sReason = eType == CVTPClientMessage::EndSession ? kProxyEndSession
        : eType == CVTPClientMessage::SessionRefused             ? kRefused
                                                                 : kConnectFailed;
    if (m_controlMessage.endSessionReason.IsPresent()) {
        iCode = m_controlMessage.endSessionReason.iReasonCode.Get();
        sReason = m_controlMessage.endSessionReason.sReason.Get();
    }
    // The reply goes before a receiver may open a channel on this record.
    if (eType == CVTPClientMessage::EndSession && eState == TVtpChannel::Active) {
        m_controlMessage.Clear();
        m_controlMessage.SetMessageType(CVTPClientMessage::EndSession);
        m_controlMessage.SetSessionNumber(channel.btChannel);
        m_controlMessage.SetEndSessionReason(iCode, sReason);
        SendControlMessage(channel.iConnection);
    }
    if (channel.eKind != TVtpChannel::VtpTcp) {
        CloseVoiceChannel(channel, iCode, sReason);
    } else if (eType == CVTPClientMessage::EndSession) {
        channel.pRxVtp->OnSessionEnded(&channel, channel.pContext, iCode, sReason);
    } else if (eType == CVTPClientMessage::SessionRefused) {
        channel.pRxVtp->OnRefused(&channel, channel.pContext);
    } else {
        channel.pRxVtp->OnConnectFailed(&channel, channel.pContext, iCode, sReason);
    }
    // Counted after the callback, so a receiver that opens a new session in it keeps the count
    // above zero. From 1 it goes to 2 and back to 1, and NoMoreActiveSessions is not reported in
    // between.
    EndSessionCount();
}

// Passes on an event that leaves the channel's state unchanged. It still reaches a receiver whose
// channel is Stopping, while events for Free or Closing channels are ignored without a report.
void CVtpClientProtocol::OnChannelEvent(CVTPClientMessage::EMessageType eType, uint32_t uiLength)
{
    const char* pszName
        = eType == CVTPClientMessage::StopRequest ? "StopRequest" : "VtpTcpConnectionEstablished";
    TVtpChannel* pChannel = ReceivedChannel(pszName, uiLength);
    if (pChannel == nullptr || !IsLive(*pChannel)) {
        return;
    }
    if (pChannel->eKind != TVtpChannel::VtpTcp) {
        Report("%s %s for voice channel %d is not acted upon", kRx, pszName, pChannel->btChannel);
    } else if (eType == CVTPClientMessage::StopRequest) {
        pChannel->pRxVtp->OnStopRequest(pChannel, pChannel->pContext);
    } else {
        pChannel->pRxVtp->OnConnected(pChannel, pChannel->pContext);
    }
}

// Handles one message of an Active TCP-like channel. Content that cannot be used is reported and
// dropped without an acknowledgement, and the channel stays open.
void CVtpClientProtocol::OnSessionMessage(TVtpChannel& channel, const uint8_t* pData, uint32_t uiLength)
{
    if (!m_rxSessionMessage.Decode(pData, uiLength)) {
        Report("Could not decode the VTPsession message received");
        return;
    }
    if (!m_rxSessionMessage.messageType.IsPresent()) {
        Report("VTPsession message does not contain a message type??");
        return;
    }
    switch (m_rxSessionMessage.messageType.eMessageType.Get()) {
    case CVTPSessionMessage::EndPointData: {
        if (!m_rxSessionMessage.endPointData.IsPresent()) {
            Report("VTPsession messagetype Data does not contain payload ??");
            return;
        }
        // The proxy counts what the client has taken by these acknowledgements.
        m_ackMessage.Clear();
        m_ackMessage.SetMessageType(CVTPSessionMessage::EndPointDataAck);
        // The size is that of the whole frame, header included, not of the payload inside: a
        // message of 100 bytes is acknowledged as 105.
        m_ackMessage.endPointAckSize.uiSize.Set(kFrameHeaderSize + uiLength);
        m_ackMessage.endPointAckSize.SetPresent(true);
        // Sent before OnData, while the channel is still known to be Active. The receiver may stop
        // the session in its callback, and the acknowledgement would then follow the EndSession.
        SendMessage(channel.iConnection, channel.btChannel, m_ackMessage);
        const auto& data = m_rxSessionMessage.endPointData.cData;
        channel.pRxVtp->OnData(&channel, channel.pContext, data.GetData(), data.GetLength());
        return;
    }
    case CVTPSessionMessage::EndPointDataAck:
        Report("VTPsession message contains an unexpected messagetype DataAck ??");
        return;
    case CVTPSessionMessage::StopRequest:
        // The receiver decides how to respond. Nothing is sent and the channel stays Active until
        // it or the proxy ends the session.
        channel.pRxVtp->OnStopRequest(&channel, channel.pContext);
        return;
    default:
        return;
    }
}

} // namespace Zav
