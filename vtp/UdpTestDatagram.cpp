#include "vtp/UdpTestDatagram.h"

#include <cstring>

namespace Zav {
namespace {

constexpr char kMagic[] = "qorvqorvqorv";
constexpr size_t kMagicSize = 12;

void WriteUInt32(uint8_t* p, uint32_t uiValue)
{
    p[0] = static_cast<uint8_t>(uiValue >> 24);
    p[1] = static_cast<uint8_t>(uiValue >> 16);
    p[2] = static_cast<uint8_t>(uiValue >> 8);
    p[3] = static_cast<uint8_t>(uiValue);
}

uint32_t ReadUInt32(const uint8_t* p)
{
    return (uint32_t {p[0]} << 24) | (uint32_t {p[1]} << 16) | (uint32_t {p[2]} << 8) | uint32_t {p[3]};
}

} // namespace

std::array<uint8_t, TUdpTestDatagram::kSize> TUdpTestDatagram::Encode() const
{
    std::array<uint8_t, kSize> bytes {};
    std::memcpy(bytes.data(), kMagic, kMagicSize);
    bytes[12] = btType;
    bytes[13] = btAttempt;
    bytes[14] = btSequence;
    WriteUInt32(bytes.data() + 15, uiSendTime);
    WriteUInt32(bytes.data() + 19, uiPort);
    return bytes;
}

bool TUdpTestDatagram::Decode(const uint8_t* pData, size_t uiLength)
{
    if (uiLength < kSize || std::memcmp(pData, kMagic, kMagicSize) != 0 || (pData[12] != 1 && pData[12] != 2)) {
        return false;
    }
    btType = pData[12];
    btAttempt = pData[13];
    btSequence = pData[14];
    uiSendTime = ReadUInt32(pData + 15);
    uiPort = ReadUInt32(pData + 19);
    return true;
}

} // namespace Zav
