/*
 * Checks the wire bytes and the printed form of the call-control message and of the bearer and
 * signalling messages. Bytes are written as hex: an 8-byte id, a 4-byte big-endian length, then
 * the content, which opens with a version byte in a plain IE and with the element count in an
 * array. Most tests decode such a string, then compare fields, the dump or the bytes encoded
 * again.
 */
#include "protocol/service/CallControlMessage.h"

#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Zeq::Ng::Messaging::Testing::DecodeHex;
using Zeq::Ng::Messaging::Testing::EncodedHex;
using Zeq::Ng::Messaging::Testing::HexOf;

// First 8 bytes of MD5 of the wire names.
const std::string kSimpleId = "ded3aac9316808b2 ";
const std::string kBearerId = "24b6d42a4a6b68c7 ";
const std::string kEncryptionId = "d7f2615c71a1567c ";
const std::string kVoiceQualityId = "4571dd038951d259 ";
const std::string kTotalChargeId = "fe15e44b55d07cbb ";

// An IE that is not present adds no bytes. Once present, its length of 5 is the version byte plus
// the 4-byte nested length, which is 0.
TEST(CallControlMessage, EmptyNestedMessageIsTheVersionAndLengthZero)
{
    CCallControlMessage message;
    EXPECT_EQ(EncodedHex(message), "");
    message.m_cSimpleCallControlMessage.SetPresent(true);
    EXPECT_EQ(EncodedHex(message), HexOf("ded3aac9316808b2 00000005 01 00000000"));
}

// The lengths build up from the inside: EndCause takes 8 + 4 + 5 = 17 bytes (0x11), and the outer
// IE holds 1 + 4 + 17 = 22 (0x16).
TEST(CallControlMessage, NestedMessagesTravelInsideTheirIEs)
{
    CCallControlMessage message;
    message.m_cSimpleCallControlMessage.SetPresent(true);
    auto& simple = message.m_cSimpleCallControlMessage.cMessage.GetMessage();
    simple.m_cEndCause.SetPresent(true);
    simple.m_cEndCause.eValue.Set(6);
    // MD5("EndCause") f6636f54ea6c956b, content 01 00000006.
    const std::string encoded = kSimpleId + "00000016 01 00000011 f6636f54ea6c956b 00000005 01 00000006";
    EXPECT_EQ(EncodedHex(message), HexOf(encoded));

    CCallControlMessage received;
    ASSERT_TRUE(DecodeHex(received, encoded));
    EXPECT_EQ(received.ToString(),
        "SimpleCallControlMessage:\n"
        "  cMessage=\n"
        "    EndCause:\n"
        "      eValue= MOVE CAUSE TO \"AdditionalZeqVoipSignalingMessage\" AND USE VALUE "
        "\"ExternalProtocolCause\"!!! (NotFound) (6)");
}

// A valid empty IE comes first, so the failure must come from the bearer. In the first case the
// nested length claims 16 bytes where 4 remain; in the second the nested 13 bytes hold an IE that
// claims 5 bytes and has 1.
TEST(CallControlMessage, TruncatedNestedBearerFailsTheWholeMessage)
{
    const char* const truncated[] = {
        // The nested length runs past the IE.
        "00000009 01 00000010 b3a54df6",
        // The nested message's own IE runs past the nested length.
        "00000012 01 0000000d d7f2615c71a1567c 00000005 01",
        // Fewer than 4 bytes for the nested length.
        "00000003 01 0000",
    };
    for (const char* pszContent : truncated) {
        CCallControlMessage message;
        EXPECT_FALSE(DecodeHex(message, kSimpleId + "00000005 01 00000000 " + kBearerId + pszContent))
            << pszContent;
    }
}

TEST(AdditionalCallControlVoipBearerMessage, PresenceOnlyIEsAreOneVersionByteEach)
{
    CAdditionalCallControlVoipBearerMessage message;
    message.m_cRfc2833Disabled.SetPresent(true);
    message.m_cUseHttpsConnection.SetPresent(true);
    // Each length is 1 because the content is the version byte alone.
    EXPECT_EQ(EncodedHex(message), HexOf("7b4b80fcfe5cc012 00000001 01 7d7685e699f53278 00000001 01"));
    EXPECT_FALSE(message.m_aPayLoadInfo.IsPresent());
}

TEST(AdditionalCallControlVoipBearerMessage, KeysNeverShowAndCodecsHaveNoNames)
{
    // The length 0x13 is 19: version 1, type 4, key 4 + 2, salt 4 + 4.
    const std::string encryption = kEncryptionId + "00000013 01 00000003 00000002 0a 0b 00000004 01 02 03 04";
    CAdditionalCallControlVoipBearerMessage message;
    ASSERT_TRUE(DecodeHex(message, encryption));
    // Secret values are masked in the dump only; on the wire they keep their bytes.
    EXPECT_EQ(EncodedHex(message), HexOf(encryption));
    EXPECT_EQ(message.ToString(),
        "Encryption:\n"
        "  eAuthenticationType= Unknown (3)\n"
        "  btKey (secret), *****\n"
        "  btSalt (secret), *****");

    // MD5("PayLoadInfo"): one element, codec 9, payload type 18, frame size 20.
    ASSERT_TRUE(DecodeHex(message, "b3a54df6c78ed702 00000012 00000001 0000000a 01 00000009 12 00000014"));
    // Encryption from the first decode is gone from the dump, so decoding replaces what the
    // message held.
    EXPECT_EQ(message.ToString(),
        "PayLoadInfo (array[1]):\n"
        "  Element[0]:\n"
        "    eCodec= Unknown (9)\n"
        "    btPayloadType= 18\n"
        "    eFrameSize= 20");
}

TEST(AdditionalZeqVoipSignalingMessage, VtpFlagDefaultsToTrue)
{
    CAdditionalZeqVoipSignalingMessage message;
    message.Clear();
    // A reference into the message, so the checks below see what each later decode stores.
    const auto& statistics = message.m_cVoiceQualityStatistics;
    EXPECT_EQ(statistics.uiReceivedPackets.Get(), 0u);
    EXPECT_EQ(statistics.uiTransmittedPackets.Get(), 0u);
    EXPECT_TRUE(statistics.bVTP.Get());

    // A sender that leaves the flag off the end gets the default.
    ASSERT_TRUE(DecodeHex(message, kVoiceQualityId + "00000009 01 00000005 00000006"));
    EXPECT_EQ(statistics.uiReceivedPackets.Get(), 5u);
    EXPECT_TRUE(statistics.bVTP.Get());
    // One byte more than before, 10 instead of 9: the flag is sent as 00 and overrides the
    // default.
    ASSERT_TRUE(DecodeHex(message, kVoiceQualityId + "0000000a 01 00000005 00000006 00"));
    EXPECT_FALSE(statistics.bVTP.Get());
}

TEST(AdditionalZeqVoipSignalingMessage, NegativeChargesKeepTheirSign)
{
    // The 64-bit value ending in fb is -5 in two's complement. The length 0x0d is 1 + 8 + 4 = 13.
    const std::string charge = kTotalChargeId + "0000000d 01 fffffffffffffffb 0000003c";
    CAdditionalZeqVoipSignalingMessage message;
    ASSERT_TRUE(DecodeHex(message, charge));
    EXPECT_EQ(message.m_cTotalChargeForCall.i64Charge.Get(), -5);
    EXPECT_EQ(EncodedHex(message), HexOf(charge));
}

} // namespace
