// A TCP proxy's message as the transport's TCP sessions read its
// notifications: decoded, named, and what decodes encodes again to a message
// that decodes to the same type, data and error.
#include "vtp/VtpTcpProxyMessage.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Takes one input through decode, encode and a second decode, then compares the two messages part
// by part. Input that does not decode, or decodes without a message type, ends the run early,
// because the comparison needs a type on both sides.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CVtpTcpProxyMessage received;
    if (!received.Decode(data, static_cast<uint32_t>(size)) || !received.messageType.IsPresent()) {
        return 0;
    }
    FuzzCheck(CVtpTcpProxyMessage::GetMessageTypeName(received.messageType.eMessageType.Get()) != nullptr);
    if (received.errorInfo.IsPresent()) {
        FuzzCheck(CVtpTcpProxyMessage::GetErrorName(received.errorInfo.eError.Get()) != nullptr);
    }

    received.Encode();
    // The encoded message lies at the end of its buffer, so its start is counted back from the
    // total length: with a total of 100 and 30 encoded bytes it begins at offset 70. The copy is
    // exactly as long as the message, so the second decode cannot lean on neighbouring bytes.
    const uint8_t* pEncoded = received.GetEncodedData() + received.GetTotalLength() - received.GetEncodedLength();
    const std::vector<uint8_t> encoded(pEncoded, pEncoded + received.GetEncodedLength());
    CVtpTcpProxyMessage again;
    FuzzCheck(again.Decode(encoded.data(), static_cast<uint32_t>(encoded.size())));
    FuzzCheck(again.messageType.IsPresent()
        && again.messageType.eMessageType.Get() == received.messageType.eMessageType.Get());
    FuzzCheck(again.data.IsPresent() == received.data.IsPresent());
    if (received.data.IsPresent()) {
        const auto& first = received.data.binMessage;
        const auto& second = again.data.binMessage;
        // Lengths are compared first, which keeps memcmp within both blocks; empty data skips it,
        // as its pointers need not be valid.
        FuzzCheck(first.GetLength() == second.GetLength()
            && (first.GetLength() == 0 || std::memcmp(first.GetData(), second.GetData(), first.GetLength()) == 0));
    }
    FuzzCheck(again.errorInfo.IsPresent() == received.errorInfo.IsPresent());
    if (received.errorInfo.IsPresent()) {
        FuzzCheck(again.errorInfo.eError.Get() == received.errorInfo.eError.Get()
            && again.errorInfo.iError.Get() == received.errorInfo.iError.Get());
    }
    return 0;
}
