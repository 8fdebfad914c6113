/*
 * Pins down the byte format of a status message and the rules for its fields, keys and printed
 * texts. A message is a five-byte header, the big-endian code and a type byte, followed by one
 * element per field. The helpers turn messages into hex and back, so tests can compare whole
 * encodings or feed in damaged ones; bars and blanks in the hex are only for the reader. The later
 * tests stay in memory and cover adding, clearing, comparing and the two text forms.
 */
#include "framework/config/StatusMessage.h"
#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

using Messaging::Testing::Bytes;
using Messaging::Testing::Hex;
using Messaging::Testing::HexOf;

// Returns the encoding as hex. A failed Encode is reported with EXPECT_TRUE because the ASSERT
// macros cannot be used in a function that returns a value.
std::string StatusMessageEncoded(CStatusMessage& message, uint32_t uiCapacity = 4096)
{
    std::vector<uint8_t> buffer(uiCapacity);
    uint32_t uiLength = 0;
    EXPECT_TRUE(message.Encode(buffer.data(), uiCapacity, uiLength)) << message.ErrorText;
    return Hex(buffer.data(), uiLength);
}

bool StatusMessageDecodeHex(CStatusMessage& message, const std::string& sHex)
{
    const auto bytes = Bytes(sHex);
    return message.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

int32_t IntValue(int32_t i)
{
    return i;
}

TEST(StatusMessage, EncodesHeaderAndFieldsInCodeOrder)
{
    CStatusMessage message(1750, CStatusMessage::eUnattended);
    EXPECT_EQ(StatusMessageEncoded(message), HexOf("00 00 06 D6 03"));
    // Five bytes are just enough for a message without fields, so an exact fit must be accepted.
    EXPECT_EQ(StatusMessageEncoded(message, 5), HexOf("00 00 06 D6 03"));

    message.AddString(1043, "abc");
    const std::string sEncoded = StatusMessageEncoded(message);
    // The element is tag 02, length 0E and 14 bytes: type 05, the code 1043 as 00 00 04 13, key
    // flag 00, value length 4, and "abc" with its closing zero. That is 1 + 4 + 1 + 4 + 4 = 14.
    // With five bytes for tag and length and five for the header the message has 24.
    EXPECT_EQ(sEncoded, HexOf("00 00 06 D6 03 | 02 00 00 00 0E 05 00 00 04 13 00 00 00 00 04 61 62 63 00"));
    EXPECT_EQ(Bytes(sEncoded).size(), 24u);

    CStatusMessage ordered(-2, CStatusMessage::eError);
    // Codes are added out of order and come out as -5, 7, 30. They sort as signed numbers; as
    // unsigned ones FF FF FF FB would come last.
    for (const int32_t iCode : {30, -5, 7}) {
        const int32_t iValue = IntValue(iCode * 2);
        ordered.AddField(CStatusMessage::eInt, iCode, &iValue, sizeof(iValue), false);
    }
    EXPECT_EQ(StatusMessageEncoded(ordered),
        HexOf("FF FF FF FE 02"
              "| 02 00 00 00 0E 03 FF FF FF FB 00 00 00 00 04 FF FF FF F6"
              "| 02 00 00 00 0E 03 00 00 00 07 00 00 00 00 04 00 00 00 0E"
              "| 02 00 00 00 0E 03 00 00 00 1E 00 00 00 00 04 00 00 00 3C"));
}

TEST(StatusMessage, EnumIsSentAsUIntRelativeToItsCode)
{
    CStatusMessage message(5, CStatusMessage::eError);
    // An enum value is given as code times 10000 plus its number. 30005 under code 3 is sent as
    // 30005 - 30000 = 5 and with type 4, so the receiver sees an ordinary UInt and no longer an
    // Enum.
    message.AddKeyEnum(3, 30005);
    message.AddKeyUShort(4, 0x1234);
    const std::string sEncoded = StatusMessageEncoded(message);
    EXPECT_EQ(sEncoded,
        HexOf("00 00 00 05 02"
              "| 02 00 00 00 0E 04 00 00 00 03 01 00 00 00 04 00 00 00 05"
              "| 02 00 00 00 0C 02 00 00 00 04 01 00 00 00 02 12 34"));

    CStatusMessage decoded;
    ASSERT_TRUE(StatusMessageDecodeHex(decoded, sEncoded)) << decoded.ErrorText;
    EXPECT_EQ(decoded.Code, 5);
    EXPECT_EQ(decoded.StatusType, CStatusMessage::eError);
    const auto* pEnum = decoded.FindField(3);
    ASSERT_NE(pEnum, nullptr);
    EXPECT_EQ(pEnum->FieldType, CStatusMessage::eUInt);
    EXPECT_EQ(pEnum->GetNumber(), 5u);
    EXPECT_EQ(pEnum->IsKey, 1);
    ASSERT_NE(decoded.FindField(4), nullptr);
    EXPECT_EQ(decoded.FindField(4)->GetNumber(), 0x1234u);
}

TEST(StatusMessage, EnumKeepsItsOwnLength)
{
    // Added with two bytes: stored, sent and received with two bytes, as type 7.
    CStatusMessage message(5, CStatusMessage::eError);
    const uint8_t abShort[] = {0xAB, 0xCD};
    // Only a four-byte Enum is treated as a number. These two bytes go out unchanged and in the
    // same order, while the UShort 0x1234 in the test above is sent as a big-endian number.
    message.AddField(CStatusMessage::eEnum, 3, abShort, sizeof(abShort), true);
    ASSERT_EQ(message.FindField(3)->GetLength(), 2u);
    const std::string sEncoded = StatusMessageEncoded(message);
    EXPECT_EQ(sEncoded, HexOf("00 00 00 05 02 | 02 00 00 00 0C 07 00 00 00 03 01 00 00 00 02 AB CD"));
    CStatusMessage decoded;
    ASSERT_TRUE(StatusMessageDecodeHex(decoded, sEncoded)) << decoded.ErrorText;
    const auto* pShort = decoded.FindField(3);
    ASSERT_NE(pShort, nullptr);
    EXPECT_EQ(pShort->FieldType, CStatusMessage::eEnum);
    EXPECT_EQ(pShort->Value, std::vector<uint8_t>({0xAB, 0xCD}));

    // A peer's 4-byte Enum is its number; a 6-byte one keeps all six bytes.
    ASSERT_TRUE(StatusMessageDecodeHex(decoded,
        "00 00 00 05 02 | 02 00 00 00 0E 07 00 00 00 03 01 00 00 00 04 00 00 75 35"
        "| 02 00 00 00 10 07 00 00 00 04 00 00 00 00 06 01 02 03 04 05 06"))
        << decoded.ErrorText;
    EXPECT_EQ(decoded.FindField(3)->GetNumber(), 30005u);
    EXPECT_EQ(decoded.GetKeyText(), "5-");
    EXPECT_EQ(decoded.FindField(4)->Value, std::vector<uint8_t>({1, 2, 3, 4, 5, 6}));
}

TEST(StatusMessage, EncodeReportsTooSmallBuffers)
{
    CStatusMessage message(1, CStatusMessage::eOk);
    std::vector<uint8_t> buffer(64);
    uint32_t uiLength = 99;
    // Four bytes cannot even hold the header.
    EXPECT_FALSE(message.Encode(buffer.data(), 4, uiLength));
    EXPECT_EQ(message.ErrorText, "::Encode - Max length to small : 4");

    message.AddString(1, "abc");
    EXPECT_FALSE(message.Encode(buffer.data(), 23, uiLength));
    // The 19 in braces equals the size of the element: five bytes for tag and length and 14 for
    // the field. Header and element need 5 + 19 = 24, so 23 fails by one byte and 24 fits.
    EXPECT_EQ(message.ErrorText, "::Encode - Max length to small : 23 {19}");
    EXPECT_TRUE(message.Encode(buffer.data(), 24, uiLength));
    EXPECT_EQ(uiLength, 24u);
}

TEST(StatusMessage, DecodeSkipsForeignElementsAndStopsAtTheEnd)
{
    CStatusMessage message;
    EXPECT_TRUE(StatusMessageDecodeHex(message, "00 00 00 09 04"));
    EXPECT_EQ(message.Code, 9);
    EXPECT_TRUE(message.GetFields().empty());

    // A tag-7 element is skipped by its length; the last element claims more than is left.
    ASSERT_TRUE(StatusMessageDecodeHex(message,
        "00 00 00 09 04 | 07 00 00 00 02 AA BB"
        "| 02 00 00 00 0B 00 00 00 00 01 00 00 00 00 01 7F"
        "| 09 00 00 10 00 01 02"));
    ASSERT_EQ(message.GetFields().size(), 1u);
    EXPECT_EQ(message.GetFields()[0].FieldType, CStatusMessage::eByte);
    EXPECT_EQ(message.GetFields()[0].GetNumber(), 0x7Fu);
}

TEST(StatusMessage, DecodeRefusesFieldsBeyondTheirBounds)
{
    struct TCase
    {
        const char* pszName;
        const char* pszHex;
        const char* pszErrorStart;
    };
    // Each case breaks one length rule. The length near 4 GiB guards against a wrapping sum: the
    // value starts at byte 20 of 22, and 20 + FFFFFFF8 in 32 bits is 12, which would look as if it
    // fitted. In the case that crosses its element all three value bytes are in the message, but
    // an element of 11 bytes leaves room for only one after the ten header bytes.
    const TCase cases[] = {
        {"too short", "00 00 00", "::Decode - length to small : 3"},
        {"value beyond message", "00 00 00 01 02 | 02 00 00 00 0E 05 00 00 00 01 00 00 00 00 04 61 62",
            "::Decode - decoding beyond message limit"},
        {"value length near 4 GiB", "00 00 00 01 02 | 02 00 00 00 0E 05 00 00 00 01 00 FF FF FF F8 61 62",
            "::Decode - decoding beyond message limit"},
        {"field header cut off", "00 00 00 01 02 | 02 00 00 00 0A 05 00 00 00 01",
            "::Decode - field header beyond element end"},
        {"value crosses its element",
            "00 00 00 01 02 | 02 00 00 00 0B 05 00 00 00 01 00 00 00 00 03 61 62 00",
            "::Decode - field value beyond element end"},
        {"UInt of two bytes", "00 00 00 01 02 | 02 00 00 00 0C 04 00 00 00 01 00 00 00 00 02 61 62",
            "::Decode - value too short for field type 4"},
    };
    for (const auto& testCase : cases) {
        CStatusMessage message;
        // Content from before the call shows that a refused Decode leaves no fields behind,
        // neither old ones nor those read before the error.
        message.AddString(77, "earlier content");
        EXPECT_FALSE(StatusMessageDecodeHex(message, testCase.pszHex)) << testCase.pszName;
        // A search limited to position 0 tests for a prefix, so the error text may go on with
        // further details.
        EXPECT_EQ(message.ErrorText.rfind(testCase.pszErrorStart, 0), 0u)
            << testCase.pszName << ": " << message.ErrorText;
        EXPECT_TRUE(message.GetFields().empty()) << testCase.pszName;
    }
}

TEST(StatusMessage, AddingKeepsTheFirstFieldOfACodeAndCutsLongTexts)
{
    CStatusMessage message;
    EXPECT_TRUE(message.AddString(1, "first"));
    // Adding a code that is already there reports success but changes nothing, so the return value
    // does not tell whether the text was stored.
    EXPECT_TRUE(message.AddString(1, "second"));
    ASSERT_EQ(message.GetFields().size(), 1u);
    EXPECT_EQ(message.ToNumberedText(",", false), "STATUSMESSAGE = -1,TYPE = Ok,1 = first,");

    message.AddString(2, std::string(2000, 'x'));
    // The limit of 1750 includes the closing zero, so 1749 of the 2000 characters are kept.
    EXPECT_EQ(message.FindField(2)->GetLength(), 1750u);
    EXPECT_EQ(message.FindField(2)->Value.back(), 0);
    message.AddStringFormat(3, "%d-%s", 42, "z");
    // The formatted text is "42-z", four characters and the closing zero.
    EXPECT_EQ(message.FindField(3)->GetLength(), 5u);

    // Clear keeps code and type only for a record built with them.
    CStatusMessage kept(12, CStatusMessage::eError);
    kept.AddKeyUInt(1, 3);
    kept.ConcerningProcess = 4;
    kept.Clear();
    EXPECT_EQ(kept.Code, 12);
    EXPECT_EQ(kept.StatusType, CStatusMessage::eError);
    EXPECT_TRUE(kept.GetFields().empty());
    EXPECT_EQ(kept.ConcerningProcess, 0);
    // Assigning Code later does not count as building the record with it, so Clear goes back to
    // the default of -1.
    message.Code = 12;
    message.Clear();
    EXPECT_EQ(message.Code, -1);
}

TEST(StatusMessage, ComparesKeyFieldsAcrossNumericWidths)
{
    CStatusMessage ushortKey(100, CStatusMessage::eError);
    ushortKey.AddKeyUShort(1, 7);
    CStatusMessage uintKey(100, CStatusMessage::eOk);
    uintKey.AddKeyUInt(1, 7);
    uintKey.AddString(2, "detail");
    // The number 7 matches whether it is held as UShort or UInt. The status type and the detail
    // under code 2 play no part, which is how an Ok finds its Error; IsEqual does look at them.
    EXPECT_TRUE(ushortKey.KeyFieldsMatch(uintKey));
    EXPECT_TRUE(uintKey.KeyFieldsMatch(ushortKey));
    EXPECT_FALSE(ushortKey.IsEqual(uintKey));

    CStatusMessage lower(100, CStatusMessage::eError);
    lower.AddKeyString(1, "abc");
    CStatusMessage upper(100, CStatusMessage::eError);
    upper.AddKeyString(1, "ABC");
    // Matching is case-sensitive, but the key text is put in upper case. Two messages can
    // therefore share a key text and still not match.
    EXPECT_FALSE(lower.KeyFieldsMatch(upper));
    EXPECT_EQ(lower.GetKeyText(), "ABC-");
    EXPECT_EQ(upper.GetKeyText(), "ABC-");

    CStatusMessage other(101, CStatusMessage::eError);
    other.AddKeyString(1, "abc");
    EXPECT_FALSE(lower.KeyFieldsMatch(other));

    CStatusMessage copy;
    copy.CopyFrom(lower);
    EXPECT_TRUE(copy.IsEqual(lower));
    copy.StatusType = CStatusMessage::eOk;
    EXPECT_FALSE(copy.IsEqual(lower));
    EXPECT_TRUE(copy.KeyFieldsMatch(lower));

    // A key on one side only does not match.
    CStatusMessage extraKey(100, CStatusMessage::eError);
    extraKey.AddKeyUShort(1, 7);
    extraKey.AddKeyUInt(3, 1);
    // The call is made on the message with the additional key, so finding each key of the other
    // one is not enough for a match.
    EXPECT_FALSE(extraKey.KeyFieldsMatch(ushortKey));
}

TEST(StatusMessage, KeyTextFollowsTheKeyFields)
{
    CStatusMessage message(1, CStatusMessage::eError);
    EXPECT_EQ(message.GetKeyText(), "");
    message.AddKeyString(1, "abc");
    message.AddKeyUInt(2, 12);
    message.AddString(3, "not a key");
    message.AddKeyEnum(4, 40002);
    const uint8_t binary[] = {1, 2};
    message.AddField(CStatusMessage::eBinary, 5, binary, sizeof(binary), true);
    message.AddField(9, 6, binary, sizeof(binary), true);
    // Each key field adds its text and a dash. Field 3 is no key and is left out, the enum gives
    // 40002 - 40000 = 2, and binary or unknown types leave a placeholder so that they still count
    // in the key.
    EXPECT_EQ(message.GetKeyText(), "ABC-12-2-<binary>-Unknown=9-");
}

TEST(StatusMessage, PrintsTextInBothForms)
{
    CStatusMessage message(1750, CStatusMessage::eUnattended);
    message.AddString(1043, "abc");
    EXPECT_EQ(
        message.ToText(",", false), "STATUSMESSAGE = Unknown (1750),TYPE = Unattended,Unknown (1043) = abc,");
    EXPECT_EQ(message.ToNumberedText(",", false), "STATUSMESSAGE = 1750,TYPE = Unattended,1043 = abc,");

    CStatusMessage key(1750, CStatusMessage::eUnattended);
    key.AddKeyString(1043, "abc");
    EXPECT_EQ(
        key.ToText(",", false), "STATUSMESSAGE = Unknown (1750),TYPE = Unattended,Unknown (1043) =[K] abc,");
    EXPECT_EQ(key.ToNumberedText(",", false), "STATUSMESSAGE = 1750,TYPE = Unattended,1043 =[K] abc,");

    // Types 0 and 8 lie outside the named ones and must print as Unknown.
    for (const int32_t iType : {0, 8}) {
        CStatusMessage unknown(1, iType);
        EXPECT_EQ(unknown.ToText(",", false), "STATUSMESSAGE = Unknown (1),TYPE = Unknown,");
    }
    CStatusMessage watchDog(3, CStatusMessage::eWatchDog);
    EXPECT_EQ(watchDog.ToText(",", false), "STATUSMESSAGE = Watchdog {3},TYPE = WatchDog,");
    EXPECT_EQ(watchDog.ToNumberedText(",", false), "STATUSMESSAGE = 3,TYPE = WatchDog,");

    const std::string sFrame = "=========================================================";
    const std::string sDashes = "---------------------------------------------------------";
    // A line break as separator brings the frame and the padded TYPE label, which the comma form
    // lacks. Only the numbered form draws the dashed line, and it does so even without fields.
    EXPECT_EQ(watchDog.ToText("\r\n", false),
        sFrame + "\r\nSTATUSMESSAGE = Watchdog {3}\r\nTYPE          = WatchDog\r\n" + sFrame + "\r\n");
    EXPECT_EQ(watchDog.ToNumberedText("\n", false),
        sFrame + "\nSTATUSMESSAGE = 3\nTYPE          = WatchDog\n" + sDashes + "\n" + sFrame + "\n");
}

TEST(StatusMessage, PrintsEveryFieldTypeWithAndWithoutTypes)
{
    CStatusMessage message(2, CStatusMessage::eError);
    const uint8_t ucByte = 200;
    message.AddField(CStatusMessage::eByte, 1, &ucByte, 1, false);
    message.AddKeyUShort(2, 65535);
    const int32_t iInt = -4;
    message.AddField(CStatusMessage::eInt, 3, &iInt, 4, false);
    // This value is above the largest signed 32-bit number and would print as negative if it were
    // taken for an int.
    message.AddKeyUInt(4, 4000000000u);
    message.AddString(5, "txt");
    message.AddField(CStatusMessage::eBinary, 6, "\x01", 1, false);
    message.AddKeyEnum(7, 70001);
    message.AddField(11, 8, "\x01", 1, false);

    // The enum prints its full 70001 here, not the 1 that would be sent. Binary and unknown types
    // get no type suffix, and Byte is spelt differently in the two forms.
    EXPECT_EQ(message.ToText(",", true),
        "STATUSMESSAGE = Unknown (2),TYPE = Error,"
        "Unknown (1) = 200(Byte),Unknown (2) =[K] 65535(ushort),Unknown (3) = -4(int),"
        "Unknown (4) =[K] 4000000000(uint),Unknown (5) = txt(string),Unknown (6) = <binary>,"
        "Unknown (7) =[K] Unknown (70001)(enum),Unknown (8) = [UNKNOWN FIELD TYPE 11],");
    EXPECT_EQ(message.ToNumberedText("\n", true),
        "=========================================================\n"
        "STATUSMESSAGE = 2\nTYPE          = Error\n"
        "---------------------------------------------------------\n"
        "1    = 200(byte)\n2    =[K] 65535(ushort)\n3    = -4(int)\n4    =[K] 4000000000(uint)\n"
        "5    = txt(string)\n6    = <binary>\n7    =[K] 70001(enum)\n8    = [UNKNOWN FIELD TYPE 11]\n"
        "=========================================================\n");
    // Without types the suffixes go, and in the form with line breaks each field starts with a
    // dash. Only this part of the text is compared.
    EXPECT_NE(message.ToText("\n", false)
                  .find("\nTYPE          = Error\n- Unknown (1) = 200\n"
                        "- Unknown (2) =[K] 65535\n"),
        std::string::npos);
}

} // namespace
} // namespace Zeq::Ng
