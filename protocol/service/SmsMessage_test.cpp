/*
 * Checks the encoded bytes, value names and text dumps of CSmsMessage. Each expected record is an
 * 8-byte identifier, a 4-byte length of what follows, a byte 01 and then the fields. A string
 * field is its length, counting the closing zero, followed by its characters.
 */
#include "protocol/service/SmsMessage.h"

#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

namespace {

using Zeq::Ng::Messaging::Testing::DecodeHex;
using Zeq::Ng::Messaging::Testing::EncodedHex;
using Zeq::Ng::Messaging::Testing::HexOf;

// First 8 bytes of MD5("ANumber"), MD5("BNumber") and MD5("Result").
constexpr char kANumberId[] = "dd70f98e7e791154";
constexpr char kBNumberId[] = "989e063a36e407e7";

TEST(SmsMessage, NumbersDifferOnlyInTheirIdentifiers)
{
    CSmsMessage message;
    message.m_cANumber.SetPresent(true);
    message.m_cANumber.sNumber.Set("x");
    // Length 7 counts the byte 01, the 4-byte string length and the two bytes 78 00.
    EXPECT_EQ(EncodedHex(message), HexOf("dd70f98e7e791154 00000007 01 00000002 78 00"));

    message.Clear();
    message.m_cBNumber.SetPresent(true);
    message.m_cBNumber.sNumber.Set("x");
    EXPECT_EQ(EncodedHex(message), HexOf("989e063a36e407e7 00000007 01 00000002 78 00"));

    // B is still present from the step above. A is set after it but expected first, so the order
    // of the records does not follow the order of the calls.
    message.m_cANumber.SetPresent(true);
    message.m_cANumber.sNumber.Set("x");
    EXPECT_EQ(EncodedHex(message),
        HexOf(std::string(kANumberId) + " 00000007 01 00000002 78 00 " + kBNumberId
            + " 00000007 01 00000002 78 00"));
}

TEST(SmsMessage, ResultsOutsideTheTableTravelUnchangedAndDumpAsUnknown)
{
    struct TCase
    {
        const char* pszValueHex;
        const char* pszDump;
    };
    // 16 is the last named result; 0 and 17 lie just outside the names on either side. An unnamed
    // number must survive decoding and encoding, so nothing may replace it with a default.
    const TCase cases[] = {
        {"00000000", "Result:\n  eResult= Unknown (0)\n  sOptionalError= \"\""},
        {"00000011", "Result:\n  eResult= Unknown (17)\n  sOptionalError= \"\""},
        {"00000010", "Result:\n  eResult= ServiceNotAllowdForThisLabel (16)\n  sOptionalError= \"\""},
    };
    for (const auto& test : cases) {
        const std::string record
            = std::string("8eea62084ca7e541 0000000a 01 ") + test.pszValueHex + " 00000001 00";
        CSmsMessage message;
        ASSERT_TRUE(DecodeHex(message, record)) << test.pszValueHex;
        EXPECT_EQ(EncodedHex(message), HexOf(record));
        EXPECT_EQ(message.ToString(), test.pszDump);
    }
}

TEST(SmsMessage, ValueNames)
{
    using EType = CSmsMessage::CMessageType::EMessageType;
    EXPECT_STREQ(CSmsMessage::CMessageType::GetValueName(EType {1}), "SmsRequest");
    EXPECT_STREQ(CSmsMessage::CMessageType::GetValueName(EType {2}), "SmsResponse");
    EXPECT_STREQ(CSmsMessage::CMessageType::GetValueName(EType {3}), "Unknown");

    // The index is the result value, with the unnamed 0 and 17 at the ends. A new name changes
    // both this table and the loop's bound of 18.
    const char* const results[] = {"Unknown", "Success", "ConnectionFail", "OperatorFail",
        "UnsupportedOperator", "ExtractResultError", "DatabaseError", "NoRoute", "MissingMandatoryParameter",
        "SystemInMaintenance", "InvalidTimezone", "MaxScheduleTimeExceeded", "CarrierNotSupported",
        "OperatorDeliveryReportFail", "ServerError", "BalanceTooLow", "ServiceNotAllowdForThisLabel",
        "Unknown"};
    for (int32_t value = 0; value < 18; ++value) {
        EXPECT_STREQ(
            CSmsMessage::CResult::GetValueName(CSmsMessage::CResult::ESmsResult {value}), results[value])
            << value;
    }
}

TEST(SmsMessage, MessageTypeDumpsThroughItsNames)
{
    // The enumeration prints its name and number, the plain count only its number.
    CSmsMessage message;
    message.m_cMessageType.SetPresent(true);
    message.m_cMessageType.eMessageType.Set(CSmsMessage::CMessageType::EMessageType::SmsResponse);
    message.m_cCharacterCount.SetPresent(true);
    message.m_cCharacterCount.uiCharacterCount.Set(160);
    EXPECT_EQ(message.ToString(),
        "MessageType:\n  eMessageType= SmsResponse (2)\nCharacterCount:\n  uiCharacterCount= 160");
}

} // namespace
