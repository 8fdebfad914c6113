/*
 * Feeds envelopes with hex records, each an 8-byte id, a length and a payload, and checks what
 * comes out when they are encoded again. The cases cover an envelope cleared and refilled for
 * sending, one returned as received, and one with a damaged record deep inside.
 */
#include "protocol/service/ZeriDarevoAndConnectionServerMessage.h"

#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Zeq::Ng::Messaging::Testing::DecodeHex;
using Zeq::Ng::Messaging::Testing::EncodedHex;
using Zeq::Ng::Messaging::Testing::HexOf;

// First 8 bytes of MD5 of the wire names.
const std::string kV2Id = "1e37418c49376380 ";
const std::string kNotificationId = "be4888d00ffe33a8 ";
const std::string kCallControlId = "dbf25c853c1c87a6 ";
const std::string kAndConnectionServerMessageBearerId = "24b6d42a4a6b68c7 ";
// A V2 record and a notification whose nested message holds "UserName" = "a".
const std::string kV2 = kV2Id + "00000009 01 00000004 00 de ad 01";
// The lengths nest: 24 is a flag, an inner length and 19 bytes, and those 19 are an id, the length
// 7 and 7 bytes.
const std::string kNotification
    = kNotificationId + "00000018 01 00000013 7e20d471144b1bff 00000007 01 00000002 61 00";

TEST(ZeriDarevoAndConnectionServerMessage, SentEnvelopeHoldsOnlyTheV2Message)
{
    CZeriDarevoAndConnectionServerMessage envelope;
    ASSERT_TRUE(DecodeHex(envelope, kV2 + " " + kNotification + " f00dfeedf00dfeed 00000001 01"));

    const uint8_t record[] = {0x00, 0xde, 0xad, 0x01};
    // Clear has to drop the decoded notification and the unknown IE, as the expected bytes hold
    // the V2 record alone.
    envelope.Clear();
    envelope.m_cVoipSignalingMessage.SetPresent(true);
    envelope.m_cVoipSignalingMessage.cMessage.SetData(record, sizeof(record), false);
    EXPECT_EQ(EncodedHex(envelope), HexOf(kV2));
}

TEST(ZeriDarevoAndConnectionServerMessage, ReceivedEnvelopeGoesBackWithItsUnknownIEsLast)
{
    const std::string unknown = "f00dfeedf00dfeed 00000002 01 ab";
    CZeriDarevoAndConnectionServerMessage envelope;
    ASSERT_TRUE(DecodeHex(envelope, unknown + " " + kNotification + " " + kV2));
    const auto& notification = envelope.m_cUserNotificationClientMessage.cMessage.GetMessage();
    EXPECT_EQ(notification.m_cUserName.userName.Get(), "a");
    // The records arrived in the reverse order, so this also shows that arrival order is not kept.
    EXPECT_EQ(EncodedHex(envelope), HexOf(kV2 + " " + kNotification + " " + unknown));
}

TEST(ZeriDarevoAndConnectionServerMessage, TruncatedNestedBearerFailsTheWholeEnvelope)
{
    // Call control holding a bearer IE whose nested length runs past its content.
    const std::string bearer = kAndConnectionServerMessageBearerId + "00000009 01 00000010 b3a54df6";
    // The outer lengths are right (21 = 8 + 4 + 9, 26 = 1 + 4 + 21), so only the innermost one, 16
    // with 4 bytes behind it, can fail the decoding.
    const std::string callControl = kCallControlId + "0000001a 01 00000015 " + bearer;
    CZeriDarevoAndConnectionServerMessage envelope;
    EXPECT_FALSE(DecodeHex(envelope, kV2 + " " + callControl));

    // The same call control with a whole (empty) bearer decodes.
    EXPECT_TRUE(DecodeHex(
        envelope, kV2 + " " + kCallControlId + "00000016 01 00000011 " + kAndConnectionServerMessageBearerId + "00000005 01 00000000"));
}

} // namespace
