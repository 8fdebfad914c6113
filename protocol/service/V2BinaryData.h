#pragma once
// Codec messages that travel as the binary data of a V2 message.
#include "framework/messaging/Message.h"

class CVoipSignalingMessageV2;

namespace Zeq::Ng::Messaging::Catalogue {

// Encodes the payload into the V2 message's BinaryDataV1; false, leaving the
// V2 message as it was, when the encoding is longer than that element holds.
[[nodiscard]] bool SetBinaryData(CVoipSignalingMessageV2& message, CMessage& payload);

} // namespace Zeq::Ng::Messaging::Catalogue
