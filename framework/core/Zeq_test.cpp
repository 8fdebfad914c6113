/*
 * Tests the framework's start and stop sequence, the helpers around it and the table of system
 * references, with recording doubles in place of the real splash and services. FrameworkStartTest
 * puts its doubles into the global options, splash pointer and CFrameworkContext services;
 * InitZeqFramework then runs against them and the tests read the outcome from recorded splash
 * events, counters and error texts. All that state is process-wide, so a test has to call Exit and
 * put back what it replaced before its own objects go. The plain TEST cases have no fixture and
 * set what they need themselves.
 */
#include "framework/core/Zeq.h"

#include "framework/core/DuplicateInstanceProtector.h"
#include "framework/core/FrameworkContext.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/FrameworkOptions.h"
#include "framework/core/FrameworkSplash.h"
#include "framework/core/LocalAddressTable.h"
#include "framework/core/SwitchedOffServices.h"
#include "framework/core/SystemReferences.h"
#include "framework/core/ThreadPool.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace Zeq::Ng {
namespace {

// Turns every splash call into one string, a word for the kind and then the text, so AddLine("Init
// done.") becomes "add Init done.". The mutex is needed because the duplicate instance test
// records from a second thread while the main thread looks.
class CRecordingSplash : public IFrameworkSplash
{
public:
    void Show() override { Record("show"); }
    void Close() override { Record("close"); }
    void SetTitle(const std::string& sTitle) override { Record("title " + sTitle); }
    void AddLine(const std::string& sLine) override { Record("add " + sLine); }
    void AppendLine(const std::string& sText) override { Record("append " + sText); }
    void EnableButtons() override { Record("buttons"); }

    // Matches the whole event string, not a part of it, so the leading word must be given too.
    bool Has(const std::string& sEvent)
    {
        std::lock_guard lock(mutex);
        return std::find(events.begin(), events.end(), sEvent) != events.end();
    }
    size_t Count(const std::string& sEvent)
    {
        std::lock_guard lock(mutex);
        return static_cast<size_t>(std::count(events.begin(), events.end(), sEvent));
    }
    void Clear()
    {
        std::lock_guard lock(mutex);
        events.clear();
    }
    // Blocks without a timeout, so an event that never comes hangs the test instead of failing it.
    // Events stay in the list, so one recorded before the call ends the wait at once.
    void WaitFor(const std::string& sEvent)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return std::find(events.begin(), events.end(), sEvent) != events.end(); });
    }

private:
    // Adds the event before notifying, under the same mutex that WaitFor checks its condition
    // with, so a waiter can't miss it between its check and its sleep.
    void Record(const std::string& sEvent)
    {
        std::lock_guard lock(mutex);
        events.push_back(sEvent);
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
};

// Fails the start at the configuration step. Its error text "x" is what appears between the braces
// in "ng.configuration.init failed! {x}".
class CFailingConfiguration : public CSwitchedOffConfiguration
{
public:
    bool Init() override { return false; }
    std::string GetErrorText() const override { return "x"; }
};

// Counts the starts and stops that show whether a phase ran.
class CCountingService : public IStartStopService, public IExitOnlyService, public IStatusMessageService
{
public:
    // Counts the call before giving the result, so a start that fails through bInitResult is
    // counted as well. The overload that takes the application info is not counted and can't be
    // made to fail.
    bool Init() override
    {
        ++iInits;
        return bInitResult;
    }
    bool Init(const TApplicationInfo&) override { return true; }
    void Exit() override { ++iExits; }
    // Keeps the reports in order of arrival, which lets the double destroy test check type, code
    // and text. Key statuses are dropped below.
    void SendStatus(EStatusType eType, uint32_t uiCode, const std::string& sText) override
    {
        statuses.push_back({eType, uiCode, sText});
    }
    void SendKeyStatus(
        EStatusType, uint32_t, uint32_t, const std::string&, const std::string&, int32_t) override
    {
    }

    struct TStatus
    {
        EStatusType eType;
        uint32_t uiCode;
        std::string sText;
    };
    bool bInitResult = true;
    int iInits = 0;
    int iExits = 0;
    std::vector<TStatus> statuses;
};

// Answers the version check with whatever uiResult holds, without waiting. The default 3 is one of
// the two answers that let the framework start.
class CScriptedVersionServer : public IVersionServerService
{
public:
    void Request() override { ++iRequests; }
    uint32_t WaitForResult() override { return uiResult; }
    void Exit() override { }

    uint32_t uiResult = 3;
    int iRequests = 0;
};

// Gives each test a start with no management service, status messages, duplicate guard or version
// server. Tests that need one of these switch its option on again before they call
// InitZeqFramework.
class FrameworkStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before any start, so that state and runtime files land in the test folder rather
        // than in the user's own folders.
        folder.UseForXdgFolders();
        TFrameworkOptions& options = GetFrameworkOptions();
        options.bSplash = true;
        options.bManagementService = false;
        options.bStatusMessages = false;
        options.bNoDuplicateInstanceGuard = true;
        options.bNoVersionServer = true;
        SetFrameworkSplash(&splash);
        // The context keeps bare pointers to these members, so the framework must have ended
        // before the fixture is destroyed; TearDown sees to that.
        TFrameworkServices& services = CFrameworkContext::GetInstance().GetServices();
        services.pResourceController = &resourceController;
        services.pMail = &mail;
    }
    void TearDown() override
    {
        // Runs while the splash and the services are still in place, since ending the framework
        // may use them. A test that has already called Exit loses nothing, because a second Exit
        // does nothing.
        CZeq::GetInstance().Exit();
        SetFrameworkSplash(nullptr);
    }

    Platform::CTestFolder folder;
    CRecordingSplash splash;
    CCountingService resourceController;
    CCountingService mail;
};

// Runs a full start, a doubled stop and a second start on the same root object, which shows that
// the singleton can be used again after Exit.
TEST_F(FrameworkStartTest, StartsAndStopsOnce)
{
    CZeq& root = CZeq::GetInstance();
    ASSERT_TRUE(root.InitZeqFramework());
    EXPECT_EQ(CFrameworkContext::GetInstance().GetErrorText(), "No error");
    EXPECT_TRUE(CLegacyFramework::GetInstance().IsStarted());
    EXPECT_EQ(resourceController.iInits, 1);
    EXPECT_TRUE(splash.Has("add Not connecting to ManagementServiceNg"));
    EXPECT_TRUE(splash.Has("add Init done."));
    EXPECT_EQ(splash.Count("close"), 1u);
    // With the management service off no distribution is read, so the values stay at number 0 and
    // size 1.
    EXPECT_EQ(CFrameworkContext::GetInstance().GetDistribution(), 0);
    EXPECT_EQ(CFrameworkContext::GetInstance().GetDistributionSize(), 1);

    root.Exit();
    // The repeated call must change nothing: both exit counters below still read 1.
    root.Exit();
    EXPECT_EQ(mail.iExits, 1);
    EXPECT_EQ(resourceController.iExits, 1);
    EXPECT_FALSE(CLegacyFramework::GetInstance().IsStarted());
    EXPECT_EQ(CFrameworkContext::GetInstance().GetErrorText(), "Not Initialized");
    EXPECT_EQ(CThreadPool::GetInstance().GetWorkerCount(), 0u);

    // A new start makes the next Exit run again.
    ASSERT_TRUE(root.InitZeqFramework());
    root.Exit();
    EXPECT_EQ(mail.iExits, 2);
}

// Follows a start that breaks off at the configuration: the error text reaches both the root and
// the context, the later phases don't run, and the message is still written to a trace file.
TEST_F(FrameworkStartTest, FailedConfigurationStopsBeforeStartAndWritesTheFallbackTrace)
{
    CFailingConfiguration configuration;
    CFrameworkContext& context = CFrameworkContext::GetInstance();
    context.GetServices().pConfiguration = &configuration;
    const std::string sCurrentFolder = std::filesystem::current_path().string();
    // Makes the test folder the current one, so that a trace wrongly written to the working
    // directory would show up at a known path. The second ReadWholeFile below looks there and has
    // to fail.
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);

    CZeq& root = CZeq::GetInstance();
    EXPECT_FALSE(root.InitZeqFramework());
    EXPECT_EQ(root.GetFrameworkErrorText(), "ng.configuration.init failed! {x}");
    EXPECT_EQ(context.GetErrorText(), "ng.configuration.init failed! {x}");
    EXPECT_EQ(resourceController.iInits, 0);
    EXPECT_FALSE(splash.Has("add Initializing legacy"));
    EXPECT_FALSE(CLegacyFramework::GetInstance().IsStarted());
    EXPECT_EQ(splash.Count("close"), 1u);

    // The number in brackets is the distribution, still 0 because the start broke off before
    // another could be read.
    const std::string sName = context.GetApplicationName() + "[0].trc";
    std::string sContent;
    std::string sError;
    ASSERT_TRUE(Platform::ReadWholeFile(folder / ("state/ZeriDarevo/" + sName), sContent, sError)) << sError;
    // The leading blank and the line end show that the message follows some prefix and closes its
    // line, without fixing what the prefix holds.
    EXPECT_NE(sContent.find(" ng.configuration.init failed! {x}\n"), std::string::npos) << sContent;
    EXPECT_FALSE(Platform::ReadWholeFile(folder / sName, sContent, sError));
    ASSERT_EQ(chdir(sCurrentFolder.c_str()), 0);

    // The application then ends the framework: safe after the partial Init.
    root.Exit();
    EXPECT_EQ(mail.iExits, 1);
    EXPECT_EQ(context.GetErrorText(), "Not Initialized");
    // The context still points at the local configuration, so the pointer is replaced before that
    // object goes out of scope.
    context.GetServices().pConfiguration = MakeSwitchedOffServices().pConfiguration;
}

TEST_F(FrameworkStartTest, SplashSwitchedOffShowsNothing)
{
    GetFrameworkOptions().bSplash = false;
    ASSERT_TRUE(CZeq::GetInstance().InitZeqFramework());
    AddFrameworkSplashLine("line %d", 1);
    EXPECT_FALSE(splash.Has("show"));
    EXPECT_FALSE(splash.Has("add line 1"));
}

// A start that fails in the resource controller must give back the framework lock on its way out.
// If it kept the lock, the thread below would block and the join would never return.
TEST_F(FrameworkStartTest, FailedResourceControllerLeavesTheLockFree)
{
    resourceController.bInitResult = false;
    EXPECT_FALSE(CZeq::GetInstance().InitZeqFramework());
    EXPECT_EQ(CZeq::GetInstance().GetFrameworkErrorText(), "ng.resourcecontroller.init failed!");
    // Another thread can take the lock at once.
    std::thread other([] { Synchronization::CFrameworkLock lock; });
    other.join();
}

// Runs one start for each answer of the version server. Answers 3 and 5 let the framework start, 1
// and 2 refuse with a named reason, and 7 stands for an unexpected number, which is refused with
// that number in the text.
TEST_F(FrameworkStartTest, VersionServerAnswers)
{
    struct TCase
    {
        uint32_t uiResult;
        bool bStarted;
        const char* pszSplash;
    };
    const TCase cases[] = {
        {1, false, "add FRAMEWORK can not start because \"VersionNotConfigured\""},
        {2, false, "add FRAMEWORK can not start because \"VersionLessThanRequiredVersion\""},
        {3, true, "add Application Version is OK"},
        {5, true, "add Application Version is OK"},
        {7, false, "append FRAMEWORK can not start: Unexpected result 7 from versionserver"},
    };
    TFrameworkOptions& options = GetFrameworkOptions();
    // Undoes the fixture's setting. Waiting for the check is switched on as well, so that the
    // answer can decide the result of InitZeqFramework.
    options.bNoVersionServer = false;
    options.bWaitForVersionCheck = true;
    CScriptedVersionServer versionServer;
    TFrameworkServices& services = CFrameworkContext::GetInstance().GetServices();
    services.pVersionServer = &versionServer;
    for (const TCase& row : cases) {
        versionServer.uiResult = row.uiResult;
        EXPECT_EQ(CZeq::GetInstance().InitZeqFramework(), row.bStarted) << row.uiResult;
        EXPECT_TRUE(splash.Has(row.pszSplash)) << row.uiResult;
        EXPECT_EQ(splash.Has("add Init done."), row.bStarted) << row.uiResult;
        // Both steps keep the rows apart. Without Clear, the "add Init done." recorded for answer
        // 5 would still be found for answer 7, where it must be missing.
        CZeq::GetInstance().Exit();
        splash.Clear();
    }
    // Five rows give five requests: each start asks once, including those that are refused.
    EXPECT_EQ(versionServer.iRequests, 5);
    services.pVersionServer = MakeSwitchedOffServices().pVersionServer;
}

TEST_F(FrameworkStartTest, ManagementServiceReadsTheDistribution)
{
    // Switches on the path that reads the distribution from the configuration. The values 4, 9 and
    // 3 differ from one another, and 4 and 3 also from the defaults 0 and 1, so a mixed-up or
    // skipped read shows.
    GetFrameworkOptions().bManagementService = true;
    CSwitchedOffConfiguration configuration;
    // The cast is unchecked and relies on this configuration's store being a CMemoryConfiguration;
    // with another kind of store it would be undefined behaviour.
    auto& memory = static_cast<Configuration::CMemoryConfiguration&>(configuration.GetStore());
    memory.SetValue("Distribution", "Distribution", Configuration::CConfigurationValue(4));
    memory.SetValue("Distribution", "Priority", Configuration::CConfigurationValue(9));
    // The size is read from a key of the application's own, while number and priority come from
    // the shared "Distribution" key above.
    const std::string sKey = "\\applications\\" + CFrameworkContext::GetInstance().GetApplicationName()
        + "\\system\\Distribution";
    memory.SetValue(sKey, "DistributionSize", Configuration::CConfigurationValue(3));
    CFrameworkContext& context = CFrameworkContext::GetInstance();
    context.GetServices().pConfiguration = &configuration;

    ASSERT_TRUE(CZeq::GetInstance().InitZeqFramework());
    EXPECT_TRUE(splash.Has("add Connect to ManagementServiceNg"));
    EXPECT_EQ(context.GetDistribution(), 4);
    EXPECT_EQ(context.GetPriority(), 9);
    EXPECT_EQ(context.GetDistributionSize(), 3);
    // Ends the framework while the local configuration still exists; only then is the context
    // pointed elsewhere.
    CZeq::GetInstance().Exit();
    context.GetServices().pConfiguration = MakeSwitchedOffServices().pConfiguration;
}

// The second argument is the fallback that comes back when there is no override for the name.
TEST(FrameworkRoot, ConfigurationOverrideDefaults)
{
    EXPECT_EQ(CZeq::GetInstance().GetConfigurationOverride("Scheme", "none"), "none");
    EXPECT_EQ(CZeq::GetInstance().GetConfigurationStoreKind(), 0);
}

TEST(FrameworkRoot, TestEnvironmentFromTheAddressTable)
{
    struct TCase
    {
        std::vector<const char*> addresses;
        bool bTest;
    };
    const TCase cases[] = {
        {{}, false},
        {{"127.0.0.1", "10.101.10.255"}, false},
        {{"10.101.1.0"}, true},
        {{"192.168.1.4", "10.101.10.254"}, true},
        {{"10.101.0.255", "10.101.11.0"}, false},
    };
    for (const TCase& row : cases) {
        TIpAddressTable table;
        for (const char* pszAddress : row.addresses) {
            TIpAddressRow address;
            // Writes the address in network byte order, so IsTestEnvironment has to convert it
            // before comparing ranges on a little-endian machine.
            inet_pton(AF_INET, pszAddress, &address.uiAddress);
            table.push_back(address);
        }
        EXPECT_EQ(IsTestEnvironment(&table), row.bTest) << (row.addresses.empty() ? "" : row.addresses[0]);
    }
    EXPECT_FALSE(IsTestEnvironment(nullptr));
}

TEST(FrameworkRoot, LocalAddressTableLeavesOutLoopbackAndAny)
{
    TIpAddressTable table;
    ASSERT_TRUE(ReadLocalIpAddressTable(table));
    for (const TIpAddressRow& row : table) {
        // The table holds network byte order, hence the htonl. A machine with no other address
        // gives an empty table, and the test then passes without checking a row.
        EXPECT_NE(row.uiAddress, htonl(INADDR_LOOPBACK));
        EXPECT_NE(row.uiAddress, 0u);
    }
}

// Plays two processes with two protectors in one process. Init succeeds for both; it is
// WaitForOthers that holds the second back until the first is destroyed.
TEST(DuplicateInstance, SecondClaimWaitsUntilTheFirstEnds)
{
    Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    GetFrameworkOptions().bSplash = true;
    GetFrameworkOptions().bNoDuplicateInstanceGuard = false;
    CRecordingSplash splash;
    SetFrameworkSplash(&splash);

    // Held by pointer so that the test can end this claim at a chosen moment while the second is
    // waiting.
    auto pFirst = std::make_unique<CDuplicateInstanceProtector>();
    ASSERT_TRUE(pFirst->Init("App", "0"));
    pFirst->WaitForOthers();
    EXPECT_FALSE(splash.Has("add Waiting for duplicate instances to stop..."));
    EXPECT_EQ(pFirst->GetLockPath(), folder / "runtime/App[0].lock");
    // Texts that differ only in characters a file name cannot hold keep apart.
    CDuplicateInstanceProtector dotted;
    ASSERT_TRUE(dotted.Init("App", "a.b"));
    // The dot is replaced by its hexadecimal code, %2e, so "a.b" gets a lock file of its own.
    EXPECT_EQ(dotted.GetLockPath(), folder / "runtime/App[a%2eb].lock");

    CDuplicateInstanceProtector second;
    ASSERT_TRUE(second.Init("App", "0"));
    // The waiter holds the framework lock while it waits, as the test wants WaitForOthers to work
    // under that lock.
    std::thread waiter([&] {
        Synchronization::CFrameworkLock lock;
        second.WaitForOthers();
    });
    // Returns only when the waiter has announced that it waits, so the check after it can't run
    // too early and releasing the first claim really ends a wait.
    splash.WaitFor("add Waiting for duplicate instances to stop...");
    EXPECT_FALSE(splash.Has("append done."));
    pFirst.reset(); // the first process ends
    waiter.join();
    EXPECT_TRUE(splash.Has("append done."));
    SetFrameworkSplash(nullptr);
}

// Follows the handle counter through its edge cases. Handles are handed out upwards from 2, taken
// ones are skipped, and after 0xFFFFFFFF the search goes on at 2.
TEST(SystemReferences, HandlesStartAtTwoAndWrapToTwo)
{
    CSystemReferences references;
    CCountingService status;
    references.Init(&status);
    int iObject = 0;
    EXPECT_EQ(references.Create(&iObject), 2u);
    EXPECT_EQ(references.Create(&iObject), 3u);
    EXPECT_EQ(references.Fetch(2), &iObject);
    EXPECT_EQ(references.Fetch(1), nullptr);

    references.SetNextHandle(2); // after a wrap: 2 and 3 are taken
    EXPECT_EQ(references.Create(&iObject), 4u);

    // Puts the counter on the last 32-bit value. Handles 2, 3 and 4 are in use by now, so
    // destroying 2 leaves it as the first free one after the wrap; otherwise the next would be 5.
    references.SetNextHandle(0xFFFFFFFFu);
    EXPECT_EQ(references.Create(&iObject), 0xFFFFFFFFu);
    EXPECT_TRUE(references.Destroy(2));
    EXPECT_EQ(references.Create(&iObject), 2u); // 1 stays reserved

    references.Exit();
    // Handle 3 was never destroyed, so a null here shows that Exit itself drops the remaining
    // entries.
    EXPECT_EQ(references.Fetch(3), nullptr);
}

// The first Destroy is silent. The second returns false and sends one status naming the handle,
// here 2 because it is the first one a new table gives out.
TEST(SystemReferences, DoubleDestroyIsReported)
{
    CSystemReferences references;
    CCountingService status;
    references.Init(&status);
    int iObject = 0;
    const uint32_t uiHandle = references.Create(&iObject);
    EXPECT_TRUE(references.Destroy(uiHandle));
    EXPECT_TRUE(status.statuses.empty());
    EXPECT_FALSE(references.Destroy(uiHandle));
    ASSERT_EQ(status.statuses.size(), 1u);
    EXPECT_EQ(status.statuses[0].eType, IStatusMessageService::eUnattended);
    EXPECT_EQ(status.statuses[0].uiCode, 1750u);
    EXPECT_EQ(status.statuses[0].sText,
        "The application tried to destroy system reference 2 more than once (program logic error)");
    EXPECT_EQ(references.Fetch(uiHandle), nullptr);
}

} // namespace
} // namespace Zeq::Ng
