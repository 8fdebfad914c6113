/*
 * Checks that the query relays reach the listeners named in the query, with their arguments in
 * order, and that a query without listeners causes no calls. One recording listener fills every
 * role and turns each call into a line of text, so a single list shows both content and order.
 */
#include "framework/services/odbc/DbsConnectionPool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Zeq::Ng::Database::Dbs {
namespace {

using namespace _Private;

class CListener final : public IDbsQueryFixedReader,
                        public IDbsQueryNonQuery,
                        public IDbsQueryReader,
                        public IDbsQueryClosed,
                        public IDbsPoolHandler
{
public:
    void OnFixed1(uint32_t v, CDbsQuery*, uint32_t a) override { Note("fixed1", v, a); }
    void OnFixed2(uint32_t v, CDbsQuery*) override { Note("fixed2", v); }
    void OnFixed3(uint32_t v, CDbsQuery*, uint32_t a, uint32_t b) override { Note("fixed3", v, a, b); }
    void OnNonQuery1(uint32_t v, CDbsQuery*, uint32_t a) override { Note("nonquery1", v, a); }
    void OnNonQuery2(uint32_t v, CDbsQuery*, uint32_t a) override { Note("nonquery2", v, a); }
    void OnReader1(uint32_t v, CDbsQuery*, uint32_t a) override { Note("reader1", v, a); }
    void OnReader2(uint32_t v, CDbsQuery*) override { Note("reader2", v); }
    void OnReader3(uint32_t v, CDbsQuery*, uint32_t a, uint32_t b) override { Note("reader3", v, a, b); }
    void OnReader4(uint32_t v, CDbsQuery*) override { Note("reader4", v); }
    void OnClosed(uint32_t v, CDbsQuery*) override { Note("closed", v); }
    // Compares the address only: the hub has to hand the object pointer through unchanged.
    void OnObjectValue(void* pObject, uint32_t v) override { Note(pObject == this ? "object" : "other", v); }

    // Arguments an operation lacks are written as 0, so OnFixed2 with value 3 becomes "fixed2 3 0
    // 0".
    void Note(const char* pszWhat, uint32_t v, uint32_t a = 0, uint32_t b = 0)
    {
        calls.push_back(std::string(pszWhat) + " " + std::to_string(v) + " " + std::to_string(a) + " "
            + std::to_string(b));
    }
    std::vector<std::string> calls;
};

// Every number from 1 to 21 is used once, so a swapped, lost or misrouted argument changes the
// recorded text.
void RelayAll(CConnectionPool& pool, CDbsQuery* pQuery)
{
    pool.OnFixed1(1, pQuery, 2);
    pool.OnFixed2(3, pQuery);
    pool.OnFixed3(4, pQuery, 5, 6);
    pool.OnNonQuery1(7, pQuery, 8);
    pool.OnNonQuery2(9, pQuery, 10);
    pool.OnReader1(11, pQuery, 12);
    pool.OnReader2(13, pQuery);
    pool.OnReader3(14, pQuery, 15, 16);
    pool.OnReader4(17, pQuery);
    pool.OnClosed(18, pQuery);
    // The hub drops key notifications, so 19 to 21 appear in no expected list.
    pool.OnKey1(19);
    pool.OnKey2(20);
    pool.OnKey3(21);
}

TEST(DbsConnectionPool, RelaysToTheQuerysOwnListeners)
{
    CConnectionPool& pool = CConnectionPool::GetInstance();
    CListener listener;
    CDbsQuery query;
    query.pFixedReader = &listener;
    query.pNonQuery = &listener;
    query.pReader = &listener;
    query.pClosed = &listener;
    RelayAll(pool, &query);
    // The listener is both handler and object here, which is what makes the line read "object" and
    // not "other".
    pool.OnObject(listener, &listener, 22);
    EXPECT_EQ(listener.calls,
        (std::vector<std::string> {"fixed1 1 2 0", "fixed2 3 0 0", "fixed3 4 5 6", "nonquery1 7 8 0",
            "nonquery2 9 10 0", "reader1 11 12 0", "reader2 13 0 0", "reader3 14 15 16", "reader4 17 0 0",
            "closed 18 0 0", "object 22 0 0"}));

    // A query without listeners: every call is dropped.
    CDbsQuery silent;
    // The pool is shared and the listener still exists, so a relay that remembered the earlier
    // query would show up here.
    listener.calls.clear();
    RelayAll(pool, &silent);
    EXPECT_TRUE(listener.calls.empty());
}

} // namespace
} // namespace Zeq::Ng::Database::Dbs
