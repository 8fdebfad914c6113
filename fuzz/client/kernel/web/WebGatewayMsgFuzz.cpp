// Gateway replies of any shape: a message that decodes encodes again, and
// that encoding decodes back to the same bytes.
#include "client/kernel/web/WebGatewayMsg.h"
#include "framework/core/FrameworkLock.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    using namespace Zeq::Ng;
    Synchronization::CFrameworkLock lock;
    CWebGatewayMsg message;
    if (!message.Decode(pData, static_cast<uint32_t>(uiSize)))
        return 0;
    message.Encode();
    const std::vector<uint8_t> first(message.GetEncodedData(), message.GetEncodedData() + message.GetEncodedLength());
    CWebGatewayMsg again;
    if (!again.Decode(first.data(), static_cast<uint32_t>(first.size())))
        std::abort();
    again.Encode();
    if (std::vector<uint8_t>(again.GetEncodedData(), again.GetEncodedData() + again.GetEncodedLength()) != first)
        std::abort();
    return 0;
}
