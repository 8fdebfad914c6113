/*
 * Tests the date parser and the caseless text comparison. The date cases run from a table, each
 * under its own default locale, and expect milliseconds since 1970 with a text that names no zone
 * counted as UTC; a second test repeats the idea with the process zone set to Berlin. The
 * comparison is checked on a few fixed orders first, then on a whole cross product of texts
 * against Qt's own result.
 */
#include "platform/ui/LocaleText.h"

#include "platform/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QString>

#include <utility>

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
    // Its default constructor copies the current default locale, and members are built before the
    // constructor's body runs, so this holds the locale from before setDefault.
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
    // 2024-03-05 starts at 1709596800000; 10:30 adds 37800000 and gives 1709634600000. An offset
    // of +02:00 takes off 7200000, which leaves 1709627400000.
    const TDateCase cases[] = {
        {kEnglish, QLocale::UnitedStates, "1970-01-01T00:00:00Z", true, 0},
        {kEnglish, QLocale::UnitedStates, "2024-03-05T10:30:00", true, 1709634600000},
        {kEnglish, QLocale::UnitedStates, "2024-03-05T10:30:00+02:00", true, 1709627400000},
        {kEnglish, QLocale::UnitedStates, " 2024-03-05 ", true, 1709596800000},
        {kEnglish, QLocale::UnitedStates, "2000-02-29T23:59:59.000", true, 951868799000},
        {kEnglish, QLocale::UnitedStates, "2024-03-05 10:30", true, 1709634600000},
        {kEnglish, QLocale::UnitedStates, "2024-03-05T10:30:00.250", true, 1709634600250},
        {kEnglish, QLocale::UnitedStates, "2024-03-05t10:30:00z", true, 1709634600000},
        // The end of a day is the next day's start.
        {kEnglish, QLocale::UnitedStates, "2024-03-05T24:00:00", true, 1709683200000},
        {kEnglish, QLocale::UnitedStates, "2024-03-05T10:30:00+02", true, 1709627400000},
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
        // The first case expects 0, so a start value of 0 would hide a parser that reports success
        // without writing.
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
    // Plain byte order would put "B" (0x42) before "a" (0x61) and fail here.
    EXPECT_LT(CompareTextNoCase("alpha", "Beta"), 0);
    EXPECT_GT(CompareTextNoCase("beta", "ALPHA"), 0);
    EXPECT_LT(CompareTextNoCase("ab", "abc"), 0);
}

// A time the local zone skips or repeats is still the time as written; one
// it skips was once taken for no date at all.
TEST(LocaleTextTest, LocalTimesCountAsWrittenInAnyZone)
{
    CTestEnvironment environment;
    environment.Set("TZ", "Europe/Berlin");
    // Berlin skips 02:30 on the first date and has it twice on the second. The third time is one
    // hour after the first, and so is its value: 3600000 more.
    const std::pair<const char*, int64_t> cases[] = {
        {"2024-03-31T02:30:00", 1711852200000},
        {"2024-10-27T02:30:00", 1729996200000},
        {"2024-03-31T03:30:00", 1711855800000},
    };
    for (const auto& [pszText, iExpected] : cases) {
        int64_t iMs = -1;
        ASSERT_TRUE(ParseDateTime(pszText, &iMs)) << pszText;
        EXPECT_EQ(iMs, iExpected) << pszText;
    }
}

// Pairs that part at ASCII characters take a shortcut: every pair is still
// ordered as Qt orders their UTF-16 forms without case.
TEST(LocaleTextTest, TextsCompareAsTheirUtf16FormsWithoutCase)
{
    // "[", "_" and "`" lie between "Z" and "a", so folding to upper case instead of lower would
    // change their order. The literals split before "b" keep it from being read as another hex
    // digit of the escape.
    const char* const texts[] = {"", "a", "A", "ab", "aB", "abc", "abd", "Abe", "_x", "[x", "`x", "{x", "@x",
        "Zed", "zed", "z1", "z", "0", "9x", "~", "\x7F", "a b", "a\tb", "\xC3\xA4" "b", "\xC3\x84" "b", "ab\xC3\xA4",
        "AB\xC3\x84", "ab\xC3\xA9", "ab\xFF", "\xFF", "\xE2\x82\xAC", "a\xF0\x9F\x98\x80"};
    // Only the sign of a comparison has a meaning, so both results are reduced to -1, 0 or 1.
    const auto sign = [](int i) { return (i > 0) - (i < 0); };
    for (const char* pszA : texts) {
        for (const char* pszB : texts) {
            const int iQt = QString::compare(QString::fromUtf8(pszA), QString::fromUtf8(pszB), Qt::CaseInsensitive);
            EXPECT_EQ(sign(CompareTextNoCase(pszA, pszB)), sign(iQt)) << pszA << " | " << pszB;
        }
    }
}

} // namespace
} // namespace Zeq::Platform
