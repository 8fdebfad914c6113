/*
 * Checks the path from form criteria to the encoded message, and the rules for empty searches and
 * for gender and age. The first test compares records field by field, the second compares the
 * bytes those fields become. The last two cover the two predicates and the language list. The
 * tests share nothing but the hex helper and the message alias.
 */
#include "ui/contacts/SearchCriteria.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

using CMessage = CVoipSignalingMessageV2;

// Reads two hex digits per byte and skips spaces, so "62 6F" gives 98 and 111. Digits must come in
// pairs: the pointer moves on by two, which would carry it past the terminator after a lone last
// digit.
std::vector<uint8_t> Bytes(const char* pszHex)
{
    std::vector<uint8_t> bytes;
    for (const char* p = pszHex; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return bytes;
}

// The two initialisers differ in order. The criteria run name, state, city, country, language,
// gender, age index; the record puts the country straight after the name and ends with the two age
// bounds.
TEST(SearchCriteriaTest, TheFormsListsBecomeTheRecordSent)
{
    struct TCase
    {
        const char* pszWhat;
        TSearchCriteria criteria;
        CMessage::IESearchInfoV2 expected;
    };
    // The age list's item data 0 to 6, the gender list's data, and country
    // and language codes as the lists hold them (32 bits).
    const TCase cases[] = {
        {"all ages", {"bob", "", "", 0, 0, 0, 0}, {"bob", 0, "", "", 0, 0, 0, -1}},
        {"20-23", {"bob", "", "", 0, 0, 0, 1}, {"bob", 0, "", "", 0, 0, 20, 23}},
        {"24-27", {"bob", "", "", 0, 0, 0, 2}, {"bob", 0, "", "", 0, 0, 24, 27}},
        {"28-32", {"bob", "", "", 0, 0, 0, 3}, {"bob", 0, "", "", 0, 0, 28, 32}},
        {"33-39", {"bob", "", "", 0, 0, 0, 4}, {"bob", 0, "", "", 0, 0, 33, 39}},
        {"40-49", {"bob", "", "", 0, 0, 0, 5}, {"bob", 0, "", "", 0, 0, 40, 49}},
        {"50+ has no upper bound", {"bob", "", "", 0, 0, 0, 6}, {"bob", 0, "", "", 0, 0, 50, -1}},
        {"an age outside the list is every age", {"bob", "", "", 0, 0, 0, 7}, {"bob", 0, "", "", 0, 0, 0, -1}},
        {"female", {"bob", "", "", 0, 0, 2, 0}, {"bob", 0, "", "", 0, 2, 0, -1}},
        {"male", {"bob", "", "", 0, 0, 1, 0}, {"bob", 0, "", "", 0, 1, 0, -1}},
        {"country and language", {"", "ut", "x", 31, 0x6E6C, 0, 0}, {"", 31, "ut", "x", 0x6E6C, 0, 0, -1}},
        {"the texts go as typed", {"a;b?%'\"", "", "", 0, 0, 0, 0}, {"a;b?%'\"", 0, "", "", 0, 0, 0, -1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EQ(MakeSearchInfo(c.criteria), c.expected);
    }
    // The data is not the position in the list: female comes second but carries 2, male comes
    // third and carries 1.
    EXPECT_EQ((std::vector<uint32_t> {kGenderEntries[0].uiData, kGenderEntries[1].uiData, kGenderEntries[2].uiData}),
        (std::vector<uint32_t> {0, 2, 1}));
    EXPECT_EQ((std::vector<uint32_t> {kGenderEntries[0].uiStringId, kGenderEntries[1].uiStringId,
                  kGenderEntries[2].uiStringId}),
        (std::vector<uint32_t> {455, 201, 200}));
    EXPECT_STREQ(kAgeRanges[6].pszText, "50+");
}

// Country 0x0102 has two different bytes, so a swapped byte order would show. Each text has a
// length that counts its terminator, 4 for "bob". The values add up to 6 + 2 + 5 + 4 + 2 + 1 + 4 =
// 24 bytes, the 0x18 in the header.
TEST(SearchCriteriaTest, OneFullRecordOnTheWire)
{
    CMessage message;
    message.HasSearchInfoV2 = true;
    message.SearchInfoV2 = MakeSearchInfo({"bob", "ut", "x", 0x0102, 0x6E6C, 2, 2});
    ASSERT_TRUE(message.Encode());
    // Type 48, 24 value bytes: "bob", country, "ut", "x", language, gender,
    // ages 24 and 27.
    const std::vector<uint8_t> expected
        = Bytes("00 30 00 18  00 04 62 6F 62 00  01 02  00 03 75 74 00  00 02 78 00  6E 6C  02  00 18  00 1B");
    const uint8_t* pBegin = message.GetEncodedData();
    const uint8_t* pEnd = pBegin + message.GetEncodedLength();
    // Searches the whole message, so the test does not depend on what is encoded before or after
    // this record.
    EXPECT_NE(std::search(pBegin, pEnd, expected.begin(), expected.end()), pEnd);
}

// The two predicates are not opposites: a lone gender or age is not empty, yet does not allow
// gender and age either.
TEST(SearchCriteriaTest, EmptySearchAndGenderAndAge)
{
    struct TCase
    {
        const char* pszWhat;
        TSearchCriteria criteria;
        bool bEmpty;
        bool bGenderAndAge;
    };
    const TCase cases[] = {
        {"nothing", {}, true, false},
        {"a name", {"bo", "", "", 0, 0, 0, 0}, false, true},
        {"a state", {"", "ut", "", 0, 0, 0, 0}, false, true},
        {"a city", {"", "", "x", 0, 0, 0, 0}, false, true},
        {"a country", {"", "", "", 31, 0, 0, 0}, false, true},
        {"a language", {"", "", "", 0, 0x656E, 0, 0}, false, true},
        // Left over from before the other criteria were emptied.
        {"only a gender", {"", "", "", 0, 0, 2, 0}, false, false},
        {"only an age", {"", "", "", 0, 0, 0, 6}, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EQ(IsEmptySearch(c.criteria), c.bEmpty);
        EXPECT_EQ(AllowsGenderAndAge(c.criteria), c.bGenderAndAge);
    }
}

TEST(SearchCriteriaTest, LanguagesAscendByCode)
{
    const auto languages = GetSearchLanguages();
    ASSERT_FALSE(languages.empty());
    // Pairs compare by code first, so names matter here just for equal codes.
    EXPECT_TRUE(std::is_sorted(languages.begin(), languages.end()));
    const auto english = std::find_if(languages.begin(), languages.end(), [](const auto& l) { return l.first == 0x656E; });
    ASSERT_NE(english, languages.end());
    EXPECT_EQ(english->second, "English");
}

} // namespace
} // namespace Zeq::Ng
