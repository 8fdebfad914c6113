// Datagrams from a V-Stun server. A message that decodes completely must
// encode again and decode to the same type and body.
#include "client/calls/p2p/VStunMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Zeq::Ng::CVStunMessage;

// Tells whether the body that belongs to the message type was present. Any type other than the
// three named counts as a heartbeat, and SameBody() must choose in the same way.
bool HasBody(const CVStunMessage& m)
{
    switch (m.uiMessageType) {
    case Zeq::Ng::MT_REQUEST_INTERNETIPADDRESS_AND_PORT:
        return m.bHasRequest;
    case Zeq::Ng::MT_REPLY_INTERNETIPADDRESS_AND_PORT:
        return m.bHasReply;
    case Zeq::Ng::MT_RESULT_INTERNETIPADDRESS_AND_PORT:
        return m.bHasResult;
    default:
        return m.bHasHeartbeat;
    }
}

// Switches on the type of a alone, so the caller must first have checked that both types are equal
// and both bodies present. A field missing from these comparisons could change in the round trip
// unnoticed.
bool SameBody(const CVStunMessage& a, const CVStunMessage& b)
{
    switch (a.uiMessageType) {
    case Zeq::Ng::MT_REQUEST_INTERNETIPADDRESS_AND_PORT:
        return a.uiTransactionId == b.uiTransactionId && a.bNextPort == b.bNextPort;
    case Zeq::Ng::MT_REPLY_INTERNETIPADDRESS_AND_PORT:
        return a.uiReplyTransactionId == b.uiReplyTransactionId && a.sReplyAddress == b.sReplyAddress
            && a.uiReplyPort == b.uiReplyPort;
    case Zeq::Ng::MT_RESULT_INTERNETIPADDRESS_AND_PORT:
        return a.sResultAddress == b.sResultAddress && a.uiResultPort == b.uiResultPort
            && a.sHostName == b.sHostName && a.uiLocalPort == b.uiLocalPort && a.uiNatType == b.uiNatType
            && a.uiPortProphecy == b.uiPortProphecy && a.sInformation == b.sInformation;
    default:
        return a.uiHeartbeatTransactionId == b.uiHeartbeatTransactionId && a.uiHeartbeatPort == b.uiHeartbeatPort
            && a.bHeartbeatFlag == b.bHeartbeatFlag;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize > 65536)
        return 0;
    CVStunMessage message;
    // Input that fails here is a normal end of the run; the round trip is demanded only of a
    // complete message.
    if (message.Decode(pData, static_cast<uint32_t>(uiSize)) != Zeq::Ng::RV_OK || !message.bHasMessageType
        || !HasBody(message))
        return 0;
    // Input may have up to 65536 bytes, yet what was decoded from it must encode into 1024, or the
    // run aborts.
    std::vector<uint8_t> buffer(1024);
    uint32_t uiLength = 0;
    if (message.Encode(buffer.data(), static_cast<uint32_t>(buffer.size()), uiLength) != Zeq::Ng::RV_OK)
        std::abort();
    CVStunMessage again;
    // The order matters: type and body are checked before SameBody() compares fields.
    if (again.Decode(buffer.data(), uiLength) != Zeq::Ng::RV_OK || !again.bHasMessageType
        || again.uiMessageType != message.uiMessageType || !HasBody(again) || !SameBody(message, again))
        std::abort();
    return 0;
}
