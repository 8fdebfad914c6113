/*
 * Drives the storage against a fake physical store that records requests as text and holds their
 * contexts until the test answers them. Answers go through the real configuration store singleton,
 * which leads them back to the storage, so the whole path from Store to the listener is exercised
 * without a database. The tests cover a batch that is committed, a store that completes or refuses
 * at once, and a failure with its rollback and probes.
 */
#include "framework/config/NetworkStorage.h"

#include "framework/config/ConfigurationStore.h"
#include "framework/core/FrameworkLock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Zeq::Ng::Configuration {
namespace {

// A physical store that keeps every request for the test to answer.
class CFakePhysicalStore : public CPhysicalStore
{
public:
    // Every override goes through Take, so the order of the recorded texts is the order in which
    // the requests arrived.
    uint32_t Load(IPhysicalStore*, TResultContext* pContext) override { return Take("load", pContext); }
    uint32_t Write(const std::string& sKey, const std::string& sValueName, const CConfigurationValue&,
        IPhysicalStore*, TResultContext* pContext, bool bLastOne) override
    {
        return Take("write " + sKey + "|" + sValueName + (bLastOne ? " last" : ""), pContext);
    }
    uint32_t Delete(const std::string& sKey, const std::string& sValueName, IPhysicalStore*,
        TResultContext* pContext, bool bLastOne) override
    {
        return Take("delete " + sKey + "|" + sValueName + (bLastOne ? " last" : ""), pContext);
    }
    uint32_t Commit(IPhysicalStore*, TResultContext* pContext) override
    {
        // The reference is part of the text, which lets a test see which change's answer ended the
        // batch.
        return Take("commit " + std::to_string(pContext->uiClientReference), pContext);
    }
    uint32_t Rollback(IPhysicalStore*, TResultContext* pContext) override
    {
        return Take("rollback " + std::to_string(pContext->uiClientReference), pContext);
    }
    uint32_t Open(IPhysicalStore*, TResultContext* pContext) override { return Take("open", pContext); }

    // Answers the oldest request still waiting.
    void Answer(bool bSuccess, bool bLastOne)
    {
        ASSERT_FALSE(waiting.empty());
        TResultContext* pContext = waiting.front();
        // Taken off the list before the answer is delivered, because delivering the last one can
        // add a commit or rollback to this same list.
        waiting.erase(waiting.begin());
        CConfigurationStore::GetInstance().OnResult(pContext, bSuccess, std::string(), bLastOne);
    }

    // What each request returns. With a value other than ePending a request is recorded but not
    // kept for an answer.
    uint32_t uiResult = ePending;
    std::vector<std::string> requests;
    std::vector<TResultContext*> waiting;

private:
    uint32_t Take(const std::string& sRequest, TResultContext* pContext)
    {
        requests.push_back(sRequest);
        if (uiResult == ePending) {
            waiting.push_back(pContext);
        }
        return uiResult;
    }
};

class CRecordingListener : public INetworkStorage
{
public:
    void INetworkStorageResult(uint32_t uiRequestId, bool bSuccess) override
    {
        results.push_back(std::to_string(uiRequestId) + (bSuccess ? " ok" : " failed"));
    }
    std::vector<std::string> results;
};

class NetworkStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The configuration store is shared by the whole process, while the storage under test is
        // a fresh object for each test.
        CConfigurationStore::GetInstance().SetPhysicalStore(&physical);
        storage.SetListener(&listener);
    }
    void TearDown() override
    {
        // Contexts that were never answered still belong to the fake and are freed here.
        for (TResultContext* pContext : physical.waiting) {
            delete pContext;
        }
        CConfigurationStore::GetInstance().SetPhysicalStore(nullptr);
        // The timer key is the address of a member of the storage, so the timer must not outlive
        // the fixture.
        Timers::CTimers::GetInstance().KillTimer(storage.GetTimerKey());
    }

    static TValuesMap ThreeChanges()
    {
        // The map sorts by pair, so the changes go out as \a|x, \a|y, \b|z, and the last flag
        // falls on \b|z.
        TValuesMap values;
        values[{"\\a", "x"}].newValue = CConfigurationValue(1);
        values[{"\\a", "y"}].bDeleted = true;
        values[{"\\b", "z"}].newValue = CConfigurationValue(std::string("t"));
        return values;
    }

    // Declared first, so the framework lock is held before the other members are built and until
    // they are gone.
    Synchronization::CFrameworkLock lock;
    CFakePhysicalStore physical;
    CRecordingListener listener;
    CNetworkStorage storage;
};

TEST_F(NetworkStorageTest, ThreePendingWritesCommitOnceWithTheLastReference)
{
    EXPECT_EQ(storage.Store(ThreeChanges(), 7), CNetworkStorage::eStored);
    physical.Answer(true, false);
    physical.Answer(true, false);
    // The third answer carries the last flag and sends the commit at once, from within this call.
    physical.Answer(true, true);
    // Sequence numbers go on across requests.
    EXPECT_EQ(storage.Store(ThreeChanges(), 8), CNetworkStorage::eStored);
    // The first batch used the references 0, 1 and 2, hence "commit 2". The second batch stays
    // unanswered, so it adds three requests but no commit and no listener result.
    EXPECT_EQ(physical.requests,
        (std::vector<std::string> {"write \\a|x", "delete \\a|y", "write \\b|z last", "commit 2",
            "write \\a|x", "delete \\a|y", "write \\b|z last"}));
    EXPECT_EQ(listener.results, (std::vector<std::string> {"7 ok"}));
}

TEST_F(NetworkStorageTest, AStoreThatTakesNothingCompletesAtOnce)
{
    physical.uiResult = CPhysicalStore::eNotTaken;
    EXPECT_EQ(storage.Store(ThreeChanges(), 1), CNetworkStorage::eStored);
    EXPECT_EQ(storage.Store(TValuesMap(), 2), CNetworkStorage::eStored);
    // Three requests come from the first call and none from the empty map.
    EXPECT_EQ(physical.requests.size(), 3u);
    EXPECT_TRUE(listener.results.empty());
    physical.uiResult = CNetworkStorage::eRefused;
    EXPECT_EQ(storage.Store(ThreeChanges(), 3), CNetworkStorage::eRefused);
    // The refusal of the first change ends the loop, so only one request is added to the three.
    EXPECT_EQ(physical.requests.size(), 4u);
}

TEST_F(NetworkStorageTest, AFailureRollsBackAndBlocksUntilAProbeSucceeds)
{
    EXPECT_EQ(storage.Store(ThreeChanges(), 7), CNetworkStorage::eStored);
    physical.Answer(false, false);
    // The first failed answer blocks the storage at once, though two answers of the batch are
    // still due.
    EXPECT_TRUE(storage.IsUnavailable());
    physical.Answer(true, false);
    physical.Answer(true, true);
    // The listener hears of the failure only with the last answer, even though that answer itself
    // was a success.
    EXPECT_EQ(listener.results, (std::vector<std::string> {"7 failed"}));
    EXPECT_EQ(physical.requests.back(), "rollback 2");
    // Answers the rollback, so that the next answer below meets the open request.
    physical.Answer(true, false);
    EXPECT_EQ(storage.Store(ThreeChanges(), 8), CNetworkStorage::eRefused);

    // The probe: a failed open re-arms the timer, a successful one ends the block.
    Timers::CTimers& timers = Timers::CTimers::GetInstance();
    ASSERT_TRUE(timers.IsTimerSet(storage.GetTimerKey()));
    timers.KillTimer(storage.GetTimerKey());
    // The timer callback is called by hand, so the test does not wait out the probe interval.
    storage.OnTimer(storage.GetTimerKey());
    EXPECT_EQ(physical.requests.back(), "open");
    physical.Answer(false, false);
    EXPECT_TRUE(storage.IsUnavailable());
    EXPECT_TRUE(timers.IsTimerSet(storage.GetTimerKey()));
    storage.OnTimer(storage.GetTimerKey());
    physical.Answer(true, false);
    EXPECT_FALSE(storage.IsUnavailable());
    EXPECT_EQ(storage.Store(ThreeChanges(), 9), CNetworkStorage::eStored);
}

} // namespace
} // namespace Zeq::Ng::Configuration
