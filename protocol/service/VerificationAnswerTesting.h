#pragma once
// For tests: the server's answer to a verification request, as the
// connection server sends it: the encoded payload under the query id, with
// result 1, of type 806 unless told.
#include <cstdint>

#include "framework/messaging/Message.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng::Testing {

inline CVoipSignalingMessageV2 MakeVerificationAnswer(
    int32_t iQueryId, Messaging::CMessage& payload, uint32_t uiType = 806)
{
    payload.Encode();
    CVoipSignalingMessageV2 answer;
    answer.HasHeader = true;
    answer.Header.uiMessageType = uiType;
    answer.HasQueryIdV1 = true;
    answer.QueryIdV1.iQueryId = iQueryId;
    answer.HasResultV1 = true;
    answer.ResultV1.uiResultCode = 1;
    answer.HasBinaryDataV1 = true;
    answer.BinaryDataV1.SetData(payload.GetEncodedData(), static_cast<uint16_t>(payload.GetEncodedLength()));
    return answer;
}

} // namespace Zeq::Ng::Testing
