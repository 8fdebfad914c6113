/*
 * Checks the query writer and the reply reader against bytes written out by hand, and the queries
 * also against those of the system resolver library. Replies are put together by Answer, which
 * supplies a fixed header and question, so that each test adds only its records. Compression
 * pointers in those records are absolute offsets and depend on that fixed start. No test uses the
 * network.
 */
#include "framework/net/DnsClientMessage.h"

#include <arpa/nameser.h>
#include <gtest/gtest.h>
#include <resolv.h>

namespace Zeq::Ng::Dns::_Private {
namespace {

std::vector<uint8_t> Bytes(const TDnsMessage& message)
{
    // Copies only the written part; the rest of the buffer is not initialised.
    return {message.data, message.data + message.uiLength};
}

TEST(DnsClientMessage, AddressQueryBytes)
{
    TDnsMessage message;
    ASSERT_TRUE(BuildQuery(0x1234, kQueryAddress, "a.example.test", message));
    // Id, the recursion desired flag, a question count of 1 and three zero counts make 12 bytes;
    // then come the labels, the zero byte, type 1 and class 1.
    const std::vector<uint8_t> expected {0x12, 0x34, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x01, 'a', 0x07, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 0x04, 't', 'e', 's', 't', 0x00, 0x00, 0x01,
        0x00, 0x01};
    EXPECT_EQ(Bytes(message), expected);
}

// libresolv writes the same query, apart from the id.
TEST(DnsClientMessage, QueriesMatchTheSystemLibrary)
{
    struct TCase
    {
        uint32_t uiType;
        const char* pszName;
        int iSystemType;
        const char* pszSystemName;
    };
    // The library gets the name in its final form: without the closing dot for MX, and already
    // reversed for PTR. This way the rows also cover what BuildQuery does to the name.
    const TCase cases[] = {
        {kQueryAddress, "sip.example.test", ns_t_a, "sip.example.test"},
        {kQueryMailExchanger, "example.test.", ns_t_mx, "example.test"},
        {kQueryReverse, "10.1.2.3", ns_t_ptr, "3.2.1.10.in-addr.arpa"},
        {kQueryText, "_config.example.test", ns_t_txt, "_config.example.test"},
    };
    struct __res_state state
    {
    };
    ASSERT_EQ(res_ninit(&state), 0);
    // Only recursion desired, whatever the machine's resolver options say.
    state.options = RES_INIT | RES_RECURSE;
    for (const TCase& c : cases) {
        TDnsMessage message;
        ASSERT_TRUE(BuildQuery(0, c.uiType, c.pszName, message)) << c.pszName;
        uint8_t system[NS_PACKETSZ];
        const int iLength = res_nmkquery(&state, ns_o_query, c.pszSystemName, ns_c_in, c.iSystemType, nullptr,
            0, nullptr, system, sizeof system);
        // Must hold before the length is used as a range below, since res_nmkquery returns -1 on
        // failure.
        ASSERT_GT(iLength, 12) << c.pszName;
        std::vector<uint8_t> ours = Bytes(message);
        std::vector<uint8_t> theirs(system, system + iLength);
        // The library chooses its own id, so the two id bytes are cleared on both sides.
        ours[0] = ours[1] = theirs[0] = theirs[1] = 0;
        EXPECT_EQ(ours, theirs) << c.pszName;
    }
    res_nclose(&state);
}

TEST(DnsClientMessage, ReverseNameOfAnAddress)
{
    EXPECT_EQ(ReverseQueryName("10.1.2.3"), "3.2.1.10.in-addr.arpa");
    // Reading stops at the x, so the 3 after it is not used either and both last numbers stay 0.
    EXPECT_EQ(ReverseQueryName("10.1.x.3"), "0.0.1.10.in-addr.arpa");
}

TEST(DnsClientMessage, NamesThatCannotBeWrittenAreRefused)
{
    const std::string sLabel63(63, 'a');
    struct TCase
    {
        std::string sName;
        bool bWritten;
    };
    // The length limit is met exactly by three labels of 1 + 63 bytes, one of 1 + 61 and the zero
    // byte: 192 + 62 + 1 = 255. One more letter makes 256 and is refused. The 64-letter label
    // fails on the label limit instead.
    const TCase cases[] = {
        {sLabel63 + ".test", true},
        {sLabel63 + "a.test", false},
        {"a..test", false},
        {".a.test", false},
        // 4 labels of 63 and the dots: 255 bytes on the wire.
        {sLabel63 + "." + sLabel63 + "." + sLabel63 + "." + std::string(61, 'b'), true},
        {sLabel63 + "." + sLabel63 + "." + sLabel63 + "." + std::string(62, 'b'), false},
    };
    for (const TCase& c : cases) {
        TDnsMessage message;
        message.uiLength = 0;
        EXPECT_EQ(EncodeName(c.sName, message), c.bWritten) << c.sName;
        // A refused name must leave the length alone, even where an earlier label was already
        // copied, as in "a..test".
        if (!c.bWritten) {
            EXPECT_EQ(message.uiLength, 0u);
        }
    }
    TDnsMessage message;
    // The empty name stands for the root, which is just the closing zero byte.
    ASSERT_TRUE(EncodeName("", message));
    EXPECT_EQ(Bytes(message), std::vector<uint8_t> {0});
}

// Header of an answer with id 0x1234, one question and n answers.
std::vector<uint8_t> Answer(uint8_t uiAnswers, std::initializer_list<uint8_t> rest)
{
    // The question name takes offsets 12 to 19 and its type and class 20 to 23, so the added
    // records start at 24. A first record with a two-byte owner has its data at 36. Changing these
    // bytes shifts the pointers used in the tests below.
    std::vector<uint8_t> out {0x12, 0x34, 0x81, 0x80, 0, 1, 0, uiAnswers, 0, 0, 0, 0,
        // question: a.test A IN at offset 12
        1, 'a', 4, 't', 'e', 's', 't', 0, 0, 1, 0, 1};
    out.insert(out.end(), rest);
    return out;
}

TEST(DnsClientMessage, DecodesRecordsInAnswerOrder)
{
    // The MX data starts at 85: two bytes of preference, the label "mx" at 87 and a pointer at 90
    // back to "a.test" at 12. The skipped records come before others that must still be found,
    // which shows that reading goes on by the stated data length.
    const std::vector<uint8_t> answer = Answer(5,
        {// CNAME to b.test: skipped
            0xC0, 12, 0, 5, 0, 1, 0, 0, 0, 60, 0, 4, 1, 'b', 0xC0, 14,
            // A 10.0.0.1
            0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 10, 0, 0, 1,
            // A with 5 bytes: skipped
            0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 5, 1, 2, 3, 4, 5,
            // MX 10 mx.a.test
            0xC0, 12, 0, 15, 0, 1, 0, 0, 0, 60, 0, 7, 0, 10, 2, 'm', 'x', 0xC0, 12,
            // TXT "hi" ""
            0xC0, 12, 0, 16, 0, 1, 0, 0, 0, 60, 0, 4, 2, 'h', 'i', 0});
    TDnsAnswer decoded;
    ASSERT_TRUE(DecodeAnswer(answer.data(), answer.size(), decoded));
    EXPECT_EQ(decoded.uiId, 0x1234);
    EXPECT_EQ(decoded.sQuestionName, "a.test");
    // The two texts of the single TXT record become two results, the empty one included.
    EXPECT_EQ(decoded.results, (std::vector<std::string> {"10.0.0.1", "mx.a.test", "hi", ""}));
}

TEST(DnsClientMessage, MalformedAnswersAreNotDecoded)
{
    struct TCase
    {
        const char* pszWhat;
        std::vector<uint8_t> answer;
    };
    // The first record starts at 24 and its data at 36 where the owner is a pointer. "pointer
    // loop" fails in the owner, as 24 is not below 24; "pointer to itself" fails the same way in
    // the data at 36. In "label read twice" the pointer at 40 leads to 37, inside the label that
    // began at 36. In "name past its record" the data ends at 38, but the name's zero byte lies at
    // 38 and so ends at 39.
    const TCase cases[] = {
        {"no answer records", Answer(0, {})},
        {"record cut short", Answer(1, {0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 10, 0})},
        {"pointer loop", Answer(1, {0xC0, 24, 0, 12, 0, 1, 0, 0, 0, 60, 0, 2, 0xC0, 36})},
        {"pointer to itself", Answer(1, {0xC0, 12, 0, 12, 0, 1, 0, 0, 0, 60, 0, 2, 0xC0, 36})},
        {"label beyond the end", Answer(1, {0xC0, 12, 0, 12, 0, 1, 0, 0, 0, 60, 0, 2, 60, 'x'})},
        {"reserved label type", Answer(1, {0xC0, 12, 0, 12, 0, 1, 0, 0, 0, 60, 0, 2, 0x40, 0})},
        {"data length beyond the end", Answer(1, {0xC0, 12, 0, 16, 0, 1, 0, 0, 0, 60, 0, 40, 2, 'h', 'i'})},
        {"text beyond its record", Answer(1, {0xC0, 12, 0, 16, 0, 1, 0, 0, 0, 60, 0, 2, 9, 'h'})},
        {"header only", {0x12, 0x34, 0x81}},
        {"pointer into the header", Answer(1, {0xC0, 12, 0, 12, 0, 1, 0, 0, 0, 60, 0, 2, 0xC0, 4})},
        // b.test's record owner points forward to its own data
        {"pointer forward", Answer(1, {0xC0, 26, 0, 12, 0, 1, 0, 0, 0, 60, 0, 3, 1, 'b', 0})},
        // a PTR whose pointer leads back into its own label, read again as labels
        {"label read twice", Answer(1, {0xC0, 12, 0, 12, 0, 1, 0, 0, 0, 60, 0, 6, 3, 1, 'z', 0, 0xC0, 37})},
        // a PTR name that runs on past its record into the next
        {"name past its record",
            Answer(2, {0xC0, 12, 0, 12, 0, 1, 0, 0, 0, 60, 0, 2, 1, 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const TCase& c : cases) {
        TDnsAnswer decoded;
        EXPECT_FALSE(DecodeAnswer(c.answer.data(), c.answer.size(), decoded)) << c.pszWhat;
    }
}

TEST(DnsClientMessage, NameBytesReachCallersEscaped)
{
    // PTR to the labels "evil.com\0" and "a\n\x1b\\"
    const std::vector<uint8_t> answer = Answer(1,
        {0xC0, 12, 0, 12, 0, 1, 0, 0, 0, 60, 0, 16, 9, 'e', 'v', 'i', 'l', '.', 'c', 'o', 'm', 0, 4, 'a', 0x0A,
            0x1B, '\\', 0});
    TDnsAnswer decoded;
    ASSERT_TRUE(DecodeAnswer(answer.data(), answer.size(), decoded));
    // The dot inside the first label comes out as \. and so differs from the separator after \000.
    // The numbers are decimal: 0x0A gives \010 and 0x1B gives \027.
    EXPECT_EQ(decoded.results, (std::vector<std::string> {"evil\\.com\\000.a\\010\\027\\\\"}));
}

TEST(DnsClientMessage, ReaderStopsAtTheEnd)
{
    const uint8_t data[] = {0x01, 0x02, 0x03};
    CDnsMessageReader reader(data, sizeof data);
    EXPECT_EQ(reader.Read16(), 0x0102);
    EXPECT_FALSE(reader.IsShort());
    // One byte is left, too few for this read, which still moves to the end; the Read8 below
    // therefore returns 0 and not 0x03.
    EXPECT_EQ(reader.Read16(), 0);
    EXPECT_TRUE(reader.IsShort());
    EXPECT_EQ(reader.Read8(), 0);
}

} // namespace
} // namespace Zeq::Ng::Dns::_Private
