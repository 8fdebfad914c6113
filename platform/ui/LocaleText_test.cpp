#include "platform/ui/LocaleText.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace Zeq::Platform {
namespace {

// Sets the locale the parser reads for one scope.
class CScopedLocale
{
public:
    explicit CScopedLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~CScopedLocale() { QLocale::setDefault(m_previous); }
    CScopedLocale(const CScopedLocale&) = delete;
    CScopedLocale& operator=(const CScopedLocale&) = delete;

private:
    QLocale m_previous;
};

struct TDateCase
{
    QLocale::Language language;
    QLocale::Territory territory;
    const char* pszText;
    bool bParsed;
    int64_t iMs;
};

TEST(LocaleTextTest, DatesInIsoFormThenTheLocalesForms)
{
    constexpr auto kGerman = QLocale::German;
    constexpr auto kEnglish = QLocale::English;
    const TDateCase cases[] = {
        {kEnglish, QLocale::UnitedStates, "1970-01-01T00:00:00Z", true, 0},
        {kEnglish, QLocale::UnitedStates, "2024-03-05T10:30:00", true, 1709634600000},
        {kEnglish, QLocale::UnitedStates, "2024-03-05T10:30:00+02:00", true, 1709627400000},
        {kEnglish, QLocale::UnitedStates, " 2024-03-05 ", true, 1709596800000},
        {kEnglish, QLocale::UnitedStates, "2000-02-29T23:59:59.000", true, 951868799000},
        {kEnglish, QLocale::UnitedStates, "Tuesday, March 5, 2024", true, 1709596800000},
        {kGerman, QLocale::Germany, "Dienstag, 5. März 2024", true, 1709596800000},
        // A time alone falls on the variant dates' day 0.
        {kGerman, QLocale::Germany, "10:30", true, -2209123800000},
        {kGerman, QLocale::Germany, "Tuesday, March 5, 2024", false, 0},
        {kEnglish, QLocale::UnitedStates, "2024-13-01", false, 0},
        {kEnglish, QLocale::UnitedStates, "not a date", false, 0},
        {kEnglish, QLocale::UnitedStates, "", false, 0},
    };
    for (const TDateCase& test : cases) {
        const CScopedLocale locale(QLocale(test.language, test.territory));
        int64_t iMs = -1;
        ASSERT_EQ(ParseDateTime(test.pszText, &iMs), test.bParsed) << test.pszText;
        if (test.bParsed) {
            EXPECT_EQ(iMs, test.iMs) << test.pszText;
        }
    }
}

TEST(LocaleTextTest, TextsCompareByCharactersWithoutCase)
{
    EXPECT_EQ(CompareTextNoCase("ÄPFEL", "äpfel"), 0);
    EXPECT_LT(CompareTextNoCase("alpha", "Beta"), 0);
    EXPECT_GT(CompareTextNoCase("beta", "ALPHA"), 0);
    EXPECT_LT(CompareTextNoCase("ab", "abc"), 0);
}

} // namespace
} // namespace Zeq::Platform
