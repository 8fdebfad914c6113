/*
 * Decodes hand-written records, encodes them again and compares both the bytes and the text dump,
 * so a value without a name must survive the round trip and still print.
 */
#include "protocol/service/GsmProxyMessage.h"

#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Zeq::Ng::Messaging::Testing::DecodeHex;
using Zeq::Ng::Messaging::Testing::EncodedHex;
using Zeq::Ng::Messaging::Testing::HexOf;

TEST(GsmProxyMessage, LowerCaseUnknownAndTheLocationPlatformNames)
{
    struct TCase
    {
        // A record is an 8-byte name hash, a 4-byte length, a presence byte and the fields. An
        // enumeration alone gives 1 + 4 = 5; a platform with four empty strings gives 1 + 4 + 4 *
        // 5 = 25, or 0x19, as each string counts its closing zero.
        const char* pszRecordHex;
        const char* pszDump;
    };
    // MD5 of "MessageType", "ResponseError", "DeviceAndAppInfo" and "UserInformation".
    const TCase cases[] = {
        {"20b67ff6d86442b2 00000005 01 00000003", "MessageType:\n  eMessageType= unknown (3)"},
        {"20b67ff6d86442b2 00000005 01 00000002", "MessageType:\n  eMessageType= GeoCallResponse (2)"},
        {"dbc100c9a5de13d9 00000005 01 0000001e", "ResponseError:\n  eResponseResult= unknown (30)"},
        {"dbc100c9a5de13d9 00000005 01 00000032", "ResponseError:\n  eResponseResult= Unspecified (50)"},
        {"cd3b8cd118d9dd2d 00000019 01 00000007 00000001 00 00000001 00 00000001 00 00000001 00",
            "DeviceAndAppInfo:\n  Platform= ZeriDarevo-Mac (7)\n  Manufacturer= \"\"\n  DeviceDescription= "
            "\"\"\n"
            "  ApplicationDescription= \"\"\n  ApplicationVersion= \"\""},
        {"617756c35cd74340 00000011 01 00000002 75 00 00000006 73 65 63 72 65 00",
            "UserInformation:\n  UserName= \"u\"\n  Password (secret)= *****"},
    };
    for (const auto& test : cases) {
        GsmProxyMessage message;
        ASSERT_TRUE(DecodeHex(message, test.pszRecordHex)) << test.pszRecordHex;
        EXPECT_EQ(EncodedHex(message), HexOf(test.pszRecordHex));
        EXPECT_EQ(message.ToString(), test.pszDump);
    }
}

} // namespace
