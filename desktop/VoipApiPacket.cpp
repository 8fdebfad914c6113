/*
 * Builds and takes apart the service's socket packets, header words first and data after.
 * EncodePacket shortens data that is too long, whereas DecodePacket refuses a malformed packet and
 * gives the reason.
 */
#include "desktop/VoipApiPacket.h"

#include <algorithm>

namespace Zeq::Ng::VoipApi {
namespace {

void PutWord(std::string& sOut, uint32_t uiValue)
{
    for (int i = 0; i < 4; ++i)
        sOut.push_back(static_cast<char>((uiValue >> (8 * i)) & 0xFF));
}

// Goes from the highest byte down: 01 80 00 00 gives 32769. The caller must make sure that four
// bytes follow nAt.
uint32_t GetWord(std::string_view sBytes, size_t nAt)
{
    uint32_t uiValue = 0;
    for (int i = 3; i >= 0; --i)
        uiValue = (uiValue << 8) | static_cast<unsigned char>(sBytes[nAt + static_cast<size_t>(i)]);
    return uiValue;
}

} // namespace

std::string EncodePacket(uint32_t uiType, uint32_t uiHandle, uint32_t uiParam, std::string_view sData)
{
    // Leaves at most 65520 bytes of data, 65536 less the header, and the length word below states
    // the shortened size.
    sData = sData.substr(0, std::min(sData.size(), kVoipApiMaxPacketSize - kVoipApiHeaderSize));
    std::string sOut;
    sOut.reserve(kVoipApiHeaderSize + sData.size());
    PutWord(sOut, uiType);
    PutWord(sOut, uiHandle);
    PutWord(sOut, uiParam);
    PutWord(sOut, static_cast<uint32_t>(sData.size()));
    sOut.append(sData);
    return sOut;
}

bool DecodePacket(std::string_view sBytes, TVoipApiPacket& packet, std::string& sError)
{
    if (sBytes.size() < kVoipApiHeaderSize) {
        sError = "packet shorter than its header";
        return false;
    }
    if (sBytes.size() > kVoipApiMaxPacketSize) {
        sError = "packet larger than 64 KiB";
        return false;
    }
    const uint32_t uiType = GetWord(sBytes, 0);
    if (uiType < eVoipApiDiscover || uiType > eVoipApiClose) {
        sError = "unknown packet type";
        return false;
    }
    // The subtraction cannot wrap, as shorter input has already returned.
    if (GetWord(sBytes, 12) != sBytes.size() - kVoipApiHeaderSize) {
        sError = "packet length differs from its data";
        return false;
    }
    // Written only after all checks, so a refused packet leaves the caller's struct unchanged.
    packet.uiType = uiType;
    packet.uiHandle = GetWord(sBytes, 4);
    packet.uiParam = GetWord(sBytes, 8);
    packet.sData.assign(sBytes.substr(kVoipApiHeaderSize));
    return true;
}

std::string WithNul(std::string_view sText)
{
    std::string sOut(sText);
    sOut.push_back('\0');
    return sOut;
}

std::string_view CutAtNul(std::string_view sData)
{
    // Without a NUL, find gives npos, the largest size_t, and min keeps the whole text.
    return sData.substr(0, std::min(sData.size(), sData.find('\0')));
}

} // namespace Zeq::Ng::VoipApi
