#include "ui/dialogs/BusyDlg.h"

#include <thread>

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "platform/TickSource.h"
#include "platform/ui/Resources.h"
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

protected:
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uiMsg == WM_APP + 7)
            ++m_iAborts;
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
        QTimer::singleShot(0, [&] {
            if (m_busy.GetSafeHwnd() != kNoWindow)
                act();
        });
        return m_busy.DoModal("Registering %s...", "alice2");
    }

    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    CBusyDlg m_busy;
};

TEST_F(BusyDlgTest, ACloseFromAnotherThreadBeforeTheDialogShowsEndsItAtTheFirstTick)
{
    std::thread worker([this] { m_busy.Close(2); });
    worker.join();
    std::string sText;
    bool bAbortShown = true;
    EXPECT_EQ(Run([&] {
        sText = m_busy.GetDlgItemText(1075);
        bAbortShown = m_busy.GetDlgItem(CBusyDlg::kAbortButton)->IsWindowVisible();
        // Not before the tick.
        AdvanceAndPump(m_clock, CBusyDlg::kPollMs - 1);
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
        QTest::mouseClick(WidgetOf(*pAbort), Qt::LeftButton);
        PumpUntilIdle();
        EXPECT_EQ(listener.m_iAborts, 1);
        EXPECT_FALSE(pAbort->IsWindowEnabled());
        AdvanceAndPump(m_clock, 1000);
        ASSERT_NE(m_busy.GetSafeHwnd(), kNoWindow);
        m_busy.Close(IDABORT);
        AdvanceAndPump(m_clock, CBusyDlg::kPollMs);
    }),
        IDABORT);
}

TEST_F(BusyDlgTest, ACloseMeantForARunThatEndedOtherwiseDoesNotEndTheNext)
{
    EXPECT_EQ(Run([&] {
        // The answer came as the done message and its close in the same tick.
        m_busy.Close(2);
        m_busy.SendMessage(CBusyDlg::kDoneMessage);
    }),
        IDOK);
    EXPECT_EQ(Run([&] {
        AdvanceAndPump(m_clock, 3 * CBusyDlg::kPollMs);
        EXPECT_NE(m_busy.GetSafeHwnd(), kNoWindow);
        m_busy.PostMessage(CBusyDlg::kDoneMessage);
    }),
        IDOK);
}

} // namespace
} // namespace Zeq::Ng
