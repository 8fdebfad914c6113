/*
 * Turns a message object into V-Stun datagram bytes and back. Encode builds each value in a
 * CValueWriter and appends it behind a three-byte head, in the order message type, protocol, one
 * body element chosen by the message type, end. Decode walks the heads, checks each length against
 * the datagram and passes the value to DecodeElement, which reads it through a CValueReader and
 * sets the matching presence flag. Both directions share uiPosition as their cursor and leave
 * their outcome in eResult. Two small functions give the names of message types and result codes.
 */
#include "client/calls/p2p/VStunMessage.h"

#include <cstring>
#include <vector>

namespace Zeq::Ng {

namespace {

// The type byte of each element on the wire. The three result elements fill the same members: 6
// adds the local port to 5, and 7 adds the information text to 6. Encode writes only 7, Decode
// accepts all three.
enum EElement : uint8_t {
    ieMessageType = 1,
    ieProtocol = 2,
    ieRequest = 3,
    ieReply = 4,
    ieResult = 5,
    ieResultLocalPort = 6,
    ieResultInformation = 7,
    ieHeartbeat = 8,
    ieEnd = 255,
};

// One type byte and two length bytes. The length in the head counts the value only, not the head.
constexpr uint32_t kElementHead = 3;
constexpr size_t kMaxText = 255; // the count byte

// Builds one element's value.
class CValueWriter
{
public:
    void Byte(uint8_t uiValue) { m_bytes.push_back(uiValue); }
    void U16(uint16_t uiValue)
    {
        Byte(static_cast<uint8_t>(uiValue >> 8));
        Byte(static_cast<uint8_t>(uiValue));
    }
    void U32(uint32_t uiValue)
    {
        U16(static_cast<uint16_t>(uiValue >> 16));
        U16(static_cast<uint16_t>(uiValue));
    }
    // False when the text is too long for its count byte.
    bool Text(const std::string& sText)
    {
        // Checked before anything is written, so a refused text leaves the value as it was.
        if (sText.size() > kMaxText)
            return false;
        Byte(static_cast<uint8_t>(sText.size()));
        m_bytes.insert(m_bytes.end(), sText.begin(), sText.end());
        // The NUL is not included in the count: "a" becomes 01 61 00.
        Byte(0);
        return true;
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Reads one element's value; every read checks that it stays inside it.
class CValueReader
{
public:
    CValueReader(const uint8_t* pValue, uint32_t uiLength) : m_pValue(pValue), m_uiLength(uiLength) {}

    bool Byte(uint8_t& uiValue)
    {
        // The position never passes the length, because it moves only after a check, so this
        // subtraction cannot wrap.
        if (m_uiLength - m_uiPosition < 1)
            return false;
        uiValue = m_pValue[m_uiPosition++];
        return true;
    }
    bool U16(uint16_t& uiValue)
    {
        uint8_t uiHigh = 0;
        uint8_t uiLow = 0;
        // Checking the full width first means a value that is cut short consumes nothing.
        if (m_uiLength - m_uiPosition < 2 || !Byte(uiHigh) || !Byte(uiLow))
            return false;
        uiValue = static_cast<uint16_t>(uiHigh << 8 | uiLow);
        return true;
    }
    bool U32(uint32_t& uiValue)
    {
        uint16_t uiHigh = 0;
        uint16_t uiLow = 0;
        if (m_uiLength - m_uiPosition < 4 || !U16(uiHigh) || !U16(uiLow))
            return false;
        uiValue = static_cast<uint32_t>(uiHigh) << 16 | uiLow;
        return true;
    }
    // A count byte, that many characters and a NUL, all inside the element.
    bool Text(std::string& sText)
    {
        uint8_t uiCount = 0;
        // The order matters: the NUL is looked at only once the count and the terminator are known
        // to fit. With a count of 7 and 5 bytes left, 5 < 8 fails before any character is read.
        if (!Byte(uiCount) || m_uiLength - m_uiPosition < uint32_t {uiCount} + 1
            || m_pValue[m_uiPosition + uiCount] != 0)
            return false;
        // Copies by count, so a NUL among the characters is kept and does not end the text.
        sText.assign(reinterpret_cast<const char*>(m_pValue + m_uiPosition), uiCount);
        m_uiPosition += uiCount + 1u;
        return true;
    }

private:
    const uint8_t* m_pValue;
    uint32_t m_uiLength;
    uint32_t m_uiPosition = 0;
};

} // namespace

// Returns string literals, which the caller must not free; a value without a name gives "Unknown".
const char* VStunMessageTypeText(uint32_t uiType)
{
    switch (uiType) {
    case MT_REQUEST_INTERNETIPADDRESS_AND_PORT:
        return "MT_REQUEST_INTERNETIPADDRESS_AND_PORT";
    case MT_REPLY_INTERNETIPADDRESS_AND_PORT:
        return "MT_REPLY_INTERNETIPADDRESS_AND_PORT";
    case MT_RESULT_INTERNETIPADDRESS_AND_PORT:
        return "MT_RESULT_INTERNETIPADDRESS_AND_PORT";
    case MT_REQUEST_NAT_PORT_HEARTBEAT:
        return "MT_REQUEST_NAT_PORT_HEARTBEAT";
    default:
        return "Unknown";
    }
}

const char* VStunResultText(uint32_t uiResult)
{
    switch (uiResult) {
    case RV_OK:
        return "RV_OK";
    case RV_INVALID_IE:
        return "RV_INVALID_IE";
    case RV_INVALID_MESSAGE_TYPE:
        return "RV_INVALID_MESSAGE_TYPE";
    case RV_IE_OVER_BOUNDARY:
        return "RV_IE_OVER_BOUNDARY";
    case RV_WRONG_IE_SIZE:
        return "RV_WRONG_IE_SIZE";
    default:
        return "Unknown";
    }
}

// The name Encode sends. A received name goes into sReceivedProtocol, so decoding does not change
// what is sent later.
CVStunMessage::CVStunMessage() : sProtocolName("V-Stun") {}

void CVStunMessage::Clear()
{
    bHasMessageType = false;
    bHasProtocol = false;
    bHasRequest = false;
    bHasReply = false;
    bHasResult = false;
    bHasHeartbeat = false;
}

EVStunResult CVStunMessage::Encode(uint8_t* pBuffer, uint32_t uiCapacity, uint32_t& uiLength)
{
    std::memset(pBuffer, 0, uiCapacity);
    uiPosition = 0;
    const auto write = [&](uint8_t uiType, const CValueWriter& value) {
        const std::vector<uint8_t>& bytes = value.Bytes();
        if (bytes.size() > 0xFFFF)
            return RV_INVALID_IE;
        // Added up in 64 bits so that the sum cannot wrap past the capacity. The check comes
        // before the first byte is stored, so an element is written whole or not at all, while
        // those before it stay in the buffer.
        if (uint64_t {uiPosition} + kElementHead + bytes.size() > uiCapacity)
            return RV_IE_OVER_BOUNDARY;
        pBuffer[uiPosition] = uiType;
        pBuffer[uiPosition + 1] = static_cast<uint8_t>(bytes.size() >> 8);
        pBuffer[uiPosition + 2] = static_cast<uint8_t>(bytes.size());
        // An empty vector may hand out a null pointer, which memcpy must not get even for zero
        // bytes. The end element takes this path.
        if (!bytes.empty())
            std::memcpy(pBuffer + uiPosition + kElementHead, bytes.data(), bytes.size());
        uiPosition += kElementHead + static_cast<uint32_t>(bytes.size());
        return RV_OK;
    };
    // Every way out passes here so that eResult matches the returned value. The caller's uiLength
    // is set on success only.
    const auto finish = [&](EVStunResult eOutcome) {
        eResult = eOutcome;
        if (eOutcome == RV_OK)
            uiLength = uiPosition;
        return eOutcome;
    };

    CValueWriter type;
    type.Byte(uiMessageType);
    if (EVStunResult e = write(ieMessageType, type); e != RV_OK)
        return finish(e);

    // The protocol element carries the name without a count byte.
    CValueWriter protocol;
    for (char c : sProtocolName)
        protocol.Byte(static_cast<uint8_t>(c));
    // The NUL that ends the name, then the version byte 1. "V-Stun" gives a value of 8 bytes and
    // an element of 11.
    protocol.Byte(0);
    protocol.Byte(1);
    if (EVStunResult e = write(ieProtocol, protocol); e != RV_OK)
        return finish(e);

    CValueWriter body;
    uint8_t uiBodyType = 0;
    bool bTextsFit = true;
    switch (uiMessageType) {
    case MT_REQUEST_INTERNETIPADDRESS_AND_PORT:
        uiBodyType = ieRequest;
        body.U32(uiTransactionId);
        body.Byte(bNextPort ? 1 : 0);
        break;
    case MT_REPLY_INTERNETIPADDRESS_AND_PORT:
        uiBodyType = ieReply;
        body.U32(uiReplyTransactionId);
        bTextsFit = body.Text(sReplyAddress);
        body.U32(uiReplyPort);
        break;
    case MT_RESULT_INTERNETIPADDRESS_AND_PORT:
        uiBodyType = ieResultInformation;
        bTextsFit = body.Text(sResultAddress);
        body.U32(uiResultPort);
        // Text stands on the left so that it runs even after an earlier text failed, and the
        // earlier failure is still kept.
        bTextsFit = body.Text(sHostName) && bTextsFit;
        body.U32(uiLocalPort);
        body.U32(uiNatType);
        body.U16(uiPortProphecy);
        bTextsFit = body.Text(sInformation) && bTextsFit;
        break;
    case MT_REQUEST_NAT_PORT_HEARTBEAT:
        uiBodyType = ieHeartbeat;
        body.U32(uiHeartbeatTransactionId);
        body.U32(uiHeartbeatPort);
        body.Byte(bHeartbeatFlag ? 1 : 0);
        break;
    default:
        // By now the message type and protocol elements are in the buffer; uiPosition counts them,
        // uiLength does not.
        return finish(RV_INVALID_MESSAGE_TYPE);
    }
    if (!bTextsFit)
        return finish(RV_INVALID_IE);
    if (EVStunResult e = write(uiBodyType, body); e != RV_OK)
        return finish(e);
    if (EVStunResult e = write(ieEnd, CValueWriter()); e != RV_OK)
        return finish(e);
    return finish(RV_OK);
}

EVStunResult CVStunMessage::Decode(const uint8_t* pData, uint32_t uiLength)
{
    Clear();
    uiPosition = 0;
    // uiPosition never exceeds uiLength, so the subtraction cannot wrap. One or two bytes left
    // over end the loop without a fault, and an empty datagram never enters it.
    while (uiLength - uiPosition >= kElementHead) {
        const uint8_t uiType = pData[uiPosition];
        const uint32_t uiValueLength = static_cast<uint32_t>(pData[uiPosition + 1] << 8 | pData[uiPosition + 2]);
        // The loop condition guarantees at least three bytes here, so the right side is never
        // negative. On this fault uiPosition still points at the head of the element.
        if (uiValueLength > uiLength - uiPosition - kElementHead)
            return eResult = RV_IE_OVER_BOUNDARY;
        const uint8_t* pValue = pData + uiPosition + kElementHead;
        // Moved on before the value is decoded, so after a fault inside an element uiPosition
        // stands behind it.
        uiPosition += kElementHead + uiValueLength;
        // The end element must itself fit, but its value is ignored, as is everything after it.
        if (uiType == ieEnd)
            break;
        if (EVStunResult e = DecodeElement(uiType, pValue, uiValueLength); e != RV_OK)
            return eResult = e;
    }
    // RV_OK says only that nothing was malformed. Even an empty datagram gets it, so the presence
    // flags tell what was received.
    return eResult = RV_OK;
}

EVStunResult CVStunMessage::DecodeElement(uint8_t uiType, const uint8_t* pValue, uint32_t uiLength)
{
    CValueReader value(pValue, uiLength);
    uint8_t uiFlag = 0;
    switch (uiType) {
    case ieMessageType:
        if (uiLength != 1)
            return RV_WRONG_IE_SIZE;
        // Tested before the store, so a bad type leaves the earlier uiMessageType in place.
        if (pValue[0] < MT_REQUEST_INTERNETIPADDRESS_AND_PORT || pValue[0] > MT_REQUEST_NAT_PORT_HEARTBEAT)
            return RV_INVALID_MESSAGE_TYPE;
        uiMessageType = pValue[0];
        bHasMessageType = true;
        return RV_OK;
    case ieProtocol:
        if (uiLength < 2)
            return RV_WRONG_IE_SIZE;
        // The last byte is the version and the one before it the NUL. With length 8 the name is
        // bytes 0 to 5, the NUL byte 6 and the version byte 7. The name is not compared with
        // anything here.
        if (pValue[uiLength - 2] != 0)
            return RV_INVALID_IE;
        sReceivedProtocol.assign(reinterpret_cast<const char*>(pValue), uiLength - 2);
        uiProtocolVersion = pValue[uiLength - 1];
        bHasProtocol = true;
        return RV_OK;
    case ieRequest:
        // Four bytes of id and one flag byte. The exact length makes the two reads below certain
        // to succeed, so their results are not tested.
        if (uiLength != 5)
            return RV_WRONG_IE_SIZE;
        value.U32(uiTransactionId);
        value.Byte(uiFlag);
        bNextPort = uiFlag == 1;
        bHasRequest = true;
        return RV_OK;
    case ieReply:
        // The smallest reply has an empty address: 4 for the id, 2 for count and NUL, 4 for the
        // port.
        if (uiLength < 10)
            return RV_WRONG_IE_SIZE;
        value.U32(uiReplyTransactionId);
        // A fault here can leave a new id or address behind, but bHasReply is not set by it.
        if (!value.Text(sReplyAddress) || !value.U32(uiReplyPort))
            return RV_INVALID_IE;
        bHasReply = true;
        return RV_OK;
    case ieResult:
    case ieResultLocalPort:
    case ieResultInformation: {
        const uint32_t uiMinimum = uiType == ieResult ? 10 : uiType == ieResultLocalPort ? 18 : 20;
        if (uiLength < uiMinimum)
            return RV_WRONG_IE_SIZE;
        // Elements 5 and 6 lack one or both of these, so values from an earlier message would
        // otherwise show up as part of this one.
        uiLocalPort = 0;
        sInformation.clear();
        // Reads in wire order and stops at the first failure; the two conditions on uiType skip
        // fields that the element does not carry.
        if (!value.Text(sResultAddress) || !value.U32(uiResultPort) || !value.Text(sHostName)
            || (uiType != ieResult && !value.U32(uiLocalPort)) || !value.U32(uiNatType)
            || !value.U16(uiPortProphecy) || (uiType == ieResultInformation && !value.Text(sInformation)))
            return RV_INVALID_IE;
        bHasResult = true;
        return RV_OK;
    }
    case ieHeartbeat:
        if (uiLength != 9)
            return RV_WRONG_IE_SIZE;
        value.U32(uiHeartbeatTransactionId);
        value.U32(uiHeartbeatPort);
        value.Byte(uiFlag);
        bHeartbeatFlag = uiFlag == 1;
        bHasHeartbeat = true;
        return RV_OK;
    default:
        return RV_OK; // unknown elements are skipped
    }
}

} // namespace Zeq::Ng
