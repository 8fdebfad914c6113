/*
 * Pins the bytes that encoding a signaling message produces and what decoding makes of intact and
 * damaged input. Hand-written hex goes through Bytes into Decode, and the output of Encode comes
 * back through Hex, so a failed comparison shows readable bytes. The expected lengths build on a
 * frame of 44 bytes: the flag byte, two headers with an empty user name, and the end element. Some
 * tests decode into the same Msg again and rely on Decode clearing it first. The later tests
 * compare messages with their copies and with their own re-encodings.
 */
#include <gtest/gtest.h>

#include "platform/TestBytes.h"

#include "protocol/signaling/RandomMessage.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

using Zeq::Platform::Testing::Bytes;
using Zeq::Platform::Testing::Hex;

using Msg = CVoipSignalingMessageV2;

// HeaderV2 (type 0x25) and HeaderV1 (type 1) with version 1 and the rest zero. The text length
// word counts the closing zero, so an empty name is 00 01 00. That makes 2 + 4 + 4 + 2 + 3 = 15
// value bytes, and 16 in HeaderV2, which ends with the for-call byte.
const char* const kEmptyHeaders = "00 25 00 10  00 01 00 00 00 00 00 00 00 00 00 00 00 01 00 00"
                                  " 00 01 00 0F  00 01 00 00 00 00 00 00 00 00 00 00 00 01 00";
// Type 46 with length 0. Decoding stops here, and encoding writes it last.
const char* const kMessageCodecEnd = "00 2E 00 00";

// The result includes the reserved bytes in front of the flag, because the encoded length counts
// them.
std::string Encoded(const Msg& message)
{
    return Hex(message.GetEncodedData(), message.GetEncodedLength());
}

// Decodes hand-written hex (flag byte first) with the given length check.
bool DecodeHex(Msg& message, const std::string& sHex, bool bCheckLengths = true)
{
    // The vector has to outlive the Decode call, which reads straight from its storage.
    const std::vector<uint8_t> bytes = Bytes(sHex);
    return message.Decode(
        Msg::ptUnspecified, bytes.data(), static_cast<uint32_t>(bytes.size()), bCheckLengths);
}

TEST(MessageCodec, ClearedMessageIsFlagTwoHeadersAndEnd)
{
    Msg message;
    // A value left over from before Clear would show up in the sequence number bytes of both
    // headers.
    message.Header.iSequenceNumber = 9;
    message.Clear();
    ASSERT_TRUE(message.Encode());
    // 1 flag byte + 20 for HeaderV2 + 19 for HeaderV1 + 4 for the end element = 44.
    EXPECT_EQ(message.GetEncodedLength(), 44u);
    // The expected text passes through Bytes and Hex so that the double spaces in the constants do
    // not matter.
    EXPECT_EQ(Encoded(message), Hex(Bytes(std::string("00 ") + kEmptyHeaders + " " + kMessageCodecEnd)));
    EXPECT_EQ(message.GetEncodedSize(), 44u);
}

TEST(MessageCodec, ReservePutsTheFlagBehindFreeBytes)
{
    Msg message;
    ASSERT_TRUE(message.Encode(Msg::ptClient, 18, true));
    // The first buffer gets the reserve plus 1000 bytes, here 18 + 1000, although only 62 are
    // needed.
    EXPECT_EQ(message.GetBufferSize(), 1018u);
    EXPECT_EQ(message.GetEncodedLength(), 18u + 44);
    // The reserve is zeroed and the flag, 01 for encrypted, sits at index 18. The type word of
    // HeaderV2 follows at 19 and 20.
    EXPECT_EQ(Hex(message.GetEncodedData(), 19), Hex(std::vector<uint8_t>(18, 0)) + " 01");
    EXPECT_EQ(message.GetEncodedData()[19], 0x00);
    EXPECT_EQ(message.GetEncodedData()[20], 0x25);
}

TEST(MessageCodec, UserNameArgumentReplacesTheHeadersAndIsCutThenTrimmed)
{
    Msg message;
    // The order of the two steps shows in the count: 45 characters are cut to 39, a space and 38
    // letters, and trimming then leaves 38. Trimming first would have left 39 letters.
    ASSERT_TRUE(message.Encode(Msg::ptClient, " " + std::string(44, 'n'), 0, false));
    EXPECT_EQ(message.Header.sUsername, std::string(38, 'n'));
    // The name is carried by both headers, so each of its 38 characters counts twice.
    EXPECT_EQ(message.GetEncodedLength(), 44u + 2 * 38);
}

TEST(MessageCodec, UnknownElementIsSentAgainBeforeTheEnd)
{
    Msg message;
    // Element 0x03E7 = 999 arrives ahead of the headers here, but is written after the known
    // elements, so its place in the message is not kept.
    ASSERT_TRUE(
        DecodeHex(message, std::string("00 03 E7 00 03 AA BB CC ") + kEmptyHeaders + " 00 1B 00 00 " + kMessageCodecEnd));
    ASSERT_EQ(message.UnknownIEs.size(), 1u);
    EXPECT_EQ(message.UnknownIEs[0], (Msg::IEUnknown {999, {0xAA, 0xBB, 0xCC}}));
    EXPECT_TRUE(message.HasResponseRequiredV1);
    ASSERT_TRUE(message.Encode());
    EXPECT_EQ(Encoded(message),
        Hex(Bytes(std::string("00 ") + kEmptyHeaders + " 00 1B 00 00  03 E7 00 03 AA BB CC " + kMessageCodecEnd)));
}

TEST(MessageCodec, BytesAfterTheEndAreIgnored)
{
    Msg message;
    // The bytes behind the end element hold a complete ResponseRequiredV1 and then FF FF, which
    // would fail as a cut-off element if the loop went on.
    ASSERT_TRUE(DecodeHex(message, std::string("00 ") + kEmptyHeaders + " " + kMessageCodecEnd + " 00 1B 00 00 FF FF"));
    EXPECT_FALSE(message.HasResponseRequiredV1);
    EXPECT_TRUE(message.UnknownIEs.empty());
}

TEST(MessageCodec, DecodingErrors)
{
    struct TCase
    {
        const char* pName;
        std::string sHex;
        bool bCheckLengths;
        // Codes expected below: 2 input ends too early, 3 malformed text, 5 mandatory element
        // absent, 7 blob too large, 8 value and length word disagree.
        uint32_t uiError;
    };
    const std::string sHeaders = std::string("00 ") + kEmptyHeaders;
    // With only the flag byte the element loop never runs, so the failure comes from the mandatory
    // check. The bad text announces 2 bytes but ends in 0x42 instead of zero. The blob announces
    // 0xC801 = 51201 bytes and brings none, so getting 7 rather than 2 shows that the limit is
    // tested before the remaining input.
    const TCase cases[] = {
        {"flag byte only", "00", false, 5},
        {"no header", "00 00 1B 00 00", true, 5},
        {"length 10 with 6 bytes left", sHeaders + " 00 3E 00 0A 01 02 03 04 05 06", true, 2},
        {"type cut short", sHeaders + " 00", true, 2},
        {"length word cut short", sHeaders + " 00 3E 00", true, 2},
        {"2-byte value announced as 3", sHeaders + " 00 3E 00 03 00 05 00", true, 8},
        // Without the length check a value may run past its element, never
        // past the input.
        {"9-byte value announced as 4 and cut by the input", sHeaders + " 00 16 00 04 00 00 00 01 00 00 00",
            false, 2},
        {"2-byte value announced as 1", sHeaders + " 00 04 00 01 00 05 " + kMessageCodecEnd, true, 8},
        {"bad text", sHeaders + " 00 5E 00 04 00 02 41 42", true, 3},
        {"blob above 51200", sHeaders + " 00 5A 00 02 C8 01", true, 7},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pName);
        // A new message for each case, so that no error code carries over.
        Msg message;
        EXPECT_FALSE(DecodeHex(message, c.sHex, c.bCheckLengths));
        EXPECT_EQ(message.GetLastError(), c.uiError);
    }
}

TEST(MessageCodec, ShortValueWithoutLengthCheckTakesTheRestAsNextElement)
{
    Msg message;
    // SessionTypeV1 announced with 6 bytes holds 2 and then ResponseRequiredV1.
    ASSERT_TRUE(DecodeHex(
        message, std::string("00 ") + kEmptyHeaders + " 00 3E 00 06 00 05 00 1B 00 00 " + kMessageCodecEnd, false));
    EXPECT_EQ(message.SessionTypeV1.uiSessionType, 5);
    EXPECT_TRUE(message.HasResponseRequiredV1);
}

TEST(MessageCodec, WithoutLengthCheckAValueRunsOnPastItsLengthWord)
{
    Msg message;
    // UserstatusV1 announced with 1 byte holds its 2-byte status.
    ASSERT_TRUE(
        DecodeHex(message, std::string("00 ") + kEmptyHeaders + " 00 04 00 01 00 05 " + kMessageCodecEnd, false));
    EXPECT_TRUE(message.HasUserstatusV1);
    EXPECT_EQ(message.UserstatusV1.uiStatus, 5);
    // Reading the older status also fills the newer record, without a UserstatusV2 element in the
    // input.
    EXPECT_EQ(message.UserstatusV2.uiStatus, 5);
}

TEST(MessageCodec, OnlyHeaderV2TrimsTheUserNameWhenRead)
{
    // Both inputs stop without an end element, which decoding accepts: the loop also ends where
    // the input does.
    const char* const kV1 = "00 01 00 14  00 01 00 00 00 07 00 00 00 05 00 10 00 06 20 62 6F 62 20 00";
    const char* const kV2 = "00 25 00 15  00 01 00 00 00 08 00 00 00 06 00 11 00 06 20 61 6C 69 20 00 01";
    Msg message;
    ASSERT_TRUE(DecodeHex(message, std::string("00 ") + kV1));
    EXPECT_EQ(message.Header.sUsername, " bob ");
    ASSERT_TRUE(DecodeHex(message, std::string("00 ") + kV2));
    EXPECT_EQ(message.Header.sUsername, "ali");
}

TEST(MessageCodec, SizingLeavesTheSearchTextInSearchInfoV1NotPresent)
{
    Msg message;
    // GetEncodedSize does not set the header flag itself, as Encode does, so the test sets it to
    // have the headers counted.
    message.HasHeader = true;
    message.SearchInfoV2.sText1 = "find";
    message.HasSearchInfoV2 = true;
    // Called for its side effect: the size walk derives the older search record from the newer one
    // and keeps its text, but only the writing walk in Encode marks it present.
    message.GetEncodedSize();
    EXPECT_EQ(message.SearchInfoV1.sSearchText, "find");
    EXPECT_FALSE(message.HasSearchInfoV1);
    ASSERT_TRUE(message.Encode());
    EXPECT_TRUE(message.HasSearchInfoV1);
}

TEST(MessageCodec, UnknownElementLengthIsTheNumberOfItsBytes)
{
    Msg message;
    message.UnknownIEs.push_back({999, {0xAA, 0xBB}});
    ASSERT_TRUE(message.Encode());
    EXPECT_EQ(Encoded(message), Hex(Bytes(std::string("00 ") + kEmptyHeaders + " 03 E7 00 02 AA BB " + kMessageCodecEnd)));

    // A value that a 16-bit length word cannot announce is refused.
    message.UnknownIEs.assign(1, {999, std::vector<uint8_t>(0x10000, 1)});
    // 0x10000 bytes is one more than a length word can hold. Cast to 16 bits, the length would
    // read as 0.
    EXPECT_FALSE(message.Encode());
    EXPECT_EQ(message.GetLastError(), 1u);
}

TEST(MessageCodec, HeaderV1OnlyFillsAMissingHeader)
{
    const char* const kV2 = "00 25 00 13  00 01 00 00 00 08 00 00 00 06 00 11 00 04 61 6C 69 00 01";
    const char* const kV1 = "00 01 00 12  00 01 00 00 00 07 00 00 00 05 00 10 00 04 62 6F 62 00";
    Msg message;
    // With HeaderV2 first, HeaderV1 is read and dropped. In the reverse order below, HeaderV2
    // overwrites what HeaderV1 had filled in, so both orders end in the same header.
    ASSERT_TRUE(DecodeHex(message, std::string("00 ") + kV2 + " " + kV1));
    EXPECT_EQ(message.Header, (Msg::IEHeader {1, 8, 6, 17, "ali", true}));
    ASSERT_TRUE(DecodeHex(message, std::string("00 ") + kV1 + " " + kV2));
    EXPECT_EQ(message.Header, (Msg::IEHeader {1, 8, 6, 17, "ali", true}));
    ASSERT_TRUE(DecodeHex(message, std::string("00 ") + kV1));
    // HeaderV1 has no for-call byte, so the field becomes false.
    EXPECT_EQ(message.Header, (Msg::IEHeader {1, 7, 5, 16, "bob", false}));
}

TEST(MessageCodec, RepeatedUserNamesGoIntoTheList)
{
    const std::string sHeaders = std::string("00 ") + kEmptyHeaders;
    const char* const kAnn = " 00 02 00 06 00 04 61 6E 6E 00";
    const char* const kBo = " 00 02 00 05 00 03 62 6F 00";
    Msg message;
    ASSERT_TRUE(DecodeHex(message, sHeaders + kAnn));
    EXPECT_TRUE(message.HasUsernameV1);
    EXPECT_FALSE(message.HasUsernameV1List);
    EXPECT_EQ(message.UsernameV1.sUsername, "ann");

    // When the second name arrives, the first moves from the single member into the list, and the
    // single flag is cleared. Were it left set, the encoder would write "ann" once more in front.
    ASSERT_TRUE(DecodeHex(message, sHeaders + kAnn + kBo + kAnn));
    EXPECT_FALSE(message.HasUsernameV1);
    ASSERT_TRUE(message.HasUsernameV1List);
    ASSERT_EQ(message.UsernameV1List.size(), 3u);
    EXPECT_EQ(message.UsernameV1List[1].sUsername, "bo");
    ASSERT_TRUE(message.Encode());
    EXPECT_EQ(Encoded(message), Hex(Bytes(sHeaders + kAnn + kBo + kAnn + " " + kMessageCodecEnd)));
}

TEST(MessageCodec, AddedListElementsFollowTheSingleMember)
{
    Msg message;
    message.UsernameV1.sUsername = "ann";
    message.HasUsernameV1 = true;
    // Adding goes to the list and leaves the single member alone, so both flags are set, and
    // encoding writes "ann" before "bo" without merging them.
    EXPECT_TRUE(message.AddUsernameV1("bo"));
    ASSERT_TRUE(message.Encode());
    EXPECT_EQ(Encoded(message),
        Hex(Bytes(std::string("00 ") + kEmptyHeaders
            + " 00 02 00 06 00 04 61 6E 6E 00 00 02 00 05 00 03 62 6F 00 " + kMessageCodecEnd)));
    EXPECT_TRUE(message.HasUsernameV1);
}

TEST(MessageCodec, TooLargeMessagesFailBeforeAnythingIsWritten)
{
    struct TCase
    {
        size_t uiCharacters;
        uint32_t uiError;
    };
    // 70000 characters pass the overall size limit but not the 16-bit positions, which gives 1.
    // 3000000 exceed the overall limit, which is tested first and gives 6.
    for (const TCase& c : {TCase {70000, 1}, TCase {3000000, 6}}) {
        Msg message;
        // This successful call leaves a length and a buffer of 1018 bytes behind. The failing call
        // must reset the length to 0 and keep the buffer as it is.
        ASSERT_TRUE(message.Encode(Msg::ptClient, 18, false));
        message.WindowMsgV1.sText.assign(c.uiCharacters, 'w');
        message.HasWindowMsgV1 = true;
        EXPECT_FALSE(message.Encode(Msg::ptClient, 18, false));
        EXPECT_EQ(message.GetLastError(), c.uiError);
        EXPECT_EQ(message.GetEncodedLength(), 0u);
        EXPECT_EQ(message.GetBufferSize(), 1018u);
    }
}

TEST(MessageCodec, LargestMessageThatFitsSixteenBitPositions)
{
    Msg message;
    // 44 bytes of headers and end, 4 + 11 + text of the window message.
    message.WindowMsgV1.sText.assign(65535 - 44 - 15, 'w');
    message.HasWindowMsgV1 = true;
    ASSERT_TRUE(message.Encode());
    EXPECT_EQ(message.GetEncodedLength(), 65535u);
    // One more character makes 65536 bytes, just above 0xFFFF.
    message.WindowMsgV1.sText += 'w';
    EXPECT_FALSE(message.Encode());
}

TEST(MessageCodec, RandomMessagesAgreeWithTheirSizeCopyAndDecoding)
{
    // A fixed seed makes each run produce the same 50 messages, so a failing round can be
    // repeated.
    CRandomMessage random(20261214);
    for (int iRound = 0; iRound < 50; ++iRound) {
        SCOPED_TRACE(iRound);
        Msg message;
        random.Fill(message, 1 + iRound % 4);
        Msg copy;
        // Copied before sizing and encoding, because both may change the message: texts get cut
        // and derived records are filled in. The copy must reach the same bytes without a separate
        // sizing call.
        copy.CopyFrom(message);
        const uint32_t uiSize = message.GetEncodedSize();
        ASSERT_TRUE(message.Encode(Msg::ptUnspecified, 7, false)) << message.GetLastError();
        EXPECT_EQ(message.GetEncodedLength(), 7 + uiSize);
        ASSERT_TRUE(copy.Encode(Msg::ptUnspecified, 7, false));
        ASSERT_EQ(Encoded(copy), Encoded(message));

        // What decodes encodes again to the same bytes and decodes to the same message.
        Msg first;
        // Skipping the 7 reserved bytes puts the flag byte at index 0, where Decode expects it.
        ASSERT_TRUE(first.Decode(message.GetEncodedData() + 7, message.GetEncodedLength() - 7));
        ASSERT_TRUE(first.Encode());
        Msg second;
        ASSERT_TRUE(second.Decode(first.GetEncodedData(), first.GetEncodedLength()));
        ASSERT_TRUE(second.Encode());
        // Only the two re-encodings are compared with each other, not with the bytes of the
        // original message.
        ASSERT_EQ(Encoded(second), Encoded(first));
    }
}

TEST(MessageCodec, CopyIsIndependent)
{
    Msg source;
    source.HasHeader = true;
    source.GuidV1.sGuid = "g";
    source.HasGuidV1 = true;
    const uint8_t bytes[3] = {1, 2, 3};
    source.BinaryDataV1.SetData(bytes, 3);
    source.HasBinaryDataV1 = true;
    source.AddUsernameV1("u");
    source.UnknownIEs.push_back({999, {}});
    source.HasResponseRequiredV1 = true;

    Msg copy(source);
    // Text, blob, list and unknown element are each changed in the source after the copy, so
    // shared storage would show in the checks below.
    source.GuidV1.sGuid = "changed";
    const uint8_t changed[3] = {9, 2, 3};
    source.BinaryDataV1.SetData(changed, 3);
    source.UsernameV1List[0].sUsername = "changed";
    source.UnknownIEs[0].uiType = 1000;
    EXPECT_EQ(copy.GuidV1.sGuid, "g");
    EXPECT_EQ(copy.BinaryDataV1.GetData()[0], 1);
    EXPECT_EQ(copy.UsernameV1List[0].sUsername, "u");
    EXPECT_EQ(copy.UnknownIEs[0], (Msg::IEUnknown {999, {}}));
    EXPECT_TRUE(copy.HasResponseRequiredV1);
    EXPECT_EQ(copy.GetBufferSize(), 0u);

    // A list whose flag is clear is not copied.
    Msg listed;
    // Pushing straight into the vector leaves HasUsernameV1List false, unlike AddUsernameV1.
    listed.UsernameV1List.push_back({"x"});
    Msg other;
    other.CopyFrom(listed);
    EXPECT_TRUE(other.UsernameV1List.empty());
}

} // namespace
