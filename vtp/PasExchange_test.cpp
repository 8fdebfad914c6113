/*
 * Runs the exchange against a test configuration whose lists, servers, settings and access
 * counters can be read directly. Most responses are built as message objects and given straight to
 * ApplyPasResponse, while one test takes literal bytes through ReadPasAnswer and on into it. The
 * fixture starts with three proxies, one emergency proxy and one recorded failure, so a replaced
 * list can be told from a kept one. The request tests first walk the proxies with NextProxy and
 * MarkGood, because that walk decides which proxies BuildPasRequest reports as failed.
 */
#include "vtp/PasExchange.h"

#include "framework/messaging/TestBytes.h"

#include "vtp/ProxyFailedInfoTable.h"
#include "vtp/ProxyList.h"
#include "vtp/TestConfiguration.h"

#include <gtest/gtest.h>

#include <functional>

namespace Zav {
namespace {

using Testing::CTestClock;
using Testing::CTestConfiguration;
using Zeq::Ng::Connections::Zav::CPASClientMessage;
using CDetails = CPASClientMessage::CProxyFailedInfoDetails;

void AddProxy(CPASClientMessage& message, const char* pszAddress, const char* pszService = "svc")
{
    // GetElement with an index equal to the count appends an element, so repeated calls to this
    // helper build the list in order.
    auto& element = message.proxyConnectInfo.GetElement(message.proxyConnectInfo.GetCount());
    element.sAddress.Set(pszAddress);
    element.sServiceName.Set(pszService);
}

void AddEmergency(CPASClientMessage& message, const char* pszAddress, const char* pszService = "svc")
{
    auto& element = message.proxyEmergencyInfo.GetElement(message.proxyEmergencyInfo.GetCount());
    element.sAddress.Set(pszAddress);
    element.sServiceName.Set(pszService);
}

void AddServer(CPASClientMessage& message, const char* pszName, std::vector<TAddressPort> addresses)
{
    auto& server = message.dnsResponse.GetElement(message.dnsResponse.GetCount());
    server.sName.Set(pszName);
    for (uint32_t i = 0; i < addresses.size(); ++i) {
        server.addresses.GetElement(i).sIpAddress.Set(addresses[i].sAddress);
        server.addresses.GetElement(i).iPort.Set(addresses[i].iPort);
    }
}

void AddOption(CPASClientMessage& message, const char* pszName, const char* pszValue)
{
    auto& option = message.options.GetElement(message.options.GetCount());
    option.sName.Set(pszName);
    option.sValue.Set(pszValue);
}

class PasExchangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        configuration.proxies = {{"10.0.0.0", "old0"}, {"10.0.0.1", "old1"}, {"10.0.0.2", "old2"}};
        configuration.emergencyProxies = {{"10.9.0.0", "e"}};
        proxies.Init(&configuration, &clock);
        emergency.Init(&configuration, &clock);
        // A record for the first proxy: it shows whether a new list empties the table, and it
        // gives the request test a proxy with CouldNotConnect.
        failures.SetCouldNotConnect("10.0.0.0", "old0", "x", 1);
    }

    // The lists are given the addresses of clock and configuration. Members are destroyed in
    // reverse order, so both outlive the lists declared after them.
    CTestClock clock;
    CTestConfiguration configuration;
    CProxyList proxies;
    CEmergencyProxyList emergency;
    CProxyFailedInfoTable failures;
};

TEST_F(PasExchangeTest, ApplyingAResponse)
{
    using TFill = std::function<void(CPASClientMessage&)>;
    const struct {
        const char* pszWhat;
        TFill fill;
        bool bProxiesStored;
        bool bEmergencyStored;
        std::map<std::string, std::vector<TAddressPort>> servers;
        std::map<std::string, std::string> settings;
        bool bReloaded;
    } cases[] = {
        {"no arrays", [](CPASClientMessage&) {}, false, false, {}, {}, false},
        {"valid proxies", [](CPASClientMessage& m) { AddProxy(m, "127.0.0.2"); AddProxy(m, "127.0.0.3", "b"); },
            true, false, {}, {}, true},
        {"a host name keeps the old list",
            [](CPASClientMessage& m) {
                AddProxy(m, "127.0.0.2");
                AddProxy(m, "proxy.example");
                AddOption(m, "Proxy_GroupSize", "3");
            },
            false, false, {}, {{"Proxy_GroupSize", "3"}}, true},
        {"addresses that are not dotted or not a host",
            [](CPASClientMessage& m) {
                // "127.1" is a short form that inet_pton does not read; the other two addresses
                // parse but are the excluded all-zero and all-one ones. With no option and nothing
                // stored, no reload is due.
                AddProxy(m, "127.1");
                AddEmergency(m, "0.0.0.0");
                AddServer(m, "VtpTcpProxy", {{"255.255.255.255", 1}});
            },
            false, false, {}, {}, false},
        {"service names that would break the stored list",
            [](CPASClientMessage& m) {
                AddProxy(m, "127.0.0.2", "a\nb");
                AddEmergency(m, "127.0.0.2", "");
            },
            false, false, {}, {}, false},
        {"emergency proxies", [](CPASClientMessage& m) { AddEmergency(m, "127.0.0.4", "e2"); }, false, true, {}, {},
            true},
        {"server ports",
            [](CPASClientMessage& m) {
                // 0 and 65535 lie just outside the accepted ports, while 1 and 65534 are the ends
                // of the range, so only VtpTcpProxy is stored.
                AddServer(m, "ConnectionServer", {{"127.0.0.10", 0}});
                AddServer(m, "ZovIriDirezuv", {{"127.0.0.13", 65535}});
                AddServer(m, "VtpTcpProxy", {{"127.0.0.12", 1}, {"127.0.0.12", 65534}});
            },
            false, false, {{"VtpTcpProxy", {{"127.0.0.12", 1}, {"127.0.0.12", 65534}}}}, {}, true},
        {"server names the transport does not use",
            [](CPASClientMessage& m) {
                AddServer(m, "Vtp0", {{"127.0.0.10", 80}});
                AddServer(m, "ConnectionServer", {{"127.0.0.10", 80}});
            },
            false, false, {{"ConnectionServer", {{"127.0.0.10", 80}}}}, {}, true},
        {"options",
            [](CPASClientMessage& m) {
                // Traced through the bounds: 0 rises to 1, 5000 drops to 3000, " 1000 bytes" reads
                // as 1000 and drops to 256, and 5 rises to 20. "abc" holds no number and the last
                // name is not in the table, so neither leaves a setting.
                AddOption(m, "Proxy_GroupSize", "0");
                AddOption(m, "Proxy_NrOfProbePackets", "5000");
                AddOption(m, "Proxy_ProbePayloadBytes", " 1000 bytes");
                AddOption(m, "Proxy_ProbeMaxAllowedDelayMs", "5");
                AddOption(m, "Proxy_SlowDownTimeSeconds", "abc");
                AddOption(m, "InetProxySetting_ProxyAddress", "10.6.6.6");
            },
            false, false, {},
            {{"Proxy_GroupSize", "1"}, {"Proxy_NrOfProbePackets", "3000"}, {"Proxy_ProbePayloadBytes", "256"},
                {"Proxy_ProbeMaxAllowedDelayMs", "20"}},
            true},
    };
    for (const auto& c : cases) {
        // The test framework has already run SetUp once before the test body; this call rebuilds
        // the state that the end of the previous round emptied.
        SetUp();
        const std::vector<TStringPair> oldProxies = configuration.proxies;
        const std::vector<TStringPair> oldEmergency = configuration.emergencyProxies;
        // Taken after SetUp, so that reads made by Init do not count as a reload.
        const int iReads = configuration.iProxyListReads;
        CPASClientMessage response;
        response.SetMessageType(CPASClientMessage::CMessageType::PasInfoResponse);
        c.fill(response);
        ApplyPasResponse(response, configuration, proxies, emergency, failures);

        EXPECT_EQ(configuration.proxies != oldProxies, c.bProxiesStored) << c.pszWhat;
        EXPECT_EQ(failures.Find("10.0.0.0") == nullptr, c.bProxiesStored) << c.pszWhat;
        EXPECT_EQ(configuration.emergencyProxies != oldEmergency, c.bEmergencyStored) << c.pszWhat;
        EXPECT_EQ(configuration.servers, c.servers) << c.pszWhat;
        EXPECT_EQ(configuration.settings, c.settings) << c.pszWhat;
        EXPECT_EQ(configuration.iProxyListReads > iReads, c.bReloaded) << c.pszWhat;
        if (c.bProxiesStored) {
            EXPECT_EQ(proxies.GetEntries(), configuration.proxies);
        }
        // Assigned in place, so the address that the lists received in Init stays valid. Servers
        // and settings of this case must be gone before the next one, which compares both maps in
        // full.
        configuration = CTestConfiguration {};
        failures.Clear();
    }
}

TEST_F(PasExchangeTest, OnlyAResponseIsApplied)
{
    for (const auto eType :
        {CPASClientMessage::CMessageType::PasReject, CPASClientMessage::CMessageType::PasInfoRequest}) {
        CPASClientMessage message;
        message.SetMessageType(eType);
        AddProxy(message, "127.0.0.2");
        ApplyPasResponse(message, configuration, proxies, emergency, failures);
        EXPECT_EQ(configuration.iProxyListWrites, 0);
    }
}

TEST_F(PasExchangeTest, TheRequestReportsTheFirstGroupWhenTheThirdProxyPassed)
{
    configuration.settings["Proxy_SlowDownTimeSeconds"] = "0";
    configuration.proxies.push_back({"10.0.0.3", "old3"});
    // Init ran before the fourth entry was added, so the list is reloaded.
    proxies.ReloadProxyList(false);
    std::string sAddress;
    std::string sService;
    bool bTimeLimit = false;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(proxies.NextProxy(sAddress, sService, bTimeLimit));
    }
    proxies.MarkGood();
    CPASClientMessage request;
    BuildPasRequest(request, proxies, failures, {5, 1, 23, "ZeriDarevo"}, "10.0.0.2");
    EXPECT_EQ(request.messageType.eMessageType.Get(), CPASClientMessage::CMessageType::PasInfoRequest);
    EXPECT_EQ(request.clientInfo.sUniqueKey.Get(), "key-of-id");
    EXPECT_EQ(request.clientIdentification.iBuild.Get(), 23);
    EXPECT_EQ(request.clientIdentification.sDescription.Get(), "ZeriDarevo");
    ASSERT_EQ(request.proxyFailedInfo.GetCount(), 2u);
    ASSERT_EQ(request.proxyFailedInfoDetails.GetCount(), 2u);
    EXPECT_EQ(request.proxyFailedInfoDetails.GetElement(0u).sAddress.Get(), "10.0.0.0");
    EXPECT_EQ(request.proxyFailedInfoDetails.GetElement(0u).eConnectStatus.Get(), CDetails::CouldNotConnect);
    EXPECT_EQ(request.proxyFailedInfoDetails.GetElement(1u).sAddress.Get(), "10.0.0.1");
    EXPECT_EQ(request.proxyFailedInfoDetails.GetElement(1u).eConnectStatus.Get(), CDetails::NeverUsed);
}

TEST_F(PasExchangeTest, WithoutFailedProxiesTheCurrentOneIsReported)
{
    std::string sAddress;
    std::string sService;
    bool bTimeLimit = false;
    ASSERT_TRUE(proxies.NextProxy(sAddress, sService, bTimeLimit));
    proxies.MarkGood();
    CPASClientMessage request;
    BuildPasRequest(request, proxies, failures, {5, 1, 23, "ZeriDarevo"}, "10.0.0.7");
    EXPECT_EQ(request.proxyFailedInfo.GetCount(), 0u);
    ASSERT_EQ(request.proxyFailedInfoDetails.GetCount(), 1u);
    const CDetails& details = request.proxyFailedInfoDetails.GetElement(0u);
    EXPECT_EQ(details.sAddress.Get(), "10.0.0.7");
    EXPECT_EQ(details.eConnectStatus.Get(), CDetails::NeverUsed);
    EXPECT_EQ(details.iSocketError.Get(), -1);
    EXPECT_EQ(details.iMeasuredDelay.Get(), -1);
    EXPECT_EQ(details.eUdpPortTestResult.Get(), CDetails::NotTested);
    EXPECT_EQ(details.iUdpPortUsed.Get(), -1);
    // A fresh details element starts this field at -2, so -1 shows that AddDetailsToRequest wrote
    // it, while the port test result is still NotTested, -2.
    EXPECT_EQ(details.iUdpRateTestAvgRttMs.Get(), -1);
}

TEST(PasAnswer, ResponsesAndRejects)
{
    const struct {
        // 0 means that no MessageType element is set, so the received message has no type; 1 is a
        // request, which does not count as an answer.
        int iType;
        const char* pszReason;
        EPasAnswer eAnswer;
        const char* pszText;
    } cases[] = {
        {2, nullptr, EPasAnswer::Response, ""},
        {3, nullptr, EPasAnswer::Reject, "Unknown"},
        {3, "Too many clients", EPasAnswer::Reject, "Too many clients"},
        {1, nullptr, EPasAnswer::None, ""},
        {0, nullptr, EPasAnswer::None, ""},
    };
    for (const auto& c : cases) {
        CPASClientMessage answer;
        if (c.iType != 0) {
            answer.SetMessageType(static_cast<CPASClientMessage::CMessageType::EMessageType>(c.iType));
        }
        if (c.pszReason != nullptr) {
            answer.rejectReason.sReason.Set(c.pszReason);
            answer.rejectReason.SetPresent(true);
        }
        answer.Encode();
        // The encoded bytes fill the end of the buffer, so they start at total minus encoded
        // length: with 100 and 30 that would be offset 70.
        const uint8_t* pEncoded = answer.GetEncodedData() + answer.GetTotalLength() - answer.GetEncodedLength();
        const std::vector<uint8_t> bytes(pEncoded, pEncoded + answer.GetEncodedLength());
        CPASClientMessage received;
        std::string sReason;
        EXPECT_EQ(ReadPasAnswer(received, bytes.data(), static_cast<uint32_t>(bytes.size()), sReason), c.eAnswer);
        EXPECT_EQ(sReason, c.pszText);
    }
    const uint8_t garbage[] = {1, 2, 3};
    CPASClientMessage received;
    std::string sReason;
    EXPECT_EQ(ReadPasAnswer(received, garbage, sizeof(garbage), sReason), EPasAnswer::None);
}

TEST_F(PasExchangeTest, AServerAnswerFromTheWire)
{
    using Zeq::Ng::Messaging::Testing::Bytes;
    using Zeq::Ng::Messaging::Testing::IdHex;
    using Zeq::Ng::Messaging::Testing::RecordHex;
    // One CDnsResponse element: "VtpTcpProxy" and its nested CAddress array
    // (presence byte, length, count, one element) holding 127.0.0.12:80.
    const std::string sServer = "00 00 00 01 | 00 00 00 32 | 01 | 00 00 00 0C 56 74 70 54 63 70 50 72 6F 78 79 00 |"
                                " 01 00 00 00 1C | 00 00 00 01 | 00 00 00 14 | 01 |"
                                " 00 00 00 0B 31 32 37 2E 30 2E 30 2E 31 32 00 | 00 00 00 50";
    // The lengths above nest: the address element has 1 + 4 + 11 + 4 = 20 bytes (0x14), its array
    // 4 + 4 + 20 = 28 (0x1C), and the server element 1 + 4 + 12 + 1 + 4 + 28 = 50 (0x32). Changing
    // a name or an address of another length means changing each length around it.
    const auto bytes
        = Bytes(RecordHex(IdHex("MessageType"), "01 00 00 00 02") + RecordHex(IdHex("CDnsResponse"), sServer));
    CPASClientMessage answer;
    std::string sReason;
    ASSERT_EQ(ReadPasAnswer(answer, bytes.data(), static_cast<uint32_t>(bytes.size()), sReason), EPasAnswer::Response);
    ApplyPasResponse(answer, configuration, proxies, emergency, failures);
    EXPECT_EQ(configuration.servers,
        (std::map<std::string, std::vector<TAddressPort>> {{"VtpTcpProxy", {{"127.0.0.12", 80}}}}));
}

TEST(PasChecks, AddressesServiceNamesAndServers)
{
    for (const char* pszGood : {"127.0.0.2", "1.2.3.4", "255.255.255.254"}) {
        EXPECT_TRUE(IsValidProxyAddress(pszGood)) << pszGood;
    }
    for (const char* pszBad : {"", "0.0.0.0", "255.255.255.255", "127.1", "0x7f.0.0.1", "1.2.3.4 ", "host", "::1"}) {
        EXPECT_FALSE(IsValidProxyAddress(pszBad)) << pszBad;
    }
    EXPECT_TRUE(IsValidServiceName("www.example.org"));
    // 255 bytes is the longest accepted name, and 256 is the first length refused.
    EXPECT_TRUE(IsValidServiceName(std::string(255, 'a')));
    EXPECT_FALSE(IsValidServiceName(std::string(256, 'a')));
    EXPECT_FALSE(IsValidServiceName("a\rb"));
    EXPECT_TRUE(IsWellKnownServerName("ZovIriDirezuv"));
    EXPECT_FALSE(IsWellKnownServerName("connectionserver"));
}

} // namespace
} // namespace Zav
