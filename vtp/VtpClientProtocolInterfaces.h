#pragma once
// The channel record of the client protocol and the interfaces it calls:
// the writer of the TLS connection, the report interface of its owner, the
// echo listener of the proxy probing, and the receivers of the channels.
// Every call is made under the framework lock, on whichever thread gave the
// protocol its event.
#include <array>
#include <cstdint>
#include <string>

namespace Zav {

class IVtpClientProtocolRxVtp;
class IVtpClientProtocolRxRtp;

// One channel of the protocol; the protocol's callers hold it as a handle.
struct TVtpChannel
{
    enum EState : int { Free = 0, Active = 1, Stopping = 2, Closing = 3 };
    enum EKind : int { VtpTcp = 0, VtpRtp = 1, VtpRtpVarPayload = 2 };

    EState eState = Free;
    EKind eKind = VtpTcp;
    uint8_t btChannel = 0;
    int iConnection = 0;
    void* pContext = nullptr;
    IVtpClientProtocolRxVtp* pRxVtp = nullptr;
    IVtpClientProtocolRxRtp* pRxRtp = nullptr;
    // Voice: the size of every frame's payload and the frame sent.
    int iPayloadSize = 0;
    std::array<uint8_t, 256> sendBuffer {};
    // Voice receive state.
    int iSamplesPerFrame = 0;
    uint16_t uiExtendedSequence = 0;
    uint8_t btLastSequence = 0;
    uint16_t uiPreviousExtendedSequence = 0;
    uint32_t uiTimestamp = 0;
};

class IVtpClientProtocolTx
{
public:
    virtual ~IVtpClientProtocolTx() = default;
    // Writes the bytes on the TLS connection of that handle.
    virtual void Send(int iConnection, const uint8_t* pData, unsigned uiLength) = 0;
};

class IVtpClientProtocolReport
{
public:
    // Every anomaly and trace text of the protocol.
    virtual void ReportText(const std::string& sText) = 0;
    virtual void PreferredWanUpdate(int iPreferredWan) = 0;
    virtual void ShutdownRequested() = 0;
    virtual void NoMoreActiveSessions() = 0;
    virtual ~IVtpClientProtocolReport() = default;
};

class IVtpClientProtocolEcho
{
public:
    virtual ~IVtpClientProtocolEcho() = default;
    virtual void EchoResponse(int iConnection, const uint8_t* pData, unsigned uiLength) = 0;
};

// The receiver of a TCP-like channel.
class IVtpClientProtocolRxVtp
{
public:
    virtual void OnSessionEnded(TVtpChannel* pChannel, void* pContext, int iCode, const std::string& sReason) = 0;
    virtual void OnData(TVtpChannel* pChannel, void* pContext, const uint8_t* pData, unsigned uiLength) = 0;
    virtual void OnConnected(TVtpChannel* pChannel, void* pContext) = 0;
    virtual void OnConnectFailed(TVtpChannel* pChannel, void* pContext, int iCode, const std::string& sReason) = 0;
    virtual void OnRefused(TVtpChannel* pChannel, void* pContext) = 0;
    virtual void OnStopRequest(TVtpChannel* pChannel, void* pContext) = 0;
    virtual ~IVtpClientProtocolRxVtp() = default;
};

// The receiver of a voice channel.
class IVtpClientProtocolRxRtp
{
public:
    virtual void OnRxRtpClosed(TVtpChannel* pChannel, void* pContext, int iCode, const std::string& sReason) = 0;
    virtual void OnRxRtpData(TVtpChannel* pChannel, void* pContext, uint16_t uiExtendedSequence, uint32_t uiTimestamp,
        const uint8_t* pPayload, unsigned uiLength)
        = 0;
    virtual ~IVtpClientProtocolRxRtp() = default;
};

namespace Rtp {

// The voice receiver as the call objects implement it.
class IRtp : public IVtpClientProtocolRxRtp
{
public:
    virtual void OnRtpData(TVtpChannel* pChannel, void* pContext, uint16_t uiExtendedSequence, uint32_t uiTimestamp,
        const uint8_t* pPayload, unsigned uiLength)
        = 0;
    virtual void OnRtpClosed(TVtpChannel* pChannel, void* pContext, int iCode, const std::string& sReason) = 0;

    void OnRxRtpClosed(TVtpChannel* pChannel, void* pContext, int iCode, const std::string& sReason) final
    {
        OnRtpClosed(pChannel, pContext, iCode, sReason);
    }
    void OnRxRtpData(TVtpChannel* pChannel, void* pContext, uint16_t uiExtendedSequence, uint32_t uiTimestamp,
        const uint8_t* pPayload, unsigned uiLength) final
    {
        OnRtpData(pChannel, pContext, uiExtendedSequence, uiTimestamp, pPayload, uiLength);
    }
};

} // namespace Rtp

} // namespace Zav
