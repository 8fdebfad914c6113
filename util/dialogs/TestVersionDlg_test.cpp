/*
 * Checks which special builds get a notice, the notice window's timing and ways to end, and the
 * session id dialog's handling of input. The window tests replace the tick source with a clock
 * they advance by hand, so two seconds and a minute pass without waiting. The session dialog runs
 * modally instead and is answered from queued timers.
 */
#include "util/dialogs/SessionTestDlg.h"
#include "util/dialogs/TestVersionDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <QTimer>

#include "platform/TickSource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

TEST(TestVersionDlgTest, OnlyAnotherSpecialBuildThanBetaOrTheEditionGetsANotice)
{
    // Covers the empty text, both excluded words in differing letter case, and a text that merely
    // begins with an excluded word.
    const struct
    {
        const char* pszSpecialBuild;
        bool bNotice;
    } cases[] = {{"", false}, {"beta", false}, {"BeTa", false}, {"EDITION", false}, {"probe", true}, {"beta 2", true}};
    for (const auto& c : cases)
        EXPECT_EQ(CTestVersionDlg::IsSpecialNote(c.pszSpecialBuild), c.bNotice) << c.pszSpecialBuild;
    EXPECT_EQ(CTestVersionDlg::FormatNotice("5.1 Build 23", "probe"), "Version: 5.1 Build 23\r\nSpecial note: probe\r\n");
    // An excluded build text drops only the note line; the version line remains.
    EXPECT_EQ(CTestVersionDlg::FormatNotice("5.1 Build 23", "Beta"), "Version: 5.1 Build 23\r\n");
}

// Gives each window test a fake screen and a manual clock, and drains pending events afterwards so
// that none reach the next test.
class TestVersionWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { Resources::InstallClientResources(); }
    void TearDown() override { PumpUntilIdle(); }
    CScopedFakeScreen m_screen;
    CTestTickSource m_clock {1000};
    // Declared after m_clock because it is built from it; members are destroyed in reverse order,
    // so the override goes before the clock does.
    CScopedTickSource m_useClock {m_clock};
};

TEST_F(TestVersionWindowTest, ShowsAfterTwoSecondsIgnoresEnterAndEscapeAndEndsOnADoubleClick)
{
    CTestVersionDlg notice;
    ASSERT_TRUE(notice.Create(CTestVersionDlg::kTemplateId));
    // Called directly here; this is the step that fills in the text and starts the show timer.
    notice.OnInitDialog();
    EXPECT_FALSE(notice.IsWindowVisible());
    EXPECT_EQ(notice.GetDlgItemText(CTestVersionDlg::kTextId), "Version: 5.1 Build 23\r\nSpecial note: probe\r\n");
    // Stops at 1999 ms, one short of the delay, so that the next single millisecond proves the
    // exact limit.
    AdvanceAndPump(m_clock, CTestVersionDlg::kShowDelayMs - 1);
    EXPECT_FALSE(notice.IsWindowVisible());
    AdvanceAndPump(m_clock, 1);
    ASSERT_TRUE(notice.IsWindowVisible());
    EXPECT_TRUE(notice.GetDlgItem(CTestVersionDlg::kTextId)->IsWindowVisible());
    EXPECT_FALSE(notice.GetDlgItem(1421)->IsWindowVisible());

    // Both keys are sent to the visible window, where the empty OnOK and OnCancel overrides keep
    // them from ending it.
    QTest::keyClick(WidgetOf(notice), Qt::Key_Return);
    QTest::keyClick(WidgetOf(notice), Qt::Key_Escape);
    PumpUntilIdle();
    EXPECT_TRUE(notice.IsWindowVisible());
    QTest::mouseDClick(WidgetOf(notice), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(notice.IsWindowVisible());
    notice.DestroyWindow();
}

TEST_F(TestVersionWindowTest, AMinuteAfterShowingItEndsByItself)
{
    CTestVersionDlg notice;
    ASSERT_TRUE(notice.Create(CTestVersionDlg::kTemplateId));
    notice.OnInitDialog();
    AdvanceAndPump(m_clock, CTestVersionDlg::kShowDelayMs);
    ASSERT_TRUE(notice.IsWindowVisible());
    // The minute counts from the showing, not from the creation, because the end timer starts only
    // when the show timer fires. At 59999 ms the window must still be there.
    AdvanceAndPump(m_clock, CTestVersionDlg::kShownMs - 1);
    EXPECT_TRUE(notice.IsWindowVisible());
    AdvanceAndPump(m_clock, 1);
    EXPECT_FALSE(notice.IsWindowVisible());
    notice.DestroyWindow();
}

TEST(SessionTestDlgTest, OkStoresTheSessionIdAndANonNumberKeepsTheDialogOpen)
{
    Resources::InstallClientResources();
    CSessionTestDlg dialog;
    int iTries = 0;
    // A std::function held by name, so that the callback can queue itself again for the second
    // try.
    std::function<void()> answer = [&] {
        ++iTries;
        // The first try enters text that is no number, the second a negative one, which shows that
        // the sign is accepted.
        dialog.SetDlgItemText(CSessionTestDlg::kSessionIdId, iTries == 1 ? "abc" : "-42");
        auto* pOk = qobject_cast<QAbstractButton*>(WidgetOf(*dialog.GetDlgItem(IDOK)));
        pOk->click();
        // Queued only after the first click: the dialog must still be running for the second
        // answer to reach it. DoModal therefore returns after exactly two tries.
        if (iTries == 1)
            QTimer::singleShot(0, answer);
    };
    QTimer::singleShot(0, answer);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_iSessionId, -42);
    EXPECT_EQ(iTries, 2);
}

} // namespace
} // namespace Zeq::Ng
