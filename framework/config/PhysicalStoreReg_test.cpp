/*
 * Runs the registry-backed configuration store against a registry file in a test folder, with real
 * worker threads but with retry ticks that the test delivers by hand. A request goes to the tree
 * under the framework lock, and the answer comes back through the requester, whose event the test
 * thread waits for after it has released the lock. Timers, status sink and requester are doubles
 * that record what reaches them. The tests cover loading, writing, deleting, stopping and
 * restarting the writer, and retrying while the registry file is locked.
 */
#include "framework/config/PhysicalStoreReg.h"

#include "framework/core/FrameworkLock.h"
#include "framework/messaging/StatusSink.h"
#include "platform/TestFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <vector>

namespace Zeq::Ng::Configuration {
namespace {

using namespace Platform;
using namespace Platform::Registry;

// Arms nothing: the test delivers the retry ticks itself.
class CManualTimers : public TimersV2::Timers
{
public:
    void SetTimer(
        uint32_t uiIntervalMs, bool, TimersV2::ITimers&, uintptr_t, TimersV2::TimerHandle& handle) override
    {
        Arm(uiIntervalMs, handle);
    }
    void SetTimer(
        uint32_t uiIntervalMs, TimersV2::ITimers&, uintptr_t, TimersV2::TimerHandle& handle) override
    {
        Arm(uiIntervalMs, handle);
    }
    void ResetTimer(TimersV2::TimerHandle, uint32_t) override { }
    void ResetTimer(TimersV2::TimerHandle) override { }
    void KillTimer(TimersV2::TimerHandle handle) override
    {
        // Only the handle armed last counts, so a late kill of an older timer leaves the newer one
        // recorded.
        if (handle == m_armed) {
            m_armed = 0;
        }
    }
    // Waits until the writer thread armed the timer.
    TimersV2::TimerHandle WaitArmed()
    {
        // Arm stores the handle before it sets the event, so a successful wait sees it. After ten
        // seconds without an arming the expectation fails.
        EXPECT_TRUE(m_armedEvent.Wait(10000));
        return m_armed;
    }
    // Zero stands for no armed timer; the retry test reads the field again after a tick to see
    // whether the store armed another.
    TimersV2::TimerHandle m_armed = 0;
    uint32_t m_uiInterval = 0;

private:
    void Arm(uint32_t uiIntervalMs, TimersV2::TimerHandle& handle)
    {
        // Counts up before handing out, so the first handle is 1 and 0 stays free for "not armed".
        handle = ++m_next;
        m_armed = handle;
        m_uiInterval = uiIntervalMs;
        m_armedEvent.Set();
    }
    TimersV2::TimerHandle m_next = 0;
    Platform::CEvent m_armedEvent {Platform::EEventReset::Auto};
};

class CRecordingSink : public Messaging::IStatusSink
{
public:
    void SendStatusMessage(const Messaging::TStatusReport& report) override
    {
        // Flattens a report into one comparable line: type, number, then code:text for each field.
        // Type 1 with number 1098 and no fields gives "1 1098".
        std::string sLine = std::to_string(report.iStatusType) + " " + std::to_string(report.iStatusNumber);
        for (const auto& field : report.fields) {
            sLine += " " + std::to_string(field.uiCode) + ":" + field.sText;
        }
        m_reports.push_back(sLine);
    }
    std::vector<std::string> m_reports;
};

class CPhysicalStoreRegWaitingRequester : public IConfigurationResult
{
public:
    void ConfigurationResult(
        uint32_t uiReference, bool bSuccess, const std::string& sText, bool bLastOne) override
    {
        // Reference 2 with success, no text and the last flag gives "2 ok last"; a text stands
        // between the result and the flag.
        m_answers.push_back(std::to_string(uiReference) + (bSuccess ? " ok" : " failed")
            + (sText.empty() ? "" : " ") + sText + (bLastOne ? " last" : ""));
        m_answered.Set();
    }
    std::string Wait()
    {
        // The event resets itself on a wait, so two answers before one wait leave a single signal.
        // Tests with several open requests read m_answers instead.
        EXPECT_TRUE(m_answered.Wait(10000));
        // Taken after the wait, not before: answers are given under this lock, so holding it while
        // waiting would keep them from arriving.
        Synchronization::CFrameworkLock lock;
        return m_answers.empty() ? std::string() : m_answers.back();
    }
    std::vector<std::string> m_answers;

private:
    Platform::CEvent m_answered {Platform::EEventReset::Auto};
};

class PhysicalStoreRegTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sink is a member of the fixture, so TearDown has to detach it before the fixture is
        // destroyed.
        Messaging::SetStatusSink(&m_sink);
        m_tree.SetPhysicalStore(&m_storeReg);
    }
    void TearDown() override { Messaging::SetStatusSink(nullptr); }

    CRegKey Base()
    {
        CRegKey key;
        EXPECT_EQ(
            CRegKey::Hive(EHive::eCurrentUser, m_registryStore).Create(CPhysicalStoreReg::kBasePath, key),
            ERROR_SUCCESS);
        return key;
    }
    std::string Load()
    {
        {
            Synchronization::CFrameworkLock lock;
            EXPECT_EQ(m_tree.RequestLoad(&m_requester, 1), CPhysicalStore::ePending);
        }
        return m_requester.Wait();
    }
    std::string Write(const std::string& sKey, const std::string& sName, const CConfigurationValue& value)
    {
        {
            Synchronization::CFrameworkLock lock;
            EXPECT_EQ(
                m_tree.RequestWrite(sKey, sName, value, &m_requester, 2, true), CPhysicalStore::ePending);
        }
        return m_requester.Wait();
    }
    std::string Remove(const std::string& sKey, const std::string& sName)
    {
        {
            Synchronization::CFrameworkLock lock;
            // Passes false as the last-one flag, so the answers to this helper read "3 ok" without
            // "last".
            EXPECT_EQ(m_tree.RequestDelete(sKey, sName, &m_requester, 3, false), CPhysicalStore::ePending);
        }
        return m_requester.Wait();
    }

    Platform::CTestFolder m_folder;
    // Writes give up at once when another connection holds the file.
    CRegistryStore m_registryStore {m_folder / "registry.db", 0};
    CFrameworkRegistry m_registry {m_registryStore};
    CManualTimers m_timers;
    CThreadPool m_pool;
    CConfigurationStore m_tree;
    CRecordingSink m_sink;
    CPhysicalStoreRegWaitingRequester m_requester;
    // Declared last and so destroyed first: its destructor waits for the store's threads while the
    // timers, pool, tree and requester they use still exist.
    CPhysicalStoreReg m_storeReg {m_registry, m_timers, m_pool, m_tree};
};

TEST_F(PhysicalStoreRegTest, LoadCopiesTextsAndNumbersAndSkipsOtherTypes)
{
    const CRegKey base = Base();
    CRegKey machine;
    // Created in mixed case but looked up in lower case below, which shows that the load lowers
    // keys and value names.
    ASSERT_EQ(base.Create("machines\\PC\\system\\Connections", machine), ERROR_SUCCESS);
    // The marker counts only at the start of a text, where it is cut off and becomes the encrypted
    // flag; in the middle, as in "Plain", it stays ordinary text.
    ASSERT_EQ(machine.SetString("Secret", "@@ENCRYPTED@@c2VjcmV0"), ERROR_SUCCESS);
    ASSERT_EQ(machine.SetString("Plain", "text @@ENCRYPTED@@ later"), ERROR_SUCCESS);
    // The bytes are taken as a little-endian number in spite of the declared type: 00 00 00 01
    // becomes 0x01000000, which is 16777216.
    ASSERT_EQ(
        machine.SetValue("Big", REG_DWORD_BIG_ENDIAN, std::string("\x00\x00\x00\x01", 4)), ERROR_SUCCESS);
    // Of the two strings in these nine bytes only the first, "one", reaches the tree.
    ASSERT_EQ(machine.SetValue("Multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9)), ERROR_SUCCESS);
    ASSERT_EQ(machine.SetValue("Blob", REG_BINARY, std::string("\x01\x02", 2)), ERROR_SUCCESS);
    ASSERT_EQ(machine.SetDword("Port", 5060), ERROR_SUCCESS);
    // A value directly in the base key belongs to the root key of the tree.
    ASSERT_EQ(base.SetDword("TopLevel", 7), ERROR_SUCCESS);

    EXPECT_EQ(Load(), "1 ok Successfully loaded from the registry last");
    Synchronization::CFrameworkLock lock;
    const std::string sKey = "\\machines\\pc\\system\\connections";
    CConfigurationValue value;
    ASSERT_TRUE(m_tree.GetValue(sKey, "secret", value));
    EXPECT_EQ(value.GetString(), "c2VjcmV0");
    EXPECT_TRUE(value.IsEncrypted());
    ASSERT_TRUE(m_tree.GetValue(sKey, "plain", value));
    EXPECT_EQ(value.GetString(), "text @@ENCRYPTED@@ later");
    EXPECT_FALSE(value.IsEncrypted());
    ASSERT_TRUE(m_tree.GetValue(sKey, "big", value));
    EXPECT_EQ(value.GetInteger(), 16777216);
    ASSERT_TRUE(m_tree.GetValue(sKey, "multi", value));
    EXPECT_EQ(value.GetString(), "one");
    EXPECT_FALSE(m_tree.GetValue(sKey, "blob", value)) << "binary values are not loaded";
    ASSERT_TRUE(m_tree.GetValue("\\", "toplevel", value));
    EXPECT_EQ(value.GetInteger(), 7);

    // The load runs once.
    TResultContext context;
    EXPECT_EQ(m_storeReg.Load(&m_tree, &context), CPhysicalStore::eNotTaken);
}

TEST_F(PhysicalStoreRegTest, EncryptedTextsGoBackWithTheirMarker)
{
    ASSERT_TRUE(m_storeReg.StartWriter());
    CConfigurationValue value("c2VjcmV0");
    value.SetEncrypted(1);
    EXPECT_EQ(Write("\\machines\\pc\\system\\a", "secret", value), "2 ok last");
    CConfigurationValue integer;
    integer.SetInteger(-1);
    EXPECT_EQ(Write("\\machines\\pc\\system\\a", "n", integer), "2 ok last");
    EXPECT_EQ(Write("\\machines\\pc\\system\\empty", "nothing", CConfigurationValue()), "2 ok last");

    CRegKey key;
    ASSERT_EQ(Base().Open("machines\\pc\\system\\a", key), ERROR_SUCCESS);
    std::string sData;
    uint32_t uiType = 0;
    ASSERT_EQ(key.QueryValue("secret", &uiType, &sData), ERROR_SUCCESS);
    EXPECT_EQ(uiType, REG_SZ);
    // 13 characters of marker, 8 of text and the terminating zero, which is stored too, make 22
    // bytes.
    EXPECT_EQ(sData, std::string("@@ENCRYPTED@@c2VjcmV0", 22));
    ASSERT_EQ(key.QueryValue("n", &uiType, &sData), ERROR_SUCCESS);
    EXPECT_EQ(uiType, REG_DWORD);
    EXPECT_EQ(sData, std::string("\xFF\xFF\xFF\xFF", 4));
    EXPECT_EQ(Base().Open("machines\\pc\\system\\empty", key), ERROR_SUCCESS)
        << "an empty value makes its key";
}

TEST_F(PhysicalStoreRegTest, OneWriterWhichStopsAndStartsAgainOnTheWaitingQueue)
{
    ASSERT_TRUE(m_storeReg.StartWriter());
    ASSERT_TRUE(m_storeReg.StartWriter());
    // Nothing has been loaded in this test, so the single worker is the writer.
    EXPECT_EQ(m_pool.GetWorkerCount(), 1u) << "a second writer would reorder the queue";
    EXPECT_EQ(Write("\\a", "n", CConfigurationValue(1)), "2 ok last");

    m_storeReg.Stop();
    {
        Synchronization::CFrameworkLock lock;
        // Pending means queued here, not written: the request waits for the next StartWriter and
        // is then answered under its own reference, 7.
        EXPECT_EQ(m_tree.RequestWrite("\\b", "n", CConfigurationValue(2), &m_requester, 7, true),
            CPhysicalStore::ePending);
        EXPECT_EQ(m_requester.m_answers.size(), 1u) << "nothing is written while stopped";
    }
    ASSERT_TRUE(m_storeReg.StartWriter());
    EXPECT_EQ(m_requester.Wait(), "7 ok last");
    CRegKey key;
    EXPECT_EQ(Base().Open("b", key), ERROR_SUCCESS);
}

TEST_F(PhysicalStoreRegTest, DeletingTheLastValuePrunesEmptyParentsUpToTheBase)
{
    const CRegKey base = Base();
    CRegKey deep;
    ASSERT_EQ(base.Create("machines\\pc\\system\\a\\b", deep), ERROR_SUCCESS);
    ASSERT_EQ(deep.SetDword("v", 1), ERROR_SUCCESS);
    CRegKey sibling;
    ASSERT_EQ(base.Create("machines\\pc\\other", sibling), ERROR_SUCCESS);
    ASSERT_EQ(sibling.SetDword("keep", 1), ERROR_SUCCESS);
    // Loaded first so that the tree really holds "v"; otherwise its absence after the deletion
    // would prove nothing.
    EXPECT_EQ(Load(), "1 ok Successfully loaded from the registry last");
    ASSERT_TRUE(m_storeReg.StartWriter());

    // Without "v" the keys b, a and system are empty one after the other and go; pc still holds
    // "other", so the pruning ends there.
    EXPECT_EQ(Remove("\\machines\\pc\\system\\a\\b", "v"), "3 ok");
    CRegKey key;
    EXPECT_EQ(base.Open("machines\\pc\\system", key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(base.Open("machines\\pc", key), ERROR_SUCCESS) << "a parent that still holds something stays";
    {
        Synchronization::CFrameworkLock lock;
        CConfigurationValue value;
        EXPECT_FALSE(m_tree.GetValue("\\machines\\pc\\system\\a\\b", "v", value));
    }
    // The base itself stays, even when the last value below it goes.
    EXPECT_EQ(Remove("\\machines\\pc\\other", "keep"), "3 ok");
    EXPECT_EQ(base.Open("machines", key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Base().Open("", key), ERROR_SUCCESS);
    // A value that is not there is gone already.
    EXPECT_EQ(Remove("\\machines\\pc\\x", "missing"), "3 ok");
}

TEST_F(PhysicalStoreRegTest, AFailingWriteIsRetriedAndReportedEveryFifthTime)
{
    ASSERT_TRUE(m_storeReg.StartWriter());
    EXPECT_EQ(Write("\\first", "n", CConfigurationValue("one")), "2 ok last");

    // Another process holds the registry file: every write fails.
    sqlite3* pBlocker = nullptr;
    ASSERT_EQ(sqlite3_open(m_registryStore.GetPath().c_str(), &pBlocker), SQLITE_OK);
    // An immediate transaction takes SQLite's write lock at once, and with the store's wait time
    // of 0 a write fails without delay.
    ASSERT_EQ(sqlite3_exec(pBlocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        Synchronization::CFrameworkLock lock;
        CConfigurationValue value;
        value.SetInteger(42);
        // The first request fails and stays at the head of the queue; the second must wait behind
        // it and not overtake it.
        m_tree.RequestWrite("\\blocked", "n", value, &m_requester, 5, true);
        m_tree.RequestWrite("\\after", "n", value, &m_requester, 6, false);
    }
    TimersV2::TimerHandle handle = m_timers.WaitArmed();
    EXPECT_EQ(m_timers.m_uiInterval, CPhysicalStoreReg::kRetryIntervalMs);
    EXPECT_TRUE(m_storeReg.IsRetrying());
    for (uint32_t uiRetry = 1; uiRetry <= 10; ++uiRetry) {
        // OnTimer expects the lock to be held. The retry runs on this thread and is over when the
        // call returns, so the counters can be checked straight away.
        Synchronization::CFrameworkLock lock;
        m_storeReg.OnTimer(handle, 0);
        // Read again after each tick, because every arming hands out a new handle.
        handle = m_timers.m_armed;
        ASSERT_NE(handle, 0u) << "re-armed while the write fails";
        EXPECT_EQ(m_storeReg.GetRetryCount(), uiRetry);
        // Integer division gives the expected number of reports: 0 for retries 1 to 4, 1 for 5 to
        // 9 and 2 for 10.
        EXPECT_EQ(m_sink.m_reports.size(), uiRetry / 5) << uiRetry;
    }
    EXPECT_EQ(m_sink.m_reports[0],
        "2 1098 1043:Too many {5} retry attempts writing to the registry. Error{"
            + GetRegistryErrorText(ERROR_REGISTRY_IO_FAILED) + "} ");
    EXPECT_EQ(m_sink.m_reports[1].substr(0, 22), "2 1098 1043:Too many {");
    EXPECT_NE(m_sink.m_reports[1].find("{10}"), std::string::npos);

    sqlite3_exec(pBlocker, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(pBlocker);
    {
        Synchronization::CFrameworkLock lock;
        // One tick now completes the failing request, reports the recovery, sets the count back to
        // 0 and works off the request behind it, all before it returns.
        m_storeReg.OnTimer(handle, 0);
        EXPECT_EQ(m_sink.m_reports.back(), "1 1098");
        EXPECT_EQ(m_storeReg.GetRetryCount(), 0u);
        EXPECT_FALSE(m_storeReg.IsRetrying());
        EXPECT_EQ(m_requester.m_answers, (std::vector<std::string> {"2 ok last", "5 ok last", "6 ok"}));
    }
    CRegKey key;
    EXPECT_EQ(Base().Open("after", key), ERROR_SUCCESS) << "the waiting requests follow in order";
}

} // namespace
} // namespace Zeq::Ng::Configuration
