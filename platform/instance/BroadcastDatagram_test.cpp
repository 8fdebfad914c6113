/*
 * Checks the broadcast encoder and decoder against bytes written out by hand, at the limits of
 * name and value, and with malformed input. The first test pins the layout in both directions, so
 * a mistake made alike in both functions cannot hide behind a round trip. The last one also
 * demands that a refused datagram leaves the output object as it was.
 */
#include "platform/instance/BroadcastDatagram.h"

#include <gtest/gtest.h>

namespace Zeq::Platform {
namespace {

using namespace std::string_literals;

TEST(BroadcastDatagram, BytesAsWrittenByHand)
{
    // The s suffix keeps the NUL bytes inside the literals. 0x13 is 19, the length of the name,
    // and 0x0D is 13, that of the value; -2 is FE followed by seven FF.
    const std::string sBytes = "ZDB1"s + "\x13" + "zeridarevo protocol" + "\x01\x02\0\0\0\0\0\x80"s
        + "\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s + "\x0D\x00"s + "callto://0123";
    const TBroadcast broadcast {"zeridarevo protocol", 0x8000000000000201u, -2, "callto://0123"};
    std::string sDatagram;
    ASSERT_TRUE(EncodeBroadcast(broadcast, sDatagram));
    EXPECT_EQ(sDatagram, sBytes);

    TBroadcast decoded;
    ASSERT_TRUE(DecodeBroadcast(sBytes.data(), sBytes.size(), decoded));
    EXPECT_EQ(decoded.sName, "zeridarevo protocol");
    EXPECT_EQ(decoded.uiWParam, 0x8000000000000201u);
    EXPECT_EQ(decoded.iLParam, -2);
    EXPECT_EQ(decoded.sValue, "callto://0123");
}

TEST(BroadcastDatagram, LimitsOfNameAndValue)
{
    struct TCase
    {
        std::string sName;
        size_t uiValue;
        bool bValid;
    };
    // The last name needs its s suffix: without it the string would end at the NUL and be the
    // valid name "a".
    const TCase cases[] = {
        {"a", 0, true},
        {std::string(255, 'n'), kMaxBroadcastValue, true},
        {"", 0, false},
        {std::string(256, 'n'), 0, false},
        {"a", kMaxBroadcastValue + 1, false},
        {"a\0b"s, 0, false},
    };
    for (const TCase& c : cases) {
        std::string sDatagram;
        EXPECT_EQ(EncodeBroadcast({c.sName, 1, 2, std::string(c.uiValue, 'v')}, sDatagram), c.bValid)
            << c.sName.size() << " " << c.uiValue;
    }
    std::string sLargest;
    ASSERT_TRUE(EncodeBroadcast({std::string(255, 'n'), 1, 2, std::string(kMaxBroadcastValue, 'v')}, sLargest));
    // 4 + 1 + 255 + 8 + 8 + 2 + 4096 = 4374 bytes.
    EXPECT_EQ(sLargest.size(), kMaxBroadcastDatagram);
}

TEST(BroadcastDatagram, AnythingButOneWholeDatagramIsRefused)
{
    const std::string sGood = "ZDB1"s + "\x01" + "m" + std::string(16, '\0') + "\x01\x00"s + "v";
    TBroadcast decoded;
    ASSERT_TRUE(DecodeBroadcast(sGood.data(), sGood.size(), decoded));
    // A value length past the cap, with that many bytes behind it.
    const std::string sOverCap = "ZDB1"s + "\x01" + "m" + std::string(16, '\0') + "\x01\x10"s
        + std::string(kMaxBroadcastValue + 1, 'v');
    // The length bytes 01 10 of sOverCap are 0x1001, so 4097. The name length FF promises 255
    // bytes where five follow.
    const std::string bad[] = {
        "",
        "ZDB1",
        "ZDB2"s + sGood.substr(4),
        "ZDB1"s + "\x00"s + std::string(18, '\0'),
        sGood.substr(0, sGood.size() - 1),
        sGood + "x",
        "ZDB1"s + "\x03" + "a\0b"s + std::string(16, '\0') + "\x00\x00"s,
        "ZDB1"s + "\xFF" + "short",
        sOverCap,
    };
    for (const std::string& sBad : bad) {
        TBroadcast untouched {"kept", 1, 2, "kept"};
        EXPECT_FALSE(DecodeBroadcast(sBad.data(), sBad.size(), untouched)) << sBad.size();
        EXPECT_EQ(untouched.sName, "kept");
        EXPECT_EQ(untouched.sValue, "kept");
    }
}

} // namespace
} // namespace Zeq::Platform
