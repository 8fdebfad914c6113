/*
 * Drives the link with real Qt mouse events and checks what it draws, opens and sends. The fixture
 * puts the link on a pane that records clicks; MoveTo and Click feed it input, and Shows searches
 * the rendered pixels for a colour. Each helper pumps the message loop until idle, so the checks
 * after it see the finished state. The last test needs no window and calls OpenURL against a
 * replaced opener.
 */
#include "ui/skin/SkinHyperlink.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/controls/testing/PaneTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

constexpr UINT kLinkId = 1040;

// The link on a plain pane that records what the link sends it.
class SkinHyperlinkTest : public Testing::CPaneTest<Testing::CClickRecordingPane<CSkinHyperlink::kClickedMessage>>
{
protected:
    void SetUp() override
    {
        // A fatal failure inside CreatePane would only leave CreatePane; the macro makes SetUp
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(CreatePane(RECT {60, 60, 360, 160}));
        const HWND hStatic = CWindowRecord::Create(0, "Static", "", WS_CHILD | WS_VISIBLE, {10, 10, 210, 30},
            m_pane.m_hWnd, kLinkId);
        // The link takes over an existing static, and this comes before SetText because that also
        // sets the window text.
        ASSERT_TRUE(m_link.SubclassWindow(hStatic));
        m_link.SetText("Buy credit");
        m_link.SetURL("https://example.invalid/credit");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_pane)));
        PumpUntilIdle();
    }
    void TearDown() override
    {
        // A test may end with the link still hovered, as the first one does, so no mouse capture
        // may carry over to the next.
        CWnd::ReleaseCapture();
        CPaneTest::TearDown();
    }
    void MoveTo(int x, int y)
    {
        // The faked cursor gets the same spot in screen coordinates, so the cursor position and
        // the mouse events agree.
        POINT screen {x, y};
        m_link.ClientToScreen(&screen);
        m_screen.m_cursor = screen;
        // The first move lands one pixel off, so the second is a change of position even when the
        // pointer already rests at the target.
        QTest::mouseMove(WidgetOf(m_link), QPoint(x, y + 1));
        QTest::mouseMove(WidgetOf(m_link), QPoint(x, y));
        PumpUntilIdle();
    }
    void Click()
    {
        QTest::mouseClick(WidgetOf(m_link), Qt::LeftButton, {}, QPoint(5, 5));
        PumpUntilIdle();
    }
    // Whether any pixel of the drawn link has the colour.
    bool Shows(COLORREF colour)
    {
        PumpUntilIdle();
        const QImage shown = WidgetOf(m_link)->grab().toImage();
        const QColor wanted(GetRValue(colour), GetGValue(colour), GetBValue(colour));
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                // The match is exact: pixels blended with the background by font smoothing do not
                // count, but one fully coloured pixel is enough.
                if (shown.pixelColor(x, y) == wanted)
                    return true;
            }
        }
        return false;
    }

    CScopedFakeScreen m_screen;
    CSkinHyperlink m_link;
};

TEST_F(SkinHyperlinkTest, LinkHoverAndVisitedColoursAndTheHand)
{
    EXPECT_EQ(m_link.GetWindowText(), "Buy credit");
    EXPECT_EQ(m_link.GetText(), "Buy credit");
    // The static was created without SS_NOTIFY, so the link must have added it; a static without
    // that style does not report clicks.
    EXPECT_NE(m_link.GetStyle() & SS_NOTIFY, 0u);
    LOGFONT logFont {};
    m_link.GetFont()->GetLogFont(&logFont);
    EXPECT_EQ(logFont.lfUnderline, 1);

    // A COLORREF holds blue in its high byte, so 0xFF0000 is pure blue and the hover colour
    // 0x0000FF is pure red.
    EXPECT_EQ(m_link.GetCurrentColor(), 0xFF0000u);
    EXPECT_TRUE(Shows(0xFF0000));

    MoveTo(5, 5);
    EXPECT_TRUE(m_link.IsHovering());
    EXPECT_EQ(WidgetOf(m_link)->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(Shows(0x0000FF));
    EXPECT_FALSE(Shows(0xFF0000));

    // Leaving the client area ends the hover.
    QTest::mouseMove(WidgetOf(m_link), QPoint(250, 5));
    // x = 250 lies beyond the link's right edge.
    PumpUntilIdle();
    EXPECT_FALSE(m_link.IsHovering());
    EXPECT_TRUE(Shows(0xFF0000));

    // Once clicked the visited colour stays, also while hovered.
    Click();
    EXPECT_TRUE(m_link.IsVisited());
    EXPECT_TRUE(Shows(0x8F2205));
    MoveTo(6, 6);
    EXPECT_TRUE(m_link.IsHovering());
    // Visited takes precedence over hover, although IsHovering stays true.
    EXPECT_EQ(m_link.GetCurrentColor(), 0x8F2205u);
    EXPECT_TRUE(Shows(0x8F2205));
    EXPECT_FALSE(Shows(0x0000FF));
}

TEST_F(SkinHyperlinkTest, AClickOpensTheUrlOrOnlyTellsTheParent)
{
    const struct
    {
        bool bNotifyParent;
        size_t uiMessages;
        std::vector<std::string> opened;
    } cases[] = {
        {false, 0, {"https://example.invalid/credit"}},
        {true, 1, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.bNotifyParent);
        // Both cases share one link and one pane, so the records of the previous click have to go
        // first.
        m_opened.clear();
        m_pane.m_clicks.clear();
        m_link.SetNotifyParent(test.bNotifyParent);
        Click();
        EXPECT_EQ(m_opened, test.opened);
        // Fatal on a mismatch, so that the indexing below never reads an empty list.
        ASSERT_EQ(m_pane.m_clicks.size(), test.uiMessages);
        if (test.uiMessages != 0) {
            EXPECT_EQ(m_pane.m_clicks[0].first, kLinkId);
            EXPECT_EQ(m_pane.m_clicks[0].second, 0);
        }
    }
    // WM_USER is 0x400 and 101 is 0x65.
    EXPECT_EQ(CSkinHyperlink::kClickedMessage, 0x465u);
}

TEST_F(SkinHyperlinkTest, TheTooltipTextGoesToTheToolOnlyWhileEnabled)
{
    QWidget* pWidget = WidgetOf(m_link);
    m_link.SetTooltipText("Not yet");
    EXPECT_EQ(pWidget->toolTip(), "");

    m_link.EnableTooltip(true);
    m_link.SetTooltipText("Opens the credit page");
    EXPECT_EQ(pWidget->toolTip(), "Opens the credit page");

    // Disabling blocks later texts but leaves the last one on the widget.
    m_link.EnableTooltip(false);
    m_link.SetTooltipText("Ignored");
    EXPECT_EQ(pWidget->toolTip(), "Opens the credit page");
}

TEST(SkinHyperlinkOpenTest, OpenUrlIsTrueWhenTheOpenerStarted)
{
    std::vector<std::string> opened;
    // The error text is set on success too, so the result can only come from the opener's return
    // value.
    SetShellOpener([&opened](const std::string& sTarget, std::string& sError) {
        opened.push_back(sTarget);
        sError = "no opener";
        return sTarget.starts_with("https:");
    });
    EXPECT_TRUE(CSkinHyperlink::OpenURL("https://example.invalid/"));
    EXPECT_FALSE(CSkinHyperlink::OpenURL("http://example.invalid/"));
    // Not a web address, mail address or file: refused before any opener.
    EXPECT_FALSE(CSkinHyperlink::OpenURL("javascript:alert(1)"));
    // The opener refers to the local vector, so it is taken out before the vector goes.
    SetShellOpener({});
    // The http address reached the opener and failed there; the script address is absent because
    // it never got that far.
    EXPECT_EQ(opened, (std::vector<std::string> {"https://example.invalid/", "http://example.invalid/"}));
}

} // namespace
} // namespace Zeq::Ng
