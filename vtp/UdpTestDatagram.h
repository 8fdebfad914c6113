#pragma once
// The 23-byte datagram of the transport's UDP tests, which the proxy sends
// back unchanged (numbers big-endian):
//   0  12  "qorvqorvqorv"
//   12  1  type: 1 port test, 2 rate test
//   13  1  port test: attempt - 1; rate test: 0
//   14  1  port test: 0; rate test: sequence number
//   15  4  send time: low 32 bits of the transport's millisecond clock
//   19  4  the destination port it was sent to
// Any thread may call.
#include <array>
#include <cstddef>
#include <cstdint>

namespace Zav {

struct TUdpTestDatagram
{
    static constexpr size_t kSize = 23;
    uint8_t btType = 0;
    uint8_t btAttempt = 0;
    uint8_t btSequence = 0;
    uint32_t uiSendTime = 0;
    uint32_t uiPort = 0;

    std::array<uint8_t, kSize> Encode() const;
    // False unless at least 23 bytes with the magic and type 1 or 2; bytes
    // beyond the 23rd are ignored.
    bool Decode(const uint8_t* pData, size_t uiLength);
};

} // namespace Zav
