/*
 * Drives the history combo as a real child window, with its Qt widget behind it, and compares
 * three views of the same history: the window's rows, the model's answers and the values in the
 * registry. The fixture supplies a visible parent window and a registry section that differs from
 * test to test. Each test creates its combo first and then loads the history, since loading
 * inserts rows into the window.
 */
#include "client/stores/widgets/HistoryCombo.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/UiTest.h"
#include "util/Registry.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class HistoryComboTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestPane", "", WS_VISIBLE, RECT {100, 100, 400, 300}, nullptr, 0));
        // Every test its own section: the registry outlives a test.
        static int s_iRun = 0;
        m_sSection = "CallHistory\\user" + std::to_string(++s_iRun);
    }
    // The combos are locals of the test body, so they are already destroyed when the parent window
    // goes. Pumping then lets pending messages run out before the next test.
    void TearDown() override
    {
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }
    bool Make(CHistoryCombo& combo)
    {
        return combo.Create("ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, RECT {10, 10, 210, 200}, &m_parent, 7);
    }
    // Reads the rows from the window and not from the model, so a row that was not updated along
    // with the model shows up.
    static std::vector<std::string> Items(const CHistoryCombo& combo)
    {
        std::vector<std::string> items(static_cast<size_t>(combo.GetCount()));
        for (size_t i = 0; i < items.size(); ++i)
            combo.GetLBText(static_cast<int>(i), items[i]);
        return items;
    }
    static QComboBox* Widget(const CWnd& wnd) { return WidgetAs<QComboBox>(wnd); }

    CWnd m_parent;
    std::string m_sSection;
};

TEST_F(HistoryComboTest, TheTenMostRecentEntriesOutliveTheWindowAndARepeatMovesToTheTop)
{
    {
        CHistoryCombo combo;
        ASSERT_TRUE(Make(combo));
        combo.LoadHistory(m_sSection, "Call_");
        // Adds the endings 0 to 10, eleven texts in all, so the last one pushes out "+493012340".
        for (int i = 0; i < 11; ++i)
            combo.AddToHistory("+49301234" + std::to_string(i));
        // This text is already in the list. It moves to the top and the count stays at 10.
        combo.AddToHistory("+493012343");
        EXPECT_EQ(combo.GetCount(), 10);
        EXPECT_EQ(combo.GetCurSel(), 0);
        EXPECT_EQ(combo.GetWindowText(), "+493012343");
        combo.DestroyWindow();
    }
    // The test never calls SaveHistory, so these values show that the history is stored without
    // it.
    EXPECT_EQ(AppRegGetInt(m_sSection, "Count", -1), 10);
    EXPECT_EQ(AppRegGetString(m_sSection, "Call_00", ""), "+493012343");
    EXPECT_EQ(AppRegGetString(m_sSection, "Call_09", ""), "+493012341");

    // The next start.
    CHistoryCombo restarted;
    ASSERT_TRUE(Make(restarted));
    restarted.LoadHistory(m_sSection, "Call_");
    EXPECT_EQ(Items(restarted),
        (std::vector<std::string> {"+493012343", "+4930123410", "+493012349", "+493012348", "+493012347",
            "+493012346", "+493012345", "+493012344", "+493012342", "+493012341"}));
    EXPECT_EQ(restarted.GetFirstEntry(), "+493012343");
    // With ending 3 moved to the front, the rest run 10, 9, 8, 7, 6, 5, 4, 2, 1, which puts ending
    // 2 at index 8.
    EXPECT_EQ(restarted.FindEntry("+493012342"), 8);

    restarted.RemoveFromHistory("+493012343");
    EXPECT_EQ(restarted.GetCount(), 9);
    EXPECT_EQ(AppRegGetInt(m_sSection, "Count", -1), 9);
    // The stored values are renumbered after a removal: the former second entry now has number 00.
    EXPECT_EQ(AppRegGetString(m_sSection, "Call_00", ""), "+4930123410");
}

TEST_F(HistoryComboTest, DeleteInTheOpenListRemovesTheHighlightedEntryAndThePointerSelects)
{
    CScopedFakeScreen screen;
    CHistoryCombo combo;
    ASSERT_TRUE(Make(combo));
    combo.LoadHistory(m_sSection, "Name");
    // The last text added stands on top, so the rows are alice, bob, carol.
    for (const char* pszName : {"carol", "bob", "alice"})
        combo.AddToHistory(pszName);
    QComboBox* pCombo = Widget(combo);
    ASSERT_NE(pCombo, nullptr);

    // Closed: Delete is the edit's business.
    QTest::keyClick(pCombo, Qt::Key_Delete);
    EXPECT_EQ(combo.GetCount(), 3);

    combo.ShowDropDown();
    ASSERT_TRUE(combo.GetDroppedState());
    QAbstractItemView* pView = pCombo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pView->window()));
    // Row 1 is bob, the entry that Delete should take out.
    pView->setCurrentIndex(pView->model()->index(1, 0));
    QTest::keyClick(pView, Qt::Key_Delete);
    EXPECT_EQ(Items(combo), (std::vector<std::string> {"alice", "carol"}));
    EXPECT_EQ(AppRegGetInt(m_sSection, "Count", -1), 2);
    EXPECT_EQ(AppRegGetString(m_sSection, "Name01", ""), "carol");

    // The pointer over the second entry selects it in the box.
    const QRect row = pView->visualRect(pView->model()->index(1, 0));
    const QPoint at = pView->viewport()->mapToGlobal(row.center());
    // OnMouseMove asks GetCursorPos for the position and ignores the point in the message, so the
    // fake cursor must be set before the moves are sent.
    screen.m_cursor = POINT {at.x(), at.y()};
    // The first move goes one pixel beside the centre, so the second one changes the position
    // wherever the pointer was before.
    QTest::mouseMove(pView->viewport(), row.center() + QPoint(1, 0));
    QTest::mouseMove(pView->viewport(), row.center());
    EXPECT_EQ(combo.GetCurSel(), 1);
    combo.ShowDropDown(false);
    EXPECT_FALSE(combo.GetDroppedState());
}

} // namespace
} // namespace Zeq::Ng
