/*
 * Fills one location record field by field, checks the exact bytes it encodes to, then decodes
 * those bytes and checks the names in the dump.
 */
#include "protocol/service/LocationMessage.h"

#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Zeq::Ng::Messaging::Testing::DecodeHex;
using Zeq::Ng::Messaging::Testing::EncodedHex;
using Zeq::Ng::Messaging::Testing::HexOf;

TEST(LocationMessage, DetailsTravelInTableOrder)
{
    CLocationMessage message;
    auto& details = message.m_cDetails;
    details.SetPresent(true);
    details.Platform.Set(-1);
    details.Result.Set(CLocationMessage::CDetails::EResult::locationSuccess);
    details.ConnectionProtocol.Set(1);
    // The second argument is the number of decimals: 1.5 with 1 travels as 15 (0x0f) followed by
    // 1, and -2.25 with 2 as -225 (0xff...1f) followed by 2.
    details.Latitude.Set(1.5, 1);
    details.Longitude.Set(-2.25, 2);
    details.UserName.Set("u");
    details.DeviceId.Set("d");
    details.ClientVersion.Set("v");
    details.OperatorCode.Set(7);
    details.SimCountryCode.Set(8);
    details.SSID.Set("s");
    // MD5("Details").
    const std::string expected
        = "3ec365dd533ddb7e 00000045 01 ffffffff 00000000 00000001"
          " 000000000000000f 00000001 ffffffffffffff1f 00000002"
          " 00000002 75 00 00000002 64 00 00000002 76 00 00000007 00000008 00000002 73 00";
    // The length 0x45 is 69: 1 presence byte, 12 for three numbers, 24 for two coordinates, 18 for
    // three strings, 8 for two codes and 6 for the last string.
    EXPECT_EQ(EncodedHex(message), HexOf(expected));

    CLocationMessage received;
    ASSERT_TRUE(DecodeHex(received, expected));
    const std::string dump = received.ToString();
    EXPECT_NE(
        dump.find("  Platform= Error (-1)\n  Result= locationSuccess (0)\n  ConnectionProtocol= VTP (1)\n"),
        std::string::npos)
        << dump;
}

} // namespace
