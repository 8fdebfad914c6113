/*
 * Checks the order in which a window and its parent paint. The two panes note their draws when
 * handed a fake DC, so calling PaintInto on one yields a log of viewport shifts and draws with no
 * pixels involved. On a real DC the striped pane paints and the see-through one leaves the buffer
 * alone, which lets the last test compare a grabbed child with the stripes expected beneath it.
 */
#include "ui/controls/ZeqWnd.h"

#include <string>

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "platform/ui/FakeDc.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// QColor(200, 0, 0) and QColor(0, 0, 200) in the grab test repeat these two values; change them
// together.
constexpr COLORREF kZeqWndRed = RGB(200, 0, 0);
constexpr COLORREF kZeqWndBlue = RGB(0, 0, 200);

// Vertical stripes, 2 pixels red and 2 blue, over its whole client area;
// notes its draws on a fake DC.
class CZeqWndStripedPane : public CZeqWnd<CWnd>
{
public:
    explicit CZeqWndStripedPane(bool bNoParentBackground = true)
        : CZeqWnd<CWnd>(bNoParentBackground)
    {
    }
    void Draw(CDC& dc) override
    {
        if (auto* pFake = dynamic_cast<CFakeDc*>(&dc)) {
            // The log line carries the window text, so the title given at creation tells the two
            // panes apart.
            pFake->Backend().Note("draw " + GetWindowText());
            return;
        }
        RECT client;
        GetClientRect(&client);
        dc.FillSolidRect(client, kZeqWndBlue);
        // The period is 4 and x = 0 starts with red: columns 0 and 1 are red, 2 and 3 blue, 4 and
        // 5 red again.
        for (int32_t x = 0; x < client.right; x += 4)
            dc.FillSolidRect({x, 0, x + 2, client.bottom}, kZeqWndRed);
    }
};

// Draws nothing of its own: what shows is what lies beneath.
class CSeeThrough : public CZeqWnd<CWnd>
{
public:
    CSeeThrough()
        : CZeqWnd<CWnd>(false)
    {
    }
    void Draw(CDC& dc) override
    {
        if (auto* pFake = dynamic_cast<CFakeDc*>(&dc))
            pFake->Backend().Note("draw " + GetWindowText());
    }
};

class ZeqWndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            m_pane.CreateEx(0, "ZdTestWindow", "pane", WS_VISIBLE, RECT {100, 100, 300, 200}, nullptr, 0));
    }
    void TearDown() override { PumpUntilIdle(); }
    CZeqWndStripedPane m_pane;
};

TEST_F(ZeqWndTest, TheParentDrawsUnderAChildMovedByTheChildsPlace)
{
    CSeeThrough link;
    ASSERT_TRUE(link.Create("ZdTestWindow", "link", WS_CHILD | WS_VISIBLE, RECT {13, 9, 53, 29}, &m_pane, 1));
    CFakeDc dc;
    link.PaintInto(dc);
    // The link lies at 13,9 in the pane, so the pane's origin goes to -13,-9 and returns to 0,0
    // before the link draws.
    EXPECT_EQ(dc.Log(),
        (std::vector<std::string> {"ViewportOrg -13,-9", "draw pane", "ViewportOrg 0,0", "draw link"}));
}

TEST_F(ZeqWndTest, NoParentStepWhenTheFlagSaysSoOrWithoutAParentOrOfAnotherKind)
{
    CZeqWndStripedPane own(true);
    ASSERT_TRUE(own.Create("ZdTestWindow", "own", WS_CHILD | WS_VISIBLE, RECT {5, 5, 25, 25}, &m_pane, 1));
    CFakeDc flagged;
    own.PaintInto(flagged);
    EXPECT_EQ(flagged.Log(), (std::vector<std::string> {"draw own"}));

    CSeeThrough orphan;
    ASSERT_TRUE(orphan.CreateEx(0, "ZdTestWindow", "orphan", 0, RECT {0, 0, 20, 20}, nullptr, 0));
    CFakeDc alone;
    orphan.PaintInto(alone);
    EXPECT_EQ(alone.Log(), (std::vector<std::string> {"draw orphan"}));

    // A plain CWnd fails the dynamic_cast in PaintInto, so it is skipped although it is a parent.
    CWnd plain;
    ASSERT_TRUE(plain.CreateEx(0, "ZdTestWindow", "", 0, RECT {0, 0, 100, 100}, nullptr, 0));
    CSeeThrough inPlain;
    ASSERT_TRUE(inPlain.Create("ZdTestWindow", "in plain", WS_CHILD, RECT {1, 1, 20, 20}, &plain, 1));
    CFakeDc other;
    inPlain.PaintInto(other);
    EXPECT_EQ(other.Log(), (std::vector<std::string> {"draw in plain"}));
}

TEST_F(ZeqWndTest, APaintedChildShowsThePanesStripesAtItsOffset)
{
    CSeeThrough link;
    ASSERT_TRUE(link.Create("ZdTestWindow", "link", WS_CHILD | WS_VISIBLE, RECT {13, 9, 53, 29}, &m_pane, 1));
    QWidget* pLink = CWindowRecord::Find(link.m_hWnd)->m_pWidget;
    const QImage image = pLink->grab().toImage();
    ASSERT_EQ(image.size(), QSize(40, 20));
    int iWrong = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Image column 0 is pane column 13: 13 % 4 = 1 is red, while column 1 gives 14 % 4 =
            // 2, blue.
            const bool bRed = ((x + 13) % 4) < 2;
            const QColor expected = bRed ? QColor(200, 0, 0) : QColor(0, 0, 200);
            iWrong += image.pixelColor(x, y) == expected ? 0 : 1;
        }
    }
    EXPECT_EQ(iWrong, 0);
}

} // namespace
} // namespace Zeq::Ng
