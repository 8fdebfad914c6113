// Status records and status data packets from the status server: the first
// byte picks the decoder, the rest is the input. Whatever decodes is encoded
// again and printed, as the sender does with what it receives.
#include "framework/config/StatusDataPacket.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace Zeq::Ng;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize == 0 || uiSize - 1 > Fcr::kStatusDataPacketBufferSize) {
        return 0;
    }
    const uint8_t* pInput = pData + 1;
    const auto uiLength = static_cast<uint32_t>(uiSize - 1);
    static std::vector<uint8_t> buffer(Fcr::kStatusDataPacketBufferSize);
    uint32_t uiEncoded = 0;
    if (pData[0] % 2 == 0) {
        CStatusMessage message;
        if (message.Decode(pInput, uiLength)) {
            (void)message.ToText("\r\n", true);
            (void)message.ToNumberedText(",", false);
            (void)message.GetKeyText();
            (void)message.Encode(buffer.data(), static_cast<uint32_t>(buffer.size()), uiEncoded);
        }
        return 0;
    }
    Fcr::TStatusDataPacket packet;
    if (Fcr::DecodeStatusDataPacket(packet, pInput, uiLength)) {
        (void)packet.statusV5.message.ToText(",", true);
        (void)Fcr::EncodeStatusDataPacket(
            packet, buffer.data(), static_cast<uint32_t>(buffer.size()), uiEncoded);
    }
    return 0;
}
