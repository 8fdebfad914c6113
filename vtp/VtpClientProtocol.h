#pragma once
// The client side of the transport's multiplexing over the one TLS stream
// to the proxy. Every frame starts with a channel byte: channel 0 carries
// control messages, channels 1 to 255 are opened by the client and carry a
// TCP-like session (a well-known server, the PAS server, the TCP proxy) or a
// voice stream. The protocol owns the channel table, frames what is sent,
// reassembles what is received and hands each channel's content to the
// receiver registered on it.
//
// Frames (numbers big-endian):
//   control, both ways        0, L (32 bits), L bytes of a CVTPClientMessage
//   TCP-like, both ways       c, L (32 bits), L bytes of a CVTPSessionMessage
//   voice, client to proxy    c, payload (the channel's payload size)
//   voice, proxy to client    c, sequence (8 bits), payload
//   variable voice, to client c, sequence (8 bits), L (16 bits), L bytes
//
// The protocol has no lock and no thread: the connection control that owns
// it calls it under the framework lock, from the socket engine's threads and
// from the callers of the transport's facade; the receivers, the writer and
// the report interface are called back with that lock held. A receiver may
// call the protocol again from its callback.
#include "vtp/OsInterfaces.h"
#include "vtp/VtpClientMessage.h"
#include "vtp/VtpClientProtocolInterfaces.h"
#include "vtp/VtpSessionMessage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng::Messaging {
class CMessage;
}

namespace Zav {

// The reason every open channel hears when the proxy connection is lost; its
// code is 0, as for a clean end, so receivers that must tell the two apart
// compare this text.
inline constexpr const char* kLostConnectionReason = "Lost connection to VtpProxy";

class CVtpClientProtocol
{
public:
    static constexpr unsigned kChannelCount = 255;
    // Bytes handed to one Send at most.
    static constexpr unsigned kMaxSendPiece = 16384;
    // A frame announcing more than this is a broken stream.
    static constexpr uint32_t kMaxFrameLength = 4u * 1024 * 1024;
    static constexpr size_t kInitialReceiveBuffer = 1024;
    static constexpr uint32_t kFrameHeaderSize = 5;

    CVtpClientProtocol();
    CVtpClientProtocol(const CVtpClientProtocol&) = delete;
    CVtpClientProtocol& operator=(const CVtpClientProtocol&) = delete;

    // Stores the three interfaces (not owned), marks the protocol active
    // and every channel free, and empties the receive buffer.
    void Init(IOs_UtcTime* pUtcTime, IVtpClientProtocolTx* pTx, IVtpClientProtocolReport* pReport);
    // The transport shut down: nothing is identified any more.
    void Deactivate() { m_bActive = false; }
    bool IsActive() const { return m_bActive; }

    // Ends every channel of the connection (every channel for 0): their
    // receivers hear "Lost connection to VtpProxy" unless the client stopped
    // them silently. Drops buffered bytes and tells the report interface
    // that no session is left.
    void StopAllSessions(int iConnection);

    void Tx_ClientIdentification(
        int iConnection, int iMajorVersion, int iMinorVersion, int iBuild, const std::string& sDescription);
    void Tx_EchoDataRequest(int iConnection, IVtpClientProtocolEcho* pListener, const uint8_t* pData, unsigned uiLength);

    // Open a channel; false (reported) when every channel is in use. The
    // proxy's answer arrives later; the channel is active at once.
    bool Tx_UdpRtpSessionStart(int iConnection, void* pContext, const std::string& sAddress, int iPort,
        uint8_t btPayloadType, int iFrameSize, int iPayloadSize, IVtpClientProtocolRxRtp* pReceiver,
        TVtpChannel** ppChannel);
    bool Tx_VtpTcpSessionStart(int iConnection, void* pContext, const std::string& sAddress, int iPort,
        IVtpClientProtocolRxVtp* pReceiver, TVtpChannel** ppChannel);
    bool Tx_PasServerSessionStart(int iConnection, IVtpClientProtocolRxVtp* pReceiver, TVtpChannel** ppChannel);

    // One voice frame of the channel's payload size.
    void Tx_UdpRtpSendData(TVtpChannel* pChannel, const uint8_t* pPayload);
    // The message's encoding as the session's bytes.
    void Tx_VtpTcpSendData(TVtpChannel* pChannel, Zeq::Ng::Messaging::CMessage& message);
    void Tx_VtpTcpSendData(TVtpChannel* pChannel, const uint8_t* pData, unsigned uiLength, bool bEncryptionRequired);

    // Asks the proxy to end an active channel; the receiver hears the end.
    void Tx_StopSessionPrivate(TVtpChannel* pChannel);
    // The same; with bSilent the receiver is not called again.
    void Tx_StopSession(TVtpChannel* pChannel, bool bSilent);

    // Takes bytes of the stream and acts on every complete frame. False when
    // the stream is broken (a frame longer than kMaxFrameLength): the
    // buffered bytes are dropped and the caller drops the connection.
    bool Rx_Receive(int iConnection, const uint8_t* pData, size_t uiLength);

    int GetSessionCount() const { return m_iSessionCount; }
    // The record of a channel number 1..255.
    TVtpChannel& GetChannel(unsigned uiChannelNumber) { return m_channels[uiChannelNumber - 1]; }

private:
    bool AllocateChannel(const char* pszOperation, unsigned& uiIndex);
    // Allocates and sets up a record and starts the request in the control
    // message (cleared, with the session number); null when none is free.
    TVtpChannel* OpenChannel(const char* pszOperation, int iConnection, TVtpChannel::EKind eKind, void* pContext,
        IVtpClientProtocolRxVtp* pRxVtp, IVtpClientProtocolRxRtp* pRxRtp, TVtpChannel** ppChannel);
    void SetDestination(const std::string& sAddress, int iPort);
    // Active and of the kind, else reported.
    bool IsSendable(const TVtpChannel* pChannel, TVtpChannel::EKind eKind, const char* pszOperation);
    void SendControlMessage(int iConnection);
    void SendMessage(int iConnection, uint8_t btChannel, Zeq::Ng::Messaging::CMessage& message);
    void SendSessionData(TVtpChannel* pChannel, const uint8_t* pData, unsigned uiLength,
        Zeq::Ng::Connections::Zav::_Private::CVTPSessionMessage::EMessageType eType);
    void SendPieces(int iConnection, const uint8_t* pData, size_t uiLength);
    void Report(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void EndSessionCount();
    void ResumeInternetTime();
    void ResetReceiveBuffer();

    // Consumed bytes of one frame at the start, 0 when it is not complete.
    size_t DecodeFrame(int iConnection, const uint8_t* pData, size_t uiLength, bool& bBroken);
    void OnControlMessage(int iConnection, const uint8_t* pData, uint32_t uiLength);
    // EndSession, SessionRefused, VtpTcpConnectionFailed: the channel ends.
    void OnChannelEnd(CVTPClientMessage::EMessageType eType, uint32_t uiLength);
    // StopRequest, VtpTcpConnectionEstablished: told to a TCP-like receiver.
    void OnChannelEvent(CVTPClientMessage::EMessageType eType, uint32_t uiLength);
    // The record named by the received "SessionNumber"; null (reported) when
    // it is missing or outside 1..255.
    TVtpChannel* ReceivedChannel(const char* pszMessage, uint32_t uiLength);
    void OnSessionMessage(TVtpChannel& channel, const uint8_t* pData, uint32_t uiLength);
    void OnVoiceFrame(TVtpChannel& channel, uint8_t btSequence, const uint8_t* pPayload, unsigned uiLength);
    void CloseVoiceChannel(TVtpChannel& channel, int iCode, const std::string& sReason);

    std::array<TVtpChannel, kChannelCount> m_channels;
    bool m_bActive = false;
    IVtpClientProtocolTx* m_pTx = nullptr;
    IVtpClientProtocolReport* m_pReport = nullptr;
    IOs_UtcTime* m_pUtcTime = nullptr;
    IVtpClientProtocolEcho* m_pEchoListener = nullptr;
    unsigned m_uiAllocationIndex = 0;
    int m_iSessionCount = 0;

    CVTPClientMessage m_controlMessage;
    // Separate objects for received data, sent data and acknowledgements, so
    // a receiver that sends from its OnData never overwrites what it reads.
    Zeq::Ng::Connections::Zav::_Private::CVTPSessionMessage m_rxSessionMessage;
    Zeq::Ng::Connections::Zav::_Private::CVTPSessionMessage m_txSessionMessage;
    Zeq::Ng::Connections::Zav::_Private::CVTPSessionMessage m_ackMessage;

    // Received bytes not yet consumed: [m_uiRxStart, m_uiRxEnd) of the buffer.
    std::vector<uint8_t> m_rxBuffer;
    size_t m_uiRxStart = 0;
    size_t m_uiRxEnd = 0;
    // While frames are handed out, bytes given by a receiver's callback wait
    // here, and a reset only marks the buffered bytes dropped.
    bool m_bReceiving = false;
    bool m_bDropBuffered = false;
    std::vector<uint8_t> m_rxPending;
};

} // namespace Zav
