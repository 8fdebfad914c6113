/*
 * Checks the separator's drawing and its font switch without a screen. PaintLog puts a real static
 * on a pane window, subclasses it, paints it into a fake DC and returns the drawing calls as text,
 * which the tests compare line by line. The bold test works on a subclassed static directly and
 * reads the weight back from the window's font.
 */
#include "ui/controls/Separator.h"

#include <gtest/gtest.h>


#include "platform/ui/FakeDc.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/controls/StaticStyles.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class SeparatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pane.CreateEx(0, "ZdTestPane", "", WS_VISIBLE, RECT {100, 100, 400, 300}, nullptr, 0));
    }
    void TearDown() override
    {
        m_pane.DestroyWindow();
        PumpUntilIdle();
    }
    // Each call makes and destroys its own static, so one test can try several styles and sizes on
    // the same pane.
    std::vector<std::string> PaintLog(const std::string& sText, DWORD dwStyle, RECT place)
    {
        const HWND hStatic
            = CWindowRecord::Create(0, "Static", sText, WS_CHILD | WS_VISIBLE | dwStyle, place, m_pane.m_hWnd, 3);
        CSeparator separator;
        EXPECT_TRUE(separator.SubclassWindow(hStatic));
        CFakeDc dc;
        separator.Paint(dc);
        separator.DestroyWindow();
        return dc.Log();
    }
    CWnd m_pane;
};

// With a height of 2 the band starts at 2 / 2 = 1, hence rows 1 and 2. The second control is
// taller than wide, so its band runs down and its text leaves no entry in the log.
TEST_F(SeparatorTest, AnEtchedLineAcrossOrDownTheMiddle)
{
    // Button shadow (160, 160, 160) on the top and left, button highlight
    // (255, 255, 255) on the bottom and right of a 2-pixel band.
    EXPECT_EQ(PaintLog("", 0, {0, 0, 100, 2}), (std::vector<std::string> {
                                                   "FillRect 0,1,99,2 #A0A0A0",
                                                   "FillRect 0,1,1,2 #A0A0A0",
                                                   "FillRect 99,1,100,3 #FFFFFF",
                                                   "FillRect 0,2,100,3 #FFFFFF",
                                               }));
    EXPECT_EQ(PaintLog("Ignored", 0, {0, 0, 2, 40}), (std::vector<std::string> {
                                                         "FillRect 1,0,2,1 #A0A0A0",
                                                         "FillRect 1,0,2,39 #A0A0A0",
                                                         "FillRect 2,0,3,40 #FFFFFF",
                                                         "FillRect 1,39,3,40 #FFFFFF",
                                                     }));
}

TEST_F(SeparatorTest, TheTextSitsInTheLineWithTwoBlanksBesideIt)
{
    // The static's font in the fake DC is 5 pixels a character, on the
    // button face (239, 239, 239).
    struct Case
    {
        DWORD dwStyle;
        const char* pszLine;
    };
    // Centred, nine characters with the blanks are 45 pixels, and (200 - 45) / 2 gives 77. On the
    // right, seven characters are 35 pixels, and 200 - 35 gives 165.
    const Case cases[] = {
        {0, "Text 0,0 #000000 on #EFEFEF Title  "},
        {SS_CENTER, "Text 77,0 #000000 on #EFEFEF   Title  "},
        {SS_RIGHT, "Text 165,0 #000000 on #EFEFEF   Title"},
        {SS_LEFTNOWORDWRAP, "Text 0,0 #000000 on #EFEFEF Title  "},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> log = PaintLog("Title", c.dwStyle, {0, 0, 200, 20});
        // The count is asserted because the lines below index into the log.
        ASSERT_EQ(log.size(), 7U) << c.dwStyle;
        // The line's band is rows 10 and 11; the text goes over it.
        EXPECT_EQ(log[3], "FillRect 0,11,200,12 #FFFFFF") << c.dwStyle;
        EXPECT_EQ(log[5], c.pszLine) << c.dwStyle;
    }
}

TEST_F(SeparatorTest, BoldTakesACopyOfTheFontWithTheWeight)
{
    const HWND hStatic
        = CWindowRecord::Create(0, "Static", "Title", WS_CHILD | WS_VISIBLE, {0, 0, 200, 20}, m_pane.m_hWnd, 3);
    CSeparator separator;
    ASSERT_TRUE(separator.SubclassWindow(hStatic));
    separator.SetBold(true);
    LOGFONT font;
    ASSERT_NE(separator.GetFont(), nullptr);
    separator.GetFont()->GetLogFont(&font);
    EXPECT_EQ(font.lfWeight, FW_BOLD);
    // This call starts from the bold font that the first call set, so it also covers the
    // replacement of the separator's own font.
    separator.SetBold(false);
    separator.GetFont()->GetLogFont(&font);
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
}

} // namespace
} // namespace Zeq::Ng
