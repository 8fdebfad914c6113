/*
 * Checks the 16-bit id arithmetic around its wrap, the range in which a group acknowledgement
 * counts, and the trace texts. The range cases sit on and just beside both ends, so a changed
 * boundary comparison fails with its range and ack in the message.
 */
#include "client/calls/p2p/SarFrame.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

TEST(SarFrame, IdDistanceAndWideningAcrossTheWrap)
{
    EXPECT_EQ(SarIdDistance(5, 3), 2);
    EXPECT_EQ(SarIdDistance(3, 5), -2);
    EXPECT_EQ(SarIdDistance(1, 65535), 2);
    EXPECT_EQ(SarIdDistance(65535, 1), -2);
    // 32767 is the farthest an id can lie ahead; one step more, 32768, already counts as lying
    // before the reference.
    EXPECT_EQ(SarIdDistance(32767, 0), 32767);
    EXPECT_EQ(SarIdDistance(32768, 0), -32768);
    EXPECT_EQ(WidenSarId(0x30005, 7), 0x30007u);
    // The high bits are copied without a carry: id 0 against 0x3FFFF gives 0x30000, not the nearer
    // 0x40000.
    EXPECT_EQ(WidenSarId(0x3FFFF, 0), 0x30000u);
}

TEST(SarFrame, GroupAckCountsOnlyInsideTheOutstandingRange)
{
    struct TCase
    {
        uint64_t uiLowest;
        uint64_t uiHighest;
        uint16_t uiAck;
        bool bValid;
        uint64_t uiWidened;
    };
    const TCase cases[] = {
        {11, 111, 11, true, 11},
        {11, 111, 111, true, 111},
        {11, 111, 10, false, 0},
        {11, 111, 112, false, 0},
        {0x10005, 0x10010, 0x0008, true, 0x10008},
        // The 16-bit ids wrapped between the lowest (65531) and the highest (65545).
        {65531, 65545, 65533, true, 65533},
        {65531, 65545, 3, true, 65539},
        {65531, 65545, 9, true, 65545},
        {65531, 65545, 10, false, 0},
        {65531, 65545, 65530, false, 0},
        {0x2FFF0, 0x30004, 0xFFF5, true, 0x2FFF5},
        {0x2FFF0, 0x30004, 0x0002, true, 0x30002},
    };
    for (const TCase& c : cases) {
        uint64_t uiWidened = 0;
        EXPECT_EQ(WidenSarGroupAck(c.uiLowest, c.uiHighest, c.uiAck, uiWidened), c.bValid)
            << c.uiLowest << ".." << c.uiHighest << " ack " << c.uiAck;
        // A refused ack yields no widened id, so that column is not compared for the false rows.
        if (c.bValid) {
            EXPECT_EQ(uiWidened, c.uiWidened) << c.uiLowest << ".." << c.uiHighest << " ack " << c.uiAck;
        }
    }
}

TEST(SarFrame, Texts)
{
    const std::pair<uint32_t, const char*> reasons[] = {{0, "TooManyRetransmissions"}, {1, "MaxOutstandingMessages"},
        {2, "NotInitialized"}, {3, "Normal close"}, {4, "Enforced close"}, {5, "Unknown"}};
    for (const auto& [uiReason, pszText] : reasons)
        EXPECT_STREQ(SarCloseReasonText(uiReason), pszText);
    // 0x51 is 0x40 + 0x10 + 0x01. The names come in table order, not bit order of the sum, and V2
    // comes last.
    EXPECT_EQ(SarFlagsText(0x51, false), "Fragment Reset (V2) ");
    EXPECT_EQ(SarFlagsText(0x51, true), "Fragment Reset (V2)");
    EXPECT_EQ(SarFlagsText(0x2E, false), "CompleteData DataAck GroupAck ResetAck ");
}

} // namespace
} // namespace Zeq::Ng
