#pragma once
// The client/connection-server envelope on its two roads: every V2 message to
// the server leaves as the one IE "VoipSignalingMessage" of an envelope on
// the connection-server session of the tunnel, and every block from that
// session is opened as an envelope; a server record of the peer-to-peer
// transport may carry an envelope too, whose user notification is answered
// by sending the same envelope back. The kernel, the transport and the
// peer-to-peer engine are reached through the ports below. Callers hold the
// framework lock: the send and receive paths share one envelope.
#include "protocol/service/ZeriDarevoAndConnectionServerMessage.h"

#include <cstdint>
#include <memory>
#include <string>

class CVoipSignalingMessageV2;

namespace ServiceEnvelope {

// The connection-server session of the tunnel.
class IConnectionServerWriter
{
public:
    virtual ~IConnectionServerWriter() = default;
    virtual void Write(const uint8_t* pData, uint32_t uiLength) = 0;
};

// The peer-to-peer engine: its session cipher and its record send.
class IPeerEngine
{
public:
    virtual ~IPeerEngine() = default;
    virtual bool HasSessionCipher() = 0;
    // Decrypts the bytes after a V2 flag byte in place.
    virtual void Decrypt(uint8_t* pData, uint32_t uiLength) = 0;
    virtual bool SendRecord(
        const uint8_t* pData, uint32_t uiLength, uint8_t uiRecordType, bool bEncrypt, int32_t iCallId)
        = 0;
};

// The kernel: its dispatcher, its notification receiver and its trace.
class IKernelDispatcher
{
public:
    virtual ~IKernelDispatcher() = default;
    virtual void Dispatch(CVoipSignalingMessageV2& message, int32_t iCallId) = 0;
    // A V2 message of a server record that did not decode.
    virtual void OnDecodeFailure(CVoipSignalingMessageV2& message, const uint8_t* pData, uint32_t uiLength)
        = 0;
    virtual void ReceiveNotification(const CUserNotificationClientMessage& notification) = 0;
    virtual void Trace(const std::string& sText) = 0;
};

// The only V2 type that travels unencrypted once a session cipher exists:
// the key exchange and its answer.
inline constexpr uint32_t kKeyExchangeType = 203;
// Answers to notifications go as this record type on the server's call slot.
inline constexpr uint8_t kNotificationAnswerRecord = 4;
inline constexpr int32_t kServerCallId = 64;
inline constexpr char kDeliveredText[] = "Response from zeridarevo, notification delivered";

class CEnvelopeChannel
{
public:
    CEnvelopeChannel(IConnectionServerWriter& writer, IPeerEngine& engine, IKernelDispatcher& kernel);
    CEnvelopeChannel(const CEnvelopeChannel&) = delete;
    CEnvelopeChannel& operator=(const CEnvelopeChannel&) = delete;

    // Sends an encoded V2 record (flag byte and IEs) as the envelope's only
    // IE. The record is referred to, not copied, until Write returns.
    void SendV2(const uint8_t* pRecord, uint32_t uiLength);
    // One envelope as received on the connection-server session.
    void OnConnectionServerData(const uint8_t* pData, uint32_t uiLength);
    // A server record of the peer-to-peer transport whose flag byte (the
    // first byte) says that an envelope follows.
    void OnServerRecord(const uint8_t* pData, uint32_t uiLength, int32_t iCallId);

private:
    void AnswerNotification(CZeriDarevoAndConnectionServerMessage& envelope);
    // Built on first use: the object costs more than a kernel without it,
    // and a kernel that never reaches the server never needs it.
    CZeriDarevoAndConnectionServerMessage& Envelope();

    IConnectionServerWriter& m_writer;
    IPeerEngine& m_engine;
    IKernelDispatcher& m_kernel;
    std::unique_ptr<CZeriDarevoAndConnectionServerMessage> m_pEnvelope;
};

} // namespace ServiceEnvelope
