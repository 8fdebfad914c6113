/*
 * Exercises the shared text functions through their public calls, mostly with tables of inputs and
 * expected texts. The string table, locale info and message boxes are process-wide, so tests swap
 * in their own and put the former state back: the fixture restores the English table, while the
 * tests reset the other two themselves. The last test opens a real Qt message box and therefore
 * needs a running QApplication.
 */
#include "ui/app/base/AppTexts.h"

#include <vector>

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/Dialog.h"
#include "ui/app/base/LocaleInfo.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

using Platform::TLocalTime;

class AppTextsTest : public ::testing::Test
{
protected:
    // Runs after a failed test as well, so a replaced table does not reach the next one.
    void TearDown() override { InstallStringTable(GetEnglishStringTable()); }
};

TEST_F(AppTextsTest, NewPasswordsFollowTheFirstRuleThatApplies)
{
    struct TCase
    {
        std::string sPassword;
        std::string sConfirmation;
        const char* pszMessage; // nullptr: accepted
    };
    // The two sides of the upper limit: 39 characters pass, 40 do not.
    const std::string s39(39, 'a');
    const std::string s40(40, 'a');
    // The first row breaks two rules, length and confirmation, and must report the length. The
    // \xC3\xA9 rows tell characters from bytes: three of them are too short although they take six
    // bytes, and a refused one is quoted whole.
    const TCase cases[] = {
        {"abc", "xyz", "The password is too short, it should be at least 4 characters."},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9",
         "The password is too short, it should be at least 4 characters."}, // 3 characters in 6 bytes
        {s40, s40, "The password is too long, it should not exceed 39 characters."},
        {"abcd", "abcD", "The typed passwords differ, please retype the passwords"},
        {"ab cd", "ab cd",
         "An unsupported character ' ' was used in the password, please choose a different password."},
        {"ab\xC3\xA9z", "ab\xC3\xA9z",
         "An unsupported character '\xC3\xA9' was used in the password, please choose a different password."},
        {s39, s39, nullptr},
        {"Az09-_@.", "Az09-_@.", nullptr},
    };
    for (const TCase& c : cases) {
        // The marker text shows that an accepted password leaves the message alone.
        std::string sMessage = "unchanged";
        EXPECT_EQ(ValidateNewPassword(c.sPassword, c.sConfirmation, sMessage), c.pszMessage == nullptr)
            << c.sPassword;
        EXPECT_EQ(sMessage, c.pszMessage != nullptr ? c.pszMessage : "unchanged") << c.sPassword;
    }
}

TEST_F(AppTextsTest, EmailAddressesOfTheAcceptedForm)
{
    // Apart from the two valid rows, addresses are mostly one change away from a valid one, so a
    // wrong verdict points to the rule that broke.
    const struct
    {
        const char* pszAddress;
        bool bValid;
    } cases[] = {
        {"anna.example@mail.example.com", true},
        {"Anna_Ex-1@Mail-2.Example.ORG", true},
        {"anna@example", false}, // no dot after the '@'
        {"@example.com", false},
        {"anna@", false},
        {"anna@example.c", false},
        {"anna@example..com", false},
        {"anna..b@example.com", false},
        {"anna b@example.com", false},
        {"anna@.com", false},
        {"anna@example.com.", false},
        {"anna@example.c0m", false},
        {"anna@exa_mple.com", false},
        {"an+na@example.com", false},
        {"anna@ex@ample.com", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidEmailAddress(c.pszAddress), c.bValid) << c.pszAddress;
}

// Builds a time at a fixed 09:05:07, whose single digits make the zero padding visible in the
// expected texts. The weekday is taken as given and not worked out from the date.
TLocalTime At(uint16_t uiYear, uint16_t uiMonth, uint16_t uiDay, uint16_t uiDayOfWeek)
{
    TLocalTime time;
    time.uiYear = uiYear;
    time.uiMonth = uiMonth;
    time.uiDay = uiDay;
    time.uiDayOfWeek = uiDayOfWeek;
    time.uiHour = 9;
    time.uiMinute = 5;
    time.uiSecond = 7;
    return time;
}

TEST_F(AppTextsTest, RelativeDatesNameTodayYesterdayOrTheWeekday)
{
    // The first day of a month and of a year are the edges where the day before falls in another
    // month; the rows expect its weekday there and not "Yesterday".
    const TLocalTime firstOfMarch = At(2026, 3, 1, 0); // a Sunday
    const TLocalTime newYear = At(2026, 1, 1, 4); // a Thursday
    const struct
    {
        TLocalTime when;
        TLocalTime now;
        const char* pszText;
    } cases[] = {
        {At(2026, 3, 1, 0), firstOfMarch, "Today, 01-03-2026 09:05:07"},
        {At(2026, 2, 28, 6), firstOfMarch, "Saturday, 28-02-2026 09:05:07"},
        {At(2025, 12, 31, 3), newYear, "Wednesday, 31-12-2025 09:05:07"},
        {At(2026, 3, 14, 6), At(2026, 3, 15, 0), "Yesterday, 14-03-2026 09:05:07"},
        {At(2026, 3, 13, 5), At(2026, 3, 15, 0), "Friday, 13-03-2026 09:05:07"},
        {At(2026, 3, 16, 1), At(2026, 3, 15, 0), "Monday, 16-03-2026 09:05:07"},
        {At(2025, 3, 15, 6), At(2026, 3, 15, 0), "Saturday, 15-03-2025 09:05:07"},
        // The year takes four digits at least.
        {At(999, 3, 13, 5), At(2026, 3, 15, 0), "Friday, 13-03-0999 09:05:07"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatRelativeDateTime(c.when, c.now), c.pszText);

    // Id 191 is today's name and 287 is Friday, 282 plus 5. With a replaced table the names change
    // while the date layout stays.
    InstallStringTable({{191, "Heute"}, {287, "Freitag"}});
    EXPECT_EQ(FormatRelativeDateTime(At(2026, 3, 15, 0), At(2026, 3, 15, 0)), "Heute, 15-03-2026 09:05:07");
    EXPECT_EQ(FormatRelativeDateTime(At(2026, 3, 13, 5), At(2026, 3, 15, 0)), "Freitag, 13-03-2026 09:05:07");
}

TEST_F(AppTextsTest, LongTextsComeBackWhole)
{
    // 600 characters, the directive at the very end.
    const std::string sText = std::string(598, 'a') + "%d";
    // The length would show a fixed-size buffer in loading or formatting, since the directive sits
    // in the last two characters and would be cut off first.
    InstallStringTable({{4000, sText}});
    EXPECT_EQ(LoadTranslatedString(4000), sText);
    // "%d" shrinks to "7", so 600 characters become 599.
    EXPECT_EQ(FormatTranslatedString(4000, 7), std::string(598, 'a') + "7");
}

// A locale whose separator the test can change while it is installed.
class CFixedList : public ILocaleInfo
{
public:
    TLocaleNumberFormat GetNumberFormat() const override { return {}; }
    std::string GetListSeparator() const override { return m_sSeparator; }
    std::string m_sSeparator;
};

TEST_F(AppTextsTest, TheListSeparatorIsTheLocalesOrAComma)
{
    CFixedList locale;
    // The new separator takes effect without installing the object again, so the functions read it
    // at the time of the call.
    SetLocaleInfo(&locale);
    locale.m_sSeparator = ";";
    EXPECT_EQ(GetLocaleListSeparator(), ";");
    locale.m_sSeparator = "";
    EXPECT_EQ(GetLocaleListSeparator(), ",");
    // Done before the local object goes out of scope; null brings back the default locale info.
    SetLocaleInfo(nullptr);
    // The test programs run in the C locale: a decimal point, so a comma.
    EXPECT_EQ(GetLocaleListSeparator(), ",");
}

// Stands in for the desktop's boxes: it records what was asked and answers at once, so no window
// opens.
class CScriptedBoxes : public Platform::IMessageBoxes
{
public:
    int MessageBox(Platform::CWnd*, std::string_view sText, std::string_view sCaption, Platform::UINT uiType) override
    {
        // The arguments are views, valid for the call, so the record keeps copies.
        m_asked.push_back({std::string(sText), std::string(sCaption), uiType});
        // The same answer for every box, even one with just an OK button, shows that AppMessageBox
        // hands the result through unchanged.
        return Platform::IDNO;
    }
    struct TAsked
    {
        std::string sText;
        std::string sCaption;
        Platform::UINT uiType;
        // Lets the test compare the whole record, order included, in one step.
        bool operator==(const TAsked&) const = default;
    };
    std::vector<TAsked> m_asked;
};

TEST_F(AppTextsTest, TheMessageBoxWithoutCaptionShowsTheProductName)
{
    CScriptedBoxes boxes;
    Platform::SetMessageBoxes(&boxes);
    EXPECT_EQ(AppMessageBox(nullptr, "Delete?", nullptr, Platform::MB_YESNO), Platform::IDNO);
    EXPECT_EQ(AppMessageBox(nullptr, "Delete?", "Contacts", Platform::MB_YESNO), Platform::IDNO);
    // An empty caption is not a missing one and must arrive empty.
    EXPECT_EQ(AppMessageBox(nullptr, "Delete?", "", Platform::MB_OK), Platform::IDNO);
    // Uninstalled before the local boxes object ends.
    Platform::SetMessageBoxes(nullptr);
    const std::vector<CScriptedBoxes::TAsked> expected = {{"Delete?", GetProductName(), Platform::MB_YESNO},
        {"Delete?", "Contacts", Platform::MB_YESNO}, {"Delete?", "", Platform::MB_OK}};
    EXPECT_EQ(boxes.m_asked, expected);
}

TEST_F(AppTextsTest, TheBoxShowsMarkupAsText)
{
    QString sShown;
    // Starts at a value other than the expected one, so the check below fails if the callback
    // never ran.
    Qt::TextFormat format = Qt::AutoText;
    QString sTitle;
    // AppMessageBox blocks, so the look at the box is queued first and runs inside the box's own
    // event loop.
    QTimer::singleShot(0, [&] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failed assertion leaves the lambda here, before the null pointer is used.
        ASSERT_NE(pBox, nullptr);
        sShown = pBox->text();
        format = pBox->textFormat();
        sTitle = pBox->windowTitle();
        // Ends the modal loop, so that AppMessageBox returns with IDOK.
        pBox->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(AppMessageBox(nullptr, "<b>x</b>", nullptr, Platform::MB_OK | Platform::MB_ICONERROR), Platform::IDOK);
    EXPECT_EQ(sShown.toStdString(), "<b>x</b>");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(sTitle.toStdString(), GetProductName());
}

} // namespace
} // namespace Zeq::Ng
