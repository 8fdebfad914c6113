/*
 * Pins the message's wire form and its texts: identifiers and request bytes as exact hex, a
 * response as a round trip through encode and decode, and enumeration names, including values
 * outside the enumerations. Elements that GetElement creates stay in a message until it is
 * cleared, so the tests build new messages instead of sharing one. The expected records are put
 * together from an identifier and a body by the hex helpers.
 */
#include "vtp/PASClientMessage.h"

#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Connections::Zav {
namespace {

using Messaging::Testing::DecodeHex;
using Messaging::Testing::EncodedHex;
using Messaging::Testing::HexOf;
using Messaging::Testing::IdHex;
using Messaging::Testing::RecordHex;
using CDetails = CPASClientMessage::CProxyFailedInfoDetails;

TEST(PASClientMessage, EveryElementCarriesTheIdentifierOfItsWireName)
{
    // Each element alone: its record starts with the first 8 bytes of the
    // MD5 of its wire name.
    const struct {
        const char* pszWireName;
        // A plain function pointer is enough because the lambdas capture nothing; each one makes
        // just one element present.
        void (*fill)(CPASClientMessage&);
    } cases[] = {
        {"MessageType", [](CPASClientMessage& m) { m.SetMessageType(CPASClientMessage::CMessageType::PasReject); }},
        {"ClientInfo", [](CPASClientMessage& m) { m.clientInfo.SetPresent(true); }},
        {"ClientIdentification", [](CPASClientMessage& m) { m.clientIdentification.SetPresent(true); }},
        {"ProxyConnectInfo", [](CPASClientMessage& m) { m.proxyConnectInfo.GetElement(0u); }},
        {"CProxyFailedInfo", [](CPASClientMessage& m) { m.proxyFailedInfo.GetElement(0u); }},
        {"CProxyFailedInfoDetails", [](CPASClientMessage& m) { m.proxyFailedInfoDetails.GetElement(0u); }},
        {"CProxyEmergencyInfo", [](CPASClientMessage& m) { m.proxyEmergencyInfo.GetElement(0u); }},
        {"COptions", [](CPASClientMessage& m) { m.options.GetElement(0u); }},
        {"CDnsResponse", [](CPASClientMessage& m) { m.dnsResponse.GetElement(0u); }},
        {"CRejectReason", [](CPASClientMessage& m) { m.rejectReason.SetPresent(true); }},
        {"CVTPReason", [](CPASClientMessage& m) { m.vtpReason.SetPresent(true); }},
    };
    for (const auto& c : cases) {
        // A new message per case, so that the record under test is the first one in the output.
        CPASClientMessage message;
        c.fill(message);
        // Eight identifier bytes print as 16 digits and 7 blanks, 23 characters; the rest of the
        // record is left out of the comparison.
        EXPECT_EQ(EncodedHex(message).substr(0, 23), IdHex(c.pszWireName)) << c.pszWireName;
    }
}

TEST(PASClientMessage, ARequestByteForByte)
{
    CPASClientMessage message;
    message.SetMessageType(CPASClientMessage::CMessageType::PasInfoRequest);
    message.clientInfo.sUniqueKey.Set("k");
    message.clientInfo.SetPresent(true);
    // String lengths count the terminating zero, so "k" above is sent as length 2 and 6B 00. This
    // element takes 1 version byte, 4 + 4 bytes for "1.2" and 4 + 2 for "s", 15 in all, hence the
    // length 00 00 00 0F.
    auto& failed = message.proxyFailedInfo.GetElement(0u);
    failed.sAddress.Set("1.2");
    failed.sServiceName.Set("s");
    // count 1; one element of 15 bytes: version, "1.2", "s"
    const std::string sExpected = RecordHex(IdHex("MessageType"), "01 00 00 00 01")
        + RecordHex(IdHex("ClientInfo"), "01 00 00 00 02 6B 00")
        + RecordHex(IdHex("CProxyFailedInfo"), "00 00 00 01 | 00 00 00 0F | 01 00 00 00 04 31 2E 32 00 00 00 00 02 73 00");
    EXPECT_EQ(EncodedHex(message), HexOf(sExpected));
}

TEST(PASClientMessage, AServerAnswerDecodesWithItsNestedAddresses)
{
    CPASClientMessage answer;
    answer.SetMessageType(CPASClientMessage::CMessageType::PasInfoResponse);
    auto& server = answer.dnsResponse.GetElement(0u);
    server.sName.Set("ConnectionServer");
    // The first GetElement(0u) creates the address and the next one returns the same element, so
    // address and port end up together.
    server.addresses.GetElement(0u).sIpAddress.Set("127.0.0.10");
    server.addresses.GetElement(0u).iPort.Set(443);
    server.addresses.GetElement(1u).sIpAddress.Set("127.0.0.11");
    server.addresses.GetElement(1u).iPort.Set(8443);
    auto& option = answer.options.GetElement(0u);
    option.sName.Set("Proxy_GroupSize");
    option.sValue.Set("3");
    const std::string sHex = EncodedHex(answer);

    CPASClientMessage decoded;
    ASSERT_TRUE(DecodeHex(decoded, sHex));
    // The count is asserted before indexing, because GetElement on a non-const array adds a
    // missing element instead of failing.
    ASSERT_EQ(decoded.dnsResponse.GetCount(), 1u);
    const auto& decodedServer = decoded.dnsResponse.GetElement(0u);
    EXPECT_EQ(decodedServer.sName.Get(), "ConnectionServer");
    ASSERT_EQ(decodedServer.addresses.GetCount(), 2u);
    EXPECT_EQ(decodedServer.addresses.GetElement(1u).iPort.Get(), 8443);
    EXPECT_EQ(decoded.options.GetElement(0u).sValue.Get(), "3");
    EXPECT_EQ(decoded.proxyConnectInfo.GetCount(), 0u);
}

TEST(PASClientMessage, EmptyArraysStayOffTheWire)
{
    CPASClientMessage message;
    message.SetMessageType(CPASClientMessage::CMessageType::PasInfoResponse);
    // Creates an element that Clear must remove again; otherwise a ProxyConnectInfo record would
    // follow the MessageType one.
    message.proxyConnectInfo.GetElement(0u);
    message.Clear();
    message.SetMessageType(CPASClientMessage::CMessageType::PasInfoResponse);
    EXPECT_EQ(EncodedHex(message), HexOf(RecordHex(IdHex("MessageType"), "01 00 00 00 02")));
}

TEST(PASClientMessage, EnumerationTexts)
{
    EXPECT_STREQ(CPASClientMessage::CMessageType::GetName(CPASClientMessage::CMessageType::PasReject), "PasReject");
    EXPECT_STREQ(
        CPASClientMessage::CMessageType::GetName(static_cast<CPASClientMessage::CMessageType::EMessageType>(4)),
        "Unknown");
    const char* const statuses[] = {"NeverUsed", "ProbedAndConnected", "ProbeFailed", "DisconnectedWhileProbing",
        "DisconnectedInPasSession", "DisconnectedByClient", "CouldNotConnect", "PasSessionFailedRepeatedly",
        "EmergencyConnect", "Unknown"};
    // The index doubles as the enumerator value; 9 lies one past EmergencyConnect and must give
    // "Unknown".
    for (int i = 0; i < 10; ++i) {
        EXPECT_STREQ(CDetails::GetName(static_cast<CDetails::EConnectStatus>(i)), statuses[i]);
    }
    EXPECT_STREQ(CDetails::GetName(CDetails::NotTested), "NotTested");
    EXPECT_STREQ(CDetails::GetName(CDetails::UdpTestSucceeded), "UdpTestSucceeded");

    CPASClientMessage message;
    auto& details = message.proxyFailedInfoDetails.GetElement(0u);
    EXPECT_EQ(details.eUdpPortTestResult.GetValue(), -2);
    EXPECT_EQ(details.iUdpRateTestAvgRttMs.Get(), -2);
    // 0 is no EUdpPortTestResult value, so the text shows "Unknown" with the raw number, while the
    // untouched connect status shows its name and number, "NeverUsed (0)".
    details.eUdpPortTestResult.Set(0);
    const std::string sText = message.ToString();
    EXPECT_NE(sText.find("Unknown (0)"), std::string::npos) << sText;
    EXPECT_NE(sText.find("NeverUsed (0)"), std::string::npos) << sText;
}

} // namespace
} // namespace Zeq::Ng::Connections::Zav
