/*
 * Checks the drag payload both ways: fixed bytes against a known row set, then one damaged payload
 * after another against the reader, and finally the largest row set allowed.
 */
#include "ui/contacts/ContactDragData.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

// The bytes as the format's header describes them.
TEST(ContactDragDataTest, BytesAndTheirReading)
{
    const std::string sBytes = WriteContactDragData({0x01020304, 0x0A0B0C0D, {7, 0x11223344}});
    // The explicit length is needed because the text holds zero bytes, which would otherwise end
    // it early.
    const std::string sExpected("ZDCL\x01\x04\x03\x02\x01\x0D\x0C\x0B\x0A\x02\x00\x07\x00\x00\x00\x44\x33\x22\x11", 23);
    EXPECT_EQ(sBytes, sExpected);
    TContactDragData data;
    ASSERT_TRUE(ReadContactDragData(sBytes, data));
    EXPECT_EQ(data.uiProcessId, 0x01020304U);
    EXPECT_EQ(data.uiSourceList, 0x0A0B0C0DU);
    EXPECT_EQ(data.rowIds, (std::vector<uint32_t> {7, 0x11223344}));
}

TEST(ContactDragDataTest, MalformedAndOversizedPayloadsAreRefused)
{
    const std::string sGood = WriteContactDragData({1, 2, {3}});
    std::string sCountTooHigh = sGood;
    // Byte 13 is the low byte of the row count, so the payload now claims two rows and carries
    // one.
    sCountTooHigh[13] = 2;
    std::string sVersion = sGood;
    sVersion[4] = 2;
    std::vector<uint32_t> tooMany(kMaxDragRows + 1, 5);
    std::string sTooMany = WriteContactDragData({1, 2, std::vector<uint32_t>(kMaxDragRows, 5)});
    // 10001 is 0x2711, so the bytes become 0x11 and 0x27; with one more row appended, count and
    // length agree and only the row limit can refuse it.
    sTooMany[13] = static_cast<char>((kMaxDragRows + 1) & 0xFF);
    sTooMany[14] = static_cast<char>((kMaxDragRows + 1) >> 8);
    sTooMany += std::string(4, '\x05');
    const std::string cases[] = {"", "ZDCL", sGood.substr(0, sGood.size() - 1), sGood + "x", sCountTooHigh,
        "XDCL" + sGood.substr(4), sVersion, sTooMany};
    for (const std::string& sCase : cases) {
        TContactDragData data;
        EXPECT_FALSE(ReadContactDragData(sCase, data)) << sCase.size();
    }
    EXPECT_EQ(WriteContactDragData({1, 2, tooMany}), "");
    TContactDragData data;
    EXPECT_TRUE(ReadContactDragData(WriteContactDragData({1, 2, std::vector<uint32_t>(kMaxDragRows, 5)}), data));
    EXPECT_EQ(data.rowIds.size(), kMaxDragRows);
}

} // namespace
} // namespace Zeq::Ng
