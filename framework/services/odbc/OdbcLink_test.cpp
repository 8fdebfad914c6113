/*
 * Checks the ODBC link in two ways: against a scripted IOdbcApi that plays back return codes and
 * records call order, and against the real driver manager with an SQLite database. The scripted
 * tests cover answers a live driver rarely gives, such as failed handle allocation or an unknown
 * cancel result, and compare the recorded calls with the expected sequence. The driver tests share
 * a fixture that connects, recreates one table, and keeps a single statement handle which its
 * helpers and the test bodies use in turn. Because of that sharing, a row count has to be read
 * before the next helper prepares other text.
 */
#include "framework/services/odbc/OdbcLink.h"

#include "framework/services/odbc/OdbcTesting.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <sql.h>
#include <sqlext.h>
#include <vector>

namespace Zeq::Ng::Database {
namespace {

// The string is built on first use and then shared, so the driver tests meet in one database; that
// is why SetUp drops the table before creating it.
const std::string& DataSource()
{
    static const std::string sConnection = Testing::SqliteDataSource("test.db");
    return sConnection;
}

// Scripted answers: each call takes the next result of its name (success when
// none is left) and is recorded.
class CScriptedOdbcApi final : public IOdbcApi
{
public:
    // GetDiagRec gives this same answer on each call until a test replaces it; unlike the queued
    // results it is not used up.
    struct TDiagnostic
    {
        TOdbcReturn iResult = kOdbcSuccess;
        std::string sState;
        int32_t iNative = 0;
        std::string sMessage;
    };

    // Records the name before choosing the result, so failing calls appear in the sequence too. A
    // queue of {success, error} fails the second call and lets the third succeed again, as the
    // queue is then empty.
    TOdbcReturn Next(const char* pszName)
    {
        calls.push_back(pszName);
        std::deque<TOdbcReturn>& queue = results[pszName];
        if (queue.empty()) {
            return kOdbcSuccess;
        }
        const TOdbcReturn iResult = queue.front();
        queue.pop_front();
        return iResult;
    }

    // Hands out the addresses of eight ints in rotation, so each handle is non-null and the ninth
    // equals the first. The output is written even when the scripted result is a failure, so
    // callers have to go by the return code.
    TOdbcReturn AllocHandle(int16_t, TOdbcHandle, TOdbcHandle* pOutput) override
    {
        *pOutput = &m_handles[m_uiNext++ % 8];
        return Next("AllocHandle");
    }
    TOdbcReturn FreeHandle(int16_t, TOdbcHandle) override { return Next("FreeHandle"); }
    TOdbcReturn SetEnvAttr(TOdbcHandle, int32_t, intptr_t, int32_t) override { return Next("SetEnvAttr"); }
    TOdbcReturn Connect(TOdbcHandle, const std::string&, const std::string&, const std::string&) override
    {
        return Next("Connect");
    }
    TOdbcReturn Disconnect(TOdbcHandle) override { return Next("Disconnect"); }
    TOdbcReturn SetConnectAttr(TOdbcHandle, int32_t, intptr_t, int32_t) override { return Next("SetConnectAttr"); }
    TOdbcReturn EndTran(int16_t, TOdbcHandle, int16_t) override { return Next("EndTran"); }
    TOdbcReturn Prepare(TOdbcHandle, const std::string&) override { return Next("Prepare"); }
    TOdbcReturn BindParameter(TOdbcHandle, uint16_t, int16_t, int16_t, int16_t, TOdbcULen, int16_t, void*, TOdbcLen,
        TOdbcLen*) override
    {
        return Next("BindParameter");
    }
    TOdbcReturn BindCol(TOdbcHandle, uint16_t, int16_t, void*, TOdbcLen, TOdbcLen*) override
    {
        return Next("BindCol");
    }
    // The attribute is noted before the result is taken, so the one that fails is still in the
    // list.
    TOdbcReturn SetStmtAttr(TOdbcHandle, int32_t iAttribute, intptr_t, int32_t) override
    {
        attributes.push_back(iAttribute);
        return Next("SetStmtAttr");
    }
    TOdbcReturn Execute(TOdbcHandle) override { return Next("Execute"); }
    // The token is set whatever the result; the link must look at it only after kOdbcNeedData.
    TOdbcReturn ParamData(TOdbcHandle, void** ppToken) override
    {
        *ppToken = pToken;
        return Next("ParamData");
    }
    TOdbcReturn PutData(TOdbcHandle, void*, TOdbcLen) override { return Next("PutData"); }
    TOdbcReturn FetchScroll(TOdbcHandle, int16_t, TOdbcLen) override { return Next("FetchScroll"); }
    TOdbcReturn RowCount(TOdbcHandle, TOdbcLen* piCount) override
    {
        *piCount = 0;
        return Next("RowCount");
    }
    TOdbcReturn Cancel(TOdbcHandle) override { return Next("Cancel"); }
    // Bypasses Next: it is recorded in calls, but its result comes from diagnostic, so an entry
    // for it in results would have no effect.
    TOdbcReturn GetDiagRec(
        int16_t, TOdbcHandle, int16_t, std::string& sState, int32_t& iNative, std::string& sMessage) override
    {
        calls.push_back("GetDiagRec");
        sState = diagnostic.sState;
        iNative = diagnostic.iNative;
        sMessage = diagnostic.sMessage;
        return diagnostic.iResult;
    }

    // Keyed by the method name passed to Next. Assigning a new list to a name drops what an
    // earlier step left unused.
    std::map<std::string, std::deque<TOdbcReturn>> results;
    std::vector<std::string> calls;
    std::vector<int32_t> attributes;
    TDiagnostic diagnostic;
    void* pToken = nullptr;

private:
    int m_handles[8] = {};
    size_t m_uiNext = 0;
};

// Covers the text made from a diagnostic record, and the fixed texts used when no record can be
// read.
TEST(OdbcLink, DiagnosticTexts)
{
    struct TCase
    {
        CScriptedOdbcApi::TDiagnostic diagnostic;
        const char* pszText;
        const char* pszState;
        int32_t iNative;
    };
    // The last two rows carry a state, code and message although the read does not succeed, to
    // show that none of them reaches the caller. The "\r\n" row shows that a message emptied by
    // the trimming still gets its state and code.
    const TCase cases[] = {
        {{kOdbcSuccess, "42S02", -204, "table missing\r\n"}, "table missing -- SQLstate{42S02} NativeErrorCode{-204}",
            "42S02", -204},
        {{kOdbcSuccessWithInfo, "01004", 0, "x"}, "x -- SQLstate{01004} NativeErrorCode{0}", "01004", 0},
        {{kOdbcSuccess, "HY000", 1, "\r\n"}, " -- SQLstate{HY000} NativeErrorCode{1}", "HY000", 1},
        {{kOdbcNoData, "HY000", 5, "left"}, "No error message", "", 0},
        {{kOdbcError, "HY000", 5, "left"}, "Unknown error", "", 0},
    };
    for (const TCase& row : cases) {
        CScriptedOdbcApi api;
        api.diagnostic = row.diagnostic;
        // Declared after api so that it is destroyed first: the link keeps a reference to the api
        // for its whole life.
        COdbcLink link(api);
        std::string sText, sState;
        // A start value that no row expects, so the 0 of the failing rows proves that the output
        // was written.
        int32_t iNative = 99;
        link.ReadDiagnostics(COdbcLink::kHandleStmt, nullptr, &sText, &sState, &iNative);
        EXPECT_EQ(sText, row.pszText);
        EXPECT_EQ(sState, row.pszState);
        EXPECT_EQ(iNative, row.iNative);
        link.ReadDiagnostics(COdbcLink::kHandleStmt, nullptr, nullptr, nullptr, nullptr);
    }
}

// Fixes the order of driver calls for connecting, disconnecting and each way a connect can fail.
TEST(OdbcLink, ConnectAndDisconnectSequences)
{
    CScriptedOdbcApi api;
    COdbcLink link(api);
    std::string sText;
    EXPECT_EQ(link.Disconnect(&sText, nullptr, nullptr), kOdbcError);
    // Without a connection the link answers by itself and the driver is not called.
    EXPECT_TRUE(api.calls.empty());

    // A connect with information counts as connected, without diagnostics.
    api.results["Connect"] = {kOdbcSuccessWithInfo};
    EXPECT_EQ(link.Connect("dsn", "user", "secret", &sText, nullptr, nullptr), kOdbcSuccessWithInfo);
    EXPECT_TRUE(link.IsConnected());
    // The environment attribute comes between the two allocations because ODBC wants the version
    // declared on the environment before a connection handle is made from it. No GetDiagRec
    // appears, though the result was success with information.
    EXPECT_EQ(api.calls, (std::vector<std::string> {"AllocHandle", "SetEnvAttr", "AllocHandle", "Connect"}));
    api.calls.clear();
    EXPECT_EQ(link.Disconnect(&sText, nullptr, nullptr), kOdbcSuccess);
    EXPECT_EQ(api.calls, (std::vector<std::string> {"Disconnect", "FreeHandle", "FreeHandle"}));

    // A refused connect frees both handles after reading why.
    api.calls.clear();
    api.results["Connect"] = {kOdbcError};
    api.diagnostic = {kOdbcSuccess, "08001", 7, "no server"};
    std::string sState;
    EXPECT_EQ(link.Connect("dsn", "user", "secret", &sText, &sState, nullptr), kOdbcError);
    EXPECT_FALSE(link.IsConnected());
    EXPECT_EQ(sText, "no server -- SQLstate{08001} NativeErrorCode{7}");
    // GetDiagRec has to come before the handles are freed, since the diagnostic record belongs to
    // the connection handle and goes with it.
    EXPECT_EQ(api.calls, (std::vector<std::string> {"AllocHandle", "SetEnvAttr", "AllocHandle", "Connect",
                             "GetDiagRec", "Disconnect", "FreeHandle", "FreeHandle"}));

    // These two failures get fixed texts: the diagnostic still says "no server", yet that does not
    // show up. The single queued allocation error is used up by the first connect, so the second
    // gets past allocation and fails at the attribute.
    api.results["AllocHandle"] = {kOdbcError};
    EXPECT_EQ(link.Connect("dsn", "", "", &sText, nullptr, nullptr), kOdbcError);
    EXPECT_EQ(sText, "Unable to allocate environment handle");
    api.results["SetEnvAttr"] = {kOdbcError};
    EXPECT_EQ(link.Connect("dsn", "", "", &sText, nullptr, nullptr), kOdbcError);
    EXPECT_EQ(sText, "Unable to set environment attribute");
}

// The second of three attributes fails, so the rows-fetched counter, which would come third, must
// be missing from the recorded list.
TEST(OdbcLink, RowsetAttributesStopAtTheFirstFailure)
{
    CScriptedOdbcApi api;
    COdbcLink link(api);
    TOdbcULen uiFetched = 0;
    api.results["SetStmtAttr"] = {kOdbcSuccess, kOdbcError};
    EXPECT_EQ(link.SetRowsetAttributes(nullptr, 100, 0, &uiFetched, nullptr, nullptr, nullptr), kOdbcError);
    EXPECT_EQ(api.attributes, (std::vector<int32_t> {SQL_ATTR_ROW_ARRAY_SIZE, SQL_ATTR_ROW_BIND_TYPE}));
}

// Covers results that need the link's own wording, since the driver's diagnostics would not
// explain them.
TEST(OdbcLink, CancelAndPutDataResults)
{
    CScriptedOdbcApi api;
    COdbcLink link(api);
    // Only the address is used, as a non-null statement handle.
    int iStatement = 0;
    std::string sText, sState = "kept";
    int32_t iNative = 5;
    // A null statement is refused, and the preset "kept" and 5 must be cleared so that no stale
    // state stays beside the new text.
    EXPECT_EQ(link.CancelStatement(nullptr, &sText, &sState, &iNative), kOdbcError);
    EXPECT_EQ(sText, "Statement handle was NULL");
    EXPECT_TRUE(sState.empty());
    EXPECT_EQ(iNative, 0);
    // The first cancel gets the invalid handle code, the second a 7 that ODBC does not define. The
    // texts end in an address that changes from run to run, so only their beginnings are compared.
    api.results["Cancel"] = {kOdbcInvalidHandle, 7};
    link.CancelStatement(&iStatement, &sText, nullptr, nullptr);
    EXPECT_EQ(sText.rfind("Statement handle 0x", 0), 0u) << sText;
    EXPECT_EQ(link.CancelStatement(&iStatement, &sText, nullptr, nullptr), 7);
    EXPECT_EQ(sText.rfind("Unknown result (7) from SQLCancel on statement handle 0x", 0), 0u) << sText;

    std::map<void*, TOdbcParameterBinding> bindings;
    // Success where more data was expected is passed on as success, but the text tells of the
    // surprise and ends in the code received, 0.
    api.results["ParamData"] = {kOdbcSuccess};
    EXPECT_EQ(link.PutData(&iStatement, bindings, &sText, nullptr, nullptr), kOdbcSuccess);
    EXPECT_EQ(sText, "The SQLParamData did not return the expected SQL_NEED_DATA but 0");
    api.results["ParamData"] = {kOdbcNeedData};
    // The address of iNative serves as the token. The bindings map is still empty, so the lookup
    // fails and the link returns an error of its own.
    api.pToken = &iNative;
    EXPECT_EQ(link.PutData(&iStatement, bindings, &sText, nullptr, nullptr), kOdbcError);
    EXPECT_EQ(sText, "Could not find binding for parameter");
    char szData[] = "long text";
    // With the token now bound, the link sends the 9 characters, without the terminator, and asks
    // ParamData again; the queued success ends the exchange.
    bindings[&iNative] = {szData, 9};
    api.results["ParamData"] = {kOdbcNeedData, kOdbcSuccess};
    EXPECT_EQ(link.PutData(&iStatement, bindings, &sText, nullptr, nullptr), kOdbcSuccess);
}

// Through the SQLite ODBC driver.
class OdbcLinkDriverTest : public ::testing::Test
{
protected:
    // A fatal failure here, also one inside Run, makes the framework skip the test body, while
    // TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(OdbcSucceeded(link.Connect(DataSource(), "", "", &sText, &sState, &iNative))) << sText;
        Run("DROP TABLE IF EXISTS rows_250");
        Run("CREATE TABLE rows_250(id INTEGER, name VARCHAR(20))");
    }
    // The order matters: the statement goes while its connection is still open, and the
    // transaction ends before the disconnect, which ODBC refuses while one is active.
    void TearDown() override
    {
        if (statement != nullptr) {
            link.FreeStatement(statement, nullptr, nullptr, nullptr);
        }
        // Whatever a failed test left open ends, so the next one finds no lock.
        link.Rollback(nullptr, nullptr, nullptr);
        link.SetAutoCommit(true, nullptr, nullptr, nullptr);
        link.Disconnect(nullptr, nullptr, nullptr);
    }
    // Leaves the statement in place so that the caller can ask it for its row count. A failed
    // ASSERT returns only from this helper; the calling test is marked as failed but goes on.
    void Run(const std::string& sSql)
    {
        ASSERT_EQ(link.Prepare(statement, sSql, &sText, &sState, &iNative), kOdbcSuccess) << sText;
        // A searched change of no row answers SQL_NO_DATA.
        const TOdbcReturn iResult = link.Execute(statement, &sText, &sState, &iNative);
        ASSERT_TRUE(OdbcSucceeded(iResult) || iResult == kOdbcNoData) << sText;
    }
    // Inserts ids from iFrom up to but not including iTo, named "name <id>", in one transaction.
    // The bound variables are locals, so the statement must not be executed again after the return
    // without new bindings.
    void Insert(int iFrom, int iTo)
    {
        int32_t iId = 0;
        char szName[21] = {};
        TOdbcLen iNameLength = 0;
        ASSERT_EQ(link.Prepare(statement, "INSERT INTO rows_250 VALUES(?, ?)", &sText, nullptr, nullptr), 0) << sText;
        // The driver reads iId through this address at each Execute, which is why the loop counter
        // itself is bound. A null indicator means that the value is not NULL.
        ASSERT_EQ(link.BindParameter(statement, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &iId, 0, nullptr,
                      &sText, nullptr, nullptr),
            0)
            << sText;
        ASSERT_EQ(link.BindParameter(statement, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, szName,
                      sizeof(szName), &iNameLength, &sText, nullptr, nullptr),
            0)
            << sText;
        ASSERT_EQ(link.SetAutoCommit(false, &sText, nullptr, nullptr), 0) << sText;
        for (iId = iFrom; iId < iTo; ++iId) {
            // snprintf returns the length without the terminator, which is what the indicator must
            // hold: "name 12" gives 7.
            iNameLength = snprintf(szName, sizeof(szName), "name %d", iId);
            ASSERT_TRUE(OdbcSucceeded(link.Execute(statement, &sText, nullptr, nullptr))) << sText;
        }
        ASSERT_EQ(link.Commit(&sText, nullptr, nullptr), 0) << sText;
        ASSERT_EQ(link.SetAutoCommit(true, &sText, nullptr, nullptr), 0) << sText;
    }
    // Ignores the single results: if a step fails before a row is fetched, the -1 stays and the
    // caller's comparison fails. With auto-commit off, the SELECT itself opens a transaction that
    // the caller has to end.
    TOdbcLen Count()
    {
        int32_t iCount = -1;
        TOdbcLen iIndicator = 0;
        link.Prepare(statement, "SELECT COUNT(*) FROM rows_250", nullptr, nullptr, nullptr);
        link.BindColumn(statement, 1, SQL_C_SLONG, &iCount, 0, &iIndicator, nullptr, nullptr, nullptr);
        link.Execute(statement, nullptr, nullptr, nullptr);
        link.Fetch(statement, nullptr, nullptr, nullptr);
        return iCount;
    }

    // Uses the default api, so these calls reach the real driver manager.
    COdbcLink link;
    // Freed by TearDown, as the link leaves statement handles to their callers.
    TOdbcHandle statement = nullptr;
    std::string sText;
    std::string sState;
    int32_t iNative = 0;
};

// Braces keep ';', '=' and '{' inside the value, so "a;DRIVER=x" stays a user name. A '}' is
// refused in either field, and an empty field adds no keyword at all.
TEST(OdbcLink, UserAndPasswordAddNoKeywordsToAConnectionString)
{
    const struct {
        const char* pszUser;
        const char* pszPassword;
        const char* pszResult; // nullptr: refused
    } cases[] = {
        {"", "", "DRIVER=D"},
        {"anna", "", "DRIVER=D;UID={anna}"},
        {"", "p", "DRIVER=D;PWD={p}"},
        {"a;DRIVER=x", "b=c;{d", "DRIVER=D;UID={a;DRIVER=x};PWD={b=c;{d}"},
        {"a}", "", nullptr},
        {"", "x};DRIVER=y", nullptr},
    };
    for (const auto& c : cases) {
        std::string sResult = "unchanged";
        const bool bBuilt = BuildConnectionString("DRIVER=D", c.pszUser, c.pszPassword, sResult);
        EXPECT_EQ(bBuilt, c.pszResult != nullptr) << c.pszUser << " " << c.pszPassword;
        if (c.pszResult != nullptr) {
            EXPECT_EQ(sResult, c.pszResult);
        }
    }
}

// The same rule through a real connect: outside braces, DRIVER=Missing would be read as a keyword
// of its own.
TEST(OdbcLink, APasswordThatNamesADriverStaysAPassword)
{
    COdbcLink link;
    std::string sText;
    EXPECT_EQ(link.Connect(DataSource(), "", "x;DRIVER=Missing", &sText, nullptr, nullptr), kOdbcSuccess) << sText;
    EXPECT_TRUE(link.IsConnected());
    link.Disconnect(nullptr, nullptr, nullptr);

    COdbcLink refused;
    // Refused with the link's own text, and the link stays unconnected.
    EXPECT_EQ(refused.Connect(DataSource(), "", "x}", &sText, nullptr, nullptr), kOdbcError);
    EXPECT_EQ(sText, "A user name or password with '}' cannot go into a connection string");
    EXPECT_FALSE(refused.IsConnected());
}

TEST_F(OdbcLinkDriverTest, SyntaxErrorText)
{
    TOdbcReturn iResult = link.Prepare(statement, "SELEC 1", &sText, &sState, &iNative);
    // A driver may parse the text at Prepare or leave it until Execute, so the error is accepted
    // from either step.
    if (OdbcSucceeded(iResult)) {
        iResult = link.Execute(statement, &sText, &sState, &iNative);
    }
    EXPECT_EQ(iResult, kOdbcError);
    EXPECT_EQ(sText, "[SQLite]near \"SELEC\": syntax error (1) -- SQLstate{HY000} NativeErrorCode{1}");
    EXPECT_EQ(sState, "HY000");
    EXPECT_EQ(iNative, 1);
}

// Fetches 250 rows into column arrays of 100, which takes three filled fetches and a fourth that
// reports the end.
TEST_F(OdbcLinkDriverTest, TwoHundredFiftyRowsInRowsetsOfAHundred)
{
    Insert(0, 250);
    constexpr size_t kRows = 100;
    int32_t ids[kRows] = {};
    TOdbcLen idIndicators[kRows] = {};
    // Room for the 20 characters of the column and a terminator. The 21 given when binding is also
    // the step from one row's name to the next.
    char names[kRows][21] = {};
    TOdbcLen nameIndicators[kRows] = {};
    TOdbcULen uiFetched = 0;
    ASSERT_EQ(link.Prepare(statement, "SELECT id, name FROM rows_250 ORDER BY id", &sText, nullptr, nullptr), 0);
    // Must be set before the first Fetch: the arrays hold kRows entries, and the driver writes the
    // number of rows it really filled to uiFetched.
    ASSERT_EQ(link.SetRowsetAttributes(statement, kRows, SQL_BIND_BY_COLUMN, &uiFetched, &sText, nullptr, nullptr), 0)
        << sText;
    ASSERT_EQ(link.BindColumn(statement, 1, SQL_C_SLONG, ids, 0, idIndicators, &sText, nullptr, nullptr), 0);
    ASSERT_EQ(link.BindColumn(statement, 2, SQL_C_CHAR, names, 21, nameIndicators, &sText, nullptr, nullptr), 0);
    ASSERT_TRUE(OdbcSucceeded(link.Execute(statement, &sText, nullptr, nullptr))) << sText;
    std::vector<TOdbcULen> blocks;
    int32_t iNext = 0;
    TOdbcReturn iResult = kOdbcSuccess;
    while (OdbcSucceeded(iResult = link.Fetch(statement, &sText, nullptr, nullptr))) {
        blocks.push_back(uiFetched);
        // Goes only to uiFetched: in the last block just 50 entries belong to this fetch. iNext
        // runs on across blocks, which works because the query sorts by id.
        for (TOdbcULen i = 0; i < uiFetched; ++i, ++iNext) {
            ASSERT_EQ(ids[i], iNext);
            ASSERT_EQ(std::string(names[i]), "name " + std::to_string(iNext));
        }
    }
    EXPECT_EQ(iResult, kOdbcNoData);
    // The end of the rows leaves no diagnostic record, so the text is the fixed one.
    EXPECT_EQ(sText, "No error message");
    EXPECT_EQ(blocks, (std::vector<TOdbcULen> {100, 100, 50}));
}

// Follows one table of three rows through a change that matches nothing, a delete rolled back and
// a delete committed.
TEST_F(OdbcLinkDriverTest, RowCountsAndRollback)
{
    Insert(0, 3);
    Run("UPDATE rows_250 SET name = 'x' WHERE id > 100");
    TOdbcLen iCount = -1;
    // No id is above 100, so the count must be 0, replacing the preset -1.
    ASSERT_TRUE(OdbcSucceeded(link.RowCount(statement, iCount, &sText, nullptr, nullptr)));
    EXPECT_EQ(iCount, 0);
    ASSERT_EQ(link.SetAutoCommit(false, &sText, nullptr, nullptr), 0) << sText;
    Run("DELETE FROM rows_250");
    ASSERT_TRUE(OdbcSucceeded(link.RowCount(statement, iCount, &sText, nullptr, nullptr)));
    EXPECT_EQ(iCount, 3);
    ASSERT_EQ(link.Rollback(&sText, nullptr, nullptr), 0) << sText;
    // All three rows are back after the rollback. Auto-commit is still off, so the next delete
    // needs its own Commit before two remain.
    EXPECT_EQ(Count(), 3);
    Run("DELETE FROM rows_250 WHERE id = 0");
    ASSERT_EQ(link.Commit(&sText, nullptr, nullptr), 0) << sText;
    EXPECT_EQ(Count(), 2);
    // Back to auto-commit, which ends the reading transaction: a connection
    // with an open transaction does not disconnect and would keep its locks.
    ASSERT_EQ(link.SetAutoCommit(true, &sText, nullptr, nullptr), 0) << sText;
}

} // namespace
} // namespace Zeq::Ng::Database
