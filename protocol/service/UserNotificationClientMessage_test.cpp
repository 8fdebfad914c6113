/*
 * Fills the Result of a CUserNotificationClientMessage and checks its encoded bytes and its dump.
 */
#include "protocol/service/UserNotificationClientMessage.h"

#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Zeq::Ng::Messaging::Testing::DecodeHex;
using Zeq::Ng::Messaging::Testing::EncodedHex;
using Zeq::Ng::Messaging::Testing::HexOf;

TEST(UserNotificationClientMessage, DeliveryReportDumpsInLowerCamelCase)
{
    // The expected length 0c is 12: two single bytes, 4 for the string length, 2 for "d" with its
    // closing zero and 4 for the result.
    CUserNotificationClientMessage message;
    message.m_cResult.SetPresent(true);
    message.m_cResult.success.Set(true);
    message.m_cResult.description.Set("d");
    message.m_cResult.result.Set(5);
    // MD5("Result"); an unnamed result is "unknown".
    EXPECT_EQ(EncodedHex(message), HexOf("8eea62084ca7e541 0000000c 01 01 00000002 64 00 00000005"));
    EXPECT_EQ(message.ToString(), "Result:\n  success= true\n  description= \"d\"\n  result= unknown (5)");
}

} // namespace
