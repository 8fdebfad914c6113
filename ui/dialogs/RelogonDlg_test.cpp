/*
 * Runs the real dialog in its modal loop against a clock the tests move by hand and a kernel that
 * only records what it is asked. Run starts the loop and calls the test's steps from inside it;
 * those steps must end the dialog, as a rule with the cancel button, or DoModal does not return.
 * Time passes only through m_clock, so the expected texts are exact.
 */
#include "ui/dialogs/RelogonDlg.h"

#include <functional>

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTimer>

#include "platform/TickSource.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Keeps the requests in order as text, so one comparison checks which were made, how often and
// with what arguments.
class CRecordingKernel : public IRelogonKernel
{
public:
    void Reconnect() override { calls.push_back("Reconnect"); }
    void Logoff(int32_t iCode, const std::string& sText) override
    {
        calls.push_back("Logoff " + std::to_string(iCode) + " " + sText);
    }
    std::vector<std::string> calls;
};

class RelogonDlgTest : public ::testing::Test
{
protected:
    void SetUp() override { Resources::InstallClientResources(); }
    void TearDown() override
    {
        // Clears the resource tables, then runs events still queued so that none reaches the next
        // test.
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }

    // Runs the dialog; act runs once it shows, inside its modal loop.
    INT_PTR Run(const std::function<void()>& act)
    {
        // Queued before DoModal blocks, so it fires once the modal loop handles events. Holding
        // act by reference works because Run does not return before the loop ends.
        QTimer::singleShot(0, [&] {
            if (m_dialog.GetSafeHwnd() != kNoWindow)
                act();
        });
        return m_dialog.DoModal();
    }

    // Attempts, time left and status line as shown.
    std::string Shown() const
    {
        return m_dialog.GetDlgItemText(CRelogonDlg::kAttemptsText) + " "
            + m_dialog.GetDlgItemText(CRelogonDlg::kNextAttemptText) + " "
            + m_dialog.GetDlgItemText(CRelogonDlg::kStatusText);
    }

    // Handles the click's events before returning, so the caller can check the result at once.
    void Click(UINT uiId)
    {
        QTest::mouseClick(WidgetOf(*m_dialog.GetDlgItem(uiId)), Qt::LeftButton);
        PumpUntilIdle();
    }

    // Half a second into a whole second, so ticks land inside seconds.
    CTestTickSource m_clock {100500};
    // Members are built in this order and destroyed in reverse, so the dialog goes before the
    // kernel it refers to and the clock outlasts its user.
    CScopedTickSource m_useClock {m_clock};
    CRecordingKernel m_kernel;
    CRelogonDlg m_dialog {m_kernel, nullptr};
};

TEST_F(RelogonDlgTest, CountsDownByWholeSecondsToConnecting)
{
    struct TCase
    {
        uint32_t uiDelayMs;
        uint64_t uiAfterMs;
        const char* pszShown;
    };
    // The start at 100500 ms counts as second 100, so 65000 ms is due at 165. After 499 ms the
    // clock still reads 100 and 65 s are left; after 500 ms it reads 101 and 64 are left.
    const TCase cases[] = {
        {65000, 0, "3 01:05 "},
        {65000, 499, "3 01:05 "},
        {65000, 500, "3 01:04 "},
        {65999, 1000, "3 01:04 "},
        {65000, 64000, "3 00:01 "},
        {65000, 64500, "3 --:-- connecting..."},
        {65000, 200000, "3 --:-- connecting..."},
        // Minutes within the hour.
        {3665000, 0, "3 01:05 "},
        {3725000, 0, "3 02:05 "},
        {999, 0, "3 --:-- connecting..."},
        {0, 0, "3 --:-- connecting..."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.uiDelayMs) + " ms, after " + std::to_string(c.uiAfterMs));
        // Set before SetNextAttempt, which reads the clock for the deadline; the case before has
        // moved it on.
        m_clock.Set(100500);
        m_dialog.SetNextAttempt(c.uiDelayMs, 3);
        std::string sShown;
        EXPECT_EQ(Run([&] {
            // Steps of at most one tick let the timer fire along the way: 64500 ms takes 129
            // steps, 499 ms a single short one.
            for (uint64_t uiMs = 0; uiMs < c.uiAfterMs; uiMs += CRelogonDlg::kTickMs)
                AdvanceAndPump(m_clock, std::min<uint64_t>(CRelogonDlg::kTickMs, c.uiAfterMs - uiMs));
            // Read before the click, which ends the dialog whose controls hold the texts.
            sShown = Shown();
            Click(CRelogonDlg::kCancelButton);
        }),
            IDOK);
        EXPECT_EQ(sShown, c.pszShown);
    }
}

TEST_F(RelogonDlgTest, RetryNowAsksOnceAndWaitsForTheNextCountDown)
{
    m_dialog.SetNextAttempt(30000, 1);
    EXPECT_EQ(Run([&] {
        QTest::keyClick(WidgetOf(m_dialog), Qt::Key_Escape);
        m_dialog.SendMessage(WM_CLOSE);
        PumpUntilIdle();
        ASSERT_NE(m_dialog.GetSafeHwnd(), kNoWindow) << "only the buttons end it";
        EXPECT_EQ(m_kernel.calls, std::vector<std::string>());

        Click(CRelogonDlg::kRetryButton);
        EXPECT_EQ(Shown(), "1 --:-- connecting...");
        // Still ahead of the first deadline, second 130: a running tick would read second 105 and
        // show 00:25 again.
        AdvanceAndPump(m_clock, 5000);
        EXPECT_EQ(Shown(), "1 --:-- connecting...") << "the tick stopped";
        EXPECT_EQ(m_kernel.calls, std::vector<std::string>({"Reconnect"}));
        ASSERT_NE(m_dialog.GetSafeHwnd(), kNoWindow);

        // The kernel's next attempt failed: a new count-down.
        m_dialog.SetNextAttempt(10000, 2);
        // The new deadline is 105 + 10 = 115; one tick later the clock reads second 106, so 9 s
        // are left.
        AdvanceAndPump(m_clock, CRelogonDlg::kTickMs);
        EXPECT_EQ(Shown(), "2 00:09 ");
        Click(CRelogonDlg::kCancelButton);
    }),
        IDOK);
    EXPECT_EQ(m_kernel.calls,
        std::vector<std::string>({"Reconnect", "Logoff 0 Close button in relogon dialog was pressed"}));
}

TEST_F(RelogonDlgTest, LooksAsAPersonSeesIt)
{
    // The clock stands still during this test, so the picture shows 01:05 however long drawing
    // takes.
    m_dialog.SetNextAttempt(65000, 7);
    QImage image;
    Run([&] {
        image = WidgetOf(m_dialog)->grab().toImage();
        Click(CRelogonDlg::kCancelButton);
    });
    EXPECT_TRUE(MatchesGolden(image, "relogon_countdown", {8, 60}));
}

} // namespace
} // namespace Zeq::Ng
