/*
 * Pins the wire format of the client and session messages by comparing encodings with expected
 * hex, and checks decoding and printing as well. Every element becomes one record: an eight-byte
 * id made from its name, a four-byte body length, then the body, which opens with a version byte
 * followed by the fields. IdHex and RecordHex build these parts for the expected side.
 */
#include "vtp/VtpClientMessage.h"
#include "vtp/VtpSessionMessage.h"

#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

namespace Zav {
namespace {

using Zeq::Ng::Connections::Zav::_Private::CVTPSessionMessage;
using Zeq::Ng::Messaging::Testing::DecodeHex;
using Zeq::Ng::Messaging::Testing::EncodedHex;
using Zeq::Ng::Messaging::Testing::Hex;
using Zeq::Ng::Messaging::Testing::HexOf;
using Zeq::Ng::Messaging::Testing::IdHex;
using Zeq::Ng::Messaging::Testing::RecordHex;

// The smallest useful message has 17 bytes: 8 for the id, 4 for the length and 5 for the body. The
// length 5 counts the version byte and the four-byte type, but not the id or the length itself.
TEST(VtpClientMessage, ShutdownRequestedIsTheTypeAlone)
{
    // First 8 bytes of MD5("MessageType"); version 1; type 9.
    const std::string sExpected = "20 B6 7F F6 D8 64 42 B2 | 00 00 00 05 | 01 | 00 00 00 09";
    // Checks the computed id against literal bytes once; the other tests rely on IdHex for their
    // expected ids.
    EXPECT_EQ(IdHex("MessageType"), HexOf("20 B6 7F F6 D8 64 42 B2"));
    CVTPClientMessage message;
    message.SetMessageType(CVTPClientMessage::ShutdownRequested);
    EXPECT_EQ(EncodedHex(message), HexOf(sExpected));

    CVTPClientMessage decoded;
    ASSERT_TRUE(DecodeHex(decoded, sExpected));
    EXPECT_EQ(decoded.messageType.eMessageType.Get(), CVTPClientMessage::ShutdownRequested);
    // Decoding must leave elements that were not in the bytes marked as absent.
    EXPECT_FALSE(decoded.sessionNumber.IsPresent());
    EXPECT_FALSE(decoded.clientIdentification.IsPresent());
}

TEST(VtpClientMessage, ElementsCarryTheirFieldsInOrder)
{
    CVTPClientMessage message;
    message.SetMessageType(CVTPClientMessage::UdpRtpSessionRequest);
    message.SetSessionNumber(7);
    // The address is filled before the RTP info on purpose of the check below: the expected bytes
    // have RtpSessionInfo first, because order follows the declaration and not the calls.
    message.destinationAddress.sAddress.Set("10.1");
    message.destinationAddress.iPort.Set(5004);
    message.destinationAddress.SetPresent(true);
    message.rtpSessionInfo.btPayloadType.Set(8);
    message.rtpSessionInfo.iFrameSize.Set(160);
    message.rtpSessionInfo.iPayloadSize.Set(33);
    message.rtpSessionInfo.SetPresent(true);
    // In the last record port 5004 is 00 00 13 8C, and the address length 5 includes the closing
    // zero.
    const std::string sExpected = RecordHex(IdHex("MessageType"), "01 00 00 00 02")
        + RecordHex(IdHex("SessionNumber"), "01 00 00 00 07")
        + RecordHex(IdHex("RtpSessionInfo"), "01 08 00 00 00 A0 00 00 00 21")
        + RecordHex(IdHex("DestinationAddress"), "01 00 00 00 05 31 30 2E 31 00 00 00 13 8C");
    EXPECT_EQ(EncodedHex(message), HexOf(sExpected));
}

TEST(VtpClientMessage, ClientIdentificationAndEndSessionReason)
{
    CVTPClientMessage message;
    message.SetMessageType(CVTPClientMessage::EndSession);
    // An EndSession message would not need this element; the encoder writes whatever is present,
    // whatever the type. Build 23 appears below as 00 00 00 17.
    message.clientIdentification.iMajorVersion.Set(5);
    message.clientIdentification.iMinorVersion.Set(1);
    message.clientIdentification.iBuild.Set(23);
    message.clientIdentification.sDescription.Set("Zd");
    message.clientIdentification.SetPresent(true);
    message.SetEndSessionReason(-1, "x");
    const std::string sExpected = RecordHex(IdHex("MessageType"), "01 00 00 00 04")
        + RecordHex(IdHex("ClientIdentification"), "01 00 00 00 05 00 00 00 01 00 00 00 17 00 00 00 03 5A 64 00")
        + RecordHex(IdHex("EndSessionReason"), "01 FF FF FF FF 00 00 00 02 78 00");
    EXPECT_EQ(EncodedHex(message), HexOf(sExpected));
    const std::string sText = message.ToString();
    // The seven trailing blanks show up in the printed text, although the bytes compared above
    // contain no field names.
    EXPECT_NE(sText.find("iBuild       "), std::string::npos);
    EXPECT_NE(sText.find("EndSession (4)"), std::string::npos);
}

TEST(VtpClientMessage, TypesOutsideTheListPrintUnknown)
{
    // 0 and 15 lie just outside the listed range of 1 to 14; -3 shows that the number is printed
    // with its sign.
    for (const int32_t iType : {0, 15, -3}) {
        CVTPClientMessage message;
        message.SetMessageType(static_cast<CVTPClientMessage::EMessageType>(iType));
        EXPECT_STREQ(CVTPClientMessage::GetMessageTypeName(message.messageType.eMessageType.Get()), "Unknown");
        EXPECT_NE(message.ToString().find("Unknown (" + std::to_string(iType) + ")"), std::string::npos);
    }
}

TEST(VtpClientMessage, AnUnknownElementStillDecodes)
{
    // The unknown record sits in the middle, so PreferredWan is found only if the decoder steps
    // over exactly the three bytes of its body.
    const std::string sHex = RecordHex(IdHex("MessageType"), "01 00 00 00 08")
        + RecordHex(IdHex("SomethingNew"), "01 02 03") + RecordHex(IdHex("PreferredWan"), "01 00 00 00 02");
    CVTPClientMessage message;
    ASSERT_TRUE(DecodeHex(message, sHex));
    EXPECT_EQ(message.messageType.eMessageType.Get(), CVTPClientMessage::PreferredWanUpdate);
    EXPECT_EQ(message.preferredWan.iPreferredWan.Get(), 2);
}

TEST(VtpSessionMessage, DataAndAcknowledgement)
{
    CVTPSessionMessage message;
    message.SetMessageType(CVTPSessionMessage::EndPointDataAck);
    // 0x12345 needs fewer than four bytes, which shows that the leading zero is kept and the high
    // byte goes first: 00 01 23 45.
    message.endPointAckSize.uiSize.Set(0x12345);
    message.endPointAckSize.SetPresent(true);
    EXPECT_EQ(EncodedHex(message),
        HexOf(RecordHex(IdHex("MessageType"), "01 00 00 00 02") + RecordHex(IdHex("EndPointAckSize"), "01 00 01 23 45")));

    // Without this the acknowledgement size would still be present and would add a record to the
    // second encoding.
    message.Clear();
    message.SetMessageType(CVTPSessionMessage::EndPointData);
    const uint8_t data[] = {0xAB, 0xCD};
    // Binary data has no closing zero, so two bytes give length 2, where a two-character string
    // gives 3.
    message.endPointData.cData.SetData(data, 2, false);
    message.endPointData.SetPresent(true);
    EXPECT_EQ(EncodedHex(message),
        HexOf(RecordHex(IdHex("MessageType"), "01 00 00 00 01") + RecordHex(IdHex("EndPointData"), "01 00 00 00 02 AB CD")));
    EXPECT_STREQ(CVTPSessionMessage::GetMessageTypeName(CVTPSessionMessage::EndPointDataEncryptionRequired),
        "EndPointDataEncryptionRequired");
    // The session message has its own list of types, and 5 is outside it, although the client
    // message uses 5 for PasServerSessionRequest.
    EXPECT_STREQ(CVTPSessionMessage::GetMessageTypeName(static_cast<CVTPSessionMessage::EMessageType>(5)), "Unknown");
}

} // namespace
} // namespace Zav
