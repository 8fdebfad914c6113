/*
 * Checks the title in two ways: by the lines it draws into a fake DC, and by its font and a
 * picture of the real widget. The fixture makes a visible parent pane for each test, Bind attaches
 * the title to a fresh static in it, and DrawLog calls DrawItem directly, without waiting for a
 * paint message.
 */
#include "ui/controls/GradientTitle.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "platform/ui/FakeDc.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/controls/StaticStyles.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class GradientTitleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pane.CreateEx(0, "ZdTestPane", "", WS_VISIBLE, RECT {100, 100, 400, 200}, nullptr, 0));
    }
    void TearDown() override
    {
        m_pane.DestroyWindow();
        PumpUntilIdle();
    }
    void Bind(DWORD dwStyle)
    {
        const HWND hStatic = CWindowRecord::Create(
            0, "Static", "Options", WS_CHILD | WS_VISIBLE | dwStyle, {10, 10, 210, 40}, m_pane.m_hWnd, 4);
        ASSERT_TRUE(m_title.SubclassWindow(hStatic));
    }
    // The lines the title drew into a fake DC of the item.
    std::vector<std::string> DrawLog()
    {
        CFakeDc dc;
        DRAWITEMSTRUCT item;
        item.hDC = &dc;
        item.rcItem = {0, 0, 200, 30};
        m_title.DrawItem(&item);
        std::vector<std::string> lines;
        for (const std::string& sLine : dc.Log()) {
            // Keeps the gradient and text lines, so other logged calls don't affect the
            // comparisons.
            if (sLine.find("Gradient") != std::string::npos || sLine.find("Text") != std::string::npos)
                lines.push_back(sLine);
        }
        return lines;
    }
    CWnd m_pane;
    CGradientTitle m_title;
};

TEST_F(GradientTitleTest, TheStaticsAlignmentPlacesTheTextRightOfTheInset)
{
    Bind(SS_CENTER | SS_CENTERIMAGE);
    // The type bits now say owner-drawn, yet the text below is still centred: that proves the
    // alignment comes from the saved style.
    EXPECT_EQ(m_title.GetStyle() & SS_TYPEMASK, SS_OWNERDRAW);
    // Highlight (48, 140, 198) to button face (239, 239, 239); "Options" in
    // the fake DC's 5-pixel characters, 11 high, centred in 10..200 across
    // and (30 - 11) / 2 down.
    EXPECT_EQ(DrawLog(), (std::vector<std::string> {
                             "[mem] GradientH 0,0,200,30 #C68C30 #EFEFEF",
                             "[mem] Text 87,9 #FFFFFF Options",
                         }));
    // Left aligned, from the inset; without SS_CENTERIMAGE at the top.
    m_title.DestroyWindow();
    // Binding the same object again replaces its saved style, so the earlier centring must not
    // carry over.
    Bind(0);
    EXPECT_EQ(DrawLog().back(), "[mem] Text 10,0 #FFFFFF Options");
}

TEST_F(GradientTitleTest, WithoutAFontTheDefaultGuiFontInExtraBold)
{
    Bind(0);
    LOGFONT font;
    ASSERT_TRUE(m_title.GetTitleFont()->GetLogFont(&font));
    LOGFONT gui;
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof(gui), &gui);
    EXPECT_EQ(font.lfWeight, FW_EXTRABOLD);
    // Height and face must match the stock font; the weight is the part that PreSubclassWindow
    // changes.
    EXPECT_EQ(font.lfHeight, gui.lfHeight);
    EXPECT_STREQ(font.lfFaceName, gui.lfFaceName);
    QWidget* pWidget = CWindowRecord::Find(m_title.m_hWnd)->m_pWidget;
    // The widget must be on screen before it is grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pWidget));
    EXPECT_TRUE(MatchesGolden(pWidget->grab().toImage(), "gradient-title", {8, 40}));
}

} // namespace
} // namespace Zeq::Ng
