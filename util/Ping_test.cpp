/*
 * Checks the exact bytes of an echo request, the checksum rules and the counting of requests,
 * without opening a socket.
 */
#include "util/Ping.h"

#include "util/HexText.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

std::string Hex(const TEchoRequest& request)
{
    std::string sHex;
    AppendHex(sHex, request.data(), request.size());
    return sHex;
}

TEST(PingTest, EchoRequestLayoutAndChecksum)
{
    // Type 8, code 0, checksum, identifier 0x0102 and sequence 0x0304 low
    // byte first, a zero, tick 0x0A0B0C0D low byte first, 0x20..0x3F.
    EXPECT_EQ("0800d8f002010403000d0c0b0a202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f",
        Hex(CPing::MakeEchoRequest(0x0102, 0x0304, 0x0A0B0C0D)));
}

// A sum that includes its own complement folds to 0xFFFF, whose complement is 0; a receiver
// verifies a message the same way.
TEST(PingTest, ChecksumOfRequestWithChecksumIsZero)
{
    const TEchoRequest request = CPing::MakeEchoRequest(0xFFFF, 0x8000, 0xFFFFFFFF);
    EXPECT_EQ(0, CPing::Checksum(request.data(), request.size()));
}

TEST(PingTest, ChecksumTakesOddByteAsLowHalf)
{
    const uint8_t bytes[] = {0x01};
    EXPECT_EQ(0xFFFE, CPing::Checksum(bytes, 1));
}

// Compares neighbours rather than fixed numbers, since the counters belong to the whole process.
// The casts to 16 bits keep the test right when 65535 is followed by 0.
TEST(PingTest, EveryRequestCountsIdentifierAndSequenceUp)
{
    const TEchoRequest first = CPing::NextEchoRequest();
    const TEchoRequest second = CPing::NextEchoRequest();
    const auto read16 = [](const TEchoRequest& r, size_t i) { return uint16_t(r[i] | (r[i + 1] << 8)); };
    EXPECT_EQ(uint16_t(read16(first, 4) + 1), read16(second, 4));
    EXPECT_EQ(uint16_t(read16(first, 6) + 1), read16(second, 6));
}

} // namespace
} // namespace Zeq::Ng
