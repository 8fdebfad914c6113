/*
 * Checks what ends a modal wait (a stored close, the done message) and what does not (Enter,
 * Escape, Abort, a close of an earlier run). Each test hands Run a lambda that executes inside the
 * modal loop, and Run returns the dialog's result. A stored close takes effect only once the
 * lambda has moved the fixture's clock on by a poll period.
 */
#include "ui/dialogs/BusyDlg.h"

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTimer>

#include "platform/TickSource.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Records the abort notifications it gets.
class CListener : public CWnd
{
public:
    CListener() { CreateEx(0, "ZdTestWindow", "", 0, RECT {0, 0, 10, 10}, nullptr, 0); }
    ~CListener() override { DestroyWindow(); }
    int m_iAborts = 0;
    // Both start at 99 so that the zeros OnAbort sends can be told from never having been written.
    WPARAM m_wParam = 99;
    LPARAM m_lParam = 99;

protected:
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        // The number has to match the one the abort test gives to SetAbortNotification.
        if (uiMsg == WM_APP + 7) {
            ++m_iAborts;
            m_wParam = wParam;
            m_lParam = lParam;
        }
        return CWnd::WindowProc(uiMsg, wParam, lParam);
    }
};

class BusyDlgTest : public ::testing::Test
{
protected:
    void SetUp() override { Resources::InstallClientResources(); }
    void TearDown() override
    {
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }

    // Runs the dialog; act runs once it shows, inside its modal loop.
    INT_PTR Run(const std::function<void()>& act)
    {
        // Queued before DoModal blocks, so it fires from the modal loop. Capturing act by
        // reference holds because Run does not return until that loop has ended.
        QTimer::singleShot(0, [&] {
            if (m_busy.GetSafeHwnd() != kNoWindow)
                act();
        });
        return m_busy.DoModal("Registering %s...", "alice2");
    }

    // Members are destroyed in reverse order, so the dialog goes first and the clock outlives the
    // scope object that refers to it.
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    CBusyDlg m_busy;
};

TEST_F(BusyDlgTest, ACloseFromAnotherThreadBeforeTheDialogShowsEndsItAtTheFirstTick)
{
    // No window exists yet, so GetRun names the coming run, 1, and the close waits in m_uiClose
    // until that run polls.
    std::thread worker([this] { m_busy.Close(2); });
    worker.join();
    std::string sText;
    bool bAbortShown = true;
    EXPECT_EQ(Run([&] {
        sText = m_busy.GetDlgItemText(1075);
        bAbortShown = m_busy.GetDlgItem(CBusyDlg::kAbortButton)->IsWindowVisible();
        // Not before the tick.
        AdvanceAndPump(m_clock, CBusyDlg::kPollMs - 1);
        // At 249 ms the 250 ms poll has not fired and the close is still unread; one more
        // millisecond ends the run with 2.
        EXPECT_NE(m_busy.GetSafeHwnd(), kNoWindow);
        AdvanceAndPump(m_clock, 1);
    }),
        2);
    EXPECT_EQ(sText, "Registering alice2...");
    EXPECT_FALSE(bAbortShown) << "no one listens for Abort";
}

TEST_F(BusyDlgTest, TheDoneMessageEndsWithOkAndEnterOrEscapeDoNothing)
{
    EXPECT_EQ(Run([&] {
        QTest::keyClick(WidgetOf(m_busy), Qt::Key_Return);
        QTest::keyClick(WidgetOf(m_busy), Qt::Key_Escape);
        PumpUntilIdle();
        // A failed ASSERT leaves only the lambda, not the test; the comparison of Run's result
        // still follows.
        ASSERT_NE(m_busy.GetSafeHwnd(), kNoWindow);
        m_busy.PostMessage(CBusyDlg::kDoneMessage);
    }),
        IDOK);
}

TEST_F(BusyDlgTest, AbortTellsTheListenerOnceAndTheDialogWaitsForTheWork)
{
    CListener listener;
    m_busy.SetAbortNotification(listener.m_hWnd, WM_APP + 7);
    EXPECT_EQ(Run([&] {
        CWnd* pAbort = m_busy.GetDlgItem(CBusyDlg::kAbortButton);
        ASSERT_TRUE(pAbort->IsWindowVisible());
        QTest::mouseClick(WidgetOf(*pAbort), Qt::LeftButton);
        // The first click disabled the button in OnAbort, so this one must not send a second
        // notification.
        QTest::mouseClick(WidgetOf(*pAbort), Qt::LeftButton);
        PumpUntilIdle();
        EXPECT_EQ(listener.m_iAborts, 1);
        EXPECT_EQ(listener.m_wParam, 0u);
        EXPECT_EQ(listener.m_lParam, 0);
        EXPECT_FALSE(pAbort->IsWindowEnabled());
        // Long enough for four polls, none of which finds a close: pressing Abort does not end the
        // run by itself.
        AdvanceAndPump(m_clock, 1000);
        ASSERT_NE(m_busy.GetSafeHwnd(), kNoWindow);
        m_busy.Close(IDABORT);
        AdvanceAndPump(m_clock, CBusyDlg::kPollMs);
    }),
        IDABORT);
}

TEST_F(BusyDlgTest, ALateCloseOfAnEarlierRunDoesNotEndTheNext)
{
    // Taken before the run starts, as GetRun asks; when the run ends, EndRun moves the number from
    // 1 to 2.
    const uint32_t uiFirst = m_busy.GetRun();
    EXPECT_EQ(Run([&] { m_busy.PostMessage(CBusyDlg::kDoneMessage); }), IDOK);
    // The first run's work answers only now, from its thread.
    std::thread late([&] { m_busy.Close(2, uiFirst); });
    late.join();
    const uint32_t uiSecond = m_busy.GetRun();
    EXPECT_NE(uiSecond, uiFirst);
    EXPECT_EQ(Run([&] {
        // The late close was turned away in Close, since run 1 is below the current 2, so three
        // polls find nothing to act on.
        AdvanceAndPump(m_clock, 3 * CBusyDlg::kPollMs);
        ASSERT_NE(m_busy.GetSafeHwnd(), kNoWindow);
        // Nor does it replace the close of the run that shows.
        m_busy.Close(3, uiSecond);
        m_busy.Close(2, uiFirst);
        AdvanceAndPump(m_clock, CBusyDlg::kPollMs);
    }),
        3);
}

TEST_F(BusyDlgTest, TheAnimationLoopsWhileTheDialogShows)
{
    QImage first;
    QImage later;
    int iFirstFrame = -1;
    int iLaterFrame = -1;
    EXPECT_EQ(Run([&] {
        CGdiImage& image = m_busy.GetAnimation().GetImage();
        ASSERT_TRUE(image.IsAnimated());
        PumpUntilIdle();
        iFirstFrame = image.GetActiveFrame();
        first = WidgetOf(m_busy)->grab().toImage();
        // Six frames of 100 ms on: the band runs along the row.
        for (int i = 0; i < 6; ++i)
            AdvanceAndPump(m_clock, 100);
        iLaterFrame = image.GetActiveFrame();
        later = WidgetOf(m_busy)->grab().toImage();
        m_busy.Close(IDOK);
        AdvanceAndPump(m_clock, CBusyDlg::kPollMs);
    }),
        IDOK);
    EXPECT_EQ(iFirstFrame, 0);
    // Six steps of 100 ms from frame 0 arrive at frame 6.
    EXPECT_EQ(iLaterFrame, 6);
    EXPECT_NE(first, later);
    EXPECT_TRUE(MatchesGolden(later, "busy-dialog", {16, 60}));
}

TEST_F(BusyDlgTest, ACloseMeantForARunThatEndedOtherwiseDoesNotEndTheNext)
{
    EXPECT_EQ(Run([&] {
        // The answer came as the done message and its close in the same tick.
        m_busy.Close(2);
        // SendMessage runs OnDone before it returns, so no poll gets to read the close stored just
        // above. The run ends with IDOK and that close stays behind, marked with run 1.
        m_busy.SendMessage(CBusyDlg::kDoneMessage);
    }),
        IDOK);
    EXPECT_EQ(Run([&] {
        // Each of the three polls reads the leftover close, compares its run 1 with the current 2
        // and ignores it.
        AdvanceAndPump(m_clock, 3 * CBusyDlg::kPollMs);
        EXPECT_NE(m_busy.GetSafeHwnd(), kNoWindow);
        m_busy.PostMessage(CBusyDlg::kDoneMessage);
    }),
        IDOK);
}

} // namespace
} // namespace Zeq::Ng
