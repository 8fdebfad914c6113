/*
 * Checks the rules for choosing a management server, the port and link-kind tables, and how the
 * connection behaves when no link exists. The first two tests call static functions and need no
 * connection state. The last one works on the process-wide connection, store, push service and
 * timers, so it holds the framework lock and takes its subscriber and timer away again.
 */
#include "framework/config/ConfigurationServerConnection.h"

#include "framework/config/Configuration.h"
#include "framework/config/ConfigurationStore.h"
#include "framework/config/ConfigurationTesting.h"
#include "framework/config/PushService.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/Timers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace Zeq::Ng::Configuration {
namespace {

using ConfigurationServerConnection = CConfigurationFixture;

// The result is in network byte order, as inet_pton writes it. Text that does not parse leaves the
// zero set above.
uint32_t Address(const char* pszAddress)
{
    in_addr address {};
    inet_pton(AF_INET, pszAddress, &address);
    return address.s_addr;
}

TEST_F(ConfigurationServerConnection, ServerFromTxtRecordOnlyWhenTrusted)
{
    const TIpAddressTable office = {{Address("10.0.0.7"), 1, Address("255.255.255.0"), 0}};
    const TIpAddressTable home = {{Address("192.168.1.7"), 1, Address("255.255.255.0"), 0}};
    const std::vector<std::string> texts = {"bad", "172.16.0.0 172.16.0.9", "10.0.0.0 10.0.0.5 extra"};
    std::string sServer;
    EXPECT_TRUE(CConfigurationServerConnection::ChooseServer(texts, office, {"10.0.0.5"}, sServer));
    EXPECT_EQ(sServer, "10.0.0.5");
    // Emptied so that the last check proves that a refused server is not handed out either.
    sServer.clear();
    EXPECT_FALSE(CConfigurationServerConnection::ChooseServer(texts, home, {"10.0.0.5"}, sServer));
    EXPECT_FALSE(CConfigurationServerConnection::ChooseServer(texts, office, {}, sServer));
    EXPECT_FALSE(CConfigurationServerConnection::ChooseServer(texts, office, {"10.0.0.6"}, sServer));
    EXPECT_EQ(sServer, "");
}

TEST_F(ConfigurationServerConnection, LinkKindsAndPorts)
{
    // Holds every port of kPorts, and 80 as one that is not listened on.
    const std::pair<uint32_t, int32_t> accepted[] = {{4503, 1}, {20690, 1}, {16100, 1}, {16103, 0},
        {20693, 0}, {20692, 2}, {16102, 2}, {20691, 3}, {16101, 3}, {80, -1}};
    for (const auto& [uiPort, iKind] : accepted) {
        EXPECT_EQ(CConfigurationServerConnection::GetAcceptedLinkKind(uiPort), iKind) << uiPort;
    }
    // Outbound kinds are numbered apart from accepted ones: 16102 is kind 3 here but kind 2 when
    // accepted.
    EXPECT_EQ(CConfigurationServerConnection::GetOutboundPort(eRegistry), 16102u);
    EXPECT_EQ(CConfigurationServerConnection::GetOutboundLinkKind(eRegistry), 3u);
    EXPECT_EQ(CConfigurationServerConnection::GetOutboundPort(eNoneInstance), 16103u);
    EXPECT_EQ(CConfigurationServerConnection::GetOutboundPort(eDb2Alternate), 0u);
}

TEST_F(ConfigurationServerConnection, ClientStartsNothingAndReportsNoLink)
{
    Synchronization::CFrameworkLock lock;
    CConfigurationStore::GetInstance().SetRoot("pc", "app", "0");
    CConfigurationServerConnection& connection = CConfigurationServerConnection::GetInstance();
    EXPECT_FALSE(connection.Start());
    CManagementServiceMessage message;
    message.SetMessageType(CManagementServiceMessage::eMT_REGISTER_FOR_CONFIGURATION);
    EXPECT_FALSE(connection.SendToManagement(message));
    EXPECT_TRUE(connection.SendStatusToManagement(message));

    // A registration outside the own tree waits for a link.
    class CSubscriber : public IPushService
    {
        void OnPushValue(std::string_view, std::string_view, const CConfigurationValue&, bool) override { }
    } subscriber;
    CPushService::GetInstance().RegisterValue("\\remote", "v", subscriber, 0);
    std::string sKey;
    std::string sValueName;
    bool bUnregister = true;
    EXPECT_TRUE(CPushService::GetInstance().GetFirstPending(sKey, sValueName, bUnregister));
    EXPECT_FALSE(bUnregister);
    // The subscriber is a local object, so the process-wide push service must drop it before the
    // test returns.
    CPushService::GetInstance().Unregister(subscriber);

    connection.InitialConfigurationResult(true);
    EXPECT_TRUE(connection.IsUp());
    EXPECT_TRUE(connection.WaitForInitialConfiguration(0));
    // Start set no timer, so the test sets one under the reconnect key to give Stop something to
    // cancel.
    Timers::CTimers::GetInstance().SetTimer(
        connection.GetHandler(), connection.GetReconnectTimerKey(), 10000, false);
    connection.Stop();
    EXPECT_FALSE(connection.IsUp());
    EXPECT_FALSE(Timers::CTimers::GetInstance().IsTimerSet(connection.GetReconnectTimerKey()));
}

} // namespace
} // namespace Zeq::Ng::Configuration
