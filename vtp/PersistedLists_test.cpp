/*
 * Pins the exact texts the writers produce and what the readers make of good and damaged input.
 * The parser tests are tables of a text and its expected result, with the text printed when a row
 * fails. A last test records the calls a trace sink receives while entries are read.
 */
#include "vtp/PersistedLists.h"

#include "util/TraceSink.h"

#include <gtest/gtest.h>

namespace Zav {
namespace {

TEST(PersistedLists, TextForms)
{
    EXPECT_EQ(FormatPairList({{"10.0.0.1", "svc"}, {"127.0.0.2", "x"}}), "2\n10.0.0.1\nsvc\n127.0.0.2\nx\n");
    EXPECT_EQ(FormatPairList({}), "0\n");
    EXPECT_EQ(FormatAddressList({{"127.0.0.10", 443}, {"h", -1}}), "2\n127.0.0.10\n443\nh\n-1\n");
    // 4000000000 is above the largest signed 32-bit value, so this would show a time formatted as
    // signed.
    EXPECT_EQ(FormatSearchPosition(4000000000u, -2), "4000000000:-2");
}

TEST(PersistedLists, PairListParserTable)
{
    // The second row shows that a carriage return after the count and empty lines between entries
    // do no harm. In the row with an empty entry only a, b and c remain after the count, one line
    // short of the four that two entries need.
    const struct {
        const char* pszText;
        std::vector<TStringPair> expected;
    } cases[] = {
        {"2\na\nb\nc\nd\n", {{"a", "b"}, {"c", "d"}}},
        {"2\r\na\nb\n\n\nc\nd", {{"a", "b"}, {"c", "d"}}},
        {"1\na\nb\nextra\n", {{"a", "b"}}},
        {"0\n", {}},
        {"", {}},
        {"x\na\nb\n", {}},
        {"-1\na\nb\n", {}},
        {"2\na\nb\nc\n", {}}, // a missing line
        {"2\na\n\nb\nc\n", {}}, // an empty entry shifts the rest
        {"2001\na\nb\n", {}},
        {"99999999999\na\nb\n", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParsePairList(c.pszText), c.expected) << c.pszText;
    }
    // Exactly 2000 entries are still accepted; the 2001 row above is refused for its count alone.
    std::string sBig = "2000\n";
    for (int i = 0; i < 2000; ++i) {
        sBig += "a\nb\n";
    }
    EXPECT_EQ(ParsePairList(sBig).size(), 2000u);
}

TEST(PersistedLists, AddressListParserTable)
{
    // " 8080x" gives 8080, since the blank is skipped and the rest ignored. In the "i" row the
    // second port is missing, so the first entry is not returned either.
    const struct {
        const char* pszText;
        std::vector<TAddressPort> expected;
    } cases[] = {
        {"2\n127.0.0.10\n443\nh\n80\n", {{"127.0.0.10", 443}, {"h", 80}}},
        {"1\nh\n 8080x\n", {{"h", 8080}}},
        {"1\nh\nport\n", {}},
        {"2\nh\n80\ni\n", {}},
        {"0\n", {}},
        {"3000\nh\n80\n", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseAddressList(c.pszText), c.expected) << c.pszText;
    }
}

TEST(PersistedLists, SearchPositionNeedsBothNumbers)
{
    const struct {
        const char* pszText;
        bool bRead;
        uint32_t uiTime;
        int iPosition;
    } cases[] = {
        {"1700000000:4", true, 1700000000u, 4},
        {"4294967295:-1", true, 4294967295u, -1},
        {"12:", false, 0, 0},
        {":3", false, 0, 0},
        {"12", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        uint32_t uiTime = 0;
        int iPosition = 0;
        EXPECT_EQ(ParseSearchPosition(c.pszText, uiTime, iPosition), c.bRead) << c.pszText;
        // The numbers in the failing rows are fillers and are not compared.
        if (c.bRead) {
            EXPECT_EQ(uiTime, c.uiTime);
            EXPECT_EQ(iPosition, c.iPosition);
        }
    }
}

// Two pairs and one address give three closed scopes in a row. A scope held over the whole loop
// would show up as fewer or nested brackets.
TEST(PersistedLists, TheTraceIsIndentedAroundEachEntry)
{
    class CTrace : public IVtpTrace
    {
    public:
        void WriteTrace(const std::string&) override { }
        void EnterScope() override { sCalls += "("; }
        void LeaveScope() override { sCalls += ")"; }
        void ResumeTrace() override { }
        void SuspendTrace(bool& bWasOn) override { bWasOn = false; }
        std::string sCalls;
    } trace;
    ParsePairList("2\na\nb\nc\nd\n", &trace);
    ParseAddressList("1\na\n1\n", &trace);
    EXPECT_EQ(trace.sCalls, "()()()");
}

} // namespace
} // namespace Zav
