#include "platform/ui/LocaleCollator.h"

#include <gtest/gtest.h>

#include <QLocale>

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

TEST(LocaleCollatorTest, LowersCharactersNotBytes)
{
    EXPECT_EQ(LowerText("\xC3\x84rger ABC"), "\xC3\xA4rger abc");
    EXPECT_EQ(LowerText(""), "");
}

} // namespace
} // namespace Zeq::Platform
