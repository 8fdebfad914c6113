/*
 * Runs the DB2 configuration store end to end through the ODBC layer, with a temporary SQLite file
 * as the database. Requests go to the configuration tree under the framework lock, pass through
 * the store to the connection thread, and come back as text lines in a waiting requester. Each
 * request is answered before the next one is made, so the last line belongs to the request just
 * sent. Direct SQLite calls, on connections of their own, prepare the table and check what was
 * finally written.
 */
#include "framework/config/PhysicalStoreDb2.h"

#include "framework/core/FrameworkLock.h"
#include "framework/services/odbc/Dbs.h"
#include "platform/Event.h"
#include "platform/TestFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <vector>

namespace Zeq::Ng::Configuration {
namespace {

// Waits for each answer that reaches the requester from the connection
// thread: the store's, or the database's own (reference and return code).
class CWaitingRequester : public IConfigurationResult, public Database::Dbs::IDbs
{
public:
    void ConfigurationResult(uint32_t uiReference, bool bSuccess, const std::string& sText, bool) override
    {
        // Gives lines such as "1 ok" or "2 failed no such table". The line is stored before the
        // event is set, so a woken waiter finds it.
        m_answers.push_back(std::to_string(uiReference) + (bSuccess ? " ok" : " failed " + sText));
        m_answered.Set();
    }
    void OnDbsResult(uint32_t uiClientReference, bool, int16_t iReturnCode, const std::string&, const std::string&,
        int32_t) override
    {
        m_answers.push_back(std::to_string(uiClientReference) + " " + std::to_string(iReturnCode));
        m_answered.Set();
    }
    // Waits up to ten seconds for one answer and returns the newest line. A time-out marks the
    // test as failed but does not leave it; the caller's comparison then sees an empty or older
    // line. The tests leave their framework lock scope before calling this, so that the answer can
    // be delivered meanwhile.
    std::string Wait()
    {
        EXPECT_TRUE(m_answered.Wait(10000));
        Synchronization::CFrameworkLock lock;
        return m_answers.empty() ? std::string() : m_answers.back();
    }
    // With the framework lock held.
    const std::vector<std::string>& Answers() const { return m_answers; }

private:
    std::vector<std::string> m_answers;
    // Auto-reset means one signal per wait. Two answers arriving before a wait would merge into
    // one signal, which is why the tests wait after each request.
    Platform::CEvent m_answered {Platform::EEventReset::Auto};
};

// The open and fetch time-outs are not used here.
class CNoTimers final : public Database::Dbs::IDbsTimers
{
public:
    void SetTimer(Timers::ITimers&, uintptr_t, uint32_t) override { }
    void KillTimer(uintptr_t) override { }
};

class PhysicalStoreDb2DriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CThreadPool::GetInstance().Init();
        // The primary key over KEY and VALUE is what makes an INSERT of an existing value fail, so
        // that the store has to fall back to UPDATE. The rows cover an integer, a plain text, a
        // text flagged as encrypted, and data type 3, which the store does not know.
        Exec("CREATE TABLE CONFIG(KEY VARCHAR(500) NOT NULL, VALUE VARCHAR(100) NOT NULL, DATATYPE SMALLINT,"
             " INTEGER INT, STRING VARCHAR(1024), ENCRYPTED SMALLINT, PRIMARY KEY(KEY, VALUE));"
             "INSERT INTO CONFIG VALUES('\\system\\a', 'port', 1, 5060, '', 0);"
             "INSERT INTO CONFIG VALUES('\\system\\a', 'name', 2, 0, 'alpha', 0);"
             "INSERT INTO CONFIG VALUES('\\system\\a', 'key', 2, 0, 'c2VjcmV0', 1);"
             "INSERT INTO CONFIG VALUES('\\system\\b', 'odd', 3, 0, '', 0);");
        // SQLite calls its primary database "main" and compares that name without regard to case,
        // so the schema-qualified table name finds CONFIG in the file.
        m_store.SetParameters("DRIVER=SQLite3;Database=" + m_sPath, "", "", "main");
        m_tree.SetPhysicalStore(&m_store);
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order, the requester first. The connections have to end
        // here, while the objects they report to still exist.
        m_database.Exit();
    }

    void Exec(const std::string& sSql)
    {
        sqlite3* pDb = nullptr;
        ASSERT_EQ(sqlite3_open(m_sPath.c_str(), &pDb), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(pDb, sSql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(pDb);
        sqlite3_close(pDb);
    }

    // Renders each row with bars between the columns: an empty text leaves nothing between two
    // bars, as in "5060||0", while a database null shows as "NULL". The separate connection sees
    // committed data only.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        sqlite3* pDb = nullptr;
        sqlite3_open(m_sPath.c_str(), &pDb);
        sqlite3_exec(
            pDb, "SELECT KEY, VALUE, DATATYPE, INTEGER, STRING, ENCRYPTED FROM CONFIG ORDER BY KEY, VALUE",
            [](void* pRows, int iColumns, char** ppValues, char**) {
                std::string sRow;
                for (int i = 0; i < iColumns; ++i) {
                    sRow += std::string(i == 0 ? "" : "|") + (ppValues[i] ? ppValues[i] : "NULL");
                }
                static_cast<std::vector<std::string>*>(pRows)->push_back(sRow);
                // A non-zero result would make sqlite3_exec stop after this row.
                return 0;
            },
            &rows, nullptr);
        sqlite3_close(pDb);
        return rows;
    }

    // The order of these members matters: the path is built from the folder, the database takes
    // the timers, and the store takes the database and the tree.
    Platform::CTestFolder m_folder;
    const std::string m_sPath = m_folder / "config.db";
    CNoTimers m_timers;
    Database::Dbs::CDbs m_database {
        Database::Dbs::TDbsServices {Database::GetOdbcApi(), CThreadPool::GetInstance(), m_timers}};
    CConfigurationStore m_tree;
    CPhysicalStoreDb2 m_store {m_database, m_tree};
    CWaitingRequester m_requester;
};

TEST_F(PhysicalStoreDb2DriverTest, LoadsAndWritesTheTableThroughTheDriver)
{
    {
        Synchronization::CFrameworkLock lock;
        ASSERT_EQ(m_tree.RequestLoad(&m_requester, 1), CPhysicalStore::ePending);
    }
    ASSERT_EQ(m_requester.Wait(), "1 ok");
    {
        Synchronization::CFrameworkLock lock;
        CConfigurationValue value;
        ASSERT_TRUE(m_tree.GetValue("\\system\\a", "port", value));
        EXPECT_EQ(value.GetInteger(), 5060);
        ASSERT_TRUE(m_tree.GetValue("\\system\\a", "key", value));
        // The text comes back as stored, with the encrypted flag beside it; loading does not
        // decode it.
        EXPECT_EQ(value.GetString(), "c2VjcmV0");
        EXPECT_TRUE(value.IsEncrypted());
        ASSERT_TRUE(m_tree.GetValue("\\system\\b", "odd", value));
        EXPECT_EQ(value.GetString(), "Unkown datatype");

        // The quote, percent sign, backslash and double quotes would be damaged if the text were
        // pasted into the SQL or used as a format. The row "name" already exists, so this write
        // also goes through the UPDATE path.
        CConfigurationValue text("O'Brien's 100% \\ \"quoted\"");
        text.SetEncrypted(1);
        ASSERT_EQ(m_tree.RequestWrite("\\system\\a", "name", text, &m_requester, 2, false),
            CPhysicalStore::ePending);
    }
    ASSERT_EQ(m_requester.Wait(), "2 ok");
    {
        Synchronization::CFrameworkLock lock;
        CConfigurationValue integer;
        integer.SetInteger(-7);
        ASSERT_EQ(m_tree.RequestWrite("\\system\\c", "new", integer, &m_requester, 3, false),
            CPhysicalStore::ePending);
    }
    ASSERT_EQ(m_requester.Wait(), "3 ok");
    {
        Synchronization::CFrameworkLock lock;
        ASSERT_EQ(
            m_tree.RequestDelete("\\system\\b", "odd", &m_requester, 4, true), CPhysicalStore::ePending);
    }
    ASSERT_EQ(m_requester.Wait(), "4 ok");
    // Request 4 was flagged as the last one, so the store now holds the transaction open until a
    // commit or rollback.
    EXPECT_EQ(m_store.GetState(), CPhysicalStoreDb2::eDb2WaitRollbackCommit);
    {
        Synchronization::CFrameworkLock lock;
        ASSERT_EQ(m_tree.RequestCommit(&m_requester, 5), CPhysicalStore::ePending);
    }
    ASSERT_EQ(m_requester.Wait(), "5 ok");
    EXPECT_EQ(Rows(),
        (std::vector<std::string> {"\\system\\a|key|2|0|c2VjcmV0|1",
            "\\system\\a|name|2|0|O'Brien's 100% \\ \"quoted\"|1", "\\system\\a|port|1|5060||0",
            "\\system\\c|new|1|-7||0"}));
}

TEST_F(PhysicalStoreDb2DriverTest, AMissingTableFailsTheLoadWithTheDatabaseText)
{
    Exec("DROP TABLE CONFIG");
    {
        Synchronization::CFrameworkLock lock;
        ASSERT_EQ(m_tree.RequestLoad(&m_requester, 1), CPhysicalStore::ePending);
    }
    const std::string sAnswer = m_requester.Wait();
    // The rest of the text comes from the driver, so just the start is compared.
    EXPECT_EQ(sAnswer.rfind("1 failed", 0), 0u) << sAnswer;
    EXPECT_EQ(m_store.GetState(), CPhysicalStoreDb2::eDb2Idle);
}

TEST_F(PhysicalStoreDb2DriverTest, ExitEndsEveryConnectionBeforeItReturns)
{
    uint32_t uiConnection = 0;
    {
        Synchronization::CFrameworkLock lock;
        ASSERT_TRUE(m_database.Open(7, uiConnection, "DRIVER=SQLite3;Database=" + m_sPath, "", "", &m_requester,
            Database::Dbs::kNoTimeout));
    }
    // The 0 is the return code for success, passed on from the connection itself, as no store
    // takes part in this test.
    ASSERT_EQ(m_requester.Wait(), "7 0");
    ASSERT_EQ(m_database.SetStatement(uiConnection, "SELECT COUNT(*) FROM CONFIG"), Database::Dbs::kSqlSuccess);

    m_database.Exit();
    // The connection is gone: nothing is taken or answered for it any more.
    EXPECT_NE(m_database.SetStatement(uiConnection, "SELECT 1"), Database::Dbs::kSqlSuccess);
    m_database.Execute(8, uiConnection, Database::Dbs::kNoTimeout);
    // Had request 8 been answered, a second line starting with "8" would stand in the list.
    Synchronization::CFrameworkLock lock;
    EXPECT_EQ(m_requester.Answers(), std::vector<std::string> {"7 0"});
}

} // namespace
} // namespace Zeq::Ng::Configuration
