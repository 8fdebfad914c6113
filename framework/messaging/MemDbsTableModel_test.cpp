// A long random run of every table operation against a model made of
// standard containers: the key index (std::map, or a map of sequence
// vectors for duplicates), the row list and the cursor.
#include "framework/messaging/MemDbsCombi.h"
#include "framework/messaging/MemDbsScalarKeys.h"
#include "framework/messaging/MemDbsString.h"
#include "framework/messaging/MemDbsTable.h"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zeq::Ng {
namespace {

// The key index, the row map and the list links refer to each other by row id, and Insert, Remove
// and Clear change them together. The expected results in the test are computed from this state,
// so a change to one structure without the others shows up as a false mismatch with the table.
class CTableModel
{
public:
    explicit CTableModel(uint32_t uiKind)
        : m_uiKind(uiKind)
    {
    }

    struct TRow
    {
        uint32_t uiKey;
        int iData;
        // Rows are linked by id and not by pointer. Id 0 is free to mean none because the run
        // hands out ids from 1.
        int iPrevious = 0; // row ids; 0 is none
        int iNext = 0;
    };

    // Row ids of each key, indexed by sequence number.
    std::map<uint32_t, std::vector<int>> keys;
    std::unordered_map<int, TRow> rows;
    int iHead = 0;
    int iTail = 0;
    // The cursor is kept as its two neighbours and not as a row, so it still has a place in the
    // list after the row it stood on is removed.
    int iCursorPrevious = 0;
    int iCursorNext = 0;

    uint32_t Kind() const { return m_uiKind; }
    int Count() const { return static_cast<int>(rows.size()); }

    // The id must be that of an existing row: operator[] on the map would add an empty row for an
    // unknown one and make Count too high.
    void CursorOn(int iRow)
    {
        iCursorPrevious = rows[iRow].iPrevious;
        iCursorNext = rows[iRow].iNext;
    }

    // Returns the insert's result.
    int Insert(uint32_t uiKey, int iData, int iPosition, int iNewId)
    {
        auto it = keys.find(uiKey);
        // Outside the duplicates kind a key has exactly one row id, so a key already present is
        // either refused or has its data replaced.
        if (it != keys.end() && m_uiKind != eMemDbsDuplicates) {
            if (m_uiKind == eMemDbsUnique) {
                return 0;
            }
            // Only the data changes. Link is not called, so the row keeps its place in the list
            // and the cursor stays where it was.
            rows[it->second[0]].iData = iData;
            return 1;
        }
        // The new row's sequence is the old size of the vector: a third row of a key lands at
        // index 2. A new key gets its empty vector from operator[] first.
        keys[uiKey].push_back(iNewId);
        // The row has to be in the map before Link, which looks it up by id and fills in the
        // neighbours left at 0 here.
        rows[iNewId] = TRow {uiKey, iData};
        Link(iNewId, iPosition);
        return 1;
    }

    // Takes the row of sequence s of the key out; the highest sequence moves into s.
    int Remove(uint32_t uiKey, uint32_t uiSequence)
    {
        auto it = keys.find(uiKey);
        // A key in the index has at least one id, so sequence 0 fails only for an absent key.
        if (it == keys.end() || uiSequence >= it->second.size()) {
            return 0;
        }
        std::vector<int>& ids = it->second;
        const int iRow = ids[uiSequence];
        // With ids {5, 8, 9} and sequence 0, the 9 is copied over the 5 and then popped, which
        // leaves {9, 8}. If the highest sequence is removed, it is copied onto itself and only the
        // pop counts.
        ids[uiSequence] = ids.back();
        ids.pop_back();
        if (ids.empty()) {
            // A key without rows must leave the index, because the searches treat each entry as a
            // key that can be found, and FirstOf subtracts 1 from the size.
            keys.erase(it);
        }
        // Unlink reads the row's neighbours from the map, so the row may be erased only
        // afterwards.
        Unlink(iRow);
        rows.erase(iRow);
        return 1;
    }

    void Clear()
    {
        // There is nothing to reset in an empty model: removing the last row has already set the
        // head, the tail and both cursor ids to 0.
        if (rows.empty()) {
            return;
        }
        keys.clear();
        rows.clear();
        iHead = iTail = iCursorPrevious = iCursorNext = 0;
    }

private:
    // In each branch the cursor ends up on the new row, with iCursorPrevious and iCursorNext as
    // that row's neighbours. A position beside the cursor that has no row on the needed side falls
    // through: after the cursor becomes a head insertion, before the cursor a tail insertion.
    void Link(int iRow, int iPosition)
    {
        TRow& row = rows[iRow];
        if (iPosition == eMemDbsAfterCursor && iCursorPrevious != 0) {
            TRow& previous = rows[iCursorPrevious];
            row.iPrevious = iCursorPrevious;
            // With the list 1, 2, 3 and the cursor on 2, the previous row is 1, so new row 9 gives
            // 1, 9, 2, 3. The row last read becomes the next one, and a list walk would return it
            // again.
            row.iNext = previous.iNext;
            if (row.iNext != 0) {
                iCursorNext = row.iNext;
                rows[row.iNext].iPrevious = iRow;
            } else {
                // The previous row was the tail, so the cursor stood at the end and iCursorNext is
                // 0 already.
                iTail = iRow;
            }
            previous.iNext = iRow;
        } else if (iPosition == eMemDbsBeforeCursor && iCursorNext != 0) {
            TRow& next = rows[iCursorNext];
            // This mirrors the case above: with 1, 2, 3 and the cursor on 2, the next row is 3,
            // and new row 9 gives 1, 2, 9, 3 with 2 and 3 as the cursor's neighbours.
            row.iNext = iCursorNext;
            row.iPrevious = next.iPrevious;
            if (row.iPrevious != 0) {
                iCursorPrevious = row.iPrevious;
                rows[row.iPrevious].iNext = iRow;
            } else {
                iHead = iRow;
            }
            next.iPrevious = iRow;
        } else if (iPosition == eMemDbsHead || iPosition == eMemDbsAfterCursor) {
            row.iNext = iHead;
            if (iHead != 0) {
                rows[iHead].iPrevious = iRow;
            } else {
                iTail = iRow;
            }
            iCursorPrevious = 0;
            // The old head has to be taken as the cursor's next row before iHead is overwritten on
            // the following line.
            iCursorNext = iHead;
            iHead = iRow;
        } else {
            // Positions that match no earlier branch end here, among them a before-cursor
            // insertion when no row follows the cursor.
            row.iPrevious = iTail;
            if (iTail != 0) {
                rows[iTail].iNext = iRow;
            } else {
                iHead = iRow;
            }
            iCursorPrevious = iTail;
            iCursorNext = 0;
            iTail = iRow;
        }
    }

    void Unlink(int iRow)
    {
        const TRow row = rows[iRow];
        if (iHead == iRow) {
            iHead = row.iNext;
        }
        if (iTail == iRow) {
            iTail = row.iPrevious;
        }
        if (row.iPrevious != 0) {
            rows[row.iPrevious].iNext = row.iNext;
        }
        if (row.iNext != 0) {
            rows[row.iNext].iPrevious = row.iPrevious;
        }
        // The cursor moves to the gap the row leaves, wherever it stood before, so a list walk
        // goes on with the row behind the removed one.
        iCursorPrevious = row.iPrevious;
        iCursorNext = row.iNext;
    }

    uint32_t m_uiKind;
};

// The row (key, sequence) a read should find, or none.
struct TFound
{
    bool bFound = false;
    uint32_t uiKey = 0;
    uint32_t uiSequence = 0;
};

// The iterator must come from the map passed as keys, since it is compared with that map's end.
// With bLast the result is the highest sequence of the key, otherwise sequence 0.
TFound FirstOf(const std::map<uint32_t, std::vector<int>>::const_iterator& it,
    const std::map<uint32_t, std::vector<int>>& keys, bool bLast = false)
{
    if (it == keys.end()) {
        return {};
    }
    return {true, it->first, bLast ? static_cast<uint32_t>(it->second.size() - 1) : 0};
}

// Each step draws one operation, applies it to the table and to the model with the same arguments
// and compares the results. The single generator fixes the whole sequence, so a step number from a
// failure message can be reached again with the same kind and seed.
class CDifferentialRun
{
public:
    CDifferentialRun(uint32_t uiKind, uint32_t uiSeed)
        : m_table(uiKind)
        , m_model(uiKind)
        , m_random(uiSeed)
    {
    }

    void Run(int iOperations)
    {
        // A fatal assertion leaves only the function it stands in, so the loop has to ask for it.
        // After a first mismatch the table and the model are out of step, and further steps would
        // only repeat the failure.
        for (m_iStep = 0; m_iStep < iOperations && !::testing::Test::HasFatalFailure(); ++m_iStep) {
            Step();
        }
    }

private:
    uint32_t RandomKey()
    {
        // Mostly a small range, so keys share leading digits, collide and
        // form duplicate groups that other keys' paths lead into.
        const uint32_t uiPick = m_random() % 10;
        if (uiPick < 6) {
            // The smaller range for duplicates makes the same key come up often enough for groups
            // of several rows to build up.
            return m_random() % (m_model.Kind() == eMemDbsDuplicates ? 48 : 600);
        }
        if (uiPick < 8) {
            // These are the 256 highest 32-bit values, 0xFFFFFFFF included, where a search upwards
            // can run out of keys.
            return 0xFFFFFF00u | (m_random() % 256);
        }
        // The shift binds tighter than the or: picks of 5 and 3 give 0x14000003. Such keys differ
        // in the top six bits or only in the lowest two.
        return m_random() % 64 << 26 | (m_random() % 4);
    }

    // The key and data are taken by reference because callers make the read inside the argument
    // list. Arguments are evaluated in no fixed order, so copies could hold the values from before
    // the read.
    void ExpectRead(const char* pszWhat, int32_t iResult, const uint32_t& uiKey, const int& iData,
        const TFound& expected, const uint32_t* puiSequence = nullptr)
    {
        ASSERT_EQ(iResult, expected.bFound ? 1 : 0) << pszWhat << " at step " << m_iStep;
        if (!expected.bFound) {
            return;
        }
        ASSERT_EQ(uiKey, expected.uiKey) << pszWhat << " at step " << m_iStep;
        const int iRow = m_model.keys.at(expected.uiKey).at(expected.uiSequence);
        ASSERT_EQ(iData, m_model.rows.at(iRow).iData) << pszWhat << " at step " << m_iStep;
        if (puiSequence != nullptr) {
            ASSERT_EQ(*puiSequence, expected.uiSequence) << pszWhat << " at step " << m_iStep;
        }
        // Only a read that found a row moves the model's cursor. A failed one returns above and
        // leaves the cursor and the last key as they were.
        m_model.CursorOn(iRow);
        m_uiLastKey = uiKey;
    }

    // GetFirst, then GetNext from each key handed out: every key once, in order.
    void WalkAll()
    {
        uint32_t uiKey = 0;
        int iData = -1;
        auto it = m_model.keys.begin();
        // The iterator also advances on the GetNext that returns 0. After as many rows as there
        // are keys it therefore stands at the end, and a walk that stops early leaves it short of
        // the end.
        for (int32_t r = m_table.GetFirst(uiKey, iData); r != 0; r = m_table.GetNext(uiKey, iData), ++it) {
            ASSERT_NE(it, m_model.keys.end()) << "walk at step " << m_iStep;
            ExpectRead("walk", 1, uiKey, iData, FirstOf(it, m_model.keys));
        }
        ASSERT_EQ(it, m_model.keys.end()) << "walk at step " << m_iStep;
    }

    void Step()
    {
        auto& keys = m_model.keys;
        const bool bDup = m_model.Kind() == eMemDbsDuplicates;
        // The ranges set the share of each operation, such as 30 in 100 for inserts. Values 70 to
        // 83 are duplicate reads; for the other kinds they fall through to the next-in-list
        // branch.
        const uint32_t uiOp = m_random() % 100;
        uint32_t uiKey = RandomKey();
        int iData = -1;
        uint32_t uiSequence = 0;
        if (uiOp < 30) {
            const int iPosition = static_cast<int>(m_random() % 4);
            // One number serves as the data and as the model's row id. It is used up even when the
            // insert is refused, so no two rows share an id and the data tells which insert a row
            // came from.
            const int iNew = ++m_iNextData;
            const int iExpected = m_model.Insert(uiKey, iNew, iPosition, iNew);
            ASSERT_EQ(m_table.Insert(uiKey, iNew, iPosition), iExpected) << "insert at step " << m_iStep;
        } else if (uiOp < 42) {
            if (bDup && m_random() % 2 == 0) {
                // Sequences up to 3 often lie beyond the group, which tests the refusal as well.
                uiSequence = m_random() % 4;
                ASSERT_EQ(m_table.DeleteDuplicate(uiKey, uiSequence), m_model.Remove(uiKey, uiSequence))
                    << "delete duplicate at step " << m_iStep;
            } else {
                ASSERT_EQ(m_table.Delete(uiKey), m_model.Remove(uiKey, 0)) << "delete at step " << m_iStep;
            }
        } else if (uiOp < 50) {
            ExpectRead("get", m_table.Get(uiKey, iData), uiKey, iData, FirstOf(keys.find(uiKey), keys));
        } else if (uiOp < 54) {
            const int iNew = ++m_iNextData;
            auto it = keys.find(uiKey);
            ASSERT_EQ(m_table.Update(uiKey, iNew), it != keys.end() ? 1 : 0) << "update at step " << m_iStep;
            if (it != keys.end()) {
                // An update reaches the row of sequence 0 only, and the model's cursor stays put.
                m_model.rows[it->second[0]].iData = iNew;
            }
        } else if (uiOp < 60) {
            if (m_random() % 2 == 0) {
                // The last key read may have been deleted since. The expected row is still the
                // first one above it.
                uiKey = m_uiLastKey; // go on from the last key read
            }
            // The expected row is worked out before the call because the read overwrites uiKey
            // with the key it finds.
            const TFound expected = FirstOf(keys.upper_bound(uiKey), keys);
            ExpectRead("next", m_table.GetNext(uiKey, iData), uiKey, iData, expected);
        } else if (uiOp < 64) {
            const TFound expected = FirstOf(keys.lower_bound(uiKey), keys);
            ExpectRead("ceiling", m_table.GetCeiling(uiKey, iData), uiKey, iData, expected);
        } else if (uiOp < 68) {
            TFound expected;
            auto it = keys.upper_bound(uiKey);
            if (it != keys.begin()) {
                --it;
                // An exact match gives the first row of the key, a smaller key its last row. With
                // three rows under 20, the floor of 20 is sequence 0 and the floor of 25 is
                // sequence 2.
                expected = FirstOf(it, keys, it->first != uiKey);
            }
            ExpectRead("floor", m_table.GetFloor(uiKey, iData), uiKey, iData, expected);
        } else if (uiOp < 70) {
            ExpectRead("first", m_table.GetFirst(uiKey, iData), uiKey, iData, FirstOf(keys.begin(), keys));
        } else if (uiOp < 76 && bDup) {
            uiSequence = m_random() % 4;
            TFound expected;
            auto it = keys.find(uiKey);
            // In a group of three, sequence 1 leads to 2, while 2 and 3 lead to the first row of
            // the next key. An absent key goes straight to the next key too.
            if (it != keys.end() && uiSequence + 1 < it->second.size()) {
                expected = {true, uiKey, uiSequence + 1};
            } else {
                expected = FirstOf(keys.upper_bound(uiKey), keys);
            }
            ExpectRead("next duplicate", m_table.GetNextDuplicate(uiKey, iData, uiSequence), uiKey, iData,
                expected, &uiSequence);
        } else if (uiOp < 82 && bDup) {
            uiSequence = m_random() % 4;
            TFound expected;
            auto it = keys.find(uiKey);
            if (it != keys.end() && uiSequence > 0) {
                // A sequence past the end of the group is cut to its size: with two rows, 3
                // becomes min(3, 2) - 1 = 1, the last row. Sequence 0 has nothing before it in the
                // group and falls to the last row of the next smaller key.
                expected = {true, uiKey, std::min<uint32_t>(uiSequence, it->second.size()) - 1};
            } else {
                auto below = keys.lower_bound(uiKey);
                if (below != keys.begin()) {
                    expected = FirstOf(std::prev(below), keys, true);
                }
            }
            ExpectRead("previous duplicate", m_table.GetPrevDuplicate(uiKey, iData, uiSequence), uiKey, iData,
                expected, &uiSequence);
        } else if (uiOp < 84 && bDup) {
            TFound expected;
            if (!keys.empty()) {
                expected = FirstOf(std::prev(keys.end()), keys, true);
            }
            ExpectRead(
                "last", m_table.GetLast(uiKey, iData, uiSequence), uiKey, iData, expected, &uiSequence);
        } else if (uiOp < 92) {
            // The next row is expected from the cursor alone. The random key passed in is only
            // overwritten and plays no part in the expectation.
            const int iNext = m_model.iCursorNext;
            const int32_t iResult = m_table.GetNextInList(uiKey, iData);
            ASSERT_EQ(iResult, iNext != 0 ? 1 : 0) << "next in list at step " << m_iStep;
            if (iNext != 0) {
                ASSERT_EQ(uiKey, m_model.rows[iNext].uiKey) << "next in list at step " << m_iStep;
                ASSERT_EQ(iData, m_model.rows[iNext].iData) << "next in list at step " << m_iStep;
                m_model.CursorOn(iNext);
            }
        } else if (uiOp < 94) {
            const int iHead = m_model.iHead;
            ASSERT_EQ(m_table.GetHead(uiKey, iData), iHead != 0 ? 1 : 0) << "head at step " << m_iStep;
            if (iHead != 0) {
                ASSERT_EQ(iData, m_model.rows[iHead].iData) << "head at step " << m_iStep;
                m_model.CursorOn(iHead);
            }
        } else if (uiOp == 94 && m_random() % 50 == 0) {
            // This happens about once in 5000 steps, so the table has time to fill up between two
            // clears.
            m_table.Clear();
            m_model.Clear();
        } else if (uiOp == 95 && m_random() % 10 == 0) {
            // The second walk of the unchanged table steps through the rows the first recorded.
            WalkAll();
            WalkAll();
        }
        // This also runs for values that chose no operation, 96 to 99 among them.
        ASSERT_EQ(m_table.GetCount(), m_model.Count()) << "count at step " << m_iStep;
    }

    CMemDbsTable<CMemDbsUInt, int> m_table;
    CTableModel m_model;
    std::mt19937 m_random;
    int m_iNextData = 0;
    int m_iStep = 0;
    uint32_t m_uiLastKey = 0;
};

class MemDbsTableModel : public ::testing::TestWithParam<uint32_t>
{
};

TEST_P(MemDbsTableModel, RandomOperationsMatchTheModel)
{
    // The kind is added to the seed, so each kind gets its own sequence, the same one on every
    // run.
    CDifferentialRun run(GetParam(), 20261214 + GetParam());
    run.Run(120000);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MemDbsTableModel, ::testing::Values(0u, 1u, 2u));

// Composite keys whose text part may be longer than its indexed characters
// or hold a zero byte: such a search key lies above every row whose text
// has its digits, and searches from it must not return rows below it.
using TTextIntKey = CMemDbsCombi<CMemDbsString<4>, CMemDbsInt>;
using TTextInt = TTextIntKey::TValue;

std::string FoldedText(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(FoldAsciiByte(static_cast<unsigned char>(c)));
    }
    return text;
}

// The table's order written out: folded bytes, a text before its
// extensions, then the number.
struct TTextIntLess
{
    bool operator()(const TTextInt& a, const TTextInt& b) const
    {
        const std::string fa = FoldedText(a.first);
        const std::string fb = FoldedText(b.first);
        if (fa != fb) {
            // The bytes are compared as unsigned because plain char may be signed, and bytes from
            // 0x80 up would then sort below the ASCII ones. A text that is a prefix of another
            // counts as the smaller.
            return std::lexicographical_compare(fa.begin(), fa.end(), fb.begin(), fb.end(),
                [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
        }
        return a.second < b.second;
    }
};

std::string RandomShortText(std::mt19937& random, size_t nMax)
{
    static const char acLetters[] = {'a', 'A', 'b', '~', '\0'};
    std::string text;
    for (size_t n = random() % (nMax + 1); n > 0; --n) {
        // The letters include both cases of one letter and a zero byte, so random texts are often
        // equal after folding, extend one another or cannot be stored.
        text += acLetters[random() % sizeof(acLetters)];
    }
    return text;
}

int32_t RandomNumber(std::mt19937& random)
{
    static const int32_t aiNumbers[] = {INT_MIN, -1, 0, 1, 2, 0x10000, INT_MAX};
    return aiNumbers[random() % std::size(aiNumbers)];
}

TEST(MemDbsTableModel, CompositeKeysWithOverLongTextsSearchInKeyOrder)
{
    for (const uint32_t uiKind : {eMemDbsUnique, eMemDbsDuplicates}) {
        SCOPED_TRACE(uiKind);
        std::mt19937 random(20261214 + uiKind);
        CMemDbsTable<TTextIntKey, int> table(uiKind);
        // The map keeps the spelling of the first insert of a key, which is why found texts are
        // compared only after folding.
        std::map<TTextInt, int, TTextIntLess> model; // key to its number of rows
        for (int iStep = 0; iStep < 40000 && !HasFatalFailure(); ++iStep) {
            // Texts of up to six characters exceed the four indexed ones often enough to produce
            // search keys that no row can have.
            TTextInt key {RandomShortText(random, 6), RandomNumber(random)};
            const bool bStorable = TTextIntKey::IsStorable(key);
            const uint32_t uiOp = random() % 10;
            int data = 0;
            if (uiOp < 3) {
                const bool bAdded = bStorable && (uiKind == eMemDbsDuplicates || model.count(key) == 0);
                ASSERT_EQ(table.Insert(key, iStep), bAdded ? 1 : 0) << "insert at step " << iStep;
                if (bAdded) {
                    ++model[key];
                }
                continue;
            }
            if (uiOp < 4) {
                auto it = model.find(key);
                const bool bFound = bStorable && it != model.end();
                ASSERT_EQ(table.Delete(key), bFound ? 1 : 0) << "delete at step " << iStep;
                // A delete takes one row of the key. The key leaves the model only with its last
                // row, or later searches would expect a key the table no longer has.
                if (bFound && --it->second == 0) {
                    model.erase(it);
                }
                continue;
            }
            auto expected = model.end();
            int32_t iResult = 0;
            // The search writes the found key into key, so the message needs a copy of the one
            // searched from.
            const TTextInt searched = key;
            if (uiOp < 6) {
                expected = model.lower_bound(key);
                iResult = table.GetCeiling(key, data);
            } else if (uiOp < 8) {
                expected = model.upper_bound(key);
                iResult = table.GetNext(key, data);
            } else {
                expected = model.upper_bound(key);
                // The floor is the key just before the first greater one. If the first greater key
                // is the first of all, there is no floor, and end stands for none.
                expected = expected == model.begin() ? model.end() : std::prev(expected);
                iResult = table.GetFloor(key, data);
            }
            const std::string sWhat = "search " + std::to_string(uiOp) + " from (\"" + searched.first + "\", "
                + std::to_string(searched.second) + ") at step " + std::to_string(iStep);
            ASSERT_EQ(iResult, expected != model.end() ? 1 : 0) << sWhat;
            if (iResult != 0) {
                ASSERT_EQ(FoldedText(key.first), FoldedText(expected->first.first)) << sWhat;
                ASSERT_EQ(key.second, expected->first.second) << sWhat;
            }
        }
    }
}

} // namespace
} // namespace Zeq::Ng
