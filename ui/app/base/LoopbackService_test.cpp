/*
 * Checks which command lines choose the loopback service, which are refused and what an accepted
 * one sets. Each test installs a command line, calls the functions and reads the result back
 * through the getters of the parts concerned. Those settings belong to the process, so the fixture
 * resets the ones that would disturb later tests.
 */
#include "ui/app/base/LoopbackService.h"

#include "util/UpdateManifest.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <fstream>

#include "client/kernel/CommandLine.h"
#include "framework/net/DnsClient.h"
#include "framework/net/DnsWrapper.h"
#include "platform/TestFolder.h"
#include "platform/net/AdapterList.h"
#include "util/BandwidthTestServer.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

class LoopbackServiceTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetCommandLine({});
        Platform::Net::CAdapterList::GetInstance().SetBindAddress("");
        SetWebHostAddress("");
        SetBandwidthTestServer("", 443);
        Dns::GetDnsService().SetSystemServers(std::nullopt);
        Dns::GetDnsService().SetTransportSettings({});
        ::Dns::SetPublicDnsServer(m_sPublicDns);
    }

    // Initialised with the fixture, so it is read before the test body can change the server.
    const std::string m_sPublicDns = ::Dns::GetPublicDnsServer();

    // The bound address as text, or empty when none is set. GetBindAddress gives it in network
    // byte order, as inet_ntop expects.
    static std::string BindAddress()
    {
        uint32_t uiAddress = 0;
        if (!Platform::Net::CAdapterList::GetInstance().GetBindAddress(uiAddress))
            return "";
        char szText[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &uiAddress, szText, sizeof szText);
        return szText;
    }
};

TEST_F(LoopbackServiceTest, AddressesOutsideLoopbackAndBadPortsAreRefusedWithTheirOption)
{
    const struct
    {
        std::vector<std::string> arguments;
        // Only the start of the message, so the rows need not repeat its ending.
        const char* pszError;
    } cases[] = {
        {{"-web:10.0.0.13:8080"}, "-web: 10.0.0.13:8080 is not a loopback address"},
        {{"-dns:192.168.1.1"}, "-dns: 192.168.1.1 is not a loopback address"},
        {{"-proxy:proxy.example:443"}, "-proxy: proxy.example:443 is not a loopback address"},
        {{"-bind:0.0.0.0"}, "-bind: 0.0.0.0 is not a loopback address"},
        {{"-bind:128.0.0.1"}, "-bind: 128.0.0.1 is not a loopback address"},
        {{"-web:"}, "-web:  is not a loopback address"},
        {{"-dns:127.0.0.14:0"}, "-dns: 0 is no port"},
        {{"-dns:127.0.0.14:65536"}, "-dns: 65536 is no port"},
        {{"-web:127.0.0.13:"}, "-web:  is no port"},
        {{"-web:127.0.0.13:+80"}, "-web: +80 is no port"},
        {{"-proxy:127.0.0.2:44x"}, "-proxy: 44x is no port"},
        {{"-bind:127.0.0.20:5000"}, "-bind: takes an address without a port"},
        {{"-ca:/nonexistent/ca.pem"}, "-ca: /nonexistent/ca.pem cannot be read"},
        {{"-web:127.0.0.13:8080", "-updatekey:/nonexistent/key.pem"},
            "-updatekey: /nonexistent/key.pem holds no public key"},
        {{"-web:127.0.0.13:8080", "-dns:8.8.8.8:53"}, "-dns: 8.8.8.8:53 is not a loopback address"},
        {{"-bandwidth:10.1.1.15:443"}, "-bandwidth: 10.1.1.15:443 is not a loopback address"},
        {{"-qualityport:0"}, "-qualityport: 0 is no port"},
        {{"-qualityport:80x"}, "-qualityport: 80x is no port"},
    };
    // Differs from the default passed below, so a bind made before the refusal would show. The
    // rows that pair a valid -web with a bad second option check that good options do not take
    // effect on their own.
    Platform::Net::CAdapterList::GetInstance().SetBindAddress("127.0.0.99");
    for (const auto& c : cases) {
        SetCommandLine(c.arguments);
        EXPECT_TRUE(HasLoopbackServiceOptions()) << c.arguments[0];
        std::string sError;
        EXPECT_FALSE(PointAtLoopbackService("127.0.0.20", sError)) << c.arguments[0];
        // rfind with position 0 matches only at the beginning, which makes this a test for the
        // prefix.
        EXPECT_EQ(sError.rfind(c.pszError, 0), 0u) << sError;
        // A refused command line changes nothing.
        EXPECT_EQ(BindAddress(), "127.0.0.99");
    }
}

TEST_F(LoopbackServiceTest, OnlyTheLoopbackOptionsChooseTheLoopbackService)
{
    // The last line holds "-web:" inside the value of another argument; text taken from a link
    // must not count as an option.
    for (const auto& arguments : std::vector<std::vector<std::string>> {
             {}, {"-server:127.0.0.10", "-port:11113"}, {"-minimized"}, {"--url", "callto:-web:127.0.0.13"}}) {
        SetCommandLine(arguments);
        EXPECT_FALSE(HasLoopbackServiceOptions());
    }
    for (const char* pszOption : {"-bind:127.0.0.20", "-dns:127.0.0.14", "-web:127.0.0.13", "-proxy:127.0.0.2",
             "-ca:ca.pem", "-bandwidth:127.0.0.15", "-qualityport:80"}) {
        // One option at a time, to show that each is enough by itself. The CA file need not exist,
        // as HasLoopbackServiceOptions does not look at values.
        SetCommandLine({pszOption});
        EXPECT_TRUE(HasLoopbackServiceOptions()) << pszOption;
    }
}

TEST_F(LoopbackServiceTest, AcceptedOptionsBindTheProgramToItsLoopbackAddress)
{
    const Platform::CTestFolder folder;
    const std::string sCa = folder / "ca.pem";
    // The certificate is not parsed here, only checked for being readable, so its first line is
    // enough.
    std::ofstream(sCa) << "-----BEGIN CERTIFICATE-----\n";
    std::string sError;
    const std::string sKey = folder / "key.pem";
    std::ofstream(sKey) << "-----BEGIN PUBLIC KEY-----\nMCow\n-----END PUBLIC KEY-----\n";
    // No -bind, so the default address passed to the call must be used.
    SetCommandLine({"-web:127.0.0.13:8080", "-dns:127.0.0.14:5353", "-proxy:127.0.0.2:8443", "-ca:" + sCa,
        "-updatekey:" + sKey});
    EXPECT_TRUE(PointAtLoopbackService("127.0.0.20", sError)) << sError;
    EXPECT_EQ(BindAddress(), "127.0.0.20");
    // The key comes back with its line breaks, which shows that the file was read whole and not
    // just its first line.
    EXPECT_EQ(GetUpdateSigningKey(), "-----BEGIN PUBLIC KEY-----\nMCow\n-----END PUBLIC KEY-----\n");
    // TearDown does not reset the key, so it is cleared here.
    SetUpdateSigningKey("");
    // The bandwidth test on its documented default, the framework's DNS
    // client and its public fallback on the service's DNS responder.
    std::string sHost;
    int iPort = 0;
    GetBandwidthTestServer(sHost, iPort);
    EXPECT_EQ(sHost + ":" + std::to_string(iPort), "127.0.0.15:443");
    // Addresses only: the port 5353 goes to the transport settings and is not part of this list.
    EXPECT_EQ(Dns::GetDnsService().ReadSystemDnsServers(), std::vector<std::string> {"127.0.0.14"});
    EXPECT_EQ(::Dns::GetPublicDnsServer(), "127.0.0.14");
    // A second call replaces the values of the first, here with a bandwidth server on another
    // port.
    SetCommandLine({"-dns:127.0.0.14:5353", "-bandwidth:127.0.0.15:8888", "-qualityport:10080"});
    EXPECT_TRUE(PointAtLoopbackService("127.0.0.20", sError)) << sError;
    GetBandwidthTestServer(sHost, iPort);
    EXPECT_EQ(sHost + ":" + std::to_string(iPort), "127.0.0.15:8888");

    SetCommandLine({"-bind:127.1.2.3"});
    EXPECT_TRUE(PointAtLoopbackService("127.0.0.20", sError)) << sError;
    EXPECT_EQ(BindAddress(), "127.1.2.3");
}

} // namespace
} // namespace Zeq::Ng
