// A TCP proxy's message as the transport's TCP sessions read its
// notifications: decoded, named, and what decodes encodes again to a message
// that decodes to the same type, data and error.
#include "vtp/VtpTcpProxyMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool bHolds)
{
    if (!bHolds) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CVtpTcpProxyMessage received;
    if (!received.Decode(data, static_cast<uint32_t>(size)) || !received.messageType.IsPresent()) {
        return 0;
    }
    Check(CVtpTcpProxyMessage::GetMessageTypeName(received.messageType.eMessageType.Get()) != nullptr);
    if (received.errorInfo.IsPresent()) {
        Check(CVtpTcpProxyMessage::GetErrorName(received.errorInfo.eError.Get()) != nullptr);
    }

    received.Encode();
    const uint8_t* pEncoded = received.GetEncodedData() + received.GetTotalLength() - received.GetEncodedLength();
    const std::vector<uint8_t> encoded(pEncoded, pEncoded + received.GetEncodedLength());
    CVtpTcpProxyMessage again;
    Check(again.Decode(encoded.data(), static_cast<uint32_t>(encoded.size())));
    Check(again.messageType.IsPresent()
        && again.messageType.eMessageType.Get() == received.messageType.eMessageType.Get());
    Check(again.data.IsPresent() == received.data.IsPresent());
    if (received.data.IsPresent()) {
        const auto& first = received.data.binMessage;
        const auto& second = again.data.binMessage;
        Check(first.GetLength() == second.GetLength()
            && (first.GetLength() == 0 || std::memcmp(first.GetData(), second.GetData(), first.GetLength()) == 0));
    }
    Check(again.errorInfo.IsPresent() == received.errorInfo.IsPresent());
    if (received.errorInfo.IsPresent()) {
        Check(again.errorInfo.eError.Get() == received.errorInfo.eError.Get()
            && again.errorInfo.iError.Get() == received.errorInfo.iError.Get());
    }
    return 0;
}
