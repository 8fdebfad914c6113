#include "protocol/service/GsmProxyMessage.h"
#include "protocol/service/LocationMessage.h"
#include "protocol/service/Phone2PhoneMessage.h"

#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Zeq::Ng::Messaging::Testing::DecodeHex;
using Zeq::Ng::Messaging::Testing::EncodedHex;
using Zeq::Ng::Messaging::Testing::HexOf;

TEST(Phone2PhoneMessage, LegsAreToldApartByWireNameAlone)
{
    CPhone2PhoneMessage message;
    message.m_cChargeInfoA.SetPresent(true);
    message.m_cChargeInfoA.ui64SetupCharge.Set(1);
    message.m_cChargeInfoA.ui64Tariff.Set(2);
    message.m_cChargeInfoA.uiTariffInterval.Set(60);
    // MD5("ChargeInfoA").
    EXPECT_EQ(EncodedHex(message),
        HexOf("63ed4a3c22177fc5 00000015 01 0000000000000001 0000000000000002 0000003c"));
}

TEST(LocationMessage, DetailsTravelInTableOrder)
{
    CLocationMessage message;
    auto& details = message.m_cDetails;
    details.SetPresent(true);
    details.Platform.Set(-1);
    details.Result.Set(CLocationMessage::CDetails::EResult::locationSuccess);
    details.ConnectionProtocol.Set(1);
    details.Latitude.Set(1.5, 1);
    details.Longitude.Set(-2.25, 2);
    details.UserName.Set("u");
    details.DeviceId.Set("d");
    details.ClientVersion.Set("v");
    details.OperatorCode.Set(7);
    details.SimCountryCode.Set(8);
    details.SSID.Set("s");
    // MD5("Details").
    const std::string expected = "3ec365dd533ddb7e 00000045 01 ffffffff 00000000 00000001"
                                 " 000000000000000f 00000001 ffffffffffffff1f 00000002"
                                 " 00000002 75 00 00000002 64 00 00000002 76 00 00000007 00000008 00000002 73 00";
    EXPECT_EQ(EncodedHex(message), HexOf(expected));

    CLocationMessage received;
    ASSERT_TRUE(DecodeHex(received, expected));
    const std::string dump = received.ToString();
    EXPECT_NE(dump.find("  Platform= Error (-1)\n  Result= locationSuccess (0)\n  ConnectionProtocol= VTP (1)\n"),
        std::string::npos)
        << dump;
}

TEST(GsmProxyMessage, LowerCaseUnknownAndTheLocationPlatformNames)
{
    struct TCase
    {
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
            "DeviceAndAppInfo:\n  Platform= ZeriDarevo-Mac (7)\n  Manufacturer= \"\"\n  DeviceDescription= \"\"\n"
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
