/*
 * Pins the wire form of the message in both directions: fields are set and the encoded bytes
 * compared with hex vectors, then the vectors are decoded and the fields checked. In these vectors
 * a field is a one-byte tag, a two-byte big-endian length and the value, and the type field, tag
 * 0, comes first. The remaining tests fix the result codes, the effect of the validation levels,
 * the growth of the encode buffer and the limit on entries.
 */
#include "framework/services/ResourceControllerMessage.h"

#include "framework/messaging/TestBytes.h"
#include "framework/services/ResourceController.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

using Messaging::Testing::Bytes;
using TMessage = CResourceControllerMessage;

// Copies the bytes out, so the result stays usable after the message is encoded again or reset.
std::vector<uint8_t> Encoded(const TMessage& message)
{
    return {message.GetEncodedData(), message.GetEncodedData() + message.GetEncodedLength()};
}

// The caller supplies the vector because a decoded data block points into the input, so the bytes
// must outlive any use of that pointer.
uint32_t DecodeHex(TMessage& message, const char* pszHex, std::vector<uint8_t>& bytes)
{
    bytes = Bytes(pszHex);
    return message.Decode(static_cast<uint32_t>(bytes.size()), bytes.data());
}

const char* const kConnectionStop = "00 0001 01";
// Tag 01 holds 0x14 = 20 bytes: the 18 letters of the protocol name, a zero and the version byte
// 1. Tag 15 also holds 20, but its texts carry a two-byte length and no zero: 2+6 for Client, 2+1
// for 2 and 2+7 for Desktop.
const char* const kConnectionStart = "00 0001 00"
                                     "01 0014 5265736f75726365436f6e74726f6c6c6572 00 01"
                                     "02 0001 01"
                                     "0e 0002 32 00"
                                     "15 0014 0006 436c69656e74 0001 32 0007 4465736b746f70";
// Tags 19 and 0f carry the same entry. The first has three numbers and the text, 12 + 4 = 16
// bytes; the second leaves out the third number, 8 + 4 = 12 bytes.
const char* const kResourceReport = "00 0001 06"
                                    "03 0001 02"
                                    "05 000e 7072696e7465722d7175657565 00"
                                    "19 0010 00000001 00000002 00000003 616263 00"
                                    "0f 000c 00000001 00000002 616263 00"
                                    "13 0008 0102030405060708";

TEST(ResourceControllerMessage, EncodesTheVectors)
{
    TMessage message;
    message.EnableValidation(1);
    message.type.Set(1);
    ASSERT_EQ(message.Encode(), TMessage::eSuccess);
    EXPECT_EQ(Encoded(message), Bytes("00 00 01 01"));
    EXPECT_EQ(Encoded(message), Bytes(kConnectionStop));

    // The message still holds type 1 from the stop above, so this also shows that the builder
    // replaces the type.
    ResourceController::CResourceController::BuildConnectionStart(message, "Client", "2", "Desktop");
    ASSERT_EQ(message.Encode(), TMessage::eSuccess);
    ASSERT_EQ(Bytes(kConnectionStart).size(), 59u);
    EXPECT_EQ(Encoded(message), Bytes(kConnectionStart));

    message.Reset();
    message.type.Set(6);
    message.tag3.Set(2);
    message.resourceName.Set("printer-queue");
    // The text comes first in the initializer but last on the wire, after the numbers.
    message.entries.push_back({"abc", 1, 2, 3});
    message.resourceHandle.Set(0x0102030405060708u);
    ASSERT_EQ(message.Encode(), TMessage::eSuccess);
    ASSERT_EQ(Bytes(kResourceReport).size(), 70u);
    EXPECT_EQ(Encoded(message), Bytes(kResourceReport));
}

TEST(ResourceControllerMessage, DecodesTheVectors)
{
    TMessage message;
    message.EnableValidation(1);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(DecodeHex(message, kConnectionStart, bytes), TMessage::eSuccess);
    EXPECT_EQ(message.type.value, 0u);
    EXPECT_TRUE(message.bProtocolPassed);
    EXPECT_EQ(message.versionFlag.value, 1);
    EXPECT_EQ(message.instance.value, "2");
    EXPECT_EQ(message.applicationInfo.value.sApplication, "Client");
    EXPECT_EQ(message.applicationInfo.value.sComputer, "Desktop");

    // Decodes into the message that still holds the start. The instance must be gone afterwards,
    // so a field from an earlier message cannot pass for one of this message.
    ASSERT_EQ(DecodeHex(message, kResourceReport, bytes), TMessage::eSuccess);
    EXPECT_FALSE(message.instance.bPresent);
    EXPECT_EQ(message.type.value, 6u);
    EXPECT_EQ(message.resourceName.value, "printer-queue");
    EXPECT_EQ(message.resourceHandle.value, 0x0102030405060708u);
    // The entry travels twice and arrives once.
    ASSERT_EQ(message.entries.size(), 1u);
    EXPECT_EQ(message.entries[0].sText, "abc");
    // Only the tag 19 form carries the third number, so a 3 here proves that the shorter copy did
    // not replace the fuller one.
    EXPECT_EQ(message.entries[0].uiThird, 3u);
    EXPECT_FALSE(message.dataBlock.bPresent);
}

TEST(ResourceControllerMessage, EntriesAndDataBlockTravelTwice)
{
    TMessage message;
    message.type.Set(19);
    message.tag12.Set(7);
    message.entries.push_back({"a", 1, 2, 3});
    message.entries.push_back({"b", 4, 5, 6});
    const uint8_t data[] = {0xAA, 0xBB};
    // The block refers to the local array by pointer, so the array has to live until Encode has
    // run.
    message.dataBlock = {true, 9, 2, data};
    ASSERT_EQ(message.Encode(), TMessage::eSuccess);
    // The order is fixed: the long form of both entries, then the short form of both, then the
    // block with its kind and inner length, then the bare block.
    EXPECT_EQ(Encoded(message),
        Bytes("00 0001 13  0c 0004 00000007"
              "19 000e 00000001 00000002 00000003 61 00  19 000e 00000004 00000005 00000006 62 00"
              "0f 000a 00000001 00000002 61 00  0f 000a 00000004 00000005 62 00"
              "0d 0007 09 00000002 aabb  08 0002 aabb"));

    TMessage received;
    std::vector<uint8_t> bytes(Encoded(message));
    ASSERT_EQ(received.Decode(static_cast<uint32_t>(bytes.size()), bytes.data()), TMessage::eSuccess);
    ASSERT_EQ(received.entries.size(), 2u);
    EXPECT_EQ(received.entries[1].sText, "b");
    EXPECT_EQ(received.dataBlock.ucKind, 9);
    ASSERT_EQ(received.dataBlock.uiLength, 2u);
    // The block is not copied but points into the input, at its first copy. The offset is 4 for
    // the type, 7 for tag 0c, 2 x 17 for the long entries, 2 x 13 for the short ones, 3 for the
    // header of tag 0d, and 1 + 4 for kind and length: 79.
    EXPECT_EQ(received.dataBlock.pData, bytes.data() + 79);

    // Older peers send only tag 15 and a bare data block.
    ASSERT_EQ(DecodeHex(received, "00 0001 0e  0f 000a 00000001 00000002 61 00  08 0001 cc", bytes), 0u);
    // One entry, not three: the two from the previous decode are dropped. What the short forms do
    // not carry, the third number and the kind, reads as 0.
    ASSERT_EQ(received.entries.size(), 1u);
    EXPECT_EQ(received.entries[0].uiThird, 0u);
    EXPECT_EQ(received.dataBlock.ucKind, 0);
    EXPECT_EQ(received.dataBlock.uiLength, 1u);
}

TEST(ResourceControllerMessage, DecodeResults)
{
    struct TCase
    {
        const char* pszHex;
        uint32_t uiResult;
    };
    // As the rows show, 3 means a length that does not fit, 4 a field missing for the type, 5 a
    // malformed value, 6 another protocol name and 7 another version byte. Too short can mean
    // either 3 or 5: tag 0f with 7 bytes cannot hold its two numbers and gives 3, while tag 19
    // with 12 bytes holds its three numbers but no closing zero and gives 5.
    const TCase cases[] = {
        {"00 0001 0a  03 0001 00  09 0005 00000007 01", 0},
        {"00 0001 0a  03 0001 00", 4}, // a claim without its reference
        {"00 0001 0b  09 0005 00000007 01", 4}, // a result without its result byte
        {"03 0001 00", 4}, // no type
        {"00 0001 00  0e 0002 30 00", 4}, // a start without the protocol identifier
        {"00 0002 0a 00", 3}, // the type is one byte
        {"00 0001 05  06 0003 000000", 3}, // tag 6 is four bytes
        {"00 0001 0d  09 0004 00000007", 3},
        {"00 0001 0d  13 0007 00000000", 3}, // runs past the end
        {"00 0001 0d  63 0002 ff", 3}, // an undefined tag running past the end
        {"00 0001 0d  28 0005 0102030405  07 0000", 0}, // undefined tags are skipped
        {"00 0001 0d  ffff", 0}, // one or two bytes after the last field are ignored
        {"00 0001 0d  0e 0002 30 31", 5}, // a text ends with its zero
        {"00 0001 0d  05 0000", 5},
        {"00 0001 0d  19 000c 00000001 00000002 00000003", 5},
        {"00 0001 0d  0f 0007 00000001 000000", 3},
        {"00 0001 00  01 0014 5265736f75726365436f6e74726f6c6c657a 00 01", 6},
        {"00 0001 00  01 0014 5265736f75726365436f6e74726f6c6c6572 00 02", 7},
        {"00 0001 00  01 0014 5265736f75726365436f6e74726f6c6c6572 01 01", 5},
        // Inner lengths must fit their field.
        {"00 0001 0d  0d 0006 00 00000002 aa", 3},
        {"00 0001 0d  15 0004 0001 41 00", 3},
        {"00 0001 0d  15 0006 0000 0000 0001", 3},
        {"00 0001 0d  12 0005 01 0001 41 00", 3},
        {"00 0001 0d  12 0005 01 0000 0000", 0},
        {"", 4},
    };
    for (const TCase& row : cases) {
        // A new message for each row keeps one row's fields from satisfying the next row's checks.
        TMessage message;
        message.EnableValidation(1);
        std::vector<uint8_t> bytes;
        EXPECT_EQ(DecodeHex(message, row.pszHex, bytes), row.uiResult) << row.pszHex;
    }
}

TEST(ResourceControllerMessage, EncodeResults)
{
    TMessage message;
    // Type 13 is refused here although the decode table accepts it as 0d, so the two directions
    // know different sets of types. 256 does not fit the one-byte type; cut to a byte it would
    // read as 0, a start.
    for (const uint32_t uiType : {2u, 3u, 13u, 18u, 20u, 256u}) {
        message.type.Set(uiType);
        EXPECT_EQ(message.Encode(), TMessage::eNotEncodable) << uiType;
    }
    message.type.Set(4);
    EXPECT_EQ(message.Encode(), TMessage::eSuccess); // no validation
    message.EnableValidation(1);
    EXPECT_EQ(message.Encode(), TMessage::eValidationFailed);
    message.tag3.Set(1);
    message.tag4.Set(2);
    EXPECT_EQ(message.Encode(), TMessage::eSuccess);
    // Tag 4 precedes tag 3 on the wire, so the order follows neither the tag numbers nor the order
    // of the Set calls.
    EXPECT_EQ(Encoded(message), Bytes("00 0001 04  04 0001 02  03 0001 01"));

    // Levels 1 and 3 differ on types 8 and 17.
    message.Reset();
    message.type.Set(8);
    message.reference.Set({1, 0});
    message.result.Set(0);
    // This fails although Reset ran since validation was enabled: Reset clears the fields but
    // keeps the validation level.
    EXPECT_EQ(message.Encode(), TMessage::eValidationFailed);
    message.EnableValidation(3);
    EXPECT_EQ(message.Encode(), TMessage::eSuccess);
    // Only the type changes; reference and result stay set. The same two fields are too few for
    // type 8 at level 1 and for type 17 at level 3, and enough the other way round.
    message.type.Set(17);
    EXPECT_EQ(message.Encode(), TMessage::eValidationFailed);
    message.EnableValidation(1);
    EXPECT_EQ(message.Encode(), TMessage::eSuccess);

    // A text longer than a field can carry is refused.
    message.Reset();
    message.type.Set(6);
    message.tag3.Set(1);
    // With its closing zero the text takes 65536 bytes, one more than a two-byte length can
    // express.
    message.resourceName.Set(std::string(0xFFFF, 'x'));
    EXPECT_EQ(message.Encode(), TMessage::eBadField);
}

TEST(ResourceControllerMessage, PeerTextsKeepFortyNineCharacters)
{
    TMessage message;
    message.type.Set(0);
    message.instance.Set("1");
    const std::string sLong(60, 'n');
    message.applicationInfo.Set({sLong, "1", "pc"});
    ASSERT_EQ(message.Encode(), TMessage::eSuccess);
    TMessage received;
    std::vector<uint8_t> bytes(Encoded(message));
    ASSERT_EQ(received.Decode(static_cast<uint32_t>(bytes.size()), bytes.data()), TMessage::eSuccess);
    // The 60-character name arrives as its first 49 characters, and neither Encode nor Decode
    // reports the cut as an error.
    EXPECT_EQ(received.applicationInfo.value.sApplication, sLong.substr(0, 49));
}

TEST(ResourceControllerMessage, BufferDoublesOnceForALargeMessage)
{
    TMessage message;
    EXPECT_EQ(message.GetCapacity(), 2048u);
    message.type.Set(6);
    message.resourceName.Set(std::string(2100, 'r'));
    ASSERT_EQ(message.Encode(), TMessage::eSuccess);
    // 4 bytes of type, 3 of field header and 2100 characters with their zero make 2108, more than
    // 2048, so one doubling is enough.
    EXPECT_EQ(message.GetEncodedLength(), 4u + 3u + 2101u);
    EXPECT_EQ(message.GetCapacity(), 4096u);
    message.Reset();
    message.type.Set(1);
    ASSERT_EQ(message.Encode(), TMessage::eSuccess);
    // Neither Reset nor a 4-byte message shrinks the buffer again.
    EXPECT_EQ(message.GetCapacity(), 4096u);
}

TEST(ResourceControllerMessage, AMessageThatFillsTheBufferExactlyKeepsIt)
{
    // 4 + 3 + 2040 + 1 is exactly 2048 and must still fit; one character more makes 2049 and
    // forces the doubling.
    for (const size_t uiName : {2040u, 2041u}) {
        TMessage message;
        message.type.Set(6);
        message.resourceName.Set(std::string(uiName, 'r'));
        ASSERT_EQ(message.Encode(), TMessage::eSuccess);
        EXPECT_EQ(message.GetEncodedLength(), 4u + 3u + uiName + 1u);
        EXPECT_EQ(message.GetCapacity(), uiName == 2040u ? 2048u : 4096u);
        // The last byte is the closing zero of the text, the first thing an off-by-one at the
        // boundary would lose.
        EXPECT_EQ(message.GetEncodedData()[message.GetEncodedLength() - 1], 0);
    }
}

TEST(ResourceControllerMessage, EntryListIsCapped)
{
    std::vector<uint8_t> bytes = Bytes("00 0001 0d");
    // The loop includes the limit itself, so it appends one entry too many.
    for (size_t i = 0; i <= TMessage::kMaxEntries; ++i) {
        // The smallest long entry: three numbers and the zero of an empty text, 13 bytes, or 16
        // with the header.
        const std::vector<uint8_t> entry = Bytes("19 000d 00000001 00000002 00000003 00");
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    }
    TMessage message;
    EXPECT_EQ(message.Decode(static_cast<uint32_t>(bytes.size()), bytes.data()), TMessage::eBadField);
    // The entries read before the limit was hit stay in the message after the failure, so a caller
    // has to look at the result and not at the list.
    EXPECT_EQ(message.entries.size(), TMessage::kMaxEntries);
    // Removing the last 16 bytes takes off exactly one entry and leaves the permitted maximum.
    bytes.erase(bytes.end() - 16, bytes.end());
    EXPECT_EQ(message.Decode(static_cast<uint32_t>(bytes.size()), bytes.data()), TMessage::eSuccess);
}

} // namespace
} // namespace Zeq::Ng
