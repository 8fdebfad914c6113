// Decodes arbitrary bytes as a V2 signaling message, with and without the
// length check; whatever decodes must encode, and decode again to a message
// that encodes to the same bytes. The message is encoded twice first: the
// encoder marks the older versions it writes as present, so the message
// settles in the state that its encoding describes.
#include <cstdlib>
#include <cstring>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

void Check(bool bCondition)
{
    if (!bCondition) {
        std::abort();
    }
}

void RoundTrip(const uint8_t* pData, size_t uiSize, bool bCheckLengths)
{
    CVoipSignalingMessageV2 message;
    if (!message.Decode(CVoipSignalingMessageV2::ptConnectionServer, pData, static_cast<uint32_t>(uiSize),
            bCheckLengths)) {
        Check(message.GetLastError() != 0 || uiSize > 1);
        return;
    }
    if (!message.Encode() || !message.Encode()) {
        Check(message.GetLastError() == seNoRoom); // only what outgrows 16-bit positions
        return;
    }
    CVoipSignalingMessageV2 again;
    Check(again.Decode(message.GetEncodedData(), message.GetEncodedLength()));
    Check(again.Encode());
    Check(again.GetEncodedLength() == message.GetEncodedLength());
    Check(std::memcmp(again.GetEncodedData(), message.GetEncodedData(), message.GetEncodedLength()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize > 0xFFFF) {
        return 0;
    }
    RoundTrip(pData, uiSize, true);
    RoundTrip(pData, uiSize, false);
    return 0;
}
