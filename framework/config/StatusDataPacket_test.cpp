/*
 * Checks the wire form of status data packets in both directions, mostly against byte strings
 * written by hand. The helpers turn a record into hex and hex back into a record, and shared
 * constants spell out the parts that several packets have in common. Tests fill a record, encode
 * it, compare the bytes, then decode them and look at the presence flags and values. Further tests
 * pin down buffer limits, cut texts and which misfitting elements are skipped and which make the
 * whole decode fail.
 */
#include "framework/config/StatusDataPacket.h"
#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

#include <functional>

namespace Zeq::Ng::Fcr {
namespace {

using Messaging::Testing::Bytes;
using Messaging::Testing::Hex;
using Messaging::Testing::HexOf;

// n zero bytes as hex.
std::string Zeros(size_t n)
{
    std::string sHex;
    for (size_t i = 0; i < n; ++i) {
        // Each byte brings its own leading space, so the result can be appended directly to a hex
        // string that ends in a digit.
        sHex += " 00";
    }
    return sHex;
}

// Encodes into a fresh buffer of the given capacity and returns the written bytes as hex. A failed
// encode is recorded with EXPECT, because ASSERT cannot be used in a function that returns a
// value; the caller then goes on and its comparison fails as well.
std::string Encoded(TStatusDataPacket& packet, uint32_t uiCapacity = kStatusDataPacketBufferSize)
{
    std::vector<uint8_t> buffer(uiCapacity);
    uint32_t uiLength = 0;
    EXPECT_TRUE(EncodeStatusDataPacket(packet, buffer.data(), uiCapacity, uiLength));
    return Hex(buffer.data(), uiLength);
}

// Hands back the decoder's own result without an expectation, so that tests can also use it for
// bytes that must be refused.
bool DecodeHex(TStatusDataPacket& packet, const std::string& sHex)
{
    const auto bytes = Bytes(sHex);
    return DecodeStatusDataPacket(packet, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// "pc" in a text40, then the fixed words of a status element.
const std::string kStatusFixedPart = "00 00 00 07 | 00 00 00 02 | 00 00 00 00 | 70 63" + Zeros(38)
    + "| 6F 74 68 65 72" + Zeros(35) + "| 00 00 00 00 | FF FF FF FF";
// Code 1750 (00 00 06 D6) and type 3, then one field: tag 02, element length 14, type 5, code 1043
// (00 00 04 13), no key, value length 4 and "abc" with its NUL. That makes 5 + 19 = 24 bytes; the
// fixed part above has 100.
const std::string kStatusMessage
    = "00 00 06 D6 03 | 02 00 00 00 0E 05 00 00 04 13 00 00 00 00 04 61 62 63 00";

// The record behind the two hex constants above. Fields left at their defaults show there too: no
// repeats, concerning process 0, and concerning instance -1 as FF FF FF FF. A changed value here
// needs the same change in the constants.
TStatusElement MakeStatus()
{
    TStatusElement element;
    element.bPresent = true;
    element.uiProcess = 7;
    element.iInstance = 2;
    element.sComputerName = "pc";
    element.sConcerningComputerName = "other";
    element.message = CStatusMessage(1750, CStatusMessage::eUnattended);
    element.message.AddString(1043, "abc");
    return element;
}

TEST(StatusDataPacket, LogOnPacket)
{
    TStatusDataPacket packet;
    packet.uiPacketType = eLogOnPacket;
    packet.logOn.bPresent = true;
    packet.logOn.sComputerName = "pc1";
    packet.logOn.uiProcess = 7;
    packet.logOn.uiLogonA = 1;
    packet.logOn.uiLogonB = 2;
    packet.logOn.iInstance = 3;
    packet.applicationName.bPresent = true;
    packet.applicationName.sApplicationName = "app";
    const std::string sHex = Encoded(packet);
    // The log-on content is 40 name bytes, 16 for the four words, 4 for the process, two single
    // bytes and 4 for the instance: 66, or 00 42. With the type byte, two 3-byte element heads and
    // the 80-byte application name the packet has 1 + 3 + 66 + 3 + 80 = 153 bytes.
    EXPECT_EQ(sHex,
        HexOf("01 | 05 00 42 | 70 63 31" + Zeros(37)
            + "| 00 00 00 01 00 00 00 01 00 00 00 02 00 00 00 00 | 00 00 00 07 | 01 | 02 | 00 00 00 03"
            + "| 1D 00 50 | 61 70 70" + Zeros(77)));
    EXPECT_EQ(Bytes(sHex).size(), 153u);

    TStatusDataPacket decoded;
    ASSERT_TRUE(DecodeHex(decoded, sHex));
    EXPECT_EQ(decoded.uiPacketType, 1u);
    ASSERT_TRUE(decoded.logOn.bPresent);
    EXPECT_EQ(decoded.logOn.sComputerName, "pc1");
    EXPECT_EQ(decoded.logOn.uiProcess, 7u);
    EXPECT_EQ(decoded.logOn.uiLogonB, 2u);
    EXPECT_EQ(decoded.logOn.iInstance, 3);
    EXPECT_EQ(decoded.applicationName.sApplicationName, "app");
}

TEST(StatusDataPacket, StatusPacketCarriesBothStatusElements)
{
    TStatusDataPacket packet;
    packet.uiPacketType = eStatusPacket;
    packet.statusV4 = MakeStatus();
    packet.statusV5 = MakeStatus();
    packet.statusV5.i64SendTime = 0x60000000;
    const std::string sHex = Encoded(packet);
    // Element 7 holds 100 fixed bytes and the 24-byte message, 124 or 00 7C. Element 21 puts the
    // 8-byte send time between them and so has 132, or 00 84. The total is 1 + 3 + 124 + 3 + 132 =
    // 263.
    EXPECT_EQ(sHex,
        HexOf("02 | 07 00 7C |" + kStatusFixedPart + "|" + kStatusMessage + "| 15 00 84 |" + kStatusFixedPart
            + "| 00 00 00 00 60 00 00 00 |" + kStatusMessage));
    EXPECT_EQ(Bytes(sHex).size(), 263u);

    TStatusDataPacket decoded;
    ASSERT_TRUE(DecodeHex(decoded, sHex));
    ASSERT_TRUE(decoded.statusV4.bPresent);
    ASSERT_TRUE(decoded.statusV5.bPresent);
    EXPECT_EQ(decoded.statusV5.i64SendTime, 0x60000000);
    EXPECT_EQ(decoded.statusV5.iConcerningInstance, -1);
    EXPECT_EQ(decoded.statusV5.sConcerningComputerName, "other");
    EXPECT_TRUE(decoded.statusV4.message.IsEqual(packet.statusV4.message));
}

TEST(StatusDataPacket, EncodeFailsWhenAnElementDoesNotFit)
{
    TStatusDataPacket packet;
    packet.uiPacketType = eStatusPacket;
    packet.statusV5 = MakeStatus();
    // The long text takes the element past 1000 bytes but not past 3000, so the same record fails
    // and then succeeds with only the capacity changed. The failure must also report a length of
    // 0.
    packet.statusV5.message.AddString(1, std::string(1700, 'x'));
    std::vector<uint8_t> buffer(kStatusDataPacketBufferSize);
    uint32_t uiLength = 0;
    EXPECT_FALSE(EncodeStatusDataPacket(packet, buffer.data(), 1000, uiLength));
    EXPECT_EQ(uiLength, 0u);
    EXPECT_TRUE(EncodeStatusDataPacket(packet, buffer.data(), 3000, uiLength));

    TStatusDataPacket logOn;
    logOn.uiPacketType = eLogOnPacket;
    logOn.logOn.bPresent = true;
    // A lone log-on element needs 1 + 3 + 66 = 70 bytes, so 69 is one too few and 70 is an exact
    // fit.
    EXPECT_FALSE(EncodeStatusDataPacket(logOn, buffer.data(), 69, uiLength));
    EXPECT_TRUE(EncodeStatusDataPacket(logOn, buffer.data(), 70, uiLength));
}

TEST(StatusDataPacket, GeneralMessageRoundTrip)
{
    TStatusDataPacket packet;
    packet.uiPacketType = eGeneralMessagePacket;
    packet.message.bPresent = true;
    packet.message.uiType = 2;
    packet.message.sText = "subject";
    packet.names.bPresent = true;
    packet.names.entries = {{1, "one"}, {2, "two"}};
    packet.action.bPresent = true;
    packet.action.uiAction = 3;
    packet.action.uiValue = 9;
    packet.generalText.bPresent = true;
    // Longer than the element allows: the encoder cuts it to 1000 characters and still succeeds,
    // as the size check after decoding shows.
    packet.generalText.sCountedText = std::string(1200, 'g');
    packet.generalDetail.bPresent = true;
    packet.generalDetail.sCountedText = "detail";
    packet.generalDetail.field19b[18] = 0xEE;
    packet.generalDetail.sText = "tail";
    packet.countedText.bPresent = true;
    packet.countedText.sCountedText = "counted";

    std::vector<uint8_t> buffer(kStatusDataPacketBufferSize);
    uint32_t uiLength = 0;
    ASSERT_TRUE(EncodeStatusDataPacket(packet, buffer.data(), kStatusDataPacketBufferSize, uiLength));
    TStatusDataPacket decoded;
    ASSERT_TRUE(DecodeStatusDataPacket(decoded, buffer.data(), uiLength));
    EXPECT_EQ(decoded.message.sText, "subject");
    ASSERT_EQ(decoded.names.entries.size(), 2u);
    EXPECT_EQ(decoded.names.entries[1].sName, "two");
    EXPECT_EQ(decoded.action.uiValue, 9u);
    EXPECT_EQ(decoded.generalText.sCountedText.size(), 1000u);
    EXPECT_EQ(decoded.generalDetail.sCountedText, "detail");
    EXPECT_EQ(decoded.generalDetail.field19b[18], 0xEE);
    EXPECT_EQ(decoded.generalDetail.sText, "tail");
    // Element 23 is written for type 6 but read only in type 4.
    EXPECT_FALSE(decoded.countedText.bPresent);

    // With message type 1 instead of 2 the general elements no longer travel, although their flags
    // are still set in the source record. The decoded record is reused on purpose: its action flag
    // was on from the first pass and has to be off now.
    packet.message.uiType = 1;
    ASSERT_TRUE(EncodeStatusDataPacket(packet, buffer.data(), kStatusDataPacketBufferSize, uiLength));
    ASSERT_TRUE(DecodeStatusDataPacket(decoded, buffer.data(), uiLength));
    EXPECT_TRUE(decoded.names.bPresent);
    EXPECT_FALSE(decoded.action.bPresent);
}

// A text40 holding the text.
std::string Text40(const std::string& sHex, size_t uiCharacters)
{
    // The caller states how many bytes the hex stands for; it is not measured. The count must not
    // exceed 40, because the unsigned subtraction would wrap around.
    return sHex + Zeros(40 - uiCharacters);
}

// The general elements with one value each, so every field has its place.
void FillGeneralElements(TStatusDataPacket& packet)
{
    // These braces fill the members by position, so the order of members in the element structs
    // matters here. A member inserted in the middle would shift the values that follow it.
    packet.action = {true, 3, 9};
    packet.generalText = {true, 1, "t", 2, 3, "g"};
    packet.generalDetail.bPresent = true;
    packet.generalDetail.uiValue = 5;
    packet.generalDetail.field15[0] = 0xAA;
    packet.generalDetail.sCountedText = "d";
    packet.generalDetail.field19a[0] = 0xBB;
    packet.generalDetail.field19b[18] = 0xEE;
    packet.generalDetail.sText = "x";
    packet.countedText = {true, "c"};
    packet.applicationName = {true, "app"};
}

// Elements 8, 22, 9 and 23 as written by hand from their layouts.
const std::string kGeneralElements = "08 00 05 | 03 00 00 00 09"
                                     "| 16 00 39 | 00 00 00 01 |"
    + Text40("74", 1) + "| 00 00 00 02 | 00 00 00 03 | 00 00 00 01 67"
    + "| 09 00 63 | 05 | AA" + Zeros(14) + "| 00 00 00 01 64 | BB" + Zeros(18) + "|" + Zeros(18) + " EE |"
    + Text40("78", 1) + "| 17 00 05 | 00 00 00 01 63";
// Content length 80 (00 50): three characters and 77 zeros.
const std::string kApplicationElement = "1D 00 50 | 61 70 70" + Zeros(77);

TEST(StatusDataPacket, GeneralElementsByteForByte)
{
    TStatusDataPacket action;
    action.uiPacketType = eGeneralActionPacket;
    FillGeneralElements(action);
    const std::string sAction = HexOf("04 |" + kGeneralElements + "|" + kApplicationElement);
    EXPECT_EQ(Encoded(action), sAction);
    TStatusDataPacket decoded;
    ASSERT_TRUE(DecodeHex(decoded, sAction));
    // Encoding the decoded record again must give the same bytes, which checks all the transmitted
    // fields at once without naming them.
    EXPECT_EQ(Encoded(decoded), sAction);

    // Type 5 has no name in the enumeration, yet it is a valid packet with elements 16, 17, 18 and
    // 29 of its own.
    TStatusDataPacket five;
    five.uiPacketType = 5;
    five.header16 = {true, 1, 2, "h", 3, 4};
    five.twoWords = {true, 5, 6};
    five.word = {true, 7};
    five.applicationName = {true, "app"};
    const std::string sFive = HexOf("05 | 10 00 35 | 01 | 00 00 00 02 |" + Text40("68", 1)
        + "| 00 00 00 03 | 00 00 00 04 | 11 00 08 | 00 00 00 05 | 00 00 00 06 | 12 00 04 | 00 00 00 07 |"
        + kApplicationElement);
    EXPECT_EQ(Encoded(five), sFive);
    ASSERT_TRUE(DecodeHex(decoded, sFive));
    EXPECT_EQ(Encoded(decoded), sFive);

    // Message type 2: the general elements follow, between two application names.
    TStatusDataPacket message;
    message.uiPacketType = eGeneralMessagePacket;
    FillGeneralElements(message);
    message.message = {true, 2, 8, "m", 9, 10};
    message.names.bPresent = true;
    message.names.entries = {{1, "one"}};
    // Fixes the order of elements as well as their bytes. The name list has 4 bytes for the count
    // and 4 + 4 + 3 for its one entry, 15 or 00 0F, and the application name goes out twice from a
    // single record field.
    EXPECT_EQ(Encoded(message),
        HexOf("06 | 13 00 35 | 02 | 00 00 00 08 |" + Text40("6D", 1) + "| 00 00 00 09 | 00 00 00 0A"
            + "| 14 00 0F | 00 00 00 01 | 00 00 00 01 | 00 00 00 03 6F 6E 65 |" + kApplicationElement + "|"
            + kGeneralElements + "|" + kApplicationElement));
}

TEST(StatusDataPacket, DecodeAcceptsOnlyFittingElements)
{
    // One byte short of the 66 that a log-on element has.
    const std::string sLogOn65 = "01 | 05 00 41" + Zeros(65);
    const std::string sStatus = kStatusFixedPart + "| 00 00 00 00 60 00 00 00 |" + kStatusMessage;
    struct TPresence
    {
        const char* pszName;
        std::string sHex;
        bool bResult;
        std::function<bool(const TStatusDataPacket&)> present;
    };
    // Misfits have two outcomes. A log-on of the wrong length, an element foreign to the packet
    // type, an unknown tag or a counted text longer than its element is passed over and the packet
    // still decodes. An element running past the packet, a status message that cannot be decoded
    // or a name list that ends before its count is reached makes the decode fail.
    const TPresence cases[] = {
        {"empty", "", false, nullptr},
        {"type 0", "00", false, nullptr},
        {"type 11", "0B", false, nullptr},
        {"type only", "09", true, [](const TStatusDataPacket& p) { return p.uiPacketType == 9; }},
        {"log-on of 65 bytes is skipped", sLogOn65, true,
            [](const TStatusDataPacket& p) { return !p.logOn.bPresent; }},
        {"element 7 in type 10 is skipped", "0A | 07 00 7C |" + kStatusFixedPart + "|" + kStatusMessage, true,
            [](const TStatusDataPacket& p) { return !p.statusV4.bPresent; }},
        {"element 21 in type 10 is read", "0A | 15 00 84 |" + sStatus, true,
            [](const TStatusDataPacket& p) { return p.statusV5.bPresent; }},
        {"element beyond the packet", "02 | 1D 00 50" + Zeros(79), false, nullptr},
        {"short trailing bytes", "09 | 1D 00", true, nullptr},
        {"bad status message", "02 | 07 00 67 |" + kStatusFixedPart + "| 00 00 00", false, nullptr},
        {"unknown tag", "02 | 06 00 01 FF", true, nullptr},
        {"names with room for one of two", "06 | 14 00 0F | 00 00 00 02 | 00 00 00 01 00 00 00 03 61 62 63",
            false, nullptr},
        {"entry name over 40 characters is cut",
            "06 | 14 00 35 | 00 00 00 01 | 00 00 00 01 00 00 00 29" + Zeros(41), true,
            [](const TStatusDataPacket& p) { return p.names.entries.at(0).sName.size() == 40; }},
        {"counted text beyond its element is skipped", "04 | 17 00 06 | 00 00 00 05 61 62", true,
            [](const TStatusDataPacket& p) { return !p.countedText.bPresent; }},
        {"counted text in type 4", "04 | 17 00 06 | 00 00 00 02 61 62", true,
            [](const TStatusDataPacket& p) { return p.countedText.sCountedText == "ab"; }},
    };
    for (const auto& testCase : cases) {
        TStatusDataPacket packet;
        EXPECT_EQ(DecodeHex(packet, testCase.sHex), testCase.bResult) << testCase.pszName;
        // Cases without a check hold a null function, which must not be called.
        if (testCase.present) {
            EXPECT_TRUE(testCase.present(packet)) << testCase.pszName;
        }
    }
}

} // namespace
} // namespace Zeq::Ng::Fcr
