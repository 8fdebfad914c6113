/*
 * These tests pin the byte layout of single values in signaling messages. Most encode into or
 * decode from a small buffer and compare the bytes as hex text, together with the position and the
 * error code. Writer and reader work directly on the position and error variables of the fixture
 * that owns them, so a test can set the position beforehand and see afterwards how far a call
 * moved it. Limits are tested on both sides of the edge, and failures by return value and code.
 */
#include "protocol/signaling/ValueCodec.h"

#include <cstring>

#include <gtest/gtest.h>

#include "platform/TestBytes.h"

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

using Zeq::Platform::Testing::Bytes;
using Zeq::Platform::Testing::Hex;

// A writer or reader over a buffer, with its own position and error code.
struct TWriteFixture
{
    explicit TWriteFixture(size_t uiSize = 256)
        : aBuffer(uiSize)
        , writer(aBuffer.data(), static_cast<uint32_t>(uiSize), uiPosition, uiError)
    {
    }
    // Gives the bytes from offset 0 up to the current position, so it shows the output of
    // successful writes only while the position started at 0.
    std::string Written() const { return Hex(aBuffer.data(), uiPosition); }

    std::vector<uint8_t> aBuffer;
    uint32_t uiPosition = 0;
    uint32_t uiError = 0;
    // Must stay the last member: members are initialised in declaration order, and the writer is
    // built from the buffer's pointer and from the position and error variables above.
    CValueWriter writer;
};

struct TReadFixture
{
    explicit TReadFixture(const std::string& sHex)
        : aBuffer(Bytes(sHex))
        , reader(aBuffer.data(), static_cast<uint32_t>(aBuffer.size()), uiPosition, uiError)
    {
    }
    std::vector<uint8_t> aBuffer;
    uint32_t uiPosition = 0;
    uint32_t uiError = 0;
    // Declared last for the same reason as the writer: the buffer must be filled before its
    // pointer and size are handed over.
    CValueReader reader;
};

TEST(ValueCodec, EmptyTextIsCountOneAndNul)
{
    TWriteFixture f;
    ASSERT_TRUE(f.writer.WriteString(""));
    // The count word includes the closing NUL, so an empty text has count 1, not 0.
    EXPECT_EQ(f.Written(), "00 01 00");
}

TEST(ValueCodec, BoundedTextIsCutInTheRecord)
{
    TWriteFixture f;
    std::string sText(45, 'x');
    // The limit of 40 includes the NUL, so 39 of the 45 letters stay. The count word is then 40
    // (0x28) and the whole value takes 2 + 39 + 1 = 42 bytes. The caller's string itself is
    // shortened, not just the encoded form.
    ASSERT_TRUE(f.writer.WriteBoundedString(sText, 40));
    EXPECT_EQ(sText, std::string(39, 'x'));
    EXPECT_EQ(f.uiPosition, 2u + 39 + 1);
    EXPECT_EQ(f.aBuffer[0], 0x00);
    EXPECT_EQ(f.aBuffer[1], 0x28);
    EXPECT_EQ(f.aBuffer[2 + 39], 0x00);
}

// Texts travel as UTF-8; a limit counts bytes and never cuts a letter.
TEST(ValueCodec, TextLimitsCountWireBytesAndNeverSplitACharacter)
{
    // The first text has 6 bytes of Cyrillic, 1 space and 3 bytes for the euro sign; with the NUL
    // that is 11, or 0x0B. In the fifth row a limit of 5 leaves 4 bytes for text, but "a" and the
    // four-byte character need 5, so the character is dropped whole.
    const struct {
        std::string sText;
        size_t uiLimit;
        std::string sHex; // count word, bytes, NUL
    } cases[] = {
        {"\xD0\x9F\xD1\x80\xD0\xB8 \xE2\x82\xAC", 40, "00 0B D0 9F D1 80 D0 B8 20 E2 82 AC 00"},
        {"\xE4\xB8\xAD\xF0\x9F\x98\x80", 40, "00 08 E4 B8 AD F0 9F 98 80 00"},
        {"ab\xD0\x96", 4, "00 03 61 62 00"}, // Zhe would end one byte past the 3 allowed
        {"ab\xD0\x96", 5, "00 05 61 62 D0 96 00"},
        {"a\xF0\x9F\x98\x80", 5, "00 02 61 00"},
        {"a\xFF" "b", 40, "00 04 61 3F 62 00"}, // a malformed byte goes as '?'
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sHex);
        TWriteFixture f;
        // The write can change its argument, so each case works on a copy and leaves the table as
        // it is.
        std::string sText = c.sText;
        ASSERT_TRUE(f.writer.WriteBoundedString(sText, c.uiLimit));
        EXPECT_EQ(Hex(f.aBuffer.data(), f.uiPosition), c.sHex);
        std::string sCut = c.sText;
        // TextSize takes the limit without the NUL, but its result covers count word, text and
        // NUL. For "ab" plus a two-byte letter at limit 4 it gets 3 and gives 2 + 2 + 1 = 5.
        EXPECT_EQ(TextSize(sCut, c.uiLimit - 1), f.uiPosition);
    }
    std::string sText;
    // Builds 90 bytes. Of the 39 bytes allowed, the last would be half a letter, so 38 remain and
    // the count word is 39 (0x27).
    for (int i = 0; i < 45; ++i) {
        sText += "\xC3\xA9";
    }
    TWriteFixture f;
    ASSERT_TRUE(f.writer.WriteBoundedString(sText, 40));
    EXPECT_EQ(sText.size(), 38u); // 19 letters of two bytes
    EXPECT_EQ(f.aBuffer[1], 0x27);
    TReadFixture r(Hex(f.aBuffer.data(), f.uiPosition));
    std::string sRead;
    ASSERT_TRUE(r.reader.ReadBoundedString(sRead, 40));
    EXPECT_EQ(sRead, sText);
}

TEST(ValueCodec, NumbersAreBigEndian)
{
    TWriteFixture f;
    // The && chain fixes the order of the writes from left to right, which the expected bytes rely
    // on.
    ASSERT_TRUE(f.writer.WriteUInt16(0x1234) && f.writer.WriteUInt32(0x89ABCDEF) && f.writer.WriteByte(7)
        && f.writer.WriteBool(true) && f.writer.WriteInt64(0x0102030405060708ULL));
    EXPECT_EQ(f.Written(), "12 34 89 AB CD EF 07 01 01 02 03 04 05 06 07 08");
}

TEST(ValueCodec, Ipv4EndpointIsAddressBytesThenPort)
{
    TWriteFixture f;
    TIPv4Endpoint tEndpoint;
    const uint8_t address[4] = {10, 0, 0, 1};
    // The address is copied as raw bytes, so it holds network order in memory on any host, and the
    // expected bytes do not depend on the machine. The port takes four bytes on the wire: 5060 is
    // 00 00 13 C4.
    std::memcpy(&tEndpoint.uiAddress, address, 4);
    tEndpoint.iPort = 5060;
    ASSERT_TRUE(f.writer.WriteIPv4Endpoint(tEndpoint));
    EXPECT_EQ(f.Written(), "0A 00 00 01 00 00 13 C4");

    TReadFixture r(f.Written());
    TIPv4Endpoint tRead;
    ASSERT_TRUE(r.reader.ReadIPv4Endpoint(tRead));
    EXPECT_EQ(tRead, tEndpoint);
}

TEST(ValueCodec, DateTimeIsSixWords)
{
    TWriteFixture f;
    TDateTime tValue {{2024, 2, 29}, {23, 59, 1}};
    ASSERT_TRUE(f.writer.WriteDateTime(tValue));
    // Year, month, day, hour, minute and second, each as a 16-bit word: 2024 is 07 E8 and 59 is 00
    // 3B.
    EXPECT_EQ(f.Written(), "07 E8 00 02 00 1D 00 17 00 3B 00 01");
}

TEST(ValueCodec, WriterWithoutRoomFailsWithCode1AndWritesNothing)
{
    TWriteFixture f(4);
    // Leaves two of the four bytes free, too few for a 32-bit number.
    f.uiPosition = 2;
    EXPECT_FALSE(f.writer.WriteUInt32(1));
    EXPECT_EQ(f.uiError, seNoRoom);
    EXPECT_EQ(f.uiPosition, 2u);
    // "a" needs 2 + 1 + 1 = 4 bytes. The count word alone would fit, but the unchanged position
    // shows that no part of a value is left behind.
    EXPECT_FALSE(f.writer.WriteString("a"));
    EXPECT_EQ(f.uiPosition, 2u);
    // An earlier failure does not block the writer: a value that fits the last two bytes still
    // goes in.
    EXPECT_TRUE(f.writer.WriteUInt16(1));
}

struct TTextCase
{
    const char* pHex;
    size_t uiLimit;
    bool bAccepted;
    uint32_t uiError;
    const char* pText;
};

TEST(ValueCodec, TextReaderChecksCountLimitAndNul)
{
    // Code 3 marks a count or a NUL that breaks the rules, code 2 data that ends too soon. Bytes
    // that are not valid UTF-8 are converted from Windows-1252, where 80 is the euro sign and E9
    // is an e with acute accent.
    const TTextCase cases[] = {
        {"00 03 61 62 00", 3, true, 0, "ab"}, // count of exactly N + 1
        {"00 04 61 62 63 00", 3, false, 3, ""}, // N + 2
        {"00 00 00", 3, false, 3, ""}, // count 0
        {"00 03 00 62 63", 10, false, 3, ""}, // last counted byte not NUL, NUL earlier
        {"00 04 61 00 62 00", 10, true, 0, "a"}, // a NUL inside shortens the text
        {"00 05 61 62 00", 10, false, 2, ""}, // count past the end
        {"00 01", 10, false, 2, ""}, // fewer than 3 bytes
        {"00 02 E9 00", 10, true, 0, "\xC3\xA9"}, // not UTF-8: read as Windows-1252
        {"00 04 80 E9 41 00", 10, true, 0, "\xE2\x82\xAC\xC3\xA9" "A"},
        {"00 05 D0 96 CE B1 00", 10, true, 0, "\xD0\x96\xCE\xB1"}, // UTF-8 as it is
        {"00 05 F0 9F 98 80 00", 10, true, 0, "\xF0\x9F\x98\x80"},
    };
    for (const TTextCase& c : cases) {
        SCOPED_TRACE(c.pHex);
        TReadFixture r(c.pHex);
        std::string sText;
        EXPECT_EQ(r.reader.ReadBoundedString(sText, c.uiLimit), c.bAccepted);
        EXPECT_EQ(r.uiError, c.uiError);
        if (c.bAccepted) {
            EXPECT_EQ(sText, c.pText);
            // The position passes the whole counted value even when an inner NUL shortens the
            // text: "00 04 61 00 62 00" gives "a" but uses all 6 bytes.
            EXPECT_EQ(r.uiPosition, r.aBuffer.size());
        }
    }
}

TEST(ValueCodec, BlobCountIsLimited)
{
    for (uint32_t uiSize : {51200u, 51201u}) {
        std::vector<uint8_t> bytes = {static_cast<uint8_t>(uiSize >> 8), static_cast<uint8_t>(uiSize)};
        // All the counted bytes are present, so the failure at 51201 comes from the limit and not
        // from missing data.
        bytes.resize(2 + uiSize, 0x5A);
        uint32_t uiPosition = 0;
        uint32_t uiError = 0;
        CValueReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), uiPosition, uiError);
        CVoipSignalingMessageV2::IEBinaryDataV1 tBlob;
        uint16_t uiCount = 0;
        const bool bRead = reader.ReadBlobCount(uiCount);
        EXPECT_EQ(bRead, uiSize == 51200u) << uiSize;
        EXPECT_EQ(uiError, uiSize == 51200u ? 0u : 7u);
    }
}

TEST(ValueCodec, ShortKeyAboveHundredBytesFailsWithoutCode)
{
    TWriteFixture f;
    TShortKey tKey;
    tKey.aBytes.assign(101, 1);
    // The limit is 100 bytes. Since the error code stays 0 here, callers have to look at the
    // return value.
    EXPECT_FALSE(f.writer.WriteShortKey(tKey));
    EXPECT_EQ(f.uiError, 0u);

    // 0x65 is a one-byte count of 101, followed by as many zero bytes, so it is the count that is
    // refused.
    TReadFixture r("65" + std::string(101 * 2, '0'));
    EXPECT_FALSE(r.reader.ReadShortKey(tKey));
    EXPECT_EQ(r.uiError, 0u);
}

TEST(ValueCodec, IsEncryptedLooksAtBitZero)
{
    // 0x02 has a bit set but not bit 0, which shows that the flag is masked and not just compared
    // with zero.
    const std::pair<uint8_t, bool> cases[] = {{0x01, true}, {0x00, false}, {0x02, false}, {0x03, true}};
    for (const auto& [uiFlag, bEncrypted] : cases) {
        EXPECT_EQ(CVoipSignalingMessageV2::IsEncrypted(uiFlag), bEncrypted) << int(uiFlag);
    }
}

TEST(ValueCodec, TrimRemovesWhiteSpaceAtBothEnds)
{
    const std::pair<const char*, const char*> cases[]
        = {{"  ab ", "ab"}, {"\t a b\r\n", "a b"}, {"   ", ""}, {"", ""}, {"x", "x"}};
    for (const auto& [pIn, pOut] : cases) {
        std::string sText = pIn;
        TrimWhiteSpace(sText);
        EXPECT_EQ(sText, pOut);
    }
}

} // namespace
