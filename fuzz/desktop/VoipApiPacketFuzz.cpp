// Any bytes as one packet of the command service's socket: the decoder
// refuses bad lengths, oversize and unknown types without reading past the
// bytes, and what it accepts encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desktop/VoipApiPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    using namespace Zeq::Ng::VoipApi;
    const std::string_view sBytes(reinterpret_cast<const char*>(pData), nSize);
    TVoipApiPacket packet;
    std::string sError;
    if (!DecodePacket(sBytes, packet, sError)) {
        if (sError.empty())
            std::abort();
        return 0;
    }
    if (EncodePacket(packet.uiType, packet.uiHandle, packet.uiParam, packet.sData) != sBytes)
        std::abort();
    if (CutAtNul(packet.sData).size() > packet.sData.size())
        std::abort();
    return 0;
}
