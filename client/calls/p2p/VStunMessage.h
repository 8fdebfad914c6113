#pragma once
// One V-Stun datagram in memory: the service's own address-discovery protocol
// over UDP. The datagram is a sequence of elements (type byte, 16-bit
// big-endian length, value); a text field inside a value is a count byte, the
// characters and a NUL. Texts are addresses and host names and are kept as
// the bytes on the wire. The decoder never reads past the datagram or past
// the element it is reading. A message serves one thread at a time.
#include <cstdint>
#include <string>

namespace Zeq::Ng {

enum EVStunMessageType : uint8_t {
    MT_REQUEST_INTERNETIPADDRESS_AND_PORT = 1,
    MT_REPLY_INTERNETIPADDRESS_AND_PORT = 2,
    MT_RESULT_INTERNETIPADDRESS_AND_PORT = 3,
    MT_REQUEST_NAT_PORT_HEARTBEAT = 4,
};

enum EVStunResult : uint8_t {
    RV_OK = 0,
    RV_INVALID_IE = 1, // an element's inner structure is wrong
    RV_INVALID_MESSAGE_TYPE = 2, // type 0 or above 4, or a type without a body element
    RV_IE_OVER_BOUNDARY = 3, // an element runs past the datagram or does not fit the buffer
    RV_WRONG_IE_SIZE = 4, // an element's length is not the fixed or minimum length of its type
};

const char* VStunMessageTypeText(uint32_t uiType);
const char* VStunResultText(uint32_t uiResult);

class CVStunMessage
{
public:
    CVStunMessage();

    // Clears the presence flags; the values stay.
    void Clear();

    // Writes the message type, the protocol name and the body element of the
    // type into the buffer (zeroed first). On RV_OK uiLength is the datagram's
    // length; otherwise the buffer holds a truncated message not to be sent.
    EVStunResult Encode(uint8_t* pBuffer, uint32_t uiCapacity, uint32_t& uiLength);

    // Parses a received datagram. Stops at the first fault; members read
    // before it keep their values and presence flags.
    EVStunResult Decode(const uint8_t* pData, uint32_t uiLength);

    std::string sProtocolName; // written into the protocol element

    bool bHasMessageType = false;
    uint8_t uiMessageType = 0;

    bool bHasProtocol = false;
    std::string sReceivedProtocol;
    uint8_t uiProtocolVersion = 0;

    bool bHasRequest = false;
    uint32_t uiTransactionId = 0;
    bool bNextPort = false;

    bool bHasReply = false;
    uint32_t uiReplyTransactionId = 0;
    std::string sReplyAddress;
    uint32_t uiReplyPort = 0;

    bool bHasResult = false;
    std::string sResultAddress;
    uint32_t uiResultPort = 0;
    std::string sHostName;
    uint32_t uiLocalPort = 0;
    uint32_t uiNatType = 0;
    uint16_t uiPortProphecy = 0;
    std::string sInformation;

    bool bHasHeartbeat = false;
    uint32_t uiHeartbeatTransactionId = 0;
    uint32_t uiHeartbeatPort = 0;
    bool bHeartbeatFlag = false;

    EVStunResult eResult = RV_OK;
    uint32_t uiPosition = 0; // bytes written or read so far

private:
    EVStunResult DecodeElement(uint8_t uiType, const uint8_t* pValue, uint32_t uiLength);
};

} // namespace Zeq::Ng
