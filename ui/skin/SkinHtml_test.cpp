/*
 * Shows the HTML box in a real window and checks its skin values, its pixels, its close box, its
 * links and its cursor. The fixture loads a small skin, puts a recorder in place of the shell
 * opener and forces one paint, because clicks are matched against what was painted last. Clicks
 * arrive as Qt mouse events, and a recording listener collects what the control reports. The box
 * is 240 x 60, and the points in the tests are relative to its top left corner.
 */
#include "ui/skin/SkinHtml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/TestWindows.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/skin/SkinFixtureTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// "plain" leaves out the flag, the background and the border, so loading it after "tip" shows that
// no value of "tip" stays behind.
const char* const kSkinHtmlLayout = R"(<skin version="1"><view id="MainView"><view id="Start">
  <html id="tip" Enabled="true" bkcolor="#FFFFF0" textcolor="#000080" bordercolor="#FF0000"/>
  <html id="plain" textcolor="#008000"/>
</view></view></skin>)";

// A link whose target differs from its text, at the top left of the text
// area.
const char* const kTip = "<a href=import:outlook>Import now</a> your contacts";

// Checks in OnHtmlLink that the control carries the listener as its user data, so a test that
// clicks a link with it has to call SetUserData first.
class CRecordingListener : public ISkinHtml
{
public:
    void OnHtmlClosed(CSkinHtml* pHtml) override { m_closed.push_back(pHtml); }
    void OnHtmlLink(CSkinHtml* pHtml, const std::string& sTarget) override
    {
        m_links.push_back(sTarget);
        EXPECT_EQ(pHtml->GetUserData(), this);
    }
    std::vector<CSkinHtml*> m_closed;
    std::vector<std::string> m_links;
};

class SkinHtmlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_skin.Load(kSkinHtmlLayout));
        // Records instead of opening, so that an unwanted opening would show up in m_opened. The
        // function holds this, which is why TearDown takes it out again.
        SetShellOpener([this](const std::string& sTarget, std::string&) {
            m_opened.push_back(sTarget);
            return true;
        });
        ASSERT_TRUE(m_pane.CreateEx(0, "ZdTestPane", "", WS_VISIBLE, RECT {40, 40, 340, 140}, nullptr, 0));
        ASSERT_TRUE(m_html.Create(kTip, WS_CHILD | WS_VISIBLE, RECT {10, 10, 250, 70}, &m_pane, 1));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_pane)));
        // Makes sure a paint has set the close box and the places of the links before a test
        // clicks.
        Shown();
    }
    void TearDown() override
    {
        m_pane.DestroyWindow();
        PumpUntilIdle();
        SetShellOpener({});
    }
    QImage Shown()
    {
        m_html.Invalidate();
        PumpUntilIdle();
        return WidgetOf(m_html)->grab().toImage();
    }
    void Click(QPoint point)
    {
        QTest::mouseClick(WidgetOf(m_html), Qt::LeftButton, {}, point);
        PumpUntilIdle();
    }
    // The pointer at a client point: the screen's cursor and a move there.
    Qt::CursorShape CursorAt(int x, int y)
    {
        // The control asks the screen for the pointer instead of using the mouse event's position,
        // so the fake cursor is set before the moves that trigger the query.
        POINT screen {x, y};
        m_html.ClientToScreen(&screen);
        m_screen.m_cursor = screen;
        QWidget* pWidget = WidgetOf(m_html);
        // A first move one pixel lower makes the second one a real change of position.
        QTest::mouseMove(pWidget, QPoint(x, y + 1));
        QTest::mouseMove(pWidget, QPoint(x, y));
        return pWidget->cursor().shape();
    }

    CScopedFakeScreen m_screen;
    CSkinFixture m_skin;
    std::vector<std::string> m_opened;
    CStripedWindow m_pane;
    CSkinHtml m_html;
};

TEST_F(SkinHtmlTest, TheSkinGivesFlagColoursAndOutline)
{
    // The skin is already loaded, but the control takes nothing from it until LoadFromSkin.
    EXPECT_FALSE(m_html.IsEnabled());
    m_html.LoadFromSkin("skin/view/view/html", "tip");
    EXPECT_TRUE(m_html.IsEnabled());
    EXPECT_EQ(m_html.GetBkColor(), RGB(0xFF, 0xFF, 0xF0));
    EXPECT_EQ(m_html.GetTextColor(), RGB(0x00, 0x00, 0x80));
    EXPECT_EQ(m_html.GetOutlineColor(), RGB(0xFF, 0x00, 0x00));
    QImage shown = Shown();
    // Column 0 and row 59 lie on the outline, and row 50 is inside the box, below the single line
    // of text.
    EXPECT_EQ(shown.pixelColor(0, 40), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(100, 59), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(100, 50), QColor(0xFF, 0xFF, 0xF0));

    // Without a border colour the outline takes the text colour; the rest
    // falls back to the defaults.
    m_html.LoadFromSkin("skin/view/view/html", "plain");
    EXPECT_FALSE(m_html.IsEnabled());
    EXPECT_EQ(m_html.GetBkColor(), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(m_html.GetOutlineColor(), RGB(0x00, 0x80, 0x00));
    shown = Shown();
    EXPECT_EQ(shown.pixelColor(0, 40), QColor(0x00, 0x80, 0x00));
}

TEST_F(SkinHtmlTest, TheCloseBoxHidesTheBoxWithOrWithoutAListener)
{
    // The control spans 10 to 250 in the pane, which makes it 240 wide, and the box takes the last
    // 16 columns.
    const RECT close = m_html.GetCloseBox();
    EXPECT_EQ(close.left, 240 - 16);
    EXPECT_EQ(close.top, 0);
    EXPECT_EQ(close.right, 240);
    EXPECT_EQ(close.bottom, 16);

    Click(QPoint(232, 8));
    EXPECT_FALSE(m_html.IsWindowVisible());

    CRecordingListener listener;
    m_html.SetListener(&listener);
    m_html.ShowWindow(SW_SHOW);
    // A click away from the close box first, to show that the box does not close on just any
    // click.
    Click(QPoint(100, 50));
    EXPECT_TRUE(m_html.IsWindowVisible());
    EXPECT_TRUE(listener.m_closed.empty());
    Click(QPoint(232, 8));
    EXPECT_FALSE(m_html.IsWindowVisible());
    EXPECT_EQ(listener.m_closed, std::vector<CSkinHtml*> {&m_html});
    EXPECT_TRUE(listener.m_links.empty());
}

TEST_F(SkinHtmlTest, ALinkClickReportsItsTargetAndOpensNothing)
{
    CRecordingListener listener;
    m_html.SetListener(&listener);
    m_html.SetUserData(&listener);
    // The text starts at 2, 2, so this point falls into the first word of the link.
    Click(QPoint(8, 7));
    // The target comes from the href, not from the words "Import now" that are shown.
    EXPECT_EQ(listener.m_links, std::vector<std::string> {"import:outlook"});
    EXPECT_TRUE(m_opened.empty());
    EXPECT_TRUE(m_html.IsWindowVisible());

    // Beside the link: nothing.
    Click(QPoint(200, 50));
    // Still the one entry from the first click.
    EXPECT_EQ(listener.m_links.size(), 1u);

    // Without a listener a link click does nothing at all.
    m_html.SetListener(nullptr);
    Click(QPoint(8, 7));
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(SkinHtmlTest, TheHandShowsOverTheCloseBoxAndLinksOnly)
{
    // The close box, the link and an empty spot in turn; the last one must not keep the hand from
    // the two before it.
    EXPECT_EQ(CursorAt(232, 8), Qt::PointingHandCursor);
    EXPECT_EQ(CursorAt(8, 7), Qt::PointingHandCursor);
    EXPECT_NE(CursorAt(200, 50), Qt::PointingHandCursor);
}

} // namespace
} // namespace Zeq::Ng
