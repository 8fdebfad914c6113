#include "platform/ui/LocaleCollator.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <string_view>
#include <vector>

namespace Zeq::Platform {
namespace {

struct TCollateCase
{
    QLocale::Language language;
    const char* pszA;
    const char* pszB;
    int iSign;
};

TEST(LocaleCollatorTest, OrdersByTheDefaultLocaleWithoutCase)
{
    const QLocale previous;
    const TCollateCase cases[] = {
        {QLocale::English, "abc", "ABC", 0},
        {QLocale::English, "\xC3\x89mile", "Eve", -1}, // an accent orders as its letter
        {QLocale::English, "Bob", "alice", 1},
        {QLocale::German, "\xC3\xB6l", "zebra", -1},
        {QLocale::Swedish, "\xC3\xB6l", "zebra", 1}, // the locale changes between calls
    };
    for (const TCollateCase& c : cases) {
        QLocale::setDefault(QLocale(c.language));
        const int iResult = CollateTextNoCase(c.pszA, c.pszB);
        EXPECT_EQ((iResult > 0) - (iResult < 0), c.iSign) << c.pszA << " " << c.pszB << " " << c.language;
    }
    QLocale::setDefault(previous);
}

// Ranks order every pair of texts as a comparison of the two does.
TEST(LocaleCollatorTest, RanksAgreeWithEveryComparison)
{
    const QLocale previous;
    const std::vector<std::string_view> texts = {"abc", "ABC", "\xC3\x89mile", "Eve", "emile", "Bob", "alice", "",
        "\xC3\xB6l", "zebra", "ol", "Zebra", "10", "9", "a b", "ab", "abc",
        // Outside the basic plane (Deseret capital and small long I), a
        // full-width A after the surrogates, sharp s and its capital, a
        // dotted capital I.
        "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8x", "\xF0\x90\x90\xA8", "\xEF\xBC\xA1", "\xEF\xBD\x81", "\xC3\x9F",
        "\xE1\xBA\x9E", "\xC4\xB0", "i"};
    for (const QLocale::Language language : {QLocale::English, QLocale::Swedish, QLocale::C}) {
        QLocale::setDefault(QLocale(language));
        const std::vector<int> ranks = CollationRanksNoCase(texts);
        ASSERT_EQ(ranks.size(), texts.size());
        for (size_t a = 0; a < texts.size(); ++a) {
            for (size_t b = 0; b < texts.size(); ++b) {
                const int iCompared = CollateTextNoCase(texts[a], texts[b]);
                EXPECT_EQ((ranks[a] > ranks[b]) - (ranks[a] < ranks[b]), (iCompared > 0) - (iCompared < 0))
                    << texts[a] << " / " << texts[b] << " " << language;
            }
        }
    }
    QLocale::setDefault(previous);
    EXPECT_TRUE(CollationRanksNoCase({}).empty());
}

TEST(LocaleCollatorTest, LowersCharactersNotBytes)
{
    EXPECT_EQ(LowerText("\xC3\x84rger ABC"), "\xC3\xA4rger abc");
    EXPECT_EQ(LowerText(""), "");
}

} // namespace
} // namespace Zeq::Platform
