/*
 * Starts the real client framework once in a scratch folder, uses each plugged-in service while it
 * runs, then stops it and checks that its threads are gone and the log line reached the file. The
 * start follows a fixed order: options, services, then InitZeqFramework. Two further tests give a
 * settings store a file that is no database and compare the log lines and the user notice for a
 * store that only fails with one that replaces the file.
 */
#include "ui/app/base/ClientFramework.h"

#include "framework/core/FrameworkContext.h"
#include "framework/core/LogCapture.h"
#include "framework/core/Zeq.h"
#include "framework/core/ZeqBase.h"
#include "framework/net/AsyncTcp64.h"
#include "framework/net/DnsQuery.h"
#include "framework/services/AesV2.h"
#include "platform/Event.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

// Turns the resolver's callback into an event the test can wait on. Failure and result both set
// it, because the test asks only that a query ends, not how.
class CQueryProbe final : public DnsOld::IDnsQuery
{
public:
    void OnDnsQueryFailed(uint32_t, const std::string&, uint32_t) override { answered.Set(); }
    void OnDnsQueryResult(
        uint32_t, const DnsOld::CStringList&, const DnsOld::CStringList&, const DnsOld::CStringList&) override
    {
        answered.Set();
    }

    // Manual reset keeps the event set, so a report that arrives before the test reaches Wait is
    // not lost.
    Platform::CEvent answered {Platform::EEventReset::Manual};
};

TEST(ClientFramework, StartsLogsRunsBothTimersAndEndsEveryThread)
{
    Platform::CThread::SetIdleClassAllowed(false); // the test waits for the log writer
    Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    // The baseline is taken before anything of the framework starts; the count after Exit must
    // come back to exactly this number.
    const size_t uiThreadsBefore = CountProcessThreads();

    ApplyClientFrameworkOptions(GetFrameworkOptions());
    CFrameworkContext& context = CFrameworkContext::GetInstance();
    PlugClientServices(context.GetServices());
    CZeq& root = CZeq::GetInstance();
    ASSERT_TRUE(root.InitZeqFramework()) << root.GetFrameworkErrorText();
    Encryption::AesV2* pAes = context.GetAesV2();
    ASSERT_NE(pAes, nullptr);
    std::string sCipher, sPlain;
    // A round trip is enough here: it shows that the context hands out a working AES service
    // without fixing the cipher text.
    EXPECT_TRUE(pAes->Encrypt("client", sCipher, false));
    EXPECT_TRUE(pAes->Decrypt(sCipher, sPlain));
    EXPECT_EQ(sPlain, "client");
    CZeqBase::GetInstance().Log("client started %d", 42);
    // The timers are armed at 1 ms, while the 10 s limit only bounds the wait on a slow machine.
    EXPECT_TRUE(CheckFrameworkTimers(1, 10000));
    EXPECT_GT(CountProcessThreads(), uiThreadsBefore);
    EXPECT_TRUE(Connections::CTcp::GetInstance().IsInitialised()) << "the TCP engine runs with the framework";
    // The worker-thread resolver runs with the framework: a query at a
    // loopback server that nobody serves still ends in a report.
    DnsOld::CDnsQuery& resolver = DnsOld::CDnsQuery::GetInstance();
    // The resolver gets a bare pointer to this local object, so the test waits for the report
    // before going on.
    CQueryProbe probe;
    EXPECT_TRUE(
        resolver.QueryAtServer("client.test", "127.0.0.1", DnsOld::CDnsQuery::kTypeAddress, &probe, 1))
        << resolver.GetErrorText();
    EXPECT_TRUE(probe.answered.Wait(10000));
    root.Exit();
    EXPECT_FALSE(resolver.Query("client.test", DnsOld::CDnsQuery::kTypeAddress, &probe, 2))
        << "the resolver stops with the framework";
    EXPECT_FALSE(Connections::CTcp::GetInstance().IsInitialised());

    // Equality, not "at most", so a thread left running by any service shows up as a higher count.
    EXPECT_EQ(CountProcessThreads(), uiThreadsBefore);
    // The log is read only after Exit, when the framework has ended its threads.
    const std::string sLogPath = folder / ("state/ZeriDarevo/" + context.GetApplicationName() + "[0].log");
    std::string sContent;
    std::string sError;
    ASSERT_TRUE(Platform::ReadWholeFile(sLogPath, sContent, sError)) << sError;
    EXPECT_NE(sContent.find(" client started 42\n"), std::string::npos) << sContent;
}

TEST(ClientFramework, ASettingsDatabaseThatDoesNotOpenIsNamedInTheLog)
{
    Platform::CTestFolder folder;
    const std::string sPath = folder / "registry.db";
    std::string sError;
    // 512 bytes of 'x' form no database, so the store below exists but has failed to open.
    ASSERT_TRUE(Platform::SaveFileAtomically(sPath, std::string(512, 'x'), sError)) << sError;
    const Platform::Registry::CRegistryStore damaged(sPath);
    const Platform::Registry::CRegistryStore sound(folder / "sound.db");
    const CLogCapture log(folder / "log.txt");
    // The sound store goes first: the log is still empty then, which proves that success writes
    // nothing.
    LogSettingsStoreFailure(sound);
    EXPECT_EQ(log.GetText(), "");
    LogSettingsStoreFailure(damaged);
    EXPECT_NE(log.GetText().find("Settings: " + sPath + " could not be opened ("), std::string::npos) << log.GetText();
    // This store was built without the replacing argument, so no new database took the place of
    // the old one and there is nothing to tell the user.
    EXPECT_EQ(SettingsReplacedNotice(damaged), "");
}

// The user's store keeps a damaged database aside and starts a new one: the
// log names both, the user is told once.
TEST(ClientFramework, ADamagedSettingsDatabaseIsKeptAsideAndNamed)
{
    Platform::CTestFolder folder;
    const std::string sPath = folder / "registry.db";
    std::string sError;
    ASSERT_TRUE(Platform::SaveFileAtomically(sPath, std::string(512, 'x'), sError)) << sError;
    const Platform::Registry::CRegistryStore store(sPath, 1000, true);
    // With the third argument true the store reports success even though the file was damaged, so
    // the log line and the notice cannot depend on the open error alone.
    ASSERT_EQ(store.GetOpenError(), Platform::ERROR_SUCCESS);
    const CLogCapture log(folder / "log.txt");
    LogSettingsStoreFailure(store);
    EXPECT_NE(log.GetText().find("Settings: " + sPath + " was damaged ("), std::string::npos) << log.GetText();
    EXPECT_NE(log.GetText().find("it was kept as " + sPath + ".damaged and the settings start anew"),
        std::string::npos) << log.GetText();
    EXPECT_NE(SettingsReplacedNotice(store).find("kept as " + sPath + ".damaged."), std::string::npos);
}

} // namespace
} // namespace Zeq::Ng
