/*
 * Checks the table against hand-worked examples, small random models and each key type in turn.
 * The helpers at the top read a table back in list order, in key order or as a count of index
 * nodes, and the tests compare these with what inserts, deletes and searches should leave behind.
 * Reads write the found key, data and sequence into the caller's variables and may move the
 * cursor, so the order of calls inside a test is part of what it checks. KeyCase supplies random
 * values and an independent order for each key type, which the typed test uses to sort its own
 * copy.
 */
#include "framework/messaging/MemDbsTable.h"

#include "framework/messaging/MemDbsCombi.h"
#include "framework/messaging/MemDbsMW.h"
#include "framework/messaging/MemDbsSZ.h"
#include "framework/messaging/MemDbsScalarKeys.h"
#include "framework/messaging/MemDbsString.h"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace Zeq::Ng {
namespace {

using UIntTable = CMemDbsTable<CMemDbsUInt, int>;

// The index nodes are counted from the bytes in use, reckoned at five pointers a node, so this has
// to follow a change to the node's layout. The row statistics are fetched only because the call
// returns both.
template<class Table> uint32_t NodesInUse(const Table& table)
{
    TMemDbsPoolStatistics nodes;
    TMemDbsPoolStatistics rows;
    table.GetMemoryUsage(nodes, rows);
    return nodes.uiUsedBytes / static_cast<uint32_t>(5 * sizeof(void*));
}

// Data in list order, read with GetHead and GetNextInList (moves the cursor).
template<class Table> std::vector<int> ListOf(Table& table)
{
    std::vector<int> list;
    typename Table::TValue key {};
    int data;
    // Each step goes on from the cursor that the previous read left, so nothing else may read or
    // insert in this loop.
    for (int32_t r = table.GetHead(key, data); r != 0; r = table.GetNextInList(key, data)) {
        list.push_back(data);
    }
    return list;
}

// (key, data, sequence) in key order, walked with the duplicate reads.
std::vector<std::tuple<uint32_t, int, uint32_t>> KeyOrderOf(UIntTable& table)
{
    std::vector<std::tuple<uint32_t, int, uint32_t>> rows;
    uint32_t uiKey = 0;
    int data = 0;
    // GetFirst reports no sequence. The 0 set here is that of the first row, and GetNextDuplicate
    // needs it to find the row after it.
    uint32_t uiSequence = 0;
    if (table.GetFirst(uiKey, data) == 0) {
        return rows;
    }
    rows.emplace_back(uiKey, data, 0);
    while (table.GetNextDuplicate(uiKey, data, uiSequence) != 0) {
        rows.emplace_back(uiKey, data, uiSequence);
    }
    return rows;
}

TEST(MemDbsTable, EmptyTableFindsNothing)
{
    // The checks hold for each kind alike: reads, updates and deletes on an empty table report 0,
    // and the count stays 0.
    for (uint32_t uiKind : {0u, 1u, 2u}) {
        UIntTable table(uiKind);
        uint32_t uiKey = 5;
        int data = 0;
        int* pData = nullptr;
        uint32_t uiSequence = 0;
        EXPECT_EQ(table.Get(5, data), 0);
        EXPECT_EQ(table.Get(5, pData), 0);
        EXPECT_EQ(table.Update(5, 1), 0);
        EXPECT_EQ(table.Delete(5), 0);
        EXPECT_EQ(table.GetFirst(uiKey, data), 0);
        EXPECT_EQ(table.GetNext(uiKey, data), 0);
        EXPECT_EQ(table.GetCeiling(uiKey, data), 0);
        EXPECT_EQ(table.GetFloor(uiKey, data), 0);
        EXPECT_EQ(table.GetHead(uiKey, data), 0);
        EXPECT_EQ(table.GetNextInList(uiKey, data), 0);
        EXPECT_EQ(table.GetLast(uiKey, data, uiSequence), 0);
        EXPECT_EQ(table.GetCount(), 0);
    }
}

// The keys 1 and 2 differ only in their lowest two bits, so their paths part as late as possible
// and need the longest chain of nodes. The node counts show that the chain is built only when a
// second key forces it and goes away again with that key.
TEST(MemDbsTable, IndexShapeOfTwoKeys)
{
    UIntTable table(eMemDbsUnique);
    ASSERT_EQ(table.Insert(1, 10), 1);
    EXPECT_EQ(NodesInUse(table), 0u); // row 1 hangs in a root slot
    ASSERT_EQ(table.Insert(2, 20), 1);
    EXPECT_EQ(NodesInUse(table), 15u); // levels 1 to 15, parting at the last
    // A refused insert must not leave nodes behind, so the count is taken again after it.
    EXPECT_EQ(table.Insert(2, 21), 0);
    EXPECT_EQ(NodesInUse(table), 15u);
    ASSERT_EQ(table.Delete(2), 1);
    // With key 2 gone the remaining row hangs in the root slot again. The reads that follow make
    // sure it can still be reached there, by key and as the first row.
    EXPECT_EQ(NodesInUse(table), 0u);
    int data = 0;
    EXPECT_EQ(table.Get(1, data), 1);
    EXPECT_EQ(data, 10);
    uint32_t uiKey = 0;
    EXPECT_EQ(table.GetFirst(uiKey, data), 1);
    EXPECT_EQ(uiKey, 1u);
}

TEST(MemDbsTable, IndexShapeOfDuplicates)
{
    UIntTable table(eMemDbsDuplicates);
    table.Insert(7, 0);
    EXPECT_EQ(NodesInUse(table), 0u);
    // The second row of a key is what forces the sequence levels into being; a single row needs
    // none.
    table.Insert(7, 1);
    EXPECT_EQ(NodesInUse(table), 16u); // the boundary node and 15 sequence levels
    table.Insert(7, 2);
    // Sequence 2 finds its place in nodes that sequences 0 and 1 already use, so the count stays
    // at 16.
    EXPECT_EQ(NodesInUse(table), 16u);
    EXPECT_EQ(KeyOrderOf(table),
        (std::vector<std::tuple<uint32_t, int, uint32_t>> {{7, 0, 0}, {7, 1, 1}, {7, 2, 2}}));
    table.Delete(7);
    // The first delete removes data 0 and moves data 2 from sequence 2 to 0. The second removes
    // data 2 and moves data 1 into its place, so data 1 is what remains.
    table.Delete(7);
    EXPECT_EQ(NodesInUse(table), 0u);
    int data = -1;
    EXPECT_EQ(table.Get(7, data), 1);
    EXPECT_EQ(data, 1);
}

TEST(MemDbsTable, SecondRowOfAKeyByKind)
{
    struct Case
    {
        uint32_t uiKind;
        int32_t iResult;
        int32_t iCount;
        int iData; // Get's data afterwards
    };
    // Inserting 9 under the existing key 3 is refused by the unique kind, overwrites the data in
    // the replace kind and adds a third row for duplicates. In the last case Get still returns 1,
    // because it reads sequence 0.
    const Case cases[] = {{eMemDbsUnique, 0, 2, 1}, {eMemDbsReplace, 1, 2, 9}, {eMemDbsDuplicates, 1, 3, 1}};
    for (const Case& c : cases) {
        UIntTable table(c.uiKind);
        table.Insert(3, 1);
        table.Insert(4, 2);
        uint32_t uiKey = 0;
        int data = 0;
        ASSERT_EQ(table.GetHead(uiKey, data), 1); // cursor on the first row
        EXPECT_EQ(table.Insert(3, 9), c.iResult) << c.uiKind;
        EXPECT_EQ(table.GetCount(), c.iCount) << c.uiKind;
        EXPECT_EQ(table.Get(3, data), 1);
        EXPECT_EQ(data, c.iData) << c.uiKind;
        // Duplicates are left out because there the insert adds a row to the list and moves the
        // cursor to it.
        if (c.uiKind != eMemDbsDuplicates) {
            // Neither the list nor the cursor moved.
            table.GetHead(uiKey, data);
            table.Insert(3, 5);
            // GetHead left the cursor on key 3, so key 4 comes next only if the second insert of
            // key 3 did not disturb the cursor.
            EXPECT_EQ(table.GetNextInList(uiKey, data), 1);
            EXPECT_EQ(uiKey, 4u);
            EXPECT_EQ(ListOf(table), (std::vector<int> {c.uiKind == eMemDbsReplace ? 5 : 1, 2}));
        }
    }
}

TEST(MemDbsTable, ReplacementKeepsTheStoredLetterCase)
{
    CMemDbsTable<CMemDbsString<40>, int> table(eMemDbsReplace);
    table.Insert("Alice", 1);
    // The two spellings are one key after folding, so this counts as a replacement and reports 1.
    EXPECT_EQ(table.Insert("ALICE", 2), 1);
    EXPECT_EQ(table.GetCount(), 1);
    std::string key;
    int data = 0;
    EXPECT_EQ(table.GetFirst(key, data), 1);
    // Only the data is taken from the second insert; the row keeps the key it was first stored
    // with.
    EXPECT_EQ(key, "Alice");
    EXPECT_EQ(data, 2);
}

// A whole walk is recorded and later walks of the unchanged table step
// through its rows; a walk broken off by another key records nothing, and
// a change ends the walk in progress.
TEST(MemDbsTable, OrderedWalksOverChanges)
{
    CMemDbsTable<CMemDbsString<40>, int> table(eMemDbsReplace);
    int i = 0;
    for (const char* pszKey : {"delta", "alpha", "charlie", "bravo"}) {
        table.Insert(pszKey, ++i);
    }
    const auto walk = [&table] {
        std::vector<std::string> keys;
        std::string key;
        int data = 0;
        // GetNext receives the very key the last read handed out, which is how the table can tell
        // that a walk is being continued.
        for (int32_t r = table.GetFirst(key, data); r != 0; r = table.GetNext(key, data)) {
            keys.push_back(key + "=" + std::to_string(data));
        }
        return keys;
    };
    std::string key;
    int data = 0;
    ASSERT_EQ(table.GetFirst(key, data), 1);
    // No row has the key "b". The search must find the first key above it, and the walk begun by
    // GetFirst is broken off.
    key = "b";
    ASSERT_EQ(table.GetNext(key, data), 1);
    EXPECT_EQ(key, "bravo");
    const std::vector<std::string> all {"alpha=2", "bravo=4", "charlie=3", "delta=1"};
    EXPECT_EQ(walk(), all);
    // The repeated walk takes the recorded rows and must give the same result as the one that
    // recorded them.
    EXPECT_EQ(walk(), all);

    // Keys from the caller that are not the row handed out last: searched,
    // the same key in other letters included.
    ASSERT_EQ(table.GetFirst(key, data), 1);
    key = "c";
    ASSERT_EQ(table.GetNext(key, data), 1);
    EXPECT_EQ(key, "charlie");
    ASSERT_EQ(table.GetFirst(key, data), 1);
    // This equals the row's key after folding but not letter for letter. The answer must still be
    // the key after "alpha".
    key = "ALPHA";
    ASSERT_EQ(table.GetNext(key, data), 1);
    EXPECT_EQ(key, "bravo");
    // The update changes data under rows that a walk has recorded. The next walk has to show 40
    // and not the value from the time of the recording.
    EXPECT_EQ(table.Update("bravo", 40), 1);
    EXPECT_EQ(walk(), (std::vector<std::string> {"alpha=2", "bravo=40", "charlie=3", "delta=1"}));

    // A deleted row must not come back out of the recorded rows.
    EXPECT_EQ(table.Delete("bravo"), 1);
    EXPECT_EQ(walk(), (std::vector<std::string> {"alpha=2", "charlie=3", "delta=1"}));
    EXPECT_EQ(table.Insert("echo", 5), 1);
    const std::vector<std::string> changed {"alpha=2", "charlie=3", "delta=1", "echo=5"};
    // The first walk after the insert has to include the new key, and the second checks the rows
    // as recorded after the change.
    EXPECT_EQ(walk(), changed);
    EXPECT_EQ(walk(), changed);
    table.Clear();
    EXPECT_EQ(walk(), std::vector<std::string> {});
}

// The rows a walk recorded follow a few changes and are dropped after more;
// every walk, and a walk that a change breaks off, still sees the table.
TEST(MemDbsTable, WalksAfterChangesMatchAModel)
{
    std::mt19937 random(20261214);
    CMemDbsTable<CMemDbsString<40>, int> table(eMemDbsReplace);
    std::map<std::string, int> model;
    // Short keys of few letters: prefixes of each other, often present.
    const auto randomKey = [&random] {
        // One to three letters out of four make 84 possible keys, so inserts often replace and
        // deletes often hit. With lower-case letters only, the order of std::map is also the
        // folded order of the table.
        std::string key(1 + random() % 3, 'a');
        for (char& c : key) {
            c = static_cast<char>('a' + random() % 4);
        }
        return key;
    };
    const auto change = [&](int iData) {
        const std::string key = randomKey();
        if (random() % 2 == 0) {
            table.Insert(key, iData);
            model[key] = iData;
        } else {
            // Both calls return the number of rows removed, 0 or 1, so they can be compared
            // directly.
            EXPECT_EQ(table.Delete(key), model.erase(key));
        }
    };
    const auto walk = [&table] {
        std::map<std::string, int> rows;
        std::vector<std::string> order;
        std::string key;
        int data = 0;
        for (int32_t r = table.GetFirst(key, data); r != 0; r = table.GetNext(key, data)) {
            rows[key] = data;
            order.push_back(key);
        }
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
        // The sort check lets equal neighbours pass. Comparing the sizes catches a key that was
        // handed out twice.
        EXPECT_EQ(order.size(), rows.size());
        return rows;
    };
    for (int iRound = 0; iRound < 400; ++iRound) {
        SCOPED_TRACE(iRound);
        // Between none and eleven changes are made before a walk, so rounds with recorded rows
        // still in use alternate with rounds of many changes.
        const int iChanges = static_cast<int>(random() % 12);
        for (int i = 0; i < iChanges; ++i) {
            change(iRound);
        }
        ASSERT_EQ(walk(), model);
        // A walk that a change breaks off goes on from its key by a search.
        std::string key;
        int data = 0;
        if (iRound % 5 == 0 && table.GetFirst(key, data) != 0) {
            // The change may delete the key just handed out or insert one right behind it, so the
            // following read cannot rely on what the walk knew before.
            change(iRound);
            // The expected row is looked up after the change, in the model as it now stands.
            const auto next = model.upper_bound(key);
            ASSERT_EQ(table.GetNext(key, data), next != model.end() ? 1 : 0);
            if (next != model.end()) {
                EXPECT_EQ(key, next->first);
                EXPECT_EQ(data, next->second);
            }
        }
    }
}

// Taking the first row until the table is empty, after a recorded walk and
// with walks and inserts between removals: each first row is the smallest
// key left, and every walk still sees the table.
TEST(MemDbsTable, DrainFromTheFrontAfterAWalkKeepsKeyOrder)
{
    CMemDbsTable<CMemDbsUInt, int> table(eMemDbsReplace);
    std::map<uint32_t, int> model;
    std::mt19937 random(20261216);
    for (int i = 0; i < 300; ++i) {
        const uint32_t uiKey = random() % 100000;
        table.Insert(uiKey, i);
        // A key drawn twice is replaced in both the table and the model, so the two stay equal,
        // possibly with fewer than 300 rows.
        model[uiKey] = i;
    }
    const auto walk = [&table] {
        std::map<uint32_t, int> rows;
        std::vector<uint32_t> order;
        uint32_t uiKey = 0;
        int data = 0;
        for (int32_t r = table.GetFirst(uiKey, data); r != 0; r = table.GetNext(uiKey, data)) {
            rows[uiKey] = data;
            order.push_back(uiKey);
        }
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
        return rows;
    };
    // This full walk records the rows, so the drain starts from a recorded order whose front is
    // removed again and again.
    ASSERT_EQ(walk(), model);
    int iStep = 0;
    uint32_t uiKey = 0;
    int data = 0;
    // Each pass asks for the first row anew after the former one was deleted. One row at most is
    // added for every 37 removed, so the loop ends.
    while (table.GetFirst(uiKey, data) != 0) {
        SCOPED_TRACE(iStep);
        ASSERT_FALSE(model.empty());
        EXPECT_EQ(uiKey, model.begin()->first);
        EXPECT_EQ(data, model.begin()->second);
        ASSERT_EQ(table.Delete(uiKey), 1);
        model.erase(model.begin());
        ++iStep;
        if (iStep % 37 == 0) {
            // A key above the smallest, so the drain still ends.
            const uint32_t uiAbove = model.empty() ? 1 : model.begin()->first + 1 + random() % 1000;
            // The key may already be present and is then replaced. The negative number tells such
            // rows from those of the initial fill.
            table.Insert(uiAbove, -iStep);
            model[uiAbove] = -iStep;
        }
        if (iStep % 50 == 0) {
            // A walk in the middle of the drain checks the whole table, and lets the removals that
            // follow start from freshly walked rows.
            ASSERT_EQ(walk(), model);
        }
    }
    EXPECT_TRUE(model.empty());
    EXPECT_EQ(table.GetCount(), 0);
}

TEST(MemDbsTable, KeysBeyondTheIndexedLengthAreRefused)
{
    CMemDbsTable<CMemDbsString<4>, int> strings(eMemDbsReplace);
    EXPECT_EQ(strings.Insert("abcd", 1), 1);
    // Same digits as "abcd": storing it would overwrite that row.
    EXPECT_EQ(strings.Insert("ABCDE", 2), 0);
    // The explicit length keeps the zero byte in the string; built from the literal alone, the
    // text would end at "ab". A text with such a byte is refused like one that is too long.
    EXPECT_EQ(strings.Insert(std::string("ab\0", 3), 3), 0);
    int data = 0;
    // The read must not stop at the four indexed characters and return the row of "abcd".
    EXPECT_EQ(strings.Get("abcde", data), 0);
    EXPECT_EQ(strings.Get("ABCD", data), 1);
    EXPECT_EQ(data, 1);
    EXPECT_EQ(strings.GetCount(), 1);

    CMemDbsTable<CMemDbsSZ<255>, int> texts(eMemDbsDuplicates);
    // With its terminator, a text of 254 characters just fills a size of 255. One character more
    // is refused, even though the first 254 are those of a stored key.
    const std::string text254(254, 'q');
    const std::string text255 = text254 + "r";
    EXPECT_EQ(texts.Insert(text254.c_str(), 1), 1);
    EXPECT_EQ(texts.Insert(text255.c_str(), 2), 0);
    EXPECT_EQ(texts.GetCount(), 1);
    char szKey[255];
    EXPECT_EQ(texts.GetFirst(szKey, data), 1);
    EXPECT_EQ(std::string(szKey), text254);
}

// One search and its expected outcome. When bFound is false, the last two fields are not looked
// at.
struct TTextSearchCase
{
    const char* pszName;
    std::string sText;
    int32_t iNumber;
    // A plain function pointer is enough because the lambdas stored here capture nothing.
    int32_t (*pSearch)(CMemDbsTable<CMemDbsCombi<CMemDbsString<4>, CMemDbsInt>, int>&,
        CMemDbsCombiData<CMemDbsString<4>, CMemDbsInt>&, int&);
    bool bFound;
    const char* pszFoundText;
    int32_t iFoundNumber;
};

// A search text longer than the indexed characters lies above every row of
// its first characters, whatever its number.
TEST(MemDbsTable, SearchesFromOverLongTextPartsStayInKeyOrder)
{
    using Key = CMemDbsCombi<CMemDbsString<4>, CMemDbsInt>;
    using Table = CMemDbsTable<Key, int>;
    const auto ceiling = [](Table& t, Key::TValue& k, int& d) { return t.GetCeiling(k, d); };
    const auto floor = [](Table& t, Key::TValue& k, int& d) { return t.GetFloor(k, d); };
    const auto next = [](Table& t, Key::TValue& k, int& d) { return t.GetNext(k, d); };
    // The over-long "aaaaa" sorts after "aaaa" and before "aab". Its floor is therefore ("aaaa",
    // INT_MAX) even when searched with INT_MIN, and its ceiling is ("aab", 0). A zero byte extends
    // "aaa" in the same way: the text lies above ("aaa", 9) and below ("aaaa", 1).
    const TTextSearchCase cases[] = {
        {"ceiling", "aaaaa", INT_MIN, ceiling, true, "aab", 0},
        {"floor", "aaaaa", INT_MIN, floor, true, "aaaa", INT_MAX},
        {"next", "aaaaa", 0, next, true, "aab", 0},
        {"floor of a text with a zero byte", std::string("aaa\0", 4), INT_MIN, floor, true, "aaa", 9},
        {"ceiling of a text with a zero byte", std::string("aaa\0", 4), INT_MIN, ceiling, true, "aaaa", 1},
        {"floor below every row", std::string(1, '\0'), 0, floor, false, "", 0},
    };
    // These rows put two numbers under each of two texts, so a search that lets the number decide
    // too early lands on a visibly wrong row.
    Table table(eMemDbsUnique);
    ASSERT_EQ(table.Insert({"aaa", 7}, 4), 1);
    ASSERT_EQ(table.Insert({"aaa", 9}, 5), 1);
    ASSERT_EQ(table.Insert({"aaaa", 1}, 1), 1);
    ASSERT_EQ(table.Insert({"aaaa", INT_MAX}, 2), 1);
    ASSERT_EQ(table.Insert({"aab", 0}, 3), 1);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        // The key is built anew for each case because a search overwrites it with the one it
        // finds.
        Key::TValue key {test.sText, test.iNumber};
        int data = 0;
        ASSERT_EQ(test.pSearch(table, key, data), test.bFound ? 1 : 0);
        if (test.bFound) {
            EXPECT_EQ(key.first, test.pszFoundText);
            EXPECT_EQ(key.second, test.iFoundNumber);
        }
    }
}

TEST(MemDbsTable, DuplicateSequencesStayDense)
{
    UIntTable table(eMemDbsDuplicates);
    for (int i = 0; i < 3; ++i) {
        table.Insert(7, 70 + i);
    }
    table.Insert(8, 80);
    int data = 0;
    EXPECT_EQ(table.Get(7, data), 1);
    EXPECT_EQ(data, 70);
    EXPECT_EQ(table.Delete(7), 1); // the former sequence 2 takes 0
    EXPECT_EQ(table.Get(7, data), 1);
    EXPECT_EQ(data, 72);
    // The move from sequence 2 to 0 affects key order only. In the list, 72 keeps its place behind
    // 71.
    EXPECT_EQ(ListOf(table), (std::vector<int> {71, 72, 80}));

    UIntTable other(eMemDbsDuplicates);
    for (int i = 0; i < 3; ++i) {
        other.Insert(7, 70 + i);
    }
    // Three rows have sequences 0 to 2, so 3 is the first one that does not exist.
    EXPECT_EQ(other.DeleteDuplicate(7, 3), 0);
    // The row with data 72 moves from sequence 2 into the freed 1, so the sequences stay without a
    // gap.
    EXPECT_EQ(other.DeleteDuplicate(7, 1), 1);
    EXPECT_EQ(KeyOrderOf(other), (std::vector<std::tuple<uint32_t, int, uint32_t>> {{7, 70, 0}, {7, 72, 1}}));
    EXPECT_EQ(other.DeleteDuplicate(7, 1), 1); // the highest: nothing moves
    EXPECT_EQ(KeyOrderOf(other), (std::vector<std::tuple<uint32_t, int, uint32_t>> {{7, 70, 0}}));
}

TEST(MemDbsTable, KeyOrderReadsOverDuplicates)
{
    UIntTable table(eMemDbsDuplicates);
    for (uint32_t uiKey : {10u, 20u, 20u, 20u, 30u}) {
        // The count before the insert is added to the key, which gives 10, 21, 22, 23 and 34. The
        // data thus shows which row of key 20 a read returned.
        table.Insert(uiKey, static_cast<int>(uiKey) + table.GetCount());
    }
    struct Case
    {
        const char* pszRead;
        uint32_t uiFrom;
        int32_t iResult;
        uint32_t uiKey;
        int iData;
    };
    // From 20, next skips the rest of the group and goes to 30, while ceiling and floor of 20
    // itself return its first row, 21.
    const Case cases[] = {
        {"next", 20, 1, 30, 34},
        {"next", 15, 1, 20, 21},
        {"next", 30, 0, 0, 0},
        {"ceiling", 20, 1, 20, 21},
        {"ceiling", 21, 1, 30, 34},
        {"ceiling", 31, 0, 0, 0},
        {"floor", 20, 1, 20, 21},
        {"floor", 29, 1, 20, 23}, // the last row of the smaller key
        {"floor", 9, 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t uiKey = c.uiFrom;
        int data = 0;
        const std::string read = c.pszRead;
        const int32_t iResult = read == "next" ? table.GetNext(uiKey, data)
            : read == "ceiling"                ? table.GetCeiling(uiKey, data)
                                               : table.GetFloor(uiKey, data);
        EXPECT_EQ(iResult, c.iResult) << c.pszRead << " " << c.uiFrom;
        // After a failed read the key and data are not compared, so the zeros in those cases are
        // only fillers.
        if (c.iResult != 0) {
            EXPECT_EQ(uiKey, c.uiKey) << c.pszRead << " " << c.uiFrom;
            EXPECT_EQ(data, c.iData) << c.pszRead << " " << c.uiFrom;
        }
    }
    // Backwards over every row.
    std::vector<std::pair<uint32_t, uint32_t>> backwards;
    uint32_t uiKey = 0;
    uint32_t uiSequence = 0;
    int data = 0;
    // GetLast writes the sequence as well as the key, and each further read needs both to step
    // back inside a group before it goes on to the smaller key.
    for (int32_t r = table.GetLast(uiKey, data, uiSequence); r != 0;
         r = table.GetPrevDuplicate(uiKey, data, uiSequence)) {
        backwards.emplace_back(uiKey, uiSequence);
    }
    EXPECT_EQ(backwards,
        (std::vector<std::pair<uint32_t, uint32_t>> {{30, 0}, {20, 2}, {20, 1}, {20, 0}, {10, 0}}));
}

// A duplicate group hangs where its first row hung, skipping base digits;
// searches for other keys that lead into it must not land inside it.
TEST(MemDbsTable, SearchesPastAnotherKeysGroup)
{
    UIntTable table(eMemDbsDuplicates);
    for (int i = 0; i < 3; ++i) {
        table.Insert(5, 50 + i);
    }
    uint32_t uiKey = 6;
    int data = 0;
    // Key 6 has no row, so its floor is the last row of key 5, with data 52.
    EXPECT_EQ(table.GetFloor(uiKey, data), 1);
    EXPECT_EQ(uiKey, 5u);
    EXPECT_EQ(data, 52);
    // The floor search has replaced the key with 5, so it is set again before the next searches.
    uiKey = 6;
    EXPECT_EQ(table.GetCeiling(uiKey, data), 0);
    // The failed ceiling search is expected to leave the key at 6, since this read starts from the
    // same variable.
    EXPECT_EQ(table.GetNext(uiKey, data), 0);
    uiKey = 4;
    EXPECT_EQ(table.GetFloor(uiKey, data), 0);
    EXPECT_EQ(table.GetNext(uiKey, data), 1);
    EXPECT_EQ(uiKey, 5u);
    EXPECT_EQ(data, 50);
    uint32_t uiSequence = 0;
    uiKey = 4;
    // The absent key 4 has no later sequence, so the read goes on to the first row of key 5 and
    // reports sequence 0.
    EXPECT_EQ(table.GetNextDuplicate(uiKey, data, uiSequence), 1);
    EXPECT_EQ(uiSequence, 0u);
    // A lookup of 6 can lead into the group of 5. It must compare the key and not return or delete
    // a row found there.
    EXPECT_EQ(table.Get(6, data), 0);
    EXPECT_EQ(table.Delete(6), 0);

    // A new key that leads into the group is parted from it.
    table.Insert(6, 60);
    table.Insert(4, 40);
    table.Insert(6, 61);
    // Keys 4 and 6 now stand on either side of the group, and key 6 has a group of its own with
    // sequences 0 and 1.
    EXPECT_EQ(KeyOrderOf(table),
        (std::vector<std::tuple<uint32_t, int, uint32_t>> {
            {4, 40, 0}, {5, 50, 0}, {5, 51, 1}, {5, 52, 2}, {6, 60, 0}, {6, 61, 1}}));
}

TEST(MemDbsTable, PositionsBesideTheCursor)
{
    UIntTable table(eMemDbsReplace);
    for (uint32_t i = 1; i <= 3; ++i) {
        table.Insert(i, static_cast<int>(i));
    }
    int data = 0;
    // The read puts the cursor on row 2, and the position of the following insert is taken from
    // it. An insert moves the cursor to the new row, hence the repeated reads.
    table.Get(2, data);
    table.Insert(10, 10, eMemDbsAfterCursor); // just before the row read
    table.Get(2, data);
    table.Insert(11, 11, eMemDbsBeforeCursor); // just after it
    EXPECT_EQ(ListOf(table), (std::vector<int> {1, 10, 2, 11, 3}));

    table.Get(1, data);
    table.Insert(12, 12, eMemDbsAfterCursor); // no previous row: at the head
    table.Get(3, data);
    table.Insert(13, 13, eMemDbsBeforeCursor); // no next row: at the tail
    EXPECT_EQ(ListOf(table), (std::vector<int> {12, 1, 10, 2, 11, 3, 13}));

    // Deleting the tail leaves the cursor in a gap behind row 3, so the next insert goes there and
    // 14 becomes the new tail.
    table.Delete(13);
    table.Insert(14, 14, eMemDbsAfterCursor); // fills the last row's place
    // Here the gap lies at the front with row 1 behind it, so 15 becomes the new head.
    table.Delete(12);
    table.Insert(15, 15, eMemDbsBeforeCursor); // fills the first row's place
    table.Delete(2);
    // A head insertion does not depend on the gap that deleting row 2 left in the middle of the
    // list.
    table.Insert(16, 16, eMemDbsHead);
    EXPECT_EQ(ListOf(table), (std::vector<int> {16, 15, 1, 10, 11, 3, 14}));
    // A position of 4 is refused, and the count after it shows that no row was added.
    EXPECT_EQ(table.Insert(17, 17, 4), 0);
    EXPECT_EQ(table.GetCount(), 7);
}

TEST(MemDbsTable, ListWalkSurvivesDeletingTheRowReturned)
{
    UIntTable table(eMemDbsDuplicates);
    for (uint32_t uiKey : {4u, 1u, 4u, 2u, 3u}) {
        // The count makes the data unique: 40, 11, 42, 23 and 34 in list order.
        table.Insert(uiKey, static_cast<int>(uiKey * 10) + table.GetCount());
    }
    std::vector<int> seen;
    uint32_t uiKey = 0;
    int data = 0;
    for (int32_t r = table.GetHead(uiKey, data); r != 0; r = table.GetNextInList(uiKey, data)) {
        seen.push_back(data);
        if (uiKey == 4) {
            // The rows of key 4 have sequences 0 and 1 in list order.
            table.DeleteDuplicate(4, 0);
        }
    }
    EXPECT_EQ(seen, (std::vector<int> {40, 11, 42, 23, 34}));
    EXPECT_EQ(ListOf(table), (std::vector<int> {11, 23, 34}));

    table.GetHead(uiKey, data);
    // The insert moves the cursor to the new tail row, which has no row after it.
    table.Insert(9, 90);
    EXPECT_EQ(table.GetNextInList(uiKey, data), 0); // a tail insertion ends the walk
}

TEST(MemDbsTable, ClearEmptiesTheTableAndItsPools)
{
    UIntTable table(eMemDbsReplace);
    // Clearing a table that has had no rows must work as well.
    table.Clear();
    for (uint32_t i = 0; i < 5000; ++i) {
        // The largest key is 4999 * 7919 = 39587081, which fits in 32 bits, so the 5000 keys are
        // distinct and spread far enough to need many nodes.
        table.Insert(i * 7919, static_cast<int>(i));
    }
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0);
    TMemDbsPoolStatistics nodes;
    TMemDbsPoolStatistics rows;
    table.GetMemoryUsage(nodes, rows);
    for (const TMemDbsPoolStatistics& s : {nodes, rows}) {
        // Clear has to give the memory back. Rows that were merely marked as free would still show
        // up in the bytes held.
        EXPECT_EQ(s.uiBytesHeld, 0u);
        EXPECT_EQ(s.uiUsedBytes, 0u);
        EXPECT_EQ(s.uiFreeBytes, 0u);
        EXPECT_EQ(s.uiFreshBytes, 0u);
    }
    uint32_t uiKey = 0;
    int data = 0;
    EXPECT_EQ(table.GetHead(uiKey, data), 0);
    // The table must be usable again after its pools were emptied, with a list that starts afresh.
    EXPECT_EQ(table.Insert(3, 3), 1);
    EXPECT_EQ(ListOf(table), (std::vector<int> {3}));
}

TEST(MemDbsTable, ClearOfAnEmptyTableKeepsTheCursor)
{
    UIntTable table(eMemDbsReplace);
    table.Insert(1, 1);
    table.Insert(2, 2);
    // The rows go from the back to the front, so the last delete leaves a gap with no row on
    // either side.
    table.Delete(2);
    table.Delete(1);
    table.Clear();
    // The cursor still stands on the gap; a position-2 insertion is a head insertion.
    EXPECT_EQ(table.Insert(5, 5, eMemDbsAfterCursor), 1);
    EXPECT_EQ(ListOf(table), (std::vector<int> {5}));
}

TEST(MemDbsTable, PointerReadsReachTheRow)
{
    CMemDbsTable<CMemDbsUInt, std::string> table(eMemDbsReplace);
    table.Insert(1, "one");
    std::string* pData = nullptr;
    // The pointer leads to the data inside the row, so a write through it is seen by the next read
    // that copies the data out.
    ASSERT_EQ(table.Get(1, pData), 1);
    *pData = "uno";
    std::string data;
    EXPECT_EQ(table.Get(1, data), 1);
    EXPECT_EQ(data, "uno");
    // An update of an absent key reports 0 and does not insert it, as the unchanged count shows.
    EXPECT_EQ(table.Update(2, "two"), 0);
    EXPECT_EQ(table.GetCount(), 1);
    EXPECT_EQ(table.Update(1, "ein"), 1);
    uint32_t uiKey = 0;
    ASSERT_EQ(table.GetFirst(uiKey, pData), 1);
    EXPECT_EQ(*pData, "ein");
}

TEST(MemDbsTable, CopyKeepsKeysDataAndListOrder)
{
    CMemDbsTable<CMemDbsSZ<255>, std::string> source(eMemDbsDuplicates);
    source.Insert("b", "1");
    source.Insert("a", "2");
    // This is the same key as "b" after folding, so it becomes sequence 1 of that key.
    source.Insert("B", "3");
    CMemDbsTable<CMemDbsSZ<255>, std::string> copy(eMemDbsDuplicates);
    // The target's own row must be gone after the assignment, which the count of 3 and the list
    // without "z" confirm.
    copy.Insert("z", "old");
    copy = source;
    EXPECT_EQ(copy.GetCount(), 3);
    std::vector<std::string> list;
    char szKey[255];
    std::string data;
    for (int32_t r = copy.GetHead(szKey, data); r != 0; r = copy.GetNextInList(szKey, data)) {
        list.push_back(std::string(szKey) + "=" + data);
    }
    // The key order would begin with "a". The copy keeps the order of insertion and each row's own
    // letter case.
    EXPECT_EQ(list, (std::vector<std::string> {"b=1", "a=2", "B=3"}));
    uint32_t uiSequence = 0;
    std::strcpy(szKey, "b");
    // Starting from sequence 0 of "b", the next row is the one stored as "B", so the copy has its
    // duplicate sequences too.
    EXPECT_EQ(copy.GetNextDuplicate(szKey, data, uiSequence), 1);
    EXPECT_EQ(data, "3");
    EXPECT_EQ(uiSequence, 1u);
}

// Every key type: random keys come back in ascending order, forwards and
// backwards, each found again by its key, also after half are deleted.
template<class K> struct KeyCase;

template<> struct KeyCase<CMemDbsInt>
{
    // The cast turns about half of the random values into negative ones, which must sort below
    // zero.
    static int32_t Make(std::mt19937& r) { return static_cast<int32_t>(r()); }
    static bool Less(int32_t a, int32_t b) { return a < b; }
};
template<> struct KeyCase<CMemDbsUInt64>
{
    // The shift of 0 to 32 bits spreads the values over the full width, and the or sets the lowest
    // two bits at random.
    static uint64_t Make(std::mt19937& r) { return uint64_t {r()} << (r() % 33) | r() % 4; }
    static bool Less(uint64_t a, uint64_t b) { return a < b; }
};
template<> struct KeyCase<CMemDbsInt64>
{
    static int64_t Make(std::mt19937& r)
    {
        // Shifting a signed value right keeps its sign, so the keys range from very large to small
        // on both sides of zero.
        return static_cast<int64_t>(uint64_t {r()} << 32 | r()) >> (r() % 40);
    }
    static bool Less(int64_t a, int64_t b) { return a < b; }
};
template<> struct KeyCase<CMemDbsPtr>
{
    // The pointers are only key values and are not followed.
    static void* Make(std::mt19937& r) { return reinterpret_cast<void*>(uintptr_t {r()} << (r() % 2 * 16)); }
    static bool Less(void* a, void* b)
    {
        // The order of unrelated pointers is not fixed by the language, so they are compared as
        // integers.
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    }
};
template<> struct KeyCase<CMemDbsMW<3>>
{
    static CMemDbsMWData<3> Make(std::mt19937& r)
    {
        // The first two words have few values, so many keys agree in them and are told apart by a
        // later word.
        return {{static_cast<uint32_t>(r() % 3), static_cast<uint32_t>(r() % 5), static_cast<uint32_t>(r())}};
    }
    static bool Less(const CMemDbsMWData<3>& a, const CMemDbsMWData<3>& b)
    {
        return std::lexicographical_compare(a.auiWord, a.auiWord + 3, b.auiWord, b.auiWord + 3);
    }
};
std::string RandomText(std::mt19937& r, size_t nMax)
{
    static const char* const apszPieces[] = {"a", "B", "ab", "Z", "\xC3\x89", "\xC3\xA9", "0", "~"};
    std::string text;
    const size_t nPieces = r() % 6;
    for (size_t i = 0; i < nPieces; ++i) {
        text += apszPieces[r() % 8];
    }
    // Five pieces of two bytes would make ten, so the text is cut to what the key can hold. The
    // cut may split a two-byte letter, which leaves a key that is not valid UTF-8.
    return text.substr(0, nMax);
}
std::string AsciiFolded(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(FoldAsciiByte(static_cast<unsigned char>(c)));
    }
    return text;
}
template<> struct KeyCase<CMemDbsString<8>>
{
    static std::string Make(std::mt19937& r) { return RandomText(r, 8); }
    static bool Less(const std::string& a, const std::string& b)
    {
        const std::string fa = AsciiFolded(a);
        const std::string fb = AsciiFolded(b);
        return std::lexicographical_compare(fa.begin(), fa.end(), fb.begin(), fb.end(),
            [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    }
};
template<> struct KeyCase<CMemDbsCombi<CMemDbsString<8>, CMemDbsInt>>
{
    using V = CMemDbsCombiData<CMemDbsString<8>, CMemDbsInt>;
    // The numbers run from -3 to 3, so equal texts meet different numbers of both signs.
    static V Make(std::mt19937& r) { return {RandomText(r, 8), static_cast<int32_t>(r() % 7) - 3}; }
    static bool Less(const V& a, const V& b)
    {
        if (KeyCase<CMemDbsString<8>>::Less(a.first, b.first)) {
            return true;
        }
        // The number decides only when neither text is below the other.
        return !KeyCase<CMemDbsString<8>>::Less(b.first, a.first) && a.second < b.second;
    }
};

template<class K> class MemDbsTableKeyTypes : public ::testing::Test
{
};
using KeyTypes = ::testing::Types<CMemDbsInt, CMemDbsUInt64, CMemDbsInt64, CMemDbsPtr, CMemDbsMW<3>,
    CMemDbsString<8>, CMemDbsCombi<CMemDbsString<8>, CMemDbsInt>>;
TYPED_TEST_SUITE(MemDbsTableKeyTypes, KeyTypes);

TYPED_TEST(MemDbsTableKeyTypes, KeyOrderWalksAndLookups)
{
    using K = TypeParam;
    using V = typename K::TValue;
    using Case = KeyCase<K>;
    std::mt19937 random(7);
    // The unique kind is left out because random keys can repeat, and the insert below must
    // succeed for each one.
    for (uint32_t uiKind : {eMemDbsReplace, eMemDbsDuplicates}) {
        CMemDbsTable<K, int> table(uiKind);
        std::vector<V> keys;
        for (int i = 0; i < 400; ++i) {
            const V key = Case::Make(random);
            ASSERT_EQ(table.Insert(key, i), 1);
            keys.push_back(key);
        }
        auto less = [](const V& a, const V& b) { return Case::Less(a, b); };
        // Keys are equal when neither is below the other, so texts that differ only in letter case
        // count as the same.
        auto same = [](const V& a, const V& b) { return !Case::Less(a, b) && !Case::Less(b, a); };
        std::vector<V> sorted = keys;
        std::stable_sort(sorted.begin(), sorted.end(), less);
        if (uiKind != eMemDbsDuplicates) {
            // The replace kind holds one row for each key, so repeated keys are dropped from the
            // sorted copy before the counts are compared.
            sorted.erase(std::unique(sorted.begin(), sorted.end(), same), sorted.end());
        }
        ASSERT_EQ(table.GetCount(), static_cast<int32_t>(sorted.size()));
        std::vector<V> walked;
        V key {};
        int data = 0;
        uint32_t uiSequence = 0;
        if (table.GetFirst(key, data) != 0) {
            walked.push_back(key);
            // The two kinds need different steps: GetNext would skip the further rows of a
            // duplicate key, which the sorted copy still contains.
            while (uiKind == eMemDbsDuplicates ? table.GetNextDuplicate(key, data, uiSequence) != 0
                                               : table.GetNext(key, data) != 0) {
                walked.push_back(key);
            }
        }
        ASSERT_EQ(walked.size(), sorted.size());
        for (size_t i = 0; i < sorted.size(); ++i) {
            ASSERT_TRUE(same(walked[i], sorted[i])) << i;
        }
        if (uiKind == eMemDbsDuplicates) {
            std::vector<V> backwards;
            for (int32_t r = table.GetLast(key, data, uiSequence); r != 0;
                 r = table.GetPrevDuplicate(key, data, uiSequence)) {
                backwards.push_back(key);
            }
            std::reverse(backwards.begin(), backwards.end());
            ASSERT_EQ(backwards.size(), sorted.size());
            for (size_t i = 0; i < sorted.size(); ++i) {
                ASSERT_TRUE(same(backwards[i], sorted[i])) << i;
            }
        }
        for (size_t i = 0; i < keys.size(); i += 2) {
            // For duplicates a delete takes the row of sequence 0, which need not be the one
            // inserted as number i. What matters is that one row of the key goes for each call.
            table.Delete(keys[i]);
        }
        for (size_t i = 1; i < keys.size(); i += 2) {
            int found = -1;
            const bool bDeleted = std::any_of(keys.begin(), keys.end(),
                [&](const V& k) { return same(k, keys[i]) && (&k - keys.data()) % 2 == 0; });
            // In the replace kind an odd entry equal to a deleted even one has lost its only row
            // and is skipped. With duplicates at least one row is left, because a key has as many
            // rows as entries and loses one only for each even entry.
            if (!bDeleted || uiKind == eMemDbsDuplicates) {
                ASSERT_EQ(table.Get(keys[i], found), 1) << i;
            }
        }
    }
}

} // namespace
} // namespace Zeq::Ng

namespace Zeq::Ng {
namespace {

TEST(MemDbsTable, TextKeysWalkInFoldedOrder)
{
    static const char* const apszPieces[]
        = {"a", "A", "\xC3\x84", "\xC3\xA4", "\xC3\x97", "z", "\xE2\x82\xAC", "b"};
    std::mt19937 random(3);
    std::vector<std::string> texts;
    CMemDbsTable<CMemDbsSZ<255>, int> table(eMemDbsDuplicates);
    for (int i = 0; i < 300; ++i) {
        std::string text;
        for (uint32_t n = random() % 5; n > 0; --n) {
            // Four pieces of at most three bytes make twelve, far below the key's limit, so no
            // insert is refused for its length.
            text += apszPieces[random() % 8];
        }
        ASSERT_EQ(table.Insert(text.c_str(), i), 1);
        texts.push_back(text);
    }
    // Rows of one key come in insertion order, as a stable sort leaves them.
    std::stable_sort(texts.begin(), texts.end(),
        [](const std::string& a, const std::string& b) { return CompareMemDbsSZ(a.c_str(), b.c_str()) < 0; });
    std::vector<std::string> walked;
    char szKey[255];
    int data = 0;
    uint32_t uiSequence = 0;
    for (int32_t r = table.GetFirst(szKey, data); r != 0;
         r = table.GetNextDuplicate(szKey, data, uiSequence)) {
        walked.emplace_back(szKey);
    }
    // The texts are compared byte for byte, so the order of different spellings within one key is
    // checked too, not only the order of the keys.
    EXPECT_EQ(walked, texts);
}

} // namespace
} // namespace Zeq::Ng
