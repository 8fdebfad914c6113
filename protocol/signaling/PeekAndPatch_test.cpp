/*
 * Checks the calls that read or change single elements of an encoded message directly in its
 * bytes, without decoding it as a whole. Message joins hand-written elements behind a flag byte,
 * the call under test works on that buffer, and the outcome is compared as a record or as bytes.
 * Peeks must find an element whatever comes before it. Patches must either change just the
 * intended bytes or return false with the buffer as it was.
 */
#include <gtest/gtest.h>

#include "platform/TestBytes.h"

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

using Zeq::Platform::Testing::Bytes;
using Zeq::Platform::Testing::Hex;

// HeaderV1 of "bob": session 7, sequence 5, type 16.
const char* const kHeaderV1 = "00 01 00 12  00 01 00 00 00 07 00 00 00 05 00 10 00 04 62 6F 62 00";
// HeaderV2 of "ali": session 8, sequence 6, type 17, for a call.
const char* const kHeaderV2 = "00 25 00 13  00 01 00 00 00 08 00 00 00 06 00 11 00 04 61 6C 69 00 01";
// ClientIdentifierV1 (1, 2).
const char* const kClientIdentifier = "00 11 00 08  00 00 00 01 00 00 00 02";
// UsernameV1 "carl".
const char* const kUsername = "00 02 00 07  00 05 63 61 72 6C 00";
// The end element: type 46 with length 0.
const char* const kPeekAndPatchEnd = "00 2E 00 00";

std::vector<uint8_t> Message(std::initializer_list<const char*> elements)
{
    // The leading 00 is the flag byte, which comes before the first element.
    std::string sHex = "00";
    for (const char* pElement : elements) {
        sHex += std::string(" ") + pElement;
    }
    return Bytes(sHex);
}

TEST(PeekAndPatch, PeekHeaderPrefersHeaderV2)
{
    CVoipSignalingMessageV2 message;
    CVoipSignalingMessageV2::IEHeader tHeader;
    // HeaderV1 comes first here, so the peek has to go on after finding it to prefer HeaderV2.
    auto bytes = Message({kHeaderV1, kHeaderV2, kPeekAndPatchEnd});
    ASSERT_TRUE(message.PeekHeader(bytes.data(), static_cast<uint32_t>(bytes.size()), tHeader));
    EXPECT_EQ(tHeader, (CVoipSignalingMessageV2::IEHeader {1, 8, 6, 17, "ali", true}));

    bytes = Message({kHeaderV1, kPeekAndPatchEnd});
    // Set to true beforehand to show that reading a HeaderV1, which carries no such byte,
    // overwrites it with false.
    tHeader.bForCall = true;
    ASSERT_TRUE(message.PeekHeader(bytes.data(), static_cast<uint32_t>(bytes.size()), tHeader));
    EXPECT_EQ(tHeader, (CVoipSignalingMessageV2::IEHeader {1, 7, 5, 16, "bob", false}));

    bytes = Message({kClientIdentifier, kPeekAndPatchEnd});
    EXPECT_FALSE(message.PeekHeader(bytes.data(), static_cast<uint32_t>(bytes.size()), tHeader));
}

TEST(PeekAndPatch, PeekStopsAtAnElementThatRunsPastTheEnd)
{
    CVoipSignalingMessageV2 message;
    CVoipSignalingMessageV2::IEHeader tHeader;
    // The first element claims 9 bytes and brings 2, so it also covers the first 7 bytes of the
    // header. The walk then meets 00 00 08 00, a type 0 with length 2048, while only 12 bytes are
    // left. The real header is never seen as an element.
    auto bytes = Message({"00 05 00 09 00 00", kHeaderV2});
    EXPECT_FALSE(message.PeekHeader(bytes.data(), static_cast<uint32_t>(bytes.size()), tHeader));
    // The peek reports failure by its return value alone and leaves the error code at 0.
    EXPECT_EQ(message.GetLastError(), 0u);
}

TEST(PeekAndPatch, PeekResult)
{
    CVoipSignalingMessageV2 message;
    CVoipSignalingMessageV2::IEResultV1 tResult;
    // The 10 value bytes are the 2-byte code 0x1E = 30, the 4-byte value 4, and the text "x" with
    // its length word 2 and closing zero.
    auto bytes = Message({kHeaderV2, "00 0A 00 0A  00 1E 00 00 00 04 00 02 78 00", kPeekAndPatchEnd});
    ASSERT_TRUE(message.PeekResult(bytes.data(), static_cast<uint32_t>(bytes.size()), tResult));
    EXPECT_EQ(tResult, (CVoipSignalingMessageV2::IEResultV1 {30, 4, "x"}));
    bytes = Message({kHeaderV2, kPeekAndPatchEnd});
    EXPECT_FALSE(message.PeekResult(bytes.data(), static_cast<uint32_t>(bytes.size()), tResult));
}

TEST(PeekAndPatch, PeekUsernameAndClientIdentifier)
{
    CVoipSignalingMessageV2 message;
    bool bUsername = false;
    bool bIdentifier = false;
    std::string sUsername;
    CVoipSignalingMessageV2::IEClientIdentifierV1 tIdentifier;
    auto bytes = Message({kHeaderV2, kClientIdentifier, kUsername, kPeekAndPatchEnd});
    ASSERT_TRUE(message.PeekUsernameAndClientIdentifier(
        bytes.data(), static_cast<uint32_t>(bytes.size()), bUsername, sUsername, bIdentifier, tIdentifier));
    EXPECT_TRUE(bUsername && bIdentifier);
    EXPECT_EQ(sUsername, "carl");
    EXPECT_EQ(tIdentifier, (CVoipSignalingMessageV2::IEClientIdentifierV1 {1, 2}));

    // Both flags are still true from the first call. They are cleared here so that the test does
    // not depend on the call doing it.
    bUsername = bIdentifier = false;
    bytes = Message({kHeaderV2, kPeekAndPatchEnd});
    // Returns true although neither element is there. Unlike with PeekHeader and PeekResult, the
    // caller has to look at the two flags.
    ASSERT_TRUE(message.PeekUsernameAndClientIdentifier(
        bytes.data(), static_cast<uint32_t>(bytes.size()), bUsername, sUsername, bIdentifier, tIdentifier));
    EXPECT_FALSE(bUsername || bIdentifier);
}

TEST(PeekAndPatch, PatchSequenceNumberChangesOnlyTheSequenceNumbers)
{
    CVoipSignalingMessageV2 message;
    auto bytes = Message({kHeaderV2, kHeaderV1, kClientIdentifier, kPeekAndPatchEnd});
    // The new number goes into both headers in big-endian order, 0x01020304 as 01 02 03 04.
    // Sessions, types and names keep their different values, so one header is not simply copied
    // over the other.
    const auto expected = Message({"00 25 00 13  00 01 00 00 00 08 01 02 03 04 00 11 00 04 61 6C 69 00 01",
        "00 01 00 12  00 01 00 00 00 07 01 02 03 04 00 10 00 04 62 6F 62 00", kClientIdentifier, kPeekAndPatchEnd});
    ASSERT_TRUE(message.PatchSequenceNumber(bytes.data(), static_cast<uint32_t>(bytes.size()), 0x01020304));
    EXPECT_EQ(Hex(bytes), Hex(expected));

    // Without a header there is nothing to patch, so the call returns false.
    bytes = Message({kClientIdentifier, kPeekAndPatchEnd});
    const auto unchanged = bytes;
    EXPECT_FALSE(message.PatchSequenceNumber(bytes.data(), static_cast<uint32_t>(bytes.size()), 9));
    EXPECT_EQ(bytes, unchanged);
}

TEST(PeekAndPatch, PatchSequenceNumberLeavesTheBufferAloneWhenAHeaderWouldChangeSize)
{
    // A sender's user name " al" would shrink when written again, whether
    // it is the only header or follows one that could be rewritten.
    const char* const kUntrimmedV2 = "00 25 00 13  00 01 00 00 00 08 00 00 00 06 00 11 00 04 20 61 6C 00 01";
    // " al" with its closing zero takes 4 bytes, and trimmed to "al" it takes 3, which would move
    // the bytes that follow. HeaderV1 keeps the space when read, but loses it when written.
    const char* const kUntrimmedV1 = "00 01 00 12  00 01 00 00 00 07 00 00 00 05 00 10 00 04 20 61 6C 00";
    // In the second case the HeaderV2 in front could be rewritten, yet must stay untouched, so the
    // call cannot write the first header before it knows that the later one fits.
    const std::vector<uint8_t> cases[] = {
        Message({kUntrimmedV2, kPeekAndPatchEnd}),
        Message({kHeaderV2, kUntrimmedV1, kPeekAndPatchEnd}),
        Message({kUntrimmedV1, kHeaderV2, kPeekAndPatchEnd}),
    };
    for (const std::vector<uint8_t>& original : cases) {
        SCOPED_TRACE(Hex(original));
        CVoipSignalingMessageV2 message;
        std::vector<uint8_t> bytes = original;
        EXPECT_FALSE(message.PatchSequenceNumber(bytes.data(), static_cast<uint32_t>(bytes.size()), 9));
        EXPECT_EQ(Hex(bytes), Hex(original));
    }
}

TEST(PeekAndPatch, PatchClientIdentifier)
{
    CVoipSignalingMessageV2 message;
    auto bytes = Message({kHeaderV2, kClientIdentifier, kPeekAndPatchEnd});
    // The first number is signed: -1 is sent as FF FF FF FF. The element keeps its 8 bytes, so
    // nothing behind it moves.
    ASSERT_TRUE(
        message.PatchClientIdentifier(bytes.data(), static_cast<uint32_t>(bytes.size()), {-1, 0x0A0B0C0D}));
    EXPECT_EQ(Hex(bytes), Hex(Message({kHeaderV2, "00 11 00 08  FF FF FF FF 0A 0B 0C 0D", kPeekAndPatchEnd})));

    // An element that is not there is not inserted: the call returns false and the bytes stay the
    // same.
    bytes = Message({kHeaderV2, kHeaderV1, kPeekAndPatchEnd});
    const auto unchanged = bytes;
    EXPECT_FALSE(message.PatchClientIdentifier(bytes.data(), static_cast<uint32_t>(bytes.size()), {3, 4}));
    EXPECT_EQ(bytes, unchanged);
}

} // namespace
