/*
 * Checks V-Stun encoding and decoding byte by byte, with datagrams written out as hex. Encoded and
 * Decoded wrap the two calls: the first gives Encode a buffer of a chosen capacity and returns the
 * result as hex text, the second turns hex text into bytes and decodes them. Both take the message
 * by reference, so a test can run several calls on one object and see which members survive. The
 * encoding tests come first, then faults, skipping, flags and result variants, and last the name
 * functions.
 */
#include "client/calls/p2p/VStunMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TestBytes.h"

namespace Zeq::Ng {
namespace {

using Zeq::Platform::Testing::Bytes;
using Zeq::Platform::Testing::Hex;

// The protocol element of every encoded message: type 2, length 8, the six characters of V-Stun,
// NUL and version 1, 11 bytes in all.
constexpr const char* kProtocol = "02 00 08 56 2D 53 74 75 6E 00 01";

std::string Encoded(CVStunMessage& message, uint32_t uiCapacity, EVStunResult eExpected = RV_OK)
{
    // The buffer is exactly as large as the stated capacity and filled with 0xEE, so a byte that
    // Encode failed to write would show up in the hex text.
    std::vector<uint8_t> buffer(uiCapacity, 0xEE);
    uint32_t uiLength = 0;
    EXPECT_EQ(message.Encode(buffer.data(), uiCapacity, uiLength), eExpected);
    // After an expected failure there is no valid length, so the text is empty and callers ignore
    // it.
    return eExpected == RV_OK ? Hex(buffer.data(), uiLength) : std::string();
}

EVStunResult Decoded(CVStunMessage& message, const std::string& sHex)
{
    const std::vector<uint8_t> bytes = Bytes(sHex);
    // An exact-size copy so that AddressSanitizer sees any read past the end.
    std::vector<uint8_t> exact(bytes);
    exact.shrink_to_fit();
    return message.Decode(exact.data(), static_cast<uint32_t>(exact.size()));
}

TEST(VStunMessage, RequestEncodesToItsTwentySixBytesAndNeedsThemAll)
{
    CVStunMessage message;
    message.uiMessageType = MT_REQUEST_INTERNETIPADDRESS_AND_PORT;
    message.uiTransactionId = 0x01020304;
    message.bNextPort = true;
    // 26 is 4 for the message type, 11 for the protocol, 8 for the request and 3 for the end
    // element.
    EXPECT_EQ(Encoded(message, 26), Hex(Bytes("01 00 01 01 02 00 08 56 2D 53 74 75 6E 00 01 03 00 05 01 02 03 04 01 "
                                              "FF 00 00")));
    EXPECT_EQ(message.uiPosition, 26u);
    // With 25 bytes the first three elements fit, 23 in all, and the end element is refused
    // because 23 + 3 > 25. With 2 bytes not even the first one, 4 bytes long, fits.
    Encoded(message, 25, RV_IE_OVER_BOUNDARY);
    Encoded(message, 2, RV_IE_OVER_BOUNDARY);
}

TEST(VStunMessage, EachTypeWritesItsBodyElement)
{
    CVStunMessage reply;
    reply.uiMessageType = MT_REPLY_INTERNETIPADDRESS_AND_PORT;
    reply.uiReplyTransactionId = 0x0A0B0C0D;
    reply.sReplyAddress = "1.2.3.4";
    reply.uiReplyPort = 0x1234;
    // The reply value is 0x11 = 17 bytes: 4 for the id, 9 for the address with its count and NUL,
    // and 4 for the port.
    EXPECT_EQ(Encoded(reply, 100),
        Hex(Bytes(std::string("01 00 01 02") + kProtocol
            + "04 00 11 0A 0B 0C 0D 07 31 2E 32 2E 33 2E 34 00 00 00 12 34 FF 00 00")));

    CVStunMessage result;
    result.uiMessageType = MT_RESULT_INTERNETIPADDRESS_AND_PORT;
    result.sResultAddress = "a";
    result.uiResultPort = 1;
    result.sHostName = "h";
    result.uiLocalPort = 2;
    result.uiNatType = 3;
    result.uiPortProphecy = 4;
    result.sInformation = "i";
    // The value is 0x17 = 23 bytes: three texts of 3 bytes, three 32-bit numbers and the 16-bit
    // port prophecy. The body element is 7 although the message type is 3; the two number ranges
    // are separate.
    EXPECT_EQ(Encoded(result, 100),
        Hex(Bytes(std::string("01 00 01 03") + kProtocol
            + "07 00 17 01 61 00 00 00 00 01 01 68 00 00 00 00 02 00 00 00 03 00 04 01 69 00 FF 00 00")));

    CVStunMessage heartbeat;
    heartbeat.uiMessageType = MT_REQUEST_NAT_PORT_HEARTBEAT;
    heartbeat.uiHeartbeatTransactionId = 5;
    heartbeat.uiHeartbeatPort = 6666;
    heartbeat.bHeartbeatFlag = true;
    EXPECT_EQ(Encoded(heartbeat, 100),
        Hex(Bytes(std::string("01 00 01 04") + kProtocol + "08 00 09 00 00 00 05 00 00 1A 0A 01 FF 00 00")));
}

TEST(VStunMessage, EncodeRefusesUnknownTypesAndOverlongTexts)
{
    for (uint8_t uiType : {0, 5, 255}) {
        CVStunMessage message;
        message.uiMessageType = uiType;
        // A capacity of 100 leaves ample room for the two elements written before the type is
        // examined, so the type is what fails and not the space.
        Encoded(message, 100, RV_INVALID_MESSAGE_TYPE);
        EXPECT_EQ(message.eResult, RV_INVALID_MESSAGE_TYPE);
    }
    CVStunMessage reply;
    reply.uiMessageType = MT_REPLY_INTERNETIPADDRESS_AND_PORT;
    // 256 characters are one more than a count byte can state; 255 is the longest text that goes
    // through.
    reply.sReplyAddress.assign(256, 'x');
    Encoded(reply, 1000, RV_INVALID_IE);
    reply.sReplyAddress.assign(255, 'x');
    // The reply value is 4 + 257 + 4 = 265 bytes and the datagram 286. Hex text takes three
    // characters a byte, less the blank after the last: 857.
    EXPECT_EQ(Encoded(reply, 1000).size(), (4 + 11 + 3 + 265 + 3) * 3 - 1);
}

TEST(VStunMessage, DecodeFaults)
{
    struct TCase
    {
        const char* pszWhat;
        const char* pszHex;
        EVStunResult eExpected;
    };
    // The rows separate the kinds of fault. A length beyond the datagram is caught first, then a
    // length that is wrong for the type, then a value whose texts or numbers do not fit inside it.
    // Result 5 of length 10 passes the size check but runs out at the NAT type: 2 + 4 + 2 bytes
    // are used and only 2 remain. In the last result 7 row the information text has count 0, but
    // 09 stands where its NUL belongs.
    const TCase cases[] = {
        {"message type 5", "01 00 01 05", RV_INVALID_MESSAGE_TYPE},
        {"message type 0", "01 00 01 00", RV_INVALID_MESSAGE_TYPE},
        {"message type of length 2", "01 00 02 01 01", RV_WRONG_IE_SIZE},
        {"protocol of length 1", "02 00 01 00", RV_WRONG_IE_SIZE},
        {"protocol without NUL", "02 00 03 41 42 01", RV_INVALID_IE},
        {"request of length 4", "03 00 04 01 02 03 04", RV_WRONG_IE_SIZE},
        {"request value past the end", "03 00 05 01 02 03 04", RV_IE_OVER_BOUNDARY},
        {"length past the end", "FF 00 01", RV_IE_OVER_BOUNDARY},
        {"reply of length 9", "04 00 09 00 00 00 01 00 00 00 00 00", RV_WRONG_IE_SIZE},
        {"reply address without NUL", "04 00 0A 00 00 00 01 03 41 42 43 58 00", RV_INVALID_IE},
        {"reply address past the element", "04 00 0A 00 00 00 01 07 41 42 43 44 45 00 00", RV_INVALID_IE},
        {"reply port past the element", "04 00 0A 00 00 00 01 01 41 00 00 00 00", RV_INVALID_IE},
        {"result 5 of length 9", "05 00 09 00 00 00 00 00 00 00 00 00", RV_WRONG_IE_SIZE},
        {"result 5 of length 10", "05 00 0A 00 00 00 00 00 00 00 00 00 00", RV_INVALID_IE},
        {"result 6 of length 17", "06 00 11 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", RV_WRONG_IE_SIZE},
        {"result 7 of length 19", "07 00 13 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
            RV_WRONG_IE_SIZE},
        {"result 5 host past the element", "05 00 0E 00 00 00 00 00 00 09 00 00 00 00 00 00 00", RV_INVALID_IE},
        {"result 7 information missing", "07 00 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 09",
            RV_INVALID_IE},
        {"heartbeat of length 8", "08 00 08 00 00 00 00 00 00 00 00", RV_WRONG_IE_SIZE},
    };
    for (const TCase& c : cases) {
        // A new message for each row, so that eResult cannot be left over from the row before.
        CVStunMessage message;
        EXPECT_EQ(Decoded(message, c.pszHex), c.eExpected) << c.pszWhat;
        EXPECT_EQ(message.eResult, c.eExpected) << c.pszWhat;
    }
}

TEST(VStunMessage, DecodeSkipsUnknownElementsAndStopsAtTheEnd)
{
    CVStunMessage message;
    // Element 9 in the middle, a flag byte of 2, and a broken element after the end.
    ASSERT_EQ(Decoded(message,
                  std::string("01 00 01 01") + kProtocol + "09 00 02 AA BB 03 00 05 01 02 03 04 02 FF 00 00 01 00 01 09"),
        RV_OK);
    EXPECT_TRUE(message.bHasMessageType);
    EXPECT_EQ(message.uiMessageType, MT_REQUEST_INTERNETIPADDRESS_AND_PORT);
    EXPECT_TRUE(message.bHasProtocol);
    EXPECT_EQ(message.sReceivedProtocol, "V-Stun");
    EXPECT_EQ(message.uiProtocolVersion, 1);
    EXPECT_TRUE(message.bHasRequest);
    EXPECT_EQ(message.uiTransactionId, 0x01020304u);
    EXPECT_FALSE(message.bNextPort);
    EXPECT_FALSE(message.bHasReply);
    // The count stops behind the end element at 31. The four bytes after it hold message type 9,
    // which would be a fault if they were read.
    EXPECT_EQ(message.uiPosition, 4u + 11 + 5 + 8 + 3);

    // Fewer than three bytes left end the datagram quietly; a new decode clears the flags.
    ASSERT_EQ(Decoded(message, "08 00 09 00 00 00 07 00 00 00 08 01 00 00"), RV_OK);
    EXPECT_FALSE(message.bHasRequest);
    EXPECT_TRUE(message.bHasHeartbeat);
    EXPECT_EQ(message.uiHeartbeatTransactionId, 7u);
    EXPECT_EQ(message.uiHeartbeatPort, 8u);
    EXPECT_TRUE(message.bHeartbeatFlag);
    EXPECT_EQ(Decoded(message, ""), RV_OK);
}

TEST(VStunMessage, FlagsAreSetOnlyByTheByteOne)
{
    const std::pair<const char*, bool> bytes[] = {{"00", false}, {"01", true}, {"02", false}, {"FF", false}};
    for (const auto& [pszByte, bSet] : bytes) {
        SCOPED_TRACE(pszByte);
        CVStunMessage message;
        // Starts from the opposite of the expected value, so the check passes only if decoding
        // really wrote the flag.
        message.bNextPort = !bSet;
        message.bHeartbeatFlag = !bSet;
        ASSERT_EQ(Decoded(message,
                      std::string("03 00 05 01 02 03 04 ") + pszByte + " 08 00 09 00 00 00 07 00 00 00 08 " + pszByte),
            RV_OK);
        EXPECT_TRUE(message.bHasRequest);
        EXPECT_TRUE(message.bHasHeartbeat);
        EXPECT_EQ(message.bNextPort, bSet);
        EXPECT_EQ(message.bHeartbeatFlag, bSet);
    }
}

TEST(VStunMessage, ResultElementsFiveAndSixLeaveWhatTheyLack)
{
    CVStunMessage message;
    // Leftovers of an earlier message, which element 5 carries no replacement for and decoding
    // must therefore reset.
    message.sInformation = "old";
    message.uiLocalPort = 99;
    // Length 0x10 = 16: address "A" in 3 bytes, port in 4, host "B" in 3, NAT type in 4 and port
    // prophecy in 2.
    ASSERT_EQ(Decoded(message, "05 00 10 01 41 00 00 00 00 02 01 42 00 00 00 00 03 00 04"), RV_OK);
    EXPECT_TRUE(message.bHasResult);
    EXPECT_EQ(message.sResultAddress, "A");
    EXPECT_EQ(message.uiResultPort, 2u);
    EXPECT_EQ(message.sHostName, "B");
    EXPECT_EQ(message.uiLocalPort, 0u);
    EXPECT_EQ(message.uiNatType, 3u);
    EXPECT_EQ(message.uiPortProphecy, 4u);
    EXPECT_EQ(message.sInformation, "");

    // 0x12 = 18 is the minimum for element 6, reached with both texts empty at 2 bytes each. The
    // number after the host name is now the local port, and the NAT type follows it.
    ASSERT_EQ(Decoded(message, "06 00 12 00 00 00 00 00 01 00 00 00 00 00 05 00 00 00 06 01 02"), RV_OK);
    EXPECT_EQ(message.uiResultPort, 1u);
    EXPECT_EQ(message.uiLocalPort, 5u);
    EXPECT_EQ(message.uiNatType, 6u);
    EXPECT_EQ(message.uiPortProphecy, 0x0102u);
}

TEST(VStunMessage, AFaultKeepsWhatWasReadBeforeIt)
{
    CVStunMessage message;
    // The first element sets type 3 and the second, with type 9, fails. The range is tested before
    // the store, so 3 remains.
    EXPECT_EQ(Decoded(message, "01 00 01 03 01 00 01 09"), RV_INVALID_MESSAGE_TYPE);
    EXPECT_TRUE(message.bHasMessageType);
    EXPECT_EQ(message.uiMessageType, MT_RESULT_INTERNETIPADDRESS_AND_PORT);
}

TEST(VStunMessage, Names)
{
    // The values next to the valid range, 0 and 5, must both fall through to "Unknown".
    const std::pair<uint32_t, const char*> types[] = {{1, "MT_REQUEST_INTERNETIPADDRESS_AND_PORT"},
        {2, "MT_REPLY_INTERNETIPADDRESS_AND_PORT"}, {3, "MT_RESULT_INTERNETIPADDRESS_AND_PORT"},
        {4, "MT_REQUEST_NAT_PORT_HEARTBEAT"}, {0, "Unknown"}, {5, "Unknown"}};
    for (const auto& [uiValue, pszName] : types)
        EXPECT_STREQ(VStunMessageTypeText(uiValue), pszName) << uiValue;
    // Result codes start at 0, unlike message types, so only 5 lies outside here.
    const std::pair<uint32_t, const char*> results[] = {{0, "RV_OK"}, {1, "RV_INVALID_IE"},
        {2, "RV_INVALID_MESSAGE_TYPE"}, {3, "RV_IE_OVER_BOUNDARY"}, {4, "RV_WRONG_IE_SIZE"}, {5, "Unknown"}};
    for (const auto& [uiValue, pszName] : results)
        EXPECT_STREQ(VStunResultText(uiValue), pszName) << uiValue;
}

} // namespace
} // namespace Zeq::Ng
