/*
 * Drives the DB2 store step by step against a fake database that records calls and never answers
 * by itself. A test makes a request, checks the recorded statement and bindings, then hands the
 * store a return code and checks the new state and the answers. No threads are involved, so each
 * transition happens inside the call that causes it. The load, the INSERT with its UPDATE
 * fallback, the queue of waiting requests, commits and the check of the schema name are covered
 * this way.
 */
#include "framework/config/PhysicalStoreDb2.h"

#include "framework/core/FrameworkLock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace Zeq::Ng::Configuration {
namespace {

using namespace Database::Dbs;
using EState = CPhysicalStoreDb2::EState;

// Records what the store asks of the database; the test answers by hand.
class CFakeDatabase : public IDatabaseAccess
{
public:
    // What the store passed when binding a column. The pointers lead into the store's own row
    // buffer, so a test can fill in rows as a driver would.
    struct TColumn
    {
        int16_t iCType;
        char* pBuffer;
        int64_t iLength;
        int64_t* piIndicator;
    };

    bool Open(uint32_t, uint32_t& uiConnection, const std::string& sDataSource, const std::string&,
        const std::string&, IDbs*, int32_t) override
    {
        // Accepts the connection request at once, but the connection counts as open for the store
        // only when the test delivers a successful result.
        calls.push_back("open " + sDataSource);
        uiConnection = 7;
        return true;
    }
    void Close(uint32_t) override { calls.push_back("close"); }
    int16_t SetStatement(uint32_t, const std::string& sStatement, std::string*, std::string*, int32_t*) override
    {
        calls.push_back("prepare " + sStatement);
        // Bindings belong to one statement, so the list holds just those made since the latest
        // prepare. This lets a test compare the UPDATE's values without those of the INSERT before
        // it.
        parameters.clear();
        return iPrepareResult;
    }
    int16_t BindParameter(uint32_t, uint16_t, int32_t iValue) override
    {
        parameters.push_back(std::to_string(iValue));
        return kSqlSuccess;
    }
    int16_t BindParameter(uint32_t, uint16_t, const std::string& sText) override
    {
        // The quotes tell a bound text from a bound integer: the text 2 is recorded as '2', the
        // integer as plain 2.
        parameters.push_back("'" + sText + "'");
        return kSqlSuccess;
    }
    int16_t BindColumn(uint32_t, uint16_t, int16_t iCType, void* pBuffer, int64_t iLength, int64_t* piIndicator,
        std::string*, std::string*, int32_t*) override
    {
        columns.push_back(TColumn {iCType, static_cast<char*>(pBuffer), iLength, piIndicator});
        return kSqlSuccess;
    }
    int16_t SetRowsetAttributes(uint32_t, uint32_t uiRows, uint32_t uiRowSize, uint64_t* puiRowsFetched,
        std::string*, std::string*, int32_t*) override
    {
        // The store sets these once per load. PutRow needs the row size to find a row and the
        // fetched-rows pointer to report how many there are.
        this->uiRows = uiRows;
        this->uiRowSize = uiRowSize;
        this->puiRowsFetched = puiRowsFetched;
        return kSqlSuccess;
    }
    void Execute(uint32_t, uint32_t, int32_t) override { calls.push_back("execute"); }
    void ExecuteDirect(uint32_t, uint32_t, const std::string& sSql, int32_t) override
    {
        calls.push_back("execute " + sSql);
    }
    void FetchNext(uint32_t, uint32_t, int32_t) override { calls.push_back("fetch"); }
    void Commit(uint32_t, uint32_t) override { calls.push_back("commit"); }
    void Rollback(uint32_t, uint32_t) override { calls.push_back("rollback"); }

    // Writes one row of the load into the bound row-wise buffer.
    void PutRow(uint32_t uiRow, const char* pszKey, const char* pszName, int16_t iType, int32_t iInteger,
        const char* pszString, int16_t iEncrypted)
    {
        // Row-wise binding: a column's address in row n is its address in row 0 plus n times the
        // row size, so row 2 lies two row sizes further on. The columns must have been bound and
        // the row size set before this is used.
        const auto column = [&](int i) { return columns[i].pBuffer + uiRow * uiRowSize; };
        const auto indicator = [&](int i) {
            // The stride is in bytes, hence the step through char* before going back to the
            // indicator's type.
            return reinterpret_cast<int64_t*>(
                reinterpret_cast<char*>(columns[i].piIndicator) + uiRow * uiRowSize);
        };
        // The texts must fit the bound lengths including their terminating zero. Rows have to be
        // put in ascending order, as the fetched count is set to the index of the latest row plus
        // one: after rows 0, 1 and 2 it is 3.
        std::strcpy(column(0), pszKey);
        std::strcpy(column(1), pszName);
        std::memcpy(column(2), &iType, 2);
        std::memcpy(column(3), &iInteger, 4);
        std::strcpy(column(4), pszString);
        std::memcpy(column(5), &iEncrypted, 2);
        // An indicator that is not ODBC's negative null mark tells the reader that the column has
        // a value.
        for (int i = 0; i < 6; ++i) {
            *indicator(i) = 1;
        }
        *puiRowsFetched = uiRow + 1;
    }

    std::string Last() const { return calls.empty() ? std::string() : calls.back(); }

    std::vector<std::string> calls;
    std::vector<std::string> parameters;
    std::vector<TColumn> columns;
    uint32_t uiRows = 0;
    uint32_t uiRowSize = 0;
    uint64_t* puiRowsFetched = nullptr;
    int16_t iPrepareResult = kSqlSuccess;
};

// Collects the answers in order.
class CAnswers : public IPhysicalStore
{
public:
    void OnResult(TResultContext* pContext, bool bSuccess, const std::string& sText, bool bLastOne) override
    {
        // Builds lines such as "5 failed boom last": the reference of the request, the outcome,
        // the text if there is one, and the flag for the last request.
        answers.push_back(std::to_string(pContext->uiClientReference) + (bSuccess ? " ok" : " failed")
            + (sText.empty() ? "" : " " + sText) + (bLastOne ? " last" : ""));
        // An answered context belongs to the receiver, so it is freed here.
        delete pContext;
    }
    std::vector<std::string> answers;
};

class PhysicalStoreDb2Test : public ::testing::Test
{
protected:
    void SetUp() override { m_store.SetParameters("DSN", "user", "secret", "NG"); }

    // Ownership goes to the store with the request and comes back with the answer. A request that
    // is not taken leaves the context with the caller.
    TResultContext* Context(uint32_t uiReference) { return new TResultContext {uiReference, nullptr}; }
    // Plays the database's reply to whatever is outstanding. The reference passed is 0 each time,
    // so the store has to tell from its state which step has just ended.
    void Answer(int16_t iReturnCode, const std::string& sState = std::string(), const std::string& sText = "")
    {
        m_store.OnDbsResult(0, false, iReturnCode, sState, sText, 0);
    }
    // Connects for writing: state 3.
    void MakeReady()
    {
        ASSERT_EQ(m_store.Open(&m_answers, Context(1)), CPhysicalStore::ePending);
        Answer(kSqlSuccess);
        ASSERT_EQ(m_store.GetState(), EState::eDb2Ready);
        // Drops the "1 ok" of the connection so that a test sees its own answers only. The
        // recorded calls stay, which is why the tests look at them from the end.
        m_answers.answers.clear();
    }
    uint32_t WriteText(uint32_t uiReference, const std::string& sText, bool bLastOne)
    {
        return m_store.Write(
            "\\k", "v", CConfigurationValue(sText), &m_answers, Context(uiReference), bLastOne);
    }

    // Stands first so that it is taken before the other members are built and released after they
    // are gone. The whole test, including the stores made inside loops, runs under the framework
    // lock.
    Synchronization::CFrameworkLock m_lock;
    CFakeDatabase m_database;
    CConfigurationStore m_tree;
    CPhysicalStoreDb2 m_store {m_database, m_tree};
    CAnswers m_answers;
};

TEST_F(PhysicalStoreDb2Test, LoadReadsEveryDataTypeThroughTheRowBuffer)
{
    ASSERT_EQ(m_store.Load(&m_answers, Context(9)), CPhysicalStore::ePending);
    EXPECT_EQ(m_database.Last(), "open DSN");
    EXPECT_EQ(m_store.GetState(), EState::eDb2OpenDbsWaitResult);
    // The successful connection makes the store go straight on with the load: it prepares the
    // SELECT, binds the six columns and executes, without another request from outside.
    Answer(kSqlSuccess);
    EXPECT_EQ(m_store.GetState(), EState::eDb2SelectExecute);
    ASSERT_EQ(m_database.columns.size(), 6u);
    EXPECT_EQ(m_database.uiRows, CPhysicalStoreDb2::kRowsPerFetch);
    const std::vector<int16_t> types = {kCChar, kCChar, kCShort, kCLong, kCChar, kCShort};
    // Text columns have room for the terminating zero: 500 characters need 501 bytes, 100 need 101
    // and 1024 need 1025. The short and long columns take 2 and 4 bytes.
    const std::vector<int64_t> lengths = {501, 101, 2, 4, 1025, 2};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(m_database.columns[i].iCType, types[i]) << i;
        EXPECT_EQ(m_database.columns[i].iLength, lengths[i]) << i;
    }
    EXPECT_EQ(
        m_database.calls[1], "prepare SELECT KEY,VALUE,DATATYPE,INTEGER,STRING,ENCRYPTED FROM \"NG\".CONFIG");
    Answer(kSqlSuccess); // executed
    EXPECT_EQ(m_database.Last(), "fetch");
    m_database.PutRow(0, "\\system\\a", "port", 1, 5060, "", 0);
    m_database.PutRow(1, "\\system\\a", "secret", 2, 0, "c2VjcmV0", 1);
    m_database.PutRow(2, "\\system\\a", "odd", 3, 0, "", 0);
    Answer(kSqlSuccessWithInfo); // a rowset with information still counts
    // The end of the data completes the load. The request is answered once, here, and not for each
    // rowset.
    Answer(kSqlNoData);
    EXPECT_EQ(m_store.GetState(), EState::eDb2Ready);
    EXPECT_EQ(m_answers.answers, std::vector<std::string> {"9 ok"});

    CConfigurationValue value;
    ASSERT_TRUE(m_tree.GetValue("\\system\\a", "port", value));
    EXPECT_EQ(value.GetInteger(), 5060);
    ASSERT_TRUE(m_tree.GetValue("\\system\\a", "secret", value));
    EXPECT_EQ(value.GetString(), "c2VjcmV0");
    EXPECT_TRUE(value.IsEncrypted());
    ASSERT_TRUE(m_tree.GetValue("\\system\\a", "odd", value));
    // An unknown data type does not stop the load; the value gets this text in place of its
    // content. The spelling is part of what is compared.
    EXPECT_EQ(value.GetString(), "Unkown datatype");
}

// The store always tries INSERT first and turns to UPDATE when SQLSTATE 23000, an integrity
// constraint violation, shows that the row is there already. The requester sees one answer for
// both steps.
TEST_F(PhysicalStoreDb2Test, AnExistingRowTakesUpdateWithTheTextBound)
{
    MakeReady();
    ASSERT_EQ(WriteText(2, "it's 100%% \\ ok", false), CPhysicalStore::ePending);
    // The execute is the latest call, so the prepare is the one before it.
    EXPECT_EQ(m_database.calls.end()[-2],
        "prepare INSERT INTO \"NG\".CONFIG(KEY,VALUE,DATATYPE,INTEGER,STRING,ENCRYPTED) VALUES (?,?,?,?,?,?)");
    // Data type 2 marks a text, and its unused INTEGER column is written as 0. The doubled percent
    // sign stays doubled, since the text is bound and never formatted.
    EXPECT_EQ(m_database.parameters,
        (std::vector<std::string> {"'\\k'", "'v'", "2", "0", "'it's 100%% \\ ok'", "0"}));
    Answer(kSqlError, "23000", "unique constraint");
    EXPECT_EQ(m_store.GetState(), EState::eDb2UpdateExecute);
    EXPECT_EQ(m_database.calls.end()[-2],
        "prepare UPDATE \"NG\".CONFIG SET INTEGER = ?, STRING = ?, DATATYPE = ?, "
        "ENCRYPTED = ? WHERE KEY = ? and VALUE = ?");
    // The UPDATE has its placeholders in another order than the INSERT: the new content first, the
    // two key columns last. Bindings kept in INSERT order would write to the wrong columns.
    EXPECT_EQ(m_database.parameters,
        (std::vector<std::string> {"0", "'it's 100%% \\ ok'", "2", "0", "'\\k'", "'v'"}));
    Answer(kSqlSuccess);
    EXPECT_EQ(m_store.GetState(), EState::eDb2Ready);
    EXPECT_EQ(m_answers.answers, std::vector<std::string> {"2 ok"});

    // Any other failure of the INSERT fails the write without an UPDATE.
    ASSERT_EQ(WriteText(3, "x", false), CPhysicalStore::ePending);
    // 42S02 means that the table was not found, so an UPDATE could not help either. The store
    // closes the connection and returns to idle.
    Answer(kSqlError, "42S02", "no such table");
    EXPECT_EQ(m_database.Last(), "close");
    EXPECT_EQ(m_store.GetState(), EState::eDb2Idle);
    EXPECT_EQ(m_answers.answers.back(), "3 failed no such table");
}

// Each case brings a new store into a state through its setup steps, delivers one more return
// code, and checks the resulting state and the one answer it causes. The reference in the answer
// names the request: 1 for open, 2 for write, 4 for delete and 5 for commit.
TEST_F(PhysicalStoreDb2Test, StateTable)
{
    struct Case
    {
        const char* pszWhat;
        // Brings the store into the state under test.
        std::vector<std::string> setup;
        int16_t iReturnCode;
        EState eExpected;
        const char* pszAnswer;
    };
    // Steps: "open", "write", "last" (a write flagged last one), "delete", "commit", or a return code.
    const Case cases[] = {
        {"connect for writing", {"open"}, kSqlSuccess, EState::eDb2Ready, "1 ok"},
        {"connect fails", {"open"}, kSqlError, EState::eDb2Idle, "1 failed boom"},
        {"insert done", {"open", "0", "write"}, kSqlSuccess, EState::eDb2Ready, "2 ok"},
        {"insert with information", {"open", "0", "write"}, kSqlSuccessWithInfo, EState::eDb2Ready, "2 ok"},
        {"last insert waits for commit", {"open", "0", "last"}, kSqlSuccess, EState::eDb2WaitRollbackCommit,
            "2 ok last"},
        {"update fails", {"open", "0", "write", "-1"}, kSqlError, EState::eDb2Idle, "2 failed boom"},
        {"delete of a missing row", {"open", "0", "delete"}, kSqlNoData, EState::eDb2Ready, "4 ok"},
        {"commit done", {"open", "0", "last", "0", "commit"}, kSqlSuccess, EState::eDb2Ready, "5 ok last"},
        {"commit fails", {"open", "0", "last", "0", "commit"}, kSqlError, EState::eDb2Idle,
            "5 failed boom last"},
    };
    // A new database, tree and store for each case keep one case's queue and connection state out
    // of the next.
    for (const auto& c : cases) {
        CFakeDatabase database;
        CConfigurationStore tree;
        CPhysicalStoreDb2 store(database, tree);
        store.SetParameters("DSN", "", "", "NG");
        CAnswers answers;
        for (const std::string& sStep : c.setup) {
            if (sStep == "open") {
                store.Open(&answers, Context(1));
            } else if (sStep == "write" || sStep == "last") {
                store.Write("\\k", "v", CConfigurationValue("t"), &answers, Context(2), sStep == "last");
            } else if (sStep == "delete") {
                store.Delete("\\k", "v", &answers, Context(4), false);
            } else if (sStep == "commit") {
                store.Commit(&answers, Context(5));
            } else {
                // Setup codes carry SQLSTATE 23000, so a "-1" after a write means a duplicate row
                // and moves the store on to the UPDATE. In "update fails" the final error then
                // meets the UPDATE, giving "2 failed boom".
                store.OnDbsResult(0, false, static_cast<int16_t>(std::stoi(sStep)), "23000", "", 0);
            }
        }
        // Answers to the setup steps are not under test; the final code must produce exactly one.
        answers.answers.clear();
        // HY000 is the general error state. Unlike 23000 it does not lead to an UPDATE, so an
        // error here ends the request.
        store.OnDbsResult(0, false, c.iReturnCode, "HY000", c.iReturnCode == kSqlError ? "boom" : "", 0);
        EXPECT_EQ(store.GetState(), c.eExpected) << c.pszWhat;
        EXPECT_EQ(answers.answers, std::vector<std::string> {c.pszAnswer}) << c.pszWhat;
    }
}

TEST_F(PhysicalStoreDb2Test, AFailureCancelsTheWaitingRequestsInOrder)
{
    MakeReady();
    // This write starts its INSERT at once; the three requests after it wait in the store's queue.
    WriteText(10, "a", false);
    WriteText(11, "b", false);
    m_store.Delete("\\k", "w", &m_answers, Context(12), false);
    WriteText(13, "d", true);
    Answer(kSqlError, "08S01", "link lost");
    // The running request gets the database's text, the waiting ones a fixed one. Request 13 keeps
    // its last-one flag, so a caller counting on that flag still sees its batch end.
    EXPECT_EQ(m_answers.answers,
        (std::vector<std::string> {"10 failed link lost", "11 failed Cancelling connection...",
            "12 failed Cancelling connection...", "13 failed Cancelling connection... last"}));
    EXPECT_EQ(m_store.GetState(), EState::eDb2Idle);
    // Waiting requests then queue up until the next open connects.
    WriteText(14, "e", false);
    EXPECT_TRUE(m_answers.answers.size() == 4);
    m_store.Open(&m_answers, Context(15));
    Answer(kSqlSuccess);
    // The open is answered before the waiting write 14 starts. That write then runs without a
    // further call, which is why the store is in the insert state and not in ready.
    EXPECT_EQ(m_answers.answers.back(), "15 ok");
    EXPECT_EQ(m_store.GetState(), EState::eDb2InsertExecute);
}

TEST_F(PhysicalStoreDb2Test, RequestsWithoutUseInTheStateAreNotTaken)
{
    // The caller keeps a context that is not taken.
    const auto notTaken = [this](uint32_t (CPhysicalStoreDb2::*request)(IPhysicalStore*, TResultContext*)) {
        // The request is given the bare pointer and the smart pointer keeps ownership, which is
        // right only as long as the store refuses the request.
        std::unique_ptr<TResultContext> pContext(Context(1));
        return (m_store.*request)(&m_answers, pContext.get()) == CPhysicalStore::eNotTaken;
    };
    EXPECT_TRUE(notTaken(&CPhysicalStoreDb2::Commit)) << "nothing to commit while idle";
    MakeReady();
    EXPECT_TRUE(notTaken(&CPhysicalStoreDb2::Rollback));
    EXPECT_TRUE(notTaken(&CPhysicalStoreDb2::Load));
    EXPECT_TRUE(notTaken(&CPhysicalStoreDb2::Open));
    // A refusal is told by the return value alone; no answer follows it.
    EXPECT_TRUE(m_answers.answers.empty());
    // An empty value has nothing to store and succeeds at once.
    EXPECT_EQ(m_store.Write("\\k", "v", CConfigurationValue(), &m_answers, Context(4), false),
        CPhysicalStore::ePending);
    // The answer arrived before Write returned, although Write reports the request as pending. A
    // caller must therefore be ready for its answer inside the call.
    EXPECT_EQ(m_answers.answers, std::vector<std::string> {"4 ok"});
}

TEST_F(PhysicalStoreDb2Test, ASchemaNameThatIsNoIdentifierIsRefused)
{
    m_store.SetParameters("DSN", "", "", "NG.CONFIG; DROP TABLE X; --");
    m_store.Load(&m_answers, Context(1));
    // The connection itself succeeds. The name is refused when the SELECT is about to be built, so
    // the load fails there and nothing is prepared.
    Answer(kSqlSuccess);
    EXPECT_EQ(m_answers.answers, std::vector<std::string> {"1 failed Error preparing statement"});
    for (const std::string& sCall : m_database.calls) {
        EXPECT_EQ(sCall.find("prepare"), std::string::npos) << sCall;
    }
}

// The schema name cannot be bound as a parameter and becomes part of the statement text, so its
// form is checked. Up to 128 characters pass and 129 do not; a leading digit, a quote and bytes
// outside ASCII are refused as well.
TEST_F(PhysicalStoreDb2Test, SchemaNamesAreCheckedAndQuotedInUpperCase)
{
    struct TCase
    {
        std::string sSchema;
        std::string sTable; // empty: refused
    };
    const TCase cases[] = {
        {"ng_1", "\"NG_1\".CONFIG"},
        {"_x", "\"_X\".CONFIG"},
        {std::string(128, 'a'), "\"" + std::string(128, 'A') + "\".CONFIG"},
        {std::string(129, 'a'), ""},
        {"1ng", ""},
        {"n\"g", ""},
        {"\xc3\xa9", ""},
    };
    for (const TCase& c : cases) {
        CFakeDatabase database;
        CConfigurationStore tree;
        CPhysicalStoreDb2 store(database, tree);
        store.SetParameters("DSN", "", "", c.sSchema);
        CAnswers answers;
        store.Load(&answers, Context(1));
        store.OnDbsResult(0, false, kSqlSuccess, "", "", 0);
        if (c.sTable.empty()) {
            EXPECT_EQ(answers.answers, std::vector<std::string> {"1 failed Error preparing statement"}) << c.sSchema;
            continue;
        }
        // The statement is the second call, after the open, so there must be two calls before it
        // is read.
        ASSERT_GE(database.calls.size(), 2u) << c.sSchema;
        EXPECT_EQ(database.calls[1], "prepare SELECT KEY,VALUE,DATATYPE,INTEGER,STRING,ENCRYPTED FROM " + c.sTable);
    }
}

} // namespace
} // namespace Zeq::Ng::Configuration
