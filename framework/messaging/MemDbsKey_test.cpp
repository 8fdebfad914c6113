/*
 * Checks the rule the radix index rests on: the digits of a key, read level by level, order keys
 * just as Compare does, for a caller's value and for a row's stored copy alike. The helpers turn a
 * key into its digit vector, and ExpectOrder puts every pair of a sorted list through both views.
 * The tests around them pin exact digits, level counts, folding, length limits and copying out of
 * stored keys, and end with a hand-made layout.
 */
#include "framework/messaging/MemDbsCombi.h"
#include "framework/messaging/MemDbsDup.h"
#include "framework/messaging/MemDbsMW.h"
#include "framework/messaging/MemDbsSZ.h"
#include "framework/messaging/MemDbsScalarKeys.h"
#include "framework/messaging/MemDbsString.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace Zeq::Ng {
namespace {

// Sixteen two-bit levels for each 32-bit word of a pointer: 16 with 4-byte pointers, 32 with
// 8-byte ones.
constexpr int32_t kPtrLevels = 16 * static_cast<int32_t>(sizeof(void*) / 4);

// The digits of a key on every level of the key itself.
template<class K> std::vector<uint32_t> DigitsOf(K& key, const void* pKey, bool bStored)
{
    key.BeginWalk();
    std::vector<uint32_t> digits;
    for (int32_t i = 0; i < key.GetBaseLevelCount(); ++i) {
        digits.push_back(bStored ? key.GetStoredDigit(pKey, i) : key.GetDigit(pKey, i));
    }
    return digits;
}

template<class K> std::vector<uint32_t> DigitsOf(K& key, const typename K::TValue& value)
{
    return DigitsOf(key, &value, false);
}

template<class K> std::vector<uint32_t> StoredDigitsOf(K& key, const typename K::TStored& stored)
{
    return DigitsOf(key, &stored, true);
}

template<class K> typename K::TStored StoredOf(const typename K::TValue& value)
{
    typename K::TStored stored {};
    K::AssignStored(stored, value);
    return stored;
}

// Values in ascending key order; runs marked equal hold one key. Digits and
// comparison must agree on every pair, stored keys included.
template<class K>
void ExpectOrder(const std::vector<typename K::TValue>& values, const std::vector<bool>& equalToPrevious = {})
{
    K key;
    key.InitLayout();
    for (size_t i = 0; i < values.size(); ++i) {
        for (size_t j = 0; j < values.size(); ++j) {
            int32_t iExpected = i < j ? -1 : (i > j ? 1 : 0);
            const size_t lo = std::min(i, j);
            const size_t hi = std::max(i, j);
            bool bEqual = true;
            // Flag k says that value k equals value k - 1, so two values are one key only if every
            // flag from lo + 1 to hi is set. With {false, false, false, true}, 2 against 3 expects
            // 0, but 1 against 3 expects -1 because flag 2 is false. Flags past the end count as
            // false, and i == j runs no step and stays equal.
            for (size_t k = lo + 1; k <= hi; ++k) {
                bEqual = bEqual && k < equalToPrevious.size() && equalToPrevious[k];
            }
            if (bEqual) {
                iExpected = 0;
            }
            const auto stored = StoredOf<K>(values[i]);
            const int32_t iCompare = key.Compare(&stored, &values[j]);
            EXPECT_EQ((iCompare > 0) - (iCompare < 0), iExpected) << i << " vs " << j;
            const auto a = DigitsOf(key, values[i]);
            const auto b = DigitsOf(key, values[j]);
            // Vectors compare lexicographically: the first level that differs decides, just as in
            // a walk through the index.
            EXPECT_EQ((a > b) - (a < b), iExpected) << "digits " << i << " vs " << j;
            EXPECT_EQ(StoredDigitsOf(key, stored), a) << "stored digits " << i;
        }
    }
}

TEST(MemDbsKey, DigitVectors)
{
    CMemDbsInt intKey;
    intKey.InitLayout();
    // -1 has the digits of 0x7FFFFFFF and 0 those of 0x80000000: the sign bit counts inverted,
    // which puts negative numbers before the others in digit order.
    std::vector<uint32_t> expected(16, 3);
    expected[0] = 1;
    EXPECT_EQ(DigitsOf(intKey, -1), expected);
    expected.assign(16, 0);
    expected[0] = 2;
    EXPECT_EQ(DigitsOf(intKey, 0), expected);

    CMemDbsUInt uintKey;
    uintKey.InitLayout();
    expected.assign(16, 0);
    expected[0] = 2;
    expected[15] = 1;
    EXPECT_EQ(DigitsOf(uintKey, 0x80000001u), expected);

    CMemDbsUInt64 uint64Key;
    uint64Key.InitLayout();
    expected.assign(32, 0);
    // Level 15 is the lowest two bits of the upper word, which comes first; bit 32 is the lower of
    // the two.
    expected[15] = 1;
    EXPECT_EQ(DigitsOf(uint64Key, uint64_t {1} << 32), expected);

    // 'A' reads as 'a' (0x61 = 01 10 00 01), 'b' is 0x62; then zeros.
    CMemDbsString<3> stringKey;
    stringKey.InitLayout();
    EXPECT_EQ(
        DigitsOf(stringKey, std::string("Ab")), (std::vector<uint32_t> {1, 2, 0, 1, 1, 2, 0, 2, 0, 0, 0, 0}));

    // The 4 of a text key includes the terminator, which has no levels: (4 - 1) * 4 = 12 digits,
    // as many as CMemDbsString<3> gives.
    CMemDbsSZ<4> textKey;
    textKey.InitLayout();
    EXPECT_EQ(
        DigitsOf<CMemDbsSZ<4>>(textKey, "Ab"), (std::vector<uint32_t> {1, 2, 0, 1, 1, 2, 0, 2, 0, 0, 0, 0}));
}

TEST(MemDbsKey, LevelsAndFanOut)
{
    struct Case
    {
        const char* pszName;
        std::unique_ptr<CMemDbsKey> pKey;
        int32_t iLevels;
    };
    // The expected counts follow from two bits a level: 16 levels for a 32-bit word, 4 for a byte.
    // A combination adds its parts, so MW5+(String80+String512) is 80 + 320 + 2048 = 2448. A
    // duplicate sequence adds 16, so Dup SZ255 is 254 * 4 + 16 = 1032.
    Case cases[] = {
        {"DWORD", std::make_unique<CMemDbsDWORD>(), 16},
        {"UInt", std::make_unique<CMemDbsUInt>(), 16},
        {"Int", std::make_unique<CMemDbsInt>(), 16},
        {"Ptr", std::make_unique<CMemDbsPtr>(), kPtrLevels},
        {"UInt64", std::make_unique<CMemDbsUInt64>(), 32},
        {"Int64", std::make_unique<CMemDbsInt64>(), 32},
        {"String20", std::make_unique<CMemDbsString<20>>(), 80},
        {"String512", std::make_unique<CMemDbsString<512>>(), 2048},
        {"SZ255", std::make_unique<CMemDbsSZ<255>>(), 1016},
        {"MW3", std::make_unique<CMemDbsMW<3>>(), 48},
        {"String40+UInt", std::make_unique<CMemDbsCombi<CMemDbsString<40>, CMemDbsUInt>>(), 176},
        {"String80+(String80+Int)",
            std::make_unique<CMemDbsCombi<CMemDbsString<80>, CMemDbsCombi<CMemDbsString<80>, CMemDbsInt>>>(),
            656},
        {"MW5+(String80+String512)",
            std::make_unique<
                CMemDbsCombi<CMemDbsMW<5>, CMemDbsCombi<CMemDbsString<80>, CMemDbsString<512>>>>(),
            2448},
        {"Ptr+Ptr", std::make_unique<CMemDbsCombi<CMemDbsPtr, CMemDbsPtr>>(), 2 * kPtrLevels},
        {"Ptr+MW2", std::make_unique<CMemDbsCombi<CMemDbsPtr, CMemDbsMW<2>>>(), kPtrLevels + 32},
        {"UInt64+Int64", std::make_unique<CMemDbsCombi<CMemDbsUInt64, CMemDbsInt64>>(), 64},
        {"Dup UInt", std::make_unique<CMemDbsDup<CMemDbsUInt>>(), 32},
        {"Dup UInt64", std::make_unique<CMemDbsDup<CMemDbsUInt64>>(), 48},
        {"Dup SZ255", std::make_unique<CMemDbsDup<CMemDbsSZ<255>>>(), 1032},
        {"Dup String80+Int", std::make_unique<CMemDbsDup<CMemDbsCombi<CMemDbsString<80>, CMemDbsInt>>>(),
            352},
    };
    for (Case& c : cases) {
        c.pKey->InitLayout();
        EXPECT_EQ(c.pKey->GetLevelCount(), c.iLevels) << c.pszName;
        for (int32_t i = 0; i < c.iLevels; ++i) {
            ASSERT_EQ(c.pKey->GetFanOut(i), 4) << c.pszName << " level " << i;
        }
    }
    CMemDbsDup<CMemDbsUInt> dup;
    dup.InitLayout();
    EXPECT_EQ(dup.GetBaseLevelCount(), 16);
}

TEST(MemDbsKey, NumberOrder)
{
    ExpectOrder<CMemDbsInt>({INT_MIN, -1, 0, 1, INT_MAX});
    ExpectOrder<CMemDbsUInt>({0, 1, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu});
    ExpectOrder<CMemDbsDWORD>({0, 0x7FFFFFFF, 0x80000000u});
    ExpectOrder<CMemDbsUInt64>({0, (uint64_t {1} << 32) - 1, uint64_t {1} << 32, UINT64_MAX});
    ExpectOrder<CMemDbsInt64>({INT64_MIN, -(int64_t {1} << 32), -1, 0, 1, INT64_MAX});
    int a[2];
    ExpectOrder<CMemDbsPtr>({nullptr, &a[0], &a[1]});
    ExpectOrder<CMemDbsMW<2>>({CMemDbsMWData<2> {{0, 0}}, CMemDbsMWData<2> {{0, 0xFFFFFFFF}},
        CMemDbsMWData<2> {{1, 0}}, CMemDbsMWData<2> {{1, 1}}});
}

// '[' (0x5B) lies between 'Z' and 'a', so its place before "ab" holds only while the fold goes to
// lower case; folded to upper case, "AB" would come first.
TEST(MemDbsKey, StringOrderFoldsAsciiOnly)
{
    // 'Z' counts as 'z'; bytes from 0x80 up after ASCII and not folded:
    // É (C3 89) and é (C3 A9) are two keys.
    ExpectOrder<CMemDbsString<8>>({"", "[", "ab", "Abc", "abc", "abd", "Z", "\xC3\x89", "\xC3\xA9"},
        {false, false, false, false, true, false, false, false, false});
    // Past a common run of more than a word the case still folds.
    ExpectOrder<CMemDbsString<24>>({"0123456789abcdef", "0123456789abcdefg", "0123456789ABCDEFG",
                                       "0123456789abcdefgZ", "0123456789abcdefh", "0123456789abcdeg"},
        {false, false, true, false, false, false});
}

// Some literals are split after a hex escape because the escape takes in every hex digit that
// follows: \x84B would be read as one.
TEST(MemDbsKey, TextOrderFoldsCharacters)
{
    using K = CMemDbsSZ<255>;
    // Folded, × (C3 97) lies before ä (C3 A4) and ÷ (C3 B7) after it.
    ExpectOrder<K>({"", "a", "aB", "ab", "b", "\xC3\x97",
                       "\xC3\x84"
                       "B",
                       "\xC3\xA4"
                       "b",
                       "\xC3\xB7"},
        {false, false, false, true, false, false, false, true, false});
}

// À and à lie 0x20 apart in their second byte and are one key, but × and ÷ lie equally far apart,
// as do ß and ÿ, and these must stay two. Ÿ (C5 B8) and ÿ (C3 BF) are one key although even their
// lead bytes differ.
TEST(MemDbsKey, TextFoldCases)
{
    struct Case
    {
        const char* pszA;
        const char* pszB;
        bool bSame;
    };
    const Case cases[] = {
        {"\xC3\x84"
         "B",
            "\xC3\xA4"
            "b",
            true}, // ÄB, äb
        {"\xC3\x80", "\xC3\xA0", true}, // À à
        {"\xC3\x9E", "\xC3\xBE", true}, // Þ þ
        {"\xC3\x97", "\xC3\xB7", false}, // × ÷
        {"\xC5\xA0", "\xC5\xA1", true}, // Š š
        {"\xC5\x92", "\xC5\x93", true}, // Œ œ
        {"\xC5\xBD", "\xC5\xBE", true}, // Ž ž
        {"\xC5\xB8", "\xC3\xBF", true}, // Ÿ ÿ
        {"\xC3\x8A", "\xC3\x9A", false}, // Ê Ú: a byte-wise fold would make them one
        {"\xC3\x8A", "\xC3\xAA", true}, // Ê ê
        {"\xC3\x9F", "\xC3\xBF", false}, // ß ÿ
        {"\xE2\x82\xAC", "\xE2\x82\xAC", true}, // €
        {"\xD0\x96", "\xD0\xB6", false}, // Ж ж: beyond the folded letters
        {"\xC3", "\xE3", false}, // lone lead bytes stay
    };
    CMemDbsSZ<255> key;
    key.InitLayout();
    for (const Case& c : cases) {
        const auto stored = StoredOf<CMemDbsSZ<255>>(c.pszA);
        EXPECT_EQ(key.Compare(&stored, &c.pszB) == 0, c.bSame) << c.pszA << " " << c.pszB;
        EXPECT_EQ(DigitsOf<CMemDbsSZ<255>>(key, c.pszA) == DigitsOf<CMemDbsSZ<255>>(key, c.pszB), c.bSame)
            << c.pszA << " " << c.pszB;
    }
}

TEST(MemDbsKey, TextIsNeverReadBehindItsTerminator)
{
    // A text at the very end of a buffer: every level, asked in any order,
    // stops at the terminator (ASan reports a read beyond it).
    auto buffer = std::make_unique<char[]>(3);
    std::memcpy(buffer.get(), "ab", 3);
    CMemDbsSZ<255> key;
    key.InitLayout();
    const char* pszText = buffer.get();
    key.BeginWalk();
    // With four levels a byte, level 1000 is in byte 250, long past the end, and must read as 0.
    // Level 4 is then the top of 'b' (0x62, first digit 1), and level 8 belongs to the terminator
    // itself.
    EXPECT_EQ(key.GetDigit(&pszText, 1000), 0u);
    EXPECT_EQ(key.GetDigit(&pszText, 4), 1u);
    EXPECT_EQ(key.GetDigit(&pszText, 8), 0u);
    // A new walk that starts behind the terminator, at byte 3, has no earlier level to learn the
    // length from.
    key.BeginWalk();
    EXPECT_EQ(key.GetDigit(&pszText, 12), 0u);
}

// A stored key handed out into a key variable that holds an earlier key:
// of the same length (copied in place, in words) or not.
TEST(MemDbsKey, StoredTextReplacesTheEarlierKey)
{
    using K = CMemDbsString<40>;
    struct Case
    {
        const char* pszEarlier;
        const char* pszStored;
    };
    // The equal lengths lie on both sides of 8 and 16 and reach 39 and the full 40, where a copy
    // in words has its edges; the last two pairs change the length.
    const Case aCases[] = {
        {"", ""},
        {"abc", ""},
        {"", "abc"},
        {"1234567", "abcdefg"},
        {"12345678", "abcdefgh"},
        {"123456789", "abcdefghi"},
        {"123456789012345", "abcdefghijklmno"},
        {"1234567890123456", "abcdefghijklmnop"},
        {"12345678901234567", "abcdefghijklmnopq"},
        {"123456789012345678901234567890123456789", "abcdefghijklmnopqrstuvwxyz0123456789ABC"},
        {"1234567890123456789012345678901234567890", "abcdefghijklmnopqrstuvwxyz0123456789ABCD"},
        {"12345678901234567890", "abcdefghijklmnopqrstuvwxyz0123456789ABCD"},
        {"1234567890123456789012345678901234567890", "abcdefghij"},
    };
    for (const Case& c : aCases) {
        K::TStored stored;
        K::AssignStored(stored, c.pszStored);
        std::string key = c.pszEarlier;
        K::GetKey(key, stored);
        EXPECT_EQ(key, c.pszStored) << "over \"" << c.pszEarlier << "\"";
        std::string copy = c.pszEarlier;
        K::CopyKey(copy, stored);
        EXPECT_EQ(copy, c.pszStored) << "over \"" << c.pszEarlier << "\"";
    }
}

TEST(MemDbsKey, StorableLengths)
{
    EXPECT_TRUE(CMemDbsString<4>::IsStorable("abcd"));
    EXPECT_FALSE(CMemDbsString<4>::IsStorable("abcde"));
    // The length is passed because the literal alone would end at its zero byte and make a
    // storable "a".
    EXPECT_FALSE(CMemDbsString<4>::IsStorable(std::string("a\0b", 3)));
    // 254 characters and the terminator fill 255 bytes exactly; one more does not fit.
    const std::string text254(254, 'x');
    const std::string text255(255, 'x');
    EXPECT_TRUE(CMemDbsSZ<255>::IsStorable(text254.c_str()));
    EXPECT_FALSE(CMemDbsSZ<255>::IsStorable(text255.c_str()));
    EXPECT_FALSE(CMemDbsSZ<255>::IsStorable(nullptr));
}

TEST(MemDbsKey, CombinationOrder)
{
    using K = CMemDbsCombi<CMemDbsString<80>, CMemDbsInt>;
    // The integers rise while the text changes case, so this order holds only if "a" and "A" are
    // equal in the first part and leave the decision to the second.
    ExpectOrder<K>({{"a", 5}, {"A", 7}, {"a", 8}, {"B", -1}, {"b", 0}});
    using Nested = CMemDbsCombi<CMemDbsUInt64, CMemDbsCombi<CMemDbsString<4>, CMemDbsInt>>;
    ExpectOrder<Nested>({{1, {"b", 9}}, {2, {"a", -9}}, {2, {"a", 0}}, {2, {"ab", -5}}});
}

TEST(MemDbsKey, CustomLayout)
{
    // One 32-bit word cut into levels of 8, 8 and 16 bits.
    const int32_t description[] = {3, 0, 32, 8, 8, 16};
    CMemDbsUInt key;
    // Six entries are read: the level count, word index 0, its width of 32 and the three level
    // widths, which add up to that width.
    EXPECT_EQ(key.SetLayout(description), 6);
    EXPECT_EQ(key.GetLevelCount(), 3);
    EXPECT_EQ(key.GetFanOut(0), 256);
    EXPECT_EQ(key.GetFanOut(2), 65536);
    EXPECT_EQ(key.DigitOf(0x12345678u, 0), 0x12u);
    EXPECT_EQ(key.DigitOf(0x12345678u, 1), 0x34u);
    EXPECT_EQ(key.DigitOf(0x12345678u, 2), 0x5678u);
}

} // namespace
} // namespace Zeq::Ng
