/*
 * Encodes a codec message into a V2 message's binary data, checking the length before the V2
 * message is touched.
 */
#include "protocol/service/V2BinaryData.h"

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng::Messaging::Catalogue {
namespace {

// The element's length is 16 bits wide.
constexpr uint32_t kMaxBinaryData = 65535;

} // namespace

bool SetBinaryData(CVoipSignalingMessageV2& message, CMessage& payload)
{
    payload.Encode();
    if (payload.GetEncodedLength() > kMaxBinaryData) {
        return false;
    }
    message.HasBinaryDataV1 = true;
    // The encoded bytes end where the buffer ends, hence the offset. The cast loses nothing after
    // the check above.
    message.BinaryDataV1.SetData(
        payload.GetEncodedData() + payload.GetTotalLength() - payload.GetEncodedLength(),
        static_cast<uint16_t>(payload.GetEncodedLength()));
    return true;
}

} // namespace Zeq::Ng::Messaging::Catalogue
