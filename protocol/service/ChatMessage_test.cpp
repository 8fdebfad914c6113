/*
 * Pins the wire bytes and the text dump of CChatMessage. Most cases decode a hex record, encode it
 * again to prove the bytes survive, then compare ToString. A record is an eight-byte id, a
 * four-byte big-endian length and that many body bytes, the first being a presence flag.
 */
#include "protocol/service/ChatMessage.h"

#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

namespace {

using Zeq::Ng::Messaging::Testing::DecodeHex;
using Zeq::Ng::Messaging::Testing::EncodedHex;
using Zeq::Ng::Messaging::Testing::HexOf;

// First 8 bytes of MD5 of the wire names.
constexpr char kMessageTypeId[] = "20b67ff6d86442b2 ";
constexpr char kOutboundId[] = "4c32be4a0b4f48cd ";
constexpr char kResultId[] = "8eea62084ca7e541 ";
constexpr char kErrorId[] = "902b0d55fddef6f8 ";
constexpr char kReferenceListId[] = "d50f554e4edc4db4 ";

TEST(ChatMessage, MessageTypesOutsideTheTableTravelUnchangedAndDumpAsUnknown)
{
    // Length 5 is the presence byte plus a four-byte value; 0x32 is 50, which has no name in the
    // table.
    const std::string record = std::string(kMessageTypeId) + "00000005 01 00000032";
    CChatMessage message;
    ASSERT_TRUE(DecodeHex(message, record));
    EXPECT_EQ(EncodedHex(message), HexOf(record));
    EXPECT_EQ(message.ToString(), "MessageType:\n  MessageType= Unknown (50)");
}

TEST(ChatMessage, MessageTypeNames)
{
    using IE = CChatMessage::IEMessageType;
    // Values 3, 99 and 103 sit just outside the two named runs, so a table that is off by one
    // fails here.
    const std::pair<int32_t, const char*> names[]
        = {{0, "Unknown"}, {1, "Test"}, {2, "ChatText"}, {3, "Unknown"}, {99, "Unknown"},
            {100, "MessageDelivering"}, {101, "MessageDelivered"}, {102, "MessageRead"}, {103, "Unknown"}};
    for (const auto& [value, name] : names) {
        EXPECT_STREQ(IE::GetValueName(IE::EMessageType {value}), name) << value;
    }
}

TEST(ChatMessage, ReferenceListDumpsItsCountAndEachValue)
{
    // Length 0x1d is 29: one presence byte, a four-byte count and three eight-byte values. The
    // all-ones value must dump as -1, so references are signed 64-bit.
    const std::string three = std::string(kReferenceListId)
        + "0000001d 01 00000003 0000000000000007 ffffffffffffffff 0000000100000000";
    CChatMessage message;
    ASSERT_TRUE(DecodeHex(message, three));
    EXPECT_EQ(EncodedHex(message), HexOf(three));
    EXPECT_EQ(message.ToString(),
        "UniqueReferenceList:\n"
        "  References (array[3]):\n"
        "    [0]:7\n"
        "    [1]:-1\n"
        "    [2]:4294967296");

    // Decodes into the same object, so the three earlier references must be gone and the zero
    // count must still dump as an empty array.
    ASSERT_TRUE(DecodeHex(message, std::string(kReferenceListId) + "00000005 01 00000000"));
    EXPECT_EQ(message.ToString(), "UniqueReferenceList:\n  References (array[0])");
}

TEST(ChatMessage, UnnamedMembersDumpUnderTheirTypeNames)
{
    // String lengths include the closing zero: "ok" is sent as 3 bytes. The Result body is
    // therefore 1 + 1 + 4 + 3 = 9 bytes, and the Error body 1 + 4 + 4 + 2 = 11.
    const std::string records = std::string(kResultId) + "00000009 01 01 00000003 6f 6b 00 " + kErrorId
        + "0000000b 01 0000002a 00000002 65 00";
    CChatMessage message;
    ASSERT_TRUE(DecodeHex(message, records));
    EXPECT_EQ(EncodedHex(message), HexOf(records));
    // The error code has no value names: the bare number.
    EXPECT_EQ(message.ToString(),
        "Result:\n"
        "  bSuccess= true\n"
        "  String= \"ok\"\n"
        "Error:\n"
        "  Enum= 42\n"
        "  String= \"e\"");
}

TEST(ChatMessage, OutboundIsPresenceOnly)
{
    CChatMessage message;
    message.m_cOutbound.SetPresent(true);
    // With no members the body is the presence byte alone, hence length 1.
    EXPECT_EQ(EncodedHex(message), HexOf(std::string(kOutboundId) + "00000001 01"));
    EXPECT_EQ(message.ToString(), "Outbound:");
}

} // namespace
