/*
 * Pins the wire bytes and the text dump of the portal message. Two tests fill in elements and
 * compare the encoding; the third decodes a record per type value, encodes it again and compares
 * both forms. Expected records are spelled as an eight-byte id, a four-byte length, the byte 01
 * and the value.
 */
#include "protocol/service/DulvPortalMessage.h"

#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

namespace {

using Zeq::DULV::Portal::_Private::CDulvPortalMessage;
using Zeq::Ng::Messaging::Testing::DecodeHex;
using Zeq::Ng::Messaging::Testing::EncodedHex;
using Zeq::Ng::Messaging::Testing::HexOf;

// First 8 bytes of MD5 of the wire names.
constexpr char kDulvPortalMessageMessageTypeId[] = "20b67ff6d86442b2 ";
constexpr char kSessionIdId[] = "3ba30e0308b1f88b ";
constexpr char kPayLoadId[] = "26171083ef77229b ";

TEST(DulvPortalMessage, SessionIdDumpLinesUpItsMembers)
{
    CDulvPortalMessage message;
    message.m_cSessionId.SetPresent(true);
    message.m_cSessionId.Id.Set(7);
    message.m_cSessionId.CreatedBySender.Set(true);
    // The length 6 counts the 01 byte, four bytes of Id and one byte of CreatedBySender.
    EXPECT_EQ(EncodedHex(message), HexOf(std::string(kSessionIdId) + "00000006 01 00000007 01"));
    EXPECT_EQ(message.ToString(),
        "SessionId:\n"
        "  Id             = 7\n"
        "  CreatedBySender= true");
}

TEST(DulvPortalMessage, EmptyPayloadIsTheLengthZero)
{
    CDulvPortalMessage message;
    message.m_cPayLoad.SetPresent(true);
    // The length 5 is the 01 byte plus the payload's own four-byte length, which is written even
    // when zero.
    EXPECT_EQ(EncodedHex(message), HexOf(std::string(kPayLoadId) + "00000005 01 00000000"));
}

TEST(DulvPortalMessage, MessageTypeNames)
{
    struct TCase
    {
        const char* pszValueHex;
        const char* pszDump;
    };
    // 0 and 5 lie just outside the named values 1 to 4: they dump as Unknown yet must encode back
    // unchanged.
    const TCase cases[] = {
        {"00000000", "MessageType:\n  MessageType= Unknown (0)"},
        {"00000001", "MessageType:\n  MessageType= SessionStart (1)"},
        {"00000002", "MessageType:\n  MessageType= SessionFailed (2)"},
        {"00000003", "MessageType:\n  MessageType= SessionMessage (3)"},
        {"00000004", "MessageType:\n  MessageType= SessionEnd (4)"},
        {"00000005", "MessageType:\n  MessageType= Unknown (5)"},
    };
    for (const auto& test : cases) {
        const std::string record = std::string(kDulvPortalMessageMessageTypeId) + "00000005 01 " + test.pszValueHex;
        CDulvPortalMessage message;
        ASSERT_TRUE(DecodeHex(message, record)) << test.pszValueHex;
        EXPECT_EQ(EncodedHex(message), HexOf(record));
        EXPECT_EQ(message.ToString(), test.pszDump);
    }
}

} // namespace
