/*
 * Feeds hand-built reply maps and header texts to the NAT evaluation functions and compares what
 * comes back with tables of expected values. Two helpers build the maps, keyed by port number
 * counted up from kP, so a missing key stands for a port that got no answer. Each table row starts
 * from its own output variable and runs under non-fatal checks, so one failing row hides none of
 * the others.
 */
#include "client/calls/p2p/NatEvaluation.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

constexpr uint16_t kP = 6901;
constexpr uint16_t kMainPort = 40000;
const std::vector<std::string> kOwn {"127.0.0.1"};

// Replies by offset from P: {offset, address, port}.
struct TAt
{
    uint16_t uiOffset;
    const char* pszAddress;
    int32_t iPort;
};

TNatReplies Replies(std::initializer_list<TAt> at)
{
    TNatReplies replies;
    // The sum is computed as int, hence the cast; offset 2 lands at 6903, and an offset given
    // twice would keep the later reply.
    for (const TAt& reply : at)
        replies[static_cast<uint16_t>(kP + reply.uiOffset)] = {reply.pszAddress, reply.iPort};
    return replies;
}

// Buckshot answers from P.. with these ports, one address.
TNatReplies Buckshot(const std::vector<int32_t>& ports, const char* pszAddress = "127.0.0.99")
{
    TNatReplies replies;
    // Keys are filled without gaps, so five ports take 6901 to 6905; a test that needs a silent
    // port has to erase its entry afterwards.
    for (size_t i = 0; i < ports.size(); ++i)
        replies[static_cast<uint16_t>(kP + i)] = {pszAddress, ports[i]};
    return replies;
}

TEST(NatEvaluationTest, BasicTestByModel)
{
    struct TCase
    {
        const char* pszModel;
        TNatReplies replies;
        TNatResult expected;
        bool bDecided;
        bool bKill;
        const char* pszText;
    };
    // A type needs answers from both P and P+2, with one exception: differing addresses at P and
    // P+1 settle it already. The timer is to stop when all three ports answered, when P reports
    // the main port, or when addresses differ. With P+1 missing and port 5000 it keeps running, as
    // an answer from P+1 would turn filtered into unfiltered. The waiting texts count ports from
    // 1, so P+2 appears as [3].
    const TCase cases[] = {
        {"open",
            Replies({{0, "127.0.0.1", kMainPort}, {1, "127.0.0.1", kMainPort}, {2, "127.0.0.1", kMainPort}}),
            {"127.0.0.1", kMainPort, NAT_TYPE_OPEN, 0}, true, true, ""},
        {"own address, other port",
            Replies({{0, "127.0.0.1", 5000}, {1, "127.0.0.1", 5000}, {2, "127.0.0.1", 5000}}),
            {"127.0.0.1", 5000, NAT_TYPE_UNFILTERED, 0}, true, true, ""},
        {"unfiltered", Replies({{0, "127.0.0.99", 5000}, {1, "127.0.0.99", 5000}, {2, "127.0.0.99", 5000}}),
            {"127.0.0.99", 5000, NAT_TYPE_UNFILTERED, 0}, true, true, ""},
        {"filtered", Replies({{0, "127.0.0.99", 5000}, {2, "127.0.0.99", 5000}}),
            {"127.0.0.99", 5000, NAT_TYPE_FILTERED, 0}, false, false, ""},
        {"port preserved", Replies({{0, "127.0.0.99", kMainPort}, {2, "127.0.0.99", kMainPort + 4}}),
            {"127.0.0.99", kMainPort, NAT_TYPE_PORT_PRESERVED, 0}, true, true, ""},
        {"ports differ", Replies({{0, "127.0.0.99", 5000}, {1, "127.0.0.99", 5000}, {2, "127.0.0.99", 5002}}),
            {"", 0, NAT_TYPE_SIP_MAPPED, 0}, false, true, ""},
        {"address changing", Replies({{0, "127.0.0.99", 5000}, {1, "127.0.0.98", 5000}}),
            {"127.0.0.99", 0, NAT_TYPE_ADDRESS_CHANGES, 0}, false, true, ""},
        {"only P", Replies({{0, "127.0.0.99", 5000}}), {}, false, false,
            "Basic: Message received on port [1] only"},
        {"P and P+1", Replies({{0, "127.0.0.99", 5000}, {1, "127.0.0.99", 5000}}), {}, false, false,
            "Basic: Message received on port [1;2] only"},
        {"only P+2", Replies({{2, "127.0.0.99", 5000}}), {}, false, false,
            "Basic: Message received on port [3] only"},
        {"nothing", {}, {}, false, false, "Basic: No message received"},
    };
    for (const TCase& c : cases) {
        TNatResult current;
        const TNatVerdict verdict = EvaluateBasicTest(c.replies, kP, kMainPort, kOwn, current);
        EXPECT_EQ(current, c.expected) << c.pszModel;
        EXPECT_EQ(verdict.bDecided, c.bDecided) << c.pszModel;
        EXPECT_EQ(verdict.bKillWaitTimer, c.bKill) << c.pszModel;
        EXPECT_EQ(verdict.sText, c.pszText) << c.pszModel;
    }
}

TEST(NatEvaluationTest, BuckshotTestByModel)
{
    std::vector<int32_t> rising;
    std::vector<int32_t> falling;
    // Both lists span 1000 to 1030 in opposite directions, so the expected factors 2 and -2 differ
    // in sign alone.
    for (int32_t i = 0; i < 16; ++i) {
        rising.push_back(1000 + 2 * i);
        falling.push_back(1030 - 2 * i);
    }
    TNatReplies changing = Buckshot(rising);
    changing[kP + 7].sAddress = "127.0.0.98";
    // Parentheses matter: they give sixteen entries of 7000, where braces would make a list of the
    // two numbers 16 and 7000.
    TNatReplies noSecond = Buckshot(std::vector<int32_t>(16, 7000));
    // Fifteen answers remain, well above the required five, so the row tests the silence of P+1
    // and not the count.
    noSecond.erase(kP + 1);
    struct TCase
    {
        const char* pszModel;
        TNatReplies replies;
        TNatResult expected;
        bool bDecided;
        bool bNewSocket;
        const char* pszText;
    };
    // In the steps-of-one row the gaps are 1, 2, 3 and 4, and the smallest is the expected factor.
    // The SIP row also begins with a gap of 1, but its ports include 5060, the port handed to the
    // evaluation below, and that takes precedence. The last row has just two answers yet expects
    // the text about the first port, so P is checked before the count.
    const TCase cases[] = {
        {"symmetric +2", Buckshot(rising), {"127.0.0.99", 0, NAT_TYPE_PREDICTABLE, 2}, true, false, ""},
        {"symmetric -2", Buckshot(falling), {"127.0.0.99", 0, NAT_TYPE_PREDICTABLE, -2}, true, false, ""},
        {"steps of one", Buckshot({1000, 1001, 1003, 1006, 1010}), {"127.0.0.99", 0, NAT_TYPE_PREDICTABLE, 1},
            true, false, ""},
        {"random ports", Buckshot({1000, 1050, 1050, 1050, 1050}),
            {"127.0.0.99", 0, NAT_TYPE_UNPREDICTABLE, 0}, false, true, ""},
        {"one port, P+1 answered", Buckshot(std::vector<int32_t>(16, 7000)),
            {"127.0.0.99", 7000, NAT_TYPE_UNFILTERED_SECOND_SOCKET, 0}, true, false, ""},
        {"one port, P+1 silent", noSecond, {"127.0.0.99", 7000, NAT_TYPE_FILTERED_SECOND_SOCKET, 0}, false,
            false, ""},
        {"SIP mapped", Buckshot({5060, 5061, 5070, 5080, 5090}), {"127.0.0.99", 0, NAT_TYPE_SIP_MAPPED, 0},
            true, false, ""},
        {"address changing", changing, {"127.0.0.99", 0, NAT_TYPE_ADDRESS_CHANGES, 0}, false, false, ""},
        {"four answers", Buckshot({1000, 1002, 1004, 1006}), {}, false, false,
            "Buckshot: Received only 4 messages which is less than required 5"},
        {"no answer from P", Replies({{1, "127.0.0.99", 1}, {2, "127.0.0.99", 2}}), {}, false, false,
            "Buckshot: Message from first port is empty"},
    };
    for (const TCase& c : cases) {
        TNatResult current;
        const TNatVerdict verdict = EvaluateBuckshotTest(c.replies, kP, "127.0.0.99", 5060, current);
        EXPECT_EQ(current, c.expected) << c.pszModel;
        EXPECT_EQ(verdict.bDecided, c.bDecided) << c.pszModel;
        EXPECT_EQ(verdict.bNewSocket, c.bNewSocket) << c.pszModel;
        // Holds for every row, undecided ones included, so the table has no column for it.
        EXPECT_TRUE(verdict.bKillWaitTimer) << c.pszModel;
        EXPECT_EQ(verdict.sText, c.pszText) << c.pszModel;
    }
    EXPECT_EQ(ProphecyFactor({1000, 1050}, 1, 0), 50);
    EXPECT_EQ(ProphecyFactor({1000, 1010, 1000}, 1, 1), 1); // a port seen twice: the smallest step is 0
}

TEST(NatEvaluationTest, RetestAndMerge)
{
    const TNatResult filteredSecond {"127.0.0.99", 7000, NAT_TYPE_FILTERED_SECOND_SOCKET, 0};
    TNatResult current;
    // P+1 answered, but with port 7002 where the earlier result holds 7000. The next call has the
    // right port, but from P, so it does not count either.
    EXPECT_FALSE(CheckRetestAnswer(Replies({{1, "127.0.0.99", 7002}}), kP, filteredSecond, current));
    EXPECT_FALSE(CheckRetestAnswer(Replies({{0, "127.0.0.99", 7000}}), kP, filteredSecond, current));
    ASSERT_TRUE(CheckRetestAnswer(Replies({{1, "127.0.0.99", 7000}}), kP, filteredSecond, current));
    EXPECT_EQ(current, (TNatResult {"127.0.0.99", 7000, NAT_TYPE_UNFILTERED_SECOND_SOCKET, 0}));

    struct TCase
    {
        TNatResult current, previous, merged;
    };
    // An empty current result takes over the previous one whole. With equal addresses a filtered
    // result gains the second-socket type but keeps its own port 5000, not 7000. A different
    // address, or an unfiltered type, leaves the current result as it is.
    const TCase cases[] = {
        {{}, filteredSecond, filteredSecond},
        {{"127.0.0.99", 5000, NAT_TYPE_FILTERED, 0}, filteredSecond,
            {"127.0.0.99", 5000, NAT_TYPE_FILTERED_SECOND_SOCKET, 0}},
        {{"127.0.0.98", 5000, NAT_TYPE_FILTERED, 0}, filteredSecond,
            {"127.0.0.98", 5000, NAT_TYPE_FILTERED, 0}},
        {{"127.0.0.99", 5000, NAT_TYPE_UNFILTERED, 0}, filteredSecond,
            {"127.0.0.99", 5000, NAT_TYPE_UNFILTERED, 0}},
        {{}, {}, {}},
    };
    for (const TCase& c : cases) {
        TNatResult merged = c.current;
        MergePreviousResult(merged, c.previous);
        EXPECT_EQ(merged, c.merged);
    }
}

TEST(NatEvaluationTest, NumbersOfTheSipProbeAnswer)
{
    struct TCase
    {
        const char* pszText;
        const char* pszKey;
        bool bFound;
        uint32_t uiValue;
    };
    // A value counts when digits follow the key and a further character ends them. 99999999999 is
    // refused because it exceeds 4294967295, the largest uint32_t.
    const TCase cases[] = {
        {"FROM: <SIP:X>;TAG=2130706433;RPORT=40001\r\n", "TAG=", true, 2130706433},
        {"VIA: X;RPORT=40001\r\n", "RPORT=", true, 40001},
        {"CSEQ: 1 INVITE", "CSEQ:", true, 1},
        {"TAG=  x 12;", "TAG=", true, 12}, // characters before the digits are skipped
        {"TAG=12", "TAG=", false, 0}, // digits to the end of the datagram may be cut off
        {"TAG=;", "TAG=", false, 0},
        {"NO KEY 12;", "TAG=", false, 0},
        {"TAG=99999999999;", "TAG=", false, 0},
    };
    for (const TCase& c : cases) {
        // Starts at 7 so that the rows expecting 0 show that a failed search writes 0 and does not
        // leave the old value.
        uint32_t uiValue = 7;
        EXPECT_EQ(ParseNumberAfterKey(c.pszText, c.pszKey, uiValue), c.bFound) << c.pszText;
        EXPECT_EQ(uiValue, c.uiValue) << c.pszText;
    }
    std::string sAddress;
    int32_t iPort = 0;
    // The address comes from the TAG number, not from the VIA line: 2130706539 is 127 * 16777216 +
    // 107, thus 127.0.0.107.
    ASSERT_TRUE(ParseSipProbeReply(
        "SIP/2.0 200 OK\r\nVIA: SIP/2.0/UDP 127.0.0.5;RPORT=40001\r\nFROM: X;TAG=2130706539\r\n", sAddress,
        iPort));
    EXPECT_EQ(sAddress, "127.0.0.107");
    EXPECT_EQ(iPort, 40001);
    EXPECT_FALSE(ParseSipProbeReply("SIP/2.0 200 OK\r\n", sAddress, iPort));
}

} // namespace
} // namespace Zeq::Ng
