// Resource-controller messages from a peer: the first byte picks the
// validation level, the rest is decoded; what decodes is encoded again, as
// the controller does when it answers.
#include "framework/services/ResourceControllerMessage.h"

#include <cstddef>
#include <cstdint>

using namespace Zeq::Ng;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize == 0 || uiSize - 1 > 0xFFFFFFFFu) {
        return 0;
    }
    CResourceControllerMessage message;
    if (pData[0] % 4 != 0) {
        message.EnableValidation(pData[0] % 4);
    }
    if (message.Decode(static_cast<uint32_t>(uiSize - 1), pData + 1) == CResourceControllerMessage::eSuccess) {
        (void)message.Encode();
    }
    return 0;
}
