/*
 * Drives the service with real worker threads and SQLite databases, but with timers that run only
 * when a test fires them and an ODBC layer that can be held inside a call. Answers and status
 * messages land in a recorder as lines of text, and the fixture's Next hands out the answers one
 * by one in the order they arrived. Tests queue an operation, wait for its line and compare it.
 * The service must exit before the thread pool is stopped, since its workers run on that pool.
 */
#include "framework/services/odbc/Dbs.h"

#include "framework/core/FrameworkLock.h"
#include "framework/services/odbc/OdbcTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

namespace Zeq::Ng::Database::Dbs {
namespace {

using Synchronization::CFrameworkLock;
using Testing::WaitFor;

// Timers the test fires by hand; every call holds the framework lock.
class CManualDbsTimers final : public IDbsTimers
{
public:
    void SetTimer(Timers::ITimers& callback, uintptr_t uiKey, uint32_t uiIntervalMs) override
    {
        // A second timer under the same key replaces the first, so a connection has at most one
        // here.
        timers[uiKey] = {&callback, uiIntervalMs};
    }
    void KillTimer(uintptr_t uiKey) override { timers.erase(uiKey); }
    // Fires the timer with the lowest key, whatever its interval, and returns false when none is
    // set.
    bool FireOne()
    {
        CFrameworkLock lock;
        if (timers.empty()) {
            return false;
        }
        // A copy, not a reference: the entry is erased before the callback runs, because the
        // callback may set or kill timers in this same map.
        const auto [uiKey, timer] = *timers.begin();
        timers.erase(timers.begin());
        timer.first->OnTimer(uiKey);
        return true;
    }
    std::map<uintptr_t, std::pair<Timers::ITimers*, uint32_t>> timers;
};

class CRecorder final : public IDbs, public IDbsStatus
{
public:
    // Fields are joined by single spaces, so empty ones leave runs of spaces: cookie 6, code 0, no
    // state, no text and native code 0 give "6 0   0".
    void OnDbsResult(uint32_t uiCookie, bool bClosed, int16_t iReturnCode, const std::string& sState,
        const std::string& sText, int32_t iNative) override
    {
        results.push_back(std::to_string(uiCookie) + (bClosed ? " closed " : " ") + std::to_string(iReturnCode) + " "
            + sState + " " + sText + " " + std::to_string(iNative));
    }
    // A line is type, code, then field=text pairs, as in "1 1002 1012=... 1013=user".
    void SendDbsStatus(int32_t iStatusType, uint32_t uiCode,
        const std::vector<std::pair<int32_t, std::string>>& keyStrings) override
    {
        std::string sLine = std::to_string(iStatusType) + " " + std::to_string(uiCode);
        for (const auto& [iField, sText] : keyStrings) {
            sLine += " " + std::to_string(iField) + "=" + sText;
        }
        status.push_back(sLine);
    }
    std::vector<std::string> results;
    std::vector<std::string> status;
};

class DbsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CThreadPool::GetInstance().Init();
        // Counts across tests in the process, so each test gets a database name of its own:
        // dbs1.db, dbs2.db and so on.
        static int iDatabase = 0;
        sDataSource = Testing::SqliteDataSource("dbs" + std::to_string(++iDatabase) + ".db");
        dbs.SetStatus(&recorder);
    }
    void TearDown() override
    {
        // Exit needs the workers to finish, so it comes while their threads still exist.
        dbs.Exit();
        CThreadPool::GetInstance().StopAll();
    }
    uint32_t Open(uint32_t uiCookie, const std::string& sDataSource, int32_t iTimeoutMs = kNoTimeout)
    {
        uint32_t uiConnection = 0;
        // True only means that the request was accepted; the outcome of the connect comes later
        // through Next.
        EXPECT_TRUE(dbs.Open(uiCookie, uiConnection, sDataSource, "user", "", &recorder, iTimeoutMs));
        return uiConnection;
    }
    // Waits for the next answer.
    std::string Next()
    {
        // The index moves on even when the wait fails, so each call looks at its own answer: the
        // first at results[0], the second at results[1].
        const size_t uiSeen = m_uiSeen++;
        EXPECT_TRUE(WaitFor([&] { return recorder.results.size() > uiSeen; }));
        CFrameworkLock lock;
        // An empty string in place of a read past the end, so a missing answer fails the caller's
        // comparison as well.
        return recorder.results.size() > uiSeen ? recorder.results[uiSeen] : std::string();
    }

    std::string sDataSource;
    Testing::CFaultOdbcApi api;
    CManualDbsTimers timers;
    CRecorder recorder;
    // Declared after api, timers and recorder, so it is built after them and destroyed before
    // them; it refers to all three.
    CDbs dbs {TDbsServices {api, CThreadPool::GetInstance(), timers}};

private:
    size_t m_uiSeen = 0;
};

TEST(Dbs, EventAndStateNames)
{
    const char* const kEvents[] = {"eEventOpenDbs", "eEventCloseDbs", "eEventShutdown", "eEventExecute",
        "eEventExecuteDirect", "eEventFetchNext", "eEventMoreResults", "eEventNeedMoreData", "eEventCloseStatement",
        "eEventCommit", "eEventRollback", "Unknown"};
    // The array index is the event value. Index 11 is one past eEventRollback, so the loop also
    // covers the upper bound, and -1 below covers the lower.
    for (int32_t i = 0; i < 12; ++i) {
        EXPECT_STREQ(GetDbsEventName(i), kEvents[i]);
    }
    EXPECT_STREQ(GetDbsEventName(-1), "Unknown");
    EXPECT_STREQ(GetDbsStateName(0), "eStateIdle");
    EXPECT_STREQ(GetDbsStateName(1), "eStateOpen");
    EXPECT_STREQ(GetDbsStateName(2), "Unknown");
}

TEST_F(DbsTest, StatementsRunWithBoundParametersOnTheWorker)
{
    const uint32_t c = Open(5, sDataSource + ";PWD=s3cret");
    // The password inside the data source is hidden, and the empty password argument is still
    // shown as five stars.
    EXPECT_EQ(Next(), "5 0  Successfully opened database[" + sDataSource + ";PWD=*****-user-*****] 0");
    {
        CFrameworkLock lock;
        EXPECT_EQ(recorder.status, (std::vector<std::string> {"1 1002 1012=" + sDataSource + ";PWD=***** 1013=user"}));
    }
    dbs.ExecuteDirect(6, c, "CREATE TABLE t (id INTEGER, name TEXT)", kNoTimeout);
    EXPECT_EQ(Next(), "6 0   0");
    // Values never enter the statement text.
    ASSERT_EQ(dbs.SetStatement(c, "INSERT INTO t VALUES (?, ?)"), kSqlSuccess);
    ASSERT_EQ(dbs.BindParameter(c, 1, 7), kSqlSuccess);
    // Pasted into the statement, this text would end the literal and drop the table; as a bound
    // value it must come back unchanged from the fetch below.
    ASSERT_EQ(dbs.BindParameter(c, 2, std::string("O'Brien'); DROP TABLE t; --")), kSqlSuccess);
    dbs.Execute(7, c, kNoTimeout);
    EXPECT_EQ(Next(), "7 0   0");
    // Makes the row permanent, so that the rollback further down undoes the deletion alone.
    dbs.Commit(8, c);
    EXPECT_EQ(Next(), "8 0   0");

    // Layout for row-wise binding: the driver gets the addresses in rows[0] and adds sizeof(TRow)
    // for each further row. The padding puts iIdLength at offset 8, the name starts at 16 and its
    // length at 56, so a row is 64 bytes and row 2 begins at 128.
    struct TRow
    {
        int32_t iId;
        int32_t iPad;
        int64_t iIdLength;
        char szName[40];
        int64_t iNameLength;
    } rows[5] = {};
    // The driver writes here on each fetch, so it has to stay alive as long as the statement can
    // fetch.
    uint64_t uiFetched = 0;
    ASSERT_EQ(dbs.SetStatement(c, "SELECT id, name FROM t"), kSqlSuccess);
    ASSERT_EQ(dbs.BindColumn(c, 1, kCLong, &rows[0].iId, 4, &rows[0].iIdLength), kSqlSuccess);
    ASSERT_EQ(dbs.BindColumn(c, 2, kCChar, rows[0].szName, sizeof(rows[0].szName), &rows[0].iNameLength),
        kSqlSuccess);
    ASSERT_EQ(dbs.SetRowsetAttributes(c, 5, sizeof(TRow), &uiFetched), kSqlSuccess);
    dbs.Execute(9, c, kNoTimeout);
    EXPECT_EQ(Next(), "9 0   0");
    // Execute only runs the query; the bound buffers are filled by the fetch and may be read once
    // its answer has come.
    dbs.FetchNext(10, c, kNoTimeout);
    EXPECT_EQ(Next(), "10 0   0");
    // Five rows were asked for, but the table holds one.
    EXPECT_EQ(uiFetched, 1u);
    EXPECT_EQ(rows[0].iId, 7);
    EXPECT_STREQ(rows[0].szName, "O'Brien'); DROP TABLE t; --");
    dbs.FetchNext(11, c, kNoTimeout);
    // Code 100 is ODBC's "no data": the end of the rows, not a failure, hence no state and a
    // native code of 0.
    EXPECT_EQ(Next(), "11 100  No error message 0");

    // A text of its own runs on a new statement; the deletion is not committed.
    dbs.ExecuteDirect(12, c, "DELETE FROM t", kNoTimeout);
    EXPECT_EQ(Next(), "12 0   0");
    dbs.Rollback(13, c);
    EXPECT_EQ(Next(), "13 0   0");
    dbs.ExecuteDirect(14, c, "SELEC 1", kNoTimeout);
    // The text already ends with the state and native code that the link appends; the last 1 is
    // the recorder's own copy of the native code.
    EXPECT_EQ(Next(), "14 -1 HY000 [SQLite]near \"SELEC\": syntax error (1) -- SQLstate{HY000} NativeErrorCode{1} 1");
    dbs.ExecuteDirect(15, c, "INSERT INTO t SELECT * FROM t", kNoTimeout);
    EXPECT_EQ(Next(), "15 0   0");
    dbs.Close(c);
    // Close takes effect for the caller at once: its connection number is no longer known.
    EXPECT_EQ(dbs.SetStatement(c, "SELECT 1"), kSqlError);
    CFrameworkLock lock;
    EXPECT_EQ(dbs.GetListedCount(), 0u);
}

TEST_F(DbsTest, FailedOpenClosesTheConnection)
{
    const uint32_t c = Open(3, "DRIVER=Missing;PWD=s3cret");
    // Answered in the idle state after the failed open, which the listener no longer hears.
    dbs.ExecuteDirect(4, c, "SELECT 1", kNoTimeout);
    const std::string sAnswer = Next();
    // Compares only the start of the message, since the rest depends on the system. rfind with
    // position 0 can match nowhere but at the beginning.
    EXPECT_EQ(sAnswer.rfind("3 -1 01000 [unixODBC][Driver Manager]Can't open lib 'Missing'", 0), 0u) << sAnswer;
    ASSERT_TRUE(WaitFor([this] { return dbs.GetListedCount() == 0; }));
    CFrameworkLock lock;
    EXPECT_EQ(recorder.status, (std::vector<std::string> {"2 1002 1012=DRIVER=Missing;PWD=***** 1013=user"}));
    EXPECT_EQ(recorder.results.size(), 1u);
}

// Takes the service's place as owner, so a connection can be driven without the open that the
// service would post first. OnResult comes from the worker, hence the lock.
class CRecordingOwner final : public _Private::IConnection
{
public:
    void OnResult(_Private::CDbsConnection*, uint32_t uiCookie, int16_t iReturnCode, const std::string& sState,
        const std::string& sText, int32_t iNative, bool bClose) override
    {
        CFrameworkLock lock;
        results.push_back(std::to_string(uiCookie) + " " + std::to_string(iReturnCode) + " [" + sState + "] " + sText
            + " " + std::to_string(iNative) + (bClose ? " close" : ""));
    }
    std::vector<std::string> results;
};

TEST_F(DbsTest, AnEventBeforeTheOpenIsNotValidInTheIdleState)
{
    CRecordingOwner owner;
    // Not deleted here: once Start succeeds, the worker deletes the connection when it ends.
    auto* pConnection = new _Private::CDbsConnection(dbs, owner);
    ASSERT_TRUE(pConnection->Start("x"));
    pConnection->Post(_Private::TDbsEvent {eEventExecuteDirect, {}, {}, {}, "SELECT 1", 9});
    ASSERT_TRUE(WaitFor([&owner] { return !owner.results.empty(); }));
    CFrameworkLock lock;
    // The trailing "close" is the flag telling the owner to give the connection up after this
    // result.
    EXPECT_EQ(owner.results,
        (std::vector<std::string> {"9 -1 [] Received {eEventExecuteDirect}. Not valid for state {eStateIdle} 0 close"}));
}

TEST_F(DbsTest, OpenTimeOutClosesTheConnectionAndReports1571)
{
    api.Hold("Connect");
    const uint32_t c = Open(4, sDataSource, 50);
    // The worker is now inside Connect, so the time-out below is sure to strike an open that is
    // still under way.
    ASSERT_TRUE(api.held.Wait(10000));
    {
        CFrameworkLock lock;
        ASSERT_EQ(timers.timers.size(), 1u);
        EXPECT_EQ(timers.timers.begin()->second.second, 50u);
    }
    ASSERT_TRUE(timers.FireOne());
    EXPECT_EQ(Next(), "4 closed 0  Dbs connection timeout. Connection closed. 0");
    // Lets the held connect finish, after the service has already given the connection up.
    api.Open();
    // The late connect answer reaches no one.
    dbs.Execute(5, c, kNoTimeout);
    // Nothing signals that an answer is absent, so a stray one gets a short while to arrive before
    // the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CFrameworkLock lock;
    EXPECT_EQ(recorder.results.size(), 1u);
    // Type 3 is Unattended, and this message names the data source without a user.
    EXPECT_EQ(recorder.status.front(), "3 1571 1012=" + sDataSource);
    EXPECT_EQ(dbs.GetListedCount(), 0u);
}

TEST_F(DbsTest, ExitShutsEveryConnectionDownWithoutAnswers)
{
    uint32_t connections[3] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        connections[i] = Open(i, sDataSource);
        Next();
    }
    EXPECT_NE(connections[0], connections[1]);
    EXPECT_NE(connections[1], connections[2]);
    dbs.Exit();
    CFrameworkLock lock;
    EXPECT_EQ(dbs.GetListedCount(), 0u);
    // Does nothing after Exit, so the answers stay at the three from the opens.
    dbs.Commit(9, connections[0]);
    uint32_t uiConnection = 0;
    EXPECT_FALSE(dbs.Open(9, uiConnection, sDataSource, "", "", &recorder, kNoTimeout));
    EXPECT_EQ(recorder.results.size(), 3u);
    dbs.Init();
}

} // namespace
} // namespace Zeq::Ng::Database::Dbs
