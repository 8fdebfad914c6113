/*
 * Sends connection states straight to the progress pane and checks the markup it would draw, the
 * dots, the window's visibility and what the host logged. Time is a test clock, so the dots move
 * only when a test advances it. The pane, the log-on pane and the host come from the shared
 * fixture LogonPanesTest.
 */
#include "ui/panes/ChildDlgStarting.h"

#include <gtest/gtest.h>

#include "platform/TickSource.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/panes/LogonPanesTesting.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class ChildDlgStartingTest : public LogonPanesTest
{
protected:
    void State(int32_t iState) { m_progress.SendMessage(CChildDlgStarting::kStateMsg, WPARAM(iState), 0); }
    // The pane escapes the product's name and this does not, so the two agree only while the name
    // has no markup characters.
    std::string Product() { return "<B>" + GetProductName() + "</B><BR><FONT SIZE=14>"; }

    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
};

TEST_F(ChildDlgStartingTest, StatesBecomeTheirTextsWithThePreviousOneBelowWhereItStays)
{
    struct TCase
    {
        int32_t iState;
        const char* pszText;
    };
    // Each step follows the one before.
    const TCase cases[] = {
        {1, "Checking internet availability"},
        {2, "Connecting"},
        {6, "Logging on"},
        // Another state keeps the text, with the one before below it.
        {3, "Logging on<BR>Connecting"},
        {8, "Logging off"},
        {0, "Logged off<BR>Logging off"},
        {7, "Logged on"},
    };
    m_progress.ShowProgress({});
    // The clock stands still in this loop, so no dots join the text and it can be compared
    // exactly. State 3 has no text of its own: "Logging on" stays, and "Connecting" from two steps
    // earlier returns below it.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.iState);
        State(c.iState);
        EXPECT_EQ(m_progress.GetProgressText(), Product() + c.pszText + "</FONT>");
    }
    // Logged on closes the pane and stops listening.
    EXPECT_FALSE(m_progress.IsWindowVisible());
    EXPECT_EQ(m_host.log.back(), "unlisten");
}

TEST_F(ChildDlgStartingTest, TheDotsMoveEvery300MsAndStopWhenLoggedOff)
{
    m_progress.ShowProgress({});
    State(2);
    // Three dots, then none, then the first again: the fifth step proves that the row starts over.
    const char* const steps[] = {" .", " . .", " . . .", "", " ."};
    for (const char* pszDots : steps) {
        AdvanceAndPump(m_clock, CChildDlgStarting::kDotsMs - 1);
        AdvanceAndPump(m_clock, 1);
        EXPECT_EQ(m_progress.GetDots(), pszDots);
    }
    EXPECT_EQ(m_progress.GetProgressText(), Product() + "Connecting .</FONT>");
    State(0);
    AdvanceAndPump(m_clock, 3 * CChildDlgStarting::kDotsMs);
    EXPECT_EQ(m_progress.GetDots(), "");
}

TEST_F(ChildDlgStartingTest, TextPlaceAndMarkupInTheTextsEscaped)
{
    const RECT& text = m_progress.GetTextRect();
    EXPECT_EQ(text.left, 100);
    EXPECT_EQ(text.top, 150);
    EXPECT_EQ(text.right - text.left, 300);
    EXPECT_EQ(text.bottom - text.top, 125);
    EXPECT_EQ(CChildDlgStarting::kDotsMs, 300u);

    // 989 is the text id of state 2. Its markup must come out as plain characters, while the
    // pane's own tags stay. The English table is put back at the end because the replacement is
    // not tied to this test.
    InstallStringTable({{989, "<B>Connecting & more</B>"}});
    m_progress.ShowProgress({});
    State(2);
    EXPECT_EQ(m_progress.GetProgressText(), Product() + "&lt;B&gt;Connecting &amp; more&lt;/B&gt;</FONT>");
    InstallStringTable(GetEnglishStringTable());
}

TEST_F(ChildDlgStartingTest, CancelLogsOffAndBringsTheLogonPaneBack)
{
    m_progress.ShowProgress("Connecting");
    EXPECT_TRUE(m_progress.IsWindowVisible());
    // Drops what showing the pane logged, so the log's first entry must be the log-off.
    m_host.log.clear();
    m_progress.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    PumpUntilIdle();
    EXPECT_EQ(m_host.log.front(), "logoff 9 Logon aborted");
    EXPECT_FALSE(m_progress.IsWindowVisible());
    EXPECT_TRUE(m_pane.IsWindowVisible());
    EXPECT_EQ(m_progress.GetDots(), "");
}

TEST_F(ChildDlgStartingTest, LookMidWay)
{
    m_progress.ShowProgress({});
    State(2);
    State(6);
    // 600 ms are two ticks, so the picture shows "Logging on" with two dots and, state 6 being a
    // one-line state, no "Connecting" below.
    AdvanceAndPump(m_clock, 2 * CChildDlgStarting::kDotsMs);
    EXPECT_TRUE(MatchesGolden(WidgetOf(m_progress)->grab().toImage(), "pane-logon-progress", {24, 400}));
}

} // namespace
} // namespace Zeq::Ng
