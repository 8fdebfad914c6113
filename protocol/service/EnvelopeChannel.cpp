#include "protocol/service/EnvelopeChannel.h"

#include "protocol/signaling/VoipSignalingMessageV2.h"

#include <memory>
#include <vector>

namespace ServiceEnvelope {
namespace {

// The peer process numbers the V2 decoder checks against.
constexpr uint32_t kServerProcess = 2;
// Flag byte of a record that carries an unencrypted envelope.
constexpr uint8_t kEnvelopeRecordFlag = 0x02;

} // namespace

CEnvelopeChannel::CEnvelopeChannel(
    IConnectionServerWriter& writer, IPeerEngine& engine, IKernelDispatcher& kernel)
    : m_writer(writer)
    , m_engine(engine)
    , m_kernel(kernel)
{
}

CZeriDarevoAndConnectionServerMessage& CEnvelopeChannel::Envelope()
{
    if (!m_pEnvelope)
        m_pEnvelope = std::make_unique<CZeriDarevoAndConnectionServerMessage>();
    return *m_pEnvelope;
}

void CEnvelopeChannel::SendV2(const uint8_t* pRecord, uint32_t uiLength)
{
    auto& envelope = Envelope();
    envelope.Clear();
    envelope.m_cVoipSignalingMessage.SetPresent(true);
    envelope.m_cVoipSignalingMessage.cMessage.SetData(pRecord, uiLength, false);
    envelope.SetHeaderReserve(0);
    envelope.Encode();
    m_writer.Write(envelope.GetEncodedData(), envelope.GetEncodedLength());
}

void CEnvelopeChannel::OnConnectionServerData(const uint8_t* pData, uint32_t uiLength)
{
    auto& envelope = Envelope();
    if (!envelope.Decode(pData, uiLength)) {
        m_kernel.Trace("Decode of m_msgZeriDarevoAndConnectionServerMessage failed");
        return;
    }
    if (!envelope.m_cVoipSignalingMessage.IsPresent()) {
        m_kernel.Trace("m_cVoipSignalingMessage is not present");
        return;
    }
    const auto& field = envelope.m_cVoipSignalingMessage.cMessage;
    std::vector<uint8_t> bytes(field.GetData(), field.GetData() + field.GetLength());
    CVoipSignalingMessageV2 message;
    const bool bEncrypted = !bytes.empty() && CVoipSignalingMessageV2::IsEncrypted(bytes[0]);
    if (bEncrypted && m_engine.HasSessionCipher()) {
        m_engine.Decrypt(bytes.data() + 1, static_cast<uint32_t>(bytes.size() - 1));
    }
    if (!message.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        m_kernel.Trace("Decode of CVoipSignalingMessageV2 failed");
        return;
    }
    // With a session key, only the key exchange may come in the clear.
    if (!bEncrypted && m_engine.HasSessionCipher() && message.Header.uiMessageType != kKeyExchangeType) {
        m_kernel.Trace("Unencrypted message from connectionserver dropped");
        return;
    }
    m_kernel.Trace("Message from connectionserver:\n" + message.Dump());
    m_kernel.Dispatch(message, -1);
}

void CEnvelopeChannel::OnServerRecord(const uint8_t* pData, uint32_t uiLength, int32_t iCallId)
{
    if (uiLength < 1) {
        return;
    }
    // The channel's envelope opens the record: building one per record costs
    // more than the decode. Sends and nested records reuse it during the
    // dispatch, so what is needed after it is taken out first.
    auto& envelope = Envelope();
    if (!envelope.Decode(pData + 1, uiLength - 1)) {
        return;
    }
    std::unique_ptr<CZeriDarevoAndConnectionServerMessage> pAnswered;
    if (envelope.m_cUserNotificationClientMessage.IsPresent()) {
        // The answer is the whole envelope as it came, unknown IEs included.
        pAnswered = std::make_unique<CZeriDarevoAndConnectionServerMessage>();
        if (!pAnswered->Decode(pData + 1, uiLength - 1)) {
            pAnswered.reset();
        }
    }
    if (envelope.m_cVoipSignalingMessage.IsPresent()) {
        const auto& field = envelope.m_cVoipSignalingMessage.cMessage;
        const std::vector<uint8_t> bytes(field.GetData(), field.GetData() + field.GetLength());
        const auto uiBytes = static_cast<uint32_t>(bytes.size());
        CVoipSignalingMessageV2 message;
        if (message.Decode(kServerProcess, bytes.data(), uiBytes, false)
            && message.CheckMandatoryIEs(false, kServerProcess)) {
            m_kernel.Dispatch(message, iCallId);
        } else {
            m_kernel.OnDecodeFailure(message, bytes.data(), uiBytes);
        }
    }
    if (pAnswered) {
        AnswerNotification(*pAnswered);
    }
}

void CEnvelopeChannel::AnswerNotification(CZeriDarevoAndConnectionServerMessage& envelope)
{
    auto& notification = envelope.m_cUserNotificationClientMessage.cMessage.GetMessage();
    m_kernel.ReceiveNotification(notification);
    // The server only learns that the notification arrived, whatever the
    // receiver made of it.
    auto& result = notification.m_cResult;
    result.SetPresent(true);
    result.success.Set(true);
    result.result.Set(CUserNotificationClientMessage::IEResult::EResult::notificationDelivered);
    result.description.Set(kDeliveredText);

    envelope.SetHeaderReserve(1);
    envelope.Encode();
    std::vector<uint8_t> record(
        envelope.GetEncodedData(), envelope.GetEncodedData() + envelope.GetTotalLength());
    record[0] = kEnvelopeRecordFlag;
    m_engine.SendRecord(
        record.data(), static_cast<uint32_t>(record.size()), kNotificationAnswerRecord, false, kServerCallId);
}

} // namespace ServiceEnvelope
