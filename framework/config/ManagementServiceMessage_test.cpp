/*
 * Checks the management message from the outside: each test fills a message, then looks at its
 * encoded bytes as hex, its printed text, its element counts or the message decoded from those
 * bytes. The hex tests fix the exact layout, so a changed field order or size fails there, while
 * the round trips show only that encoding and decoding agree with each other.
 */
#include "framework/config/ManagementServiceMessage.h"
#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Configuration {
namespace {

using Messaging::Testing::Bytes;
using Messaging::Testing::DecodeHex;
using Messaging::Testing::EncodedHex;
using Messaging::Testing::Hex;
using Messaging::Testing::HexOf;
using Messaging::Testing::IdHex;

// First 8 bytes of MD5("MessageType").
constexpr const char* kMessageTypeId = "20 B6 7F F6 D8 64 42 B2";

TEST(ManagementServiceMessage, MessageTypeAloneIsOneElement)
{
    // Ties the constant to the id computed from the name, since the byte comparisons below rely on
    // it.
    EXPECT_EQ(IdHex("MessageType"), HexOf(kMessageTypeId));
    CManagementServiceMessage message;
    message.SetMessageType(CManagementServiceMessage::eMT_STATUS);
    // After the 8 id bytes comes the payload length 5: one byte 01 and the type in four bytes,
    // high byte first, so eMT_STATUS travels as 5.
    EXPECT_EQ(EncodedHex(message), HexOf(std::string(kMessageTypeId) + " 00 00 00 05 01 00 00 00 05"));
}

TEST(ManagementServiceMessage, RegistrationsCarryNoMemberNames)
{
    CManagementServiceMessage message;
    message.SetMessageType(CManagementServiceMessage::eMT_REGISTER_FOR_CONFIGURATION);
    message.AddRegistration("\\a", "v", true);
    // count 1; an element of 15 bytes: version, "\a", "v", true
    const std::string sElements
        = "00 00 00 01 | 00 00 00 0F | 01 | 00 00 00 03 5C 61 00 | 00 00 00 02 76 00 | 01";
    // The length 0x17 is 23: 4 bytes of count, 4 of element length and the 15 of the element.
    // Those 15 are 1 + (4 + 3) + (4 + 2) + 1, as each string's length includes its closing zero
    // byte.
    EXPECT_EQ(EncodedHex(message),
        HexOf(std::string(kMessageTypeId) + " 00 00 00 05 01 00 00 00 00 |" + IdHex("RegisterElement")
            + " 00 00 00 17 |" + sElements));

    CManagementServiceMessage decoded;
    ASSERT_TRUE(DecodeHex(decoded, EncodedHex(message)));
    ASSERT_EQ(decoded.registerElements.GetCount(), 1u);
    EXPECT_EQ(decoded.registerElements.GetElement(0u).sKey.Get(), "\\a");
    EXPECT_TRUE(decoded.registerElements.GetElement(0u).bUnregister.Get());
    EXPECT_NE(decoded.ToString().find("Key       "), std::string::npos);
}

TEST(ManagementServiceMessage, UnnamedTypesPrintUnknownAndTravelAsNumbers)
{
    // Neither number has a printable name, yet decoding must keep it rather than reject or replace
    // it.
    for (const int32_t iType : {1, 9}) {
        CManagementServiceMessage message;
        message.SetMessageType(static_cast<CManagementServiceMessage::EMessageType>(iType));
        EXPECT_NE(message.ToString().find("UNKNOWN (" + std::to_string(iType) + ")"), std::string::npos)
            << message.ToString();
        CManagementServiceMessage decoded;
        ASSERT_TRUE(DecodeHex(decoded, EncodedHex(message)));
        EXPECT_EQ(decoded.messageType.eMessageType.GetValue(), iType);
    }
    CManagementServiceMessage message;
    message.SetMessageType(CManagementServiceMessage::eMT_GET_CONFIG);
    EXPECT_NE(message.ToString().find("eMT_GET_CONFIG (100)"), std::string::npos);
}

TEST(ManagementServiceMessage, ClearKeepsElementObjectsForReuse)
{
    CManagementServiceMessage message;
    for (int i = 0; i < 3; ++i) {
        message.AddRegistration("k", std::to_string(i), false);
    }
    message.Clear();
    message.AddRegistration("k", "again", false);
    EXPECT_EQ(message.registerElements.GetCount(), 1u);
    // Three elements were made before Clear, so the pool stays at 3 while the count restarts at 1.
    // The reused first element must show "again", not its former "0".
    EXPECT_EQ(message.registerElements.GetPoolSize(), 3u);
    EXPECT_EQ(message.registerElements.GetElement(0u).sValueName.Get(), "again");
}

TEST(ManagementServiceMessage, ConfigurationDataRoundTrip)
{
    CManagementServiceMessage message;
    message.SetMessageType(CManagementServiceMessage::eMT_CONFIGURATION);
    message.messageInfo.SetPresent(true);
    message.messageInfo.eVersion.Set(CManagementServiceMessage::kVersion);
    CManagementServiceMessage::CIntDataElement integer;
    integer.eOperation.Set(CManagementServiceMessage::eO_DELETE);
    integer.sKey.Set("\\k");
    // A negative value shows that the sign survives the trip.
    integer.iData.Set(-3);
    message.intDataElements.Add(integer);
    CManagementServiceMessage::CStringDataElement text;
    text.sData.Set("secret");
    text.bHideFromTrace.Set(true);
    message.stringDataElements.Add(text);

    CManagementServiceMessage decoded;
    ASSERT_TRUE(DecodeHex(decoded, EncodedHex(message)));
    EXPECT_EQ(decoded.messageInfo.eVersion.GetValue(), 2);
    ASSERT_EQ(decoded.intDataElements.GetCount(), 1u);
    EXPECT_EQ(decoded.intDataElements.GetElement(0u).iData.Get(), -3);
    EXPECT_EQ(decoded.intDataElements.GetElement(0u).eOperation.Get(), CManagementServiceMessage::eO_DELETE);
    ASSERT_EQ(decoded.stringDataElements.GetCount(), 1u);
    // The flag travels beside the text and does not blank it: the decoded element still holds the
    // full string.
    EXPECT_TRUE(decoded.stringDataElements.GetElement(0u).bHideFromTrace.Get());
    EXPECT_EQ(decoded.stringDataElements.GetElement(0u).sData.Get(), "secret");
}

} // namespace
} // namespace Zeq::Ng::Configuration
