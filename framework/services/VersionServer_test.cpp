/*
 * Runs a CVersionServer client against a fake server on the local machine and checks what it
 * sends, which answer it hands back, which status it reports and how it treats failures. The
 * fixture brings up the thread pool, the network engine and the fake server; a test then adjusts
 * the settings, builds the client with Client() and asks. Requests are made under the framework
 * lock, but the waits for an answer run with it released. Timers are fired by hand, so the retry
 * test does not sit through real intervals.
 */
#include "framework/services/VersionServer.h"

#include "framework/core/FrameworkLock.h"
#include "framework/services/MQTesting.h"
#include "testing/backends/FakeVersionServer.h"
#include "testing/portal/PortalPeer.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::VersionServer::_Private {
namespace {

using Synchronization::CFrameworkLock;
using Testing::CFakeVersionServer;
using Testing::CPortalPeer;
using TTimers = Connections::MQ::_Private::Testing::CManualTimers;
using TStatus = Connections::MQ::_Private::Testing::CRecordingStatusSender;

class VersionServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CThreadPool::GetInstance().Init();
        ASSERT_TRUE(engine.Init(&Synchronization::CSynchronization::GetMutex(), 10000, 2, false, false, nullptr));
        application.sName = "ZeriClient";
        application.sInstanceText = "main";
        application.sComputerName = "desk-pc";
        CFrameworkLock lock;
        pServer = std::make_unique<CFakeVersionServer>(engine);
        ASSERT_TRUE(pServer->Start());
        settings.sHost = "127.0.0.1";
        // Read after Start(), so that the client is pointed at the port the fake was given.
        settings.uiPort = pServer->GetPort();
        settings.uiMajor = 5;
        settings.uiMinor = 1;
        settings.uiBuild = 23;
        settings.uiWaitMs = 10000;
    }
    void TearDown() override
    {
        // The client was built on the engine, and so was the fake server, so both go before the
        // engine shuts down. The thread pool stops last.
        pClient.reset();
        {
            CFrameworkLock lock;
            pServer.reset();
        }
        engine.Shutdown();
        CThreadPool::GetInstance().StopAll();
    }
    // Builds the client from the current application and settings, so a test changes those first.
    // The new client is constructed before the assignment destroys the previous one.
    CVersionServer& Client()
    {
        pClient = std::make_unique<CVersionServer>(
            engine, timers, status, CThreadPool::GetInstance(), application, settings);
        return *pClient;
    }
    // Needs a client from Client(). The lock's scope ends before the wait, because holding it
    // would shut out a thread that needs it to finish the exchange.
    uint32_t Ask()
    {
        {
            CFrameworkLock lock;
            pClient->Request();
        }
        return pClient->WaitForResult();
    }
    // Failures add up in one list for a client, so callers pass the total expected so far.
    bool WaitForFailures(size_t uiCount)
    {
        return CPortalPeer::WaitFor([&] { return pClient->GetFailures().size() >= uiCount; });
    }

    Connections::CAsyncTcp64 engine;
    std::unique_ptr<CFakeVersionServer> pServer;
    TTimers timers;
    TStatus status;
    TApplicationInfo application;
    TVersionServerSettings settings;
    std::unique_ptr<CVersionServer> pClient;
};

TEST_F(VersionServerTest, AnAcceptedVersionClearsTheWaitStatus)
{
    Client();
    // SetAnswer was not called, so 4 is what the fake answers by itself.
    EXPECT_EQ(Ask(), 4u);
    CFrameworkLock lock;
    EXPECT_EQ(status.reports,
        (std::vector<std::string> {"Error 1239: 1000=desk-pc", "Ok 1239: 1000=desk-pc"}));
    ASSERT_EQ(pServer->requests.size(), 1u);
    const CVersionServerMessage::CVersionInfo& info = pServer->requests[0];
    // Names travel in capitals: ZeriClient arrives as ZERICLIENT, while the status text above
    // keeps desk-pc as it was configured.
    EXPECT_EQ(info.sApplicationName.Get(), "ZERICLIENT");
    EXPECT_EQ(info.sSpecifier.Get(), "MAIN");
    EXPECT_EQ(info.sHostname.Get(), "DESK-PC");
    EXPECT_EQ(info.iMajorVersion.Get(), 5);
    EXPECT_EQ(info.iBuildVersion.Get(), 23);
    EXPECT_EQ(info.iFrameworkVersion.Get(), 224);
    EXPECT_EQ(info.sAppLanguage.Get(), "C++");
    EXPECT_EQ(info.sOsType.Get(), "Win32");
}

TEST_F(VersionServerTest, RefusalsAndOddValuesComeBackAsTheyAre)
{
    // The report list lives as long as the fixture and is not emptied between rounds, but an Ok
    // sent in a round would be its last entry and fail the check.
    for (const int32_t iAnswer : {2, 9, 1}) {
        {
            CFrameworkLock lock;
            pServer->SetAnswer(iAnswer);
        }
        Client();
        EXPECT_EQ(Ask(), static_cast<uint32_t>(iAnswer));
        CFrameworkLock lock;
        // A refusal leaves the wait status standing.
        EXPECT_EQ(status.reports.back(), "Error 1239: 1000=desk-pc");
    }
}

TEST_F(VersionServerTest, FailuresRetryAfterTenSecondsUntilTheFirstAnswer)
{
    struct TCase
    {
        CFakeVersionServer::EMode eMode;
        const char* pszFailure;
    };
    const TCase cases[] = {
        {CFakeVersionServer::EMode::eNoResponse, "Versionserver response misses versionresponse ie"},
        {CFakeVersionServer::EMode::eGarbage, "Versionserver responded with an invalid message type"},
        {CFakeVersionServer::EMode::eClose, "Connection was closed before a response was received"},
    };
    Client();
    size_t uiFailures = 0;
    for (const TCase& row : cases) {
        {
            CFrameworkLock lock;
            pServer->SetMode(row.eMode);
            // The first row starts with a request; the later ones run on the retry timer the row
            // before left behind, which shows that the timer really asks again.
            if (uiFailures == 0) {
                pClient->Request();
            } else {
                EXPECT_TRUE(timers.FireOldest()); // the test clock's 10 s
            }
        }
        // Waits for 1, 2 and 3 failures in turn, so a failure from an earlier row cannot satisfy
        // the wait.
        ASSERT_TRUE(WaitForFailures(++uiFailures)) << row.pszFailure;
        CFrameworkLock lock;
        EXPECT_EQ(pClient->GetFailures().back(), row.pszFailure);
        EXPECT_EQ(timers.OldestInterval(), CVersionServer::kRetryMs);
    }
    // A request while the retry waits asks at once.
    {
        CFrameworkLock lock;
        pServer->SetAnswer(3);
        pClient->Request();
        // No timer is left: the new request also cancelled the waiting retry.
        EXPECT_EQ(timers.Count(), 0u);
    }
    EXPECT_EQ(pClient->WaitForResult(), 3u);
    CFrameworkLock lock;
    EXPECT_FALSE(pClient->IsRetryPending());
}

TEST_F(VersionServerTest, OnlyLoopbackServersAreAskedAndTheWaitIsBounded)
{
    settings.sHost = "192.0.2.1";
    settings.uiWaitMs = 20;
    Client();
    // Without an answer the result is 0.
    EXPECT_EQ(Ask(), 0u);
    ASSERT_TRUE(WaitForFailures(1));
    CFrameworkLock lock;
    EXPECT_EQ(pClient->GetFailures()[0],
        "Could not start connection to 192.0.2.1 reason [only a versionserver on loopback is asked without TLS]");
    // The fake is running all the while, so the empty list shows that nothing was sent to it.
    EXPECT_TRUE(pServer->requests.empty());
}

} // namespace
} // namespace Zeq::Ng::VersionServer::_Private
