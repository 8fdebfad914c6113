/*
 * Fills three real combo boxes in a small window and checks their entries, the dates read back
 * from them and their look against a stored image. Dates go in either through FillDateComboBoxes
 * or by setting the selections directly, which allows combinations such as 31 February that no
 * valid date would select. The current year is passed in, so the results do not depend on the
 * clock.
 */
#include "ui/app/base/DateComboBoxes.h"

#include <QComboBox>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"

namespace Zeq::Ng {
namespace {

using namespace Platform;

// Gives each test a fresh window with three drop-down lists, which are empty until the test fills
// them.
class DateComboBoxesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_window.CreateEx(0, "ZdTestWindow", "Profile", 0, RECT {0, 0, 260, 40}, nullptr, 0));
        ASSERT_TRUE(m_day.Create("ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT {10, 10, 60, 200},
            &m_window, 1));
        ASSERT_TRUE(m_month.Create("ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST,
            RECT {70, 10, 170, 200}, &m_window, 2));
        ASSERT_TRUE(m_year.Create("ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST,
            RECT {180, 10, 250, 200}, &m_window, 3));
    }
    void TearDown() override { m_window.DestroyWindow(); }

    // Fetches an entry by index without changing the selection, which the tests check separately.
    static std::string Text(const CComboBox& box, int iIndex)
    {
        std::string sText;
        box.GetLBText(iIndex, sText);
        return sText;
    }

    CWnd m_window;
    CComboBox m_day;
    CComboBox m_month;
    CComboBox m_year;
};

TEST_F(DateComboBoxesTest, TheBoxesOfferDaysMonthsAndYearsUpToFourteenYearsAgo)
{
    FillDateComboBoxes(m_day, m_month, m_year, TBirthDate {}, 2026);
    ASSERT_EQ(m_day.GetCount(), 32);
    EXPECT_EQ(Text(m_day, 0), "dd");
    EXPECT_EQ(Text(m_day, 31), "31");
    ASSERT_EQ(m_month.GetCount(), 13);
    EXPECT_EQ(Text(m_month, 0), "mm");
    EXPECT_EQ(Text(m_month, 1), "January");
    EXPECT_EQ(Text(m_month, 12), "December");
    // The years 1900 to 2012 are 113 entries, and the "yyyy" heading makes 114.
    ASSERT_EQ(m_year.GetCount(), 1 + 2012 - 1900 + 1);
    EXPECT_EQ(Text(m_year, 0), "yyyy");
    EXPECT_EQ(Text(m_year, 1), "1900");
    EXPECT_EQ(Text(m_year, m_year.GetCount() - 1), "2012");
    for (const CComboBox* pBox : {&m_day, &m_month, &m_year}) {
        EXPECT_EQ(pBox->GetCurSel(), 0) << "no date selects the headings";
        EXPECT_EQ(static_cast<QComboBox*>(WidgetOf(*pBox))->maxVisibleItems(), 13);
    }
    EXPECT_EQ(ReadDateComboBoxes(m_day, m_month, m_year), TBirthDate {});

    // Filling again replaces the entries.
    FillDateComboBoxes(m_day, m_month, m_year, TBirthDate {}, 2027);
    // Still 32, not 64: the second fill clears the boxes before adding.
    EXPECT_EQ(m_day.GetCount(), 32);
    EXPECT_EQ(Text(m_year, m_year.GetCount() - 1), "2013");
}

TEST_F(DateComboBoxesTest, OnlyValidDatesReadBack)
{
    const struct
    {
        TBirthDate shown;
        TBirthDate read;
    } cases[] = {
        {{1980, 7, 4}, {1980, 7, 4}},
        {{2000, 2, 29}, {2000, 2, 29}}, // a leap year
        {{1900, 12, 31}, {1900, 12, 31}},
        {{2012, 1, 1}, {2012, 1, 1}},
        {{2013, 5, 5}, {}}, // after the last year: no year chosen
        {{1899, 5, 5}, {}},
    };
    for (const auto& c : cases) {
        // Each case refills the boxes, so no selection carries over. For 2013 the year index would
        // be 114, equal to the entry count, and the box falls back to its heading; 1899 gives
        // index 0 with the same result.
        FillDateComboBoxes(m_day, m_month, m_year, c.shown, 2026);
        EXPECT_EQ(ReadDateComboBoxes(m_day, m_month, m_year), c.read) << c.shown.year << "-" << c.shown.month;
    }
    const struct
    {
        // These are box indexes, not dates: a year index of 1 means 1900, 101 means 2000, and 0 in
        // any box is the heading.
        int iDay, iMonth, iYearIndex;
    } invalid[] = {
        {31, 2, 100}, // 31 February
        {29, 2, 1900 - 1900 + 1}, // 1900 was no leap year
        {30, 2, 2000 - 1900 + 1},
        {31, 4, 50},
        {0, 4, 50},
        {10, 0, 50},
        {10, 4, 0},
    };
    for (const auto& c : invalid) {
        // The boxes keep the entries from the last fill above, so only the selections change here.
        m_day.SetCurSel(c.iDay);
        m_month.SetCurSel(c.iMonth);
        m_year.SetCurSel(c.iYearIndex);
        EXPECT_EQ(ReadDateComboBoxes(m_day, m_month, m_year), TBirthDate {}) << c.iDay << "-" << c.iMonth;
    }
}

TEST_F(DateComboBoxesTest, TheBoxesAsTheyShow)
{
    FillDateComboBoxes(m_day, m_month, m_year, TBirthDate {1984, 9, 21}, 2026);
    m_window.ShowWindow(SW_SHOW);
    // Lets pending layout and paint events run first, so that the grab below shows the finished
    // window.
    PumpUntilIdle();
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_window)->grab().toImage(), "date-combo-boxes", {16, 40}));
}

} // namespace
} // namespace Zeq::Ng
