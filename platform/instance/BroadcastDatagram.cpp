/*
 * Turns a broadcast into bytes and back. The layout is four marker bytes, one byte of name length,
 * the name, two parameters of 8 bytes, two bytes of value length, and the value, which makes 23
 * bytes plus both texts. Encoder and decoder must change together.
 */
#include "platform/instance/BroadcastDatagram.h"

#include <cstring>

namespace Zeq::Platform {

namespace {

constexpr char kMagic[4] = {'Z', 'D', 'B', '1'};

// Puts the lowest byte first whatever the machine's order: 0x1234 in two bytes becomes 0x34, 0x12.
void PutLittleEndian(std::string& sOut, uint64_t uiValue, size_t uiBytes)
{
    for (size_t i = 0; i < uiBytes; ++i)
        sOut += static_cast<char>((uiValue >> (8 * i)) & 0xFF);
}

uint64_t GetLittleEndian(const unsigned char* pBytes, size_t uiBytes)
{
    uint64_t uiValue = 0;
    for (size_t i = 0; i < uiBytes; ++i)
        uiValue |= static_cast<uint64_t>(pBytes[i]) << (8 * i);
    return uiValue;
}

} // namespace

bool EncodeBroadcast(const TBroadcast& broadcast, std::string& sDatagram)
{
    // The name's length has to fit one byte and the value's two.
    if (broadcast.sName.empty() || broadcast.sName.size() > kMaxBroadcastName
        || broadcast.sName.find('\0') != std::string::npos || broadcast.sValue.size() > kMaxBroadcastValue)
        return false;
    sDatagram.assign(kMagic, sizeof(kMagic));
    PutLittleEndian(sDatagram, broadcast.sName.size(), 1);
    sDatagram += broadcast.sName;
    PutLittleEndian(sDatagram, broadcast.uiWParam, 8);
    PutLittleEndian(sDatagram, static_cast<uint64_t>(broadcast.iLParam), 8);
    PutLittleEndian(sDatagram, broadcast.sValue.size(), 2);
    sDatagram += broadcast.sValue;
    return true;
}

bool DecodeBroadcast(const void* pData, size_t uiSize, TBroadcast& broadcast)
{
    const auto* pBytes = static_cast<const unsigned char*>(pData);
    if (uiSize < sizeof(kMagic) + 1 || std::memcmp(pBytes, kMagic, sizeof(kMagic)) != 0)
        return false;
    size_t uiPos = sizeof(kMagic);
    const size_t uiNameLength = pBytes[uiPos++];
    // The size is at least 5 here, so the subtraction cannot wrap. The 18 further bytes cover both
    // parameters and the value's length.
    if (uiNameLength == 0 || uiSize - uiPos < uiNameLength + 8 + 8 + 2)
        return false;
    std::string sName(reinterpret_cast<const char*>(pBytes + uiPos), uiNameLength);
    if (sName.find('\0') != std::string::npos)
        return false;
    uiPos += uiNameLength;
    const uint64_t uiWParam = GetLittleEndian(pBytes + uiPos, 8);
    const auto iLParam = static_cast<int64_t>(GetLittleEndian(pBytes + uiPos + 8, 8));
    const size_t uiValueLength = GetLittleEndian(pBytes + uiPos + 16, 2);
    uiPos += 18;
    // The value must fill the rest exactly; a cut datagram and one with bytes left over are both
    // refused.
    if (uiValueLength > kMaxBroadcastValue || uiSize - uiPos != uiValueLength)
        return false;
    // The result is written only after the checks, so a refused datagram leaves the caller's
    // object unchanged.
    broadcast.sName = std::move(sName);
    broadcast.uiWParam = uiWParam;
    broadcast.iLParam = iLParam;
    broadcast.sValue.assign(reinterpret_cast<const char*>(pBytes + uiPos), uiValueLength);
    return true;
}

} // namespace Zeq::Platform
