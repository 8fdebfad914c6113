/*
 * Writes and reads the fixed 23-byte test datagram field by field at set offsets, so that the
 * struct's padding never reaches the wire.
 */
#include "vtp/UdpTestDatagram.h"

#include "framework/messaging/ByteOrder.h"

#include <cstring>

namespace Zav {

using Zeq::Ng::Messaging::ReadUInt32;
using Zeq::Ng::Messaging::WriteUInt32;

namespace {

constexpr char kMagic[] = "qorvqorvqorv";
// Leaves out the literal's closing zero byte, which is not sent.
constexpr size_t kMagicSize = 12;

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
    // The length test comes first so that the compare and the reads below stay inside the buffer.
    // A refused datagram leaves the fields as they were.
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
