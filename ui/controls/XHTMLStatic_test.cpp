/*
 * Checks the HTML static in a real window: the drawn image against a golden, the laid-out runs
 * through GetHtml, and clicks through a shell opener that only records its target. The runs and
 * their rectangles come from painting, so each test sets the text and calls Shown before it looks
 * at them.
 */
#include "ui/controls/XHTMLStatic.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class XHTMLStaticTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pane.CreateEx(0, "ZdTestPane", "", WS_VISIBLE, RECT {100, 100, 420, 200}, nullptr, 0));
        const HWND hStatic = CWindowRecord::Create(
            0, "Static", "", WS_CHILD | WS_VISIBLE, {10, 10, 310, 90}, m_pane.m_hWnd, 1513);
        ASSERT_TRUE(m_static.SubclassWindow(hStatic));
        // The opener captures the fixture, so TearDown has to take it out again. Returning true
        // reports the link as opened.
        SetShellOpener([this](const std::string& sTarget, std::string&) {
            m_opened.push_back(sTarget);
            return true;
        });
    }
    void TearDown() override
    {
        SetShellOpener({});
        m_pane.DestroyWindow();
        PumpUntilIdle();
    }
    QImage Shown()
    {
        // Handles the pending repaint, so that the image and the runs belong to the latest text.
        PumpUntilIdle();
        return WidgetOf(m_static)->grab().toImage();
    }
    // The visible text of the runs without blanks (a wrap drops them), and
    // how many are bold.
    std::string Text(int* piBold = nullptr) const
    {
        std::string sText;
        int iBold = 0;
        for (const CHtmlDraw::TPart& part : m_static.GetHtml().GetParts()) {
            // A run that starts a new line puts a newline before its text, which keeps breaks
            // visible once the blanks are gone.
            sText += (part.bLineBreak ? "\n" : "") + part.strText;
            iBold += part.bBold ? 1 : 0;
        }
        std::erase(sText, ' ');
        if (piBold != nullptr)
            *piBold = iBold;
        return sText;
    }

    CWnd m_pane;
    CXHTMLStatic m_static;
    std::vector<std::string> m_opened;
};

TEST_F(XHTMLStaticTest, DrawsTheTagSubsetAndRedrawsWhenTheTextIsSet)
{
    const QImage empty = Shown();
    m_static.SetWindowText("Plain <b>bold</b> <i>italic</i> <u>underlined</u><br>"
                           "<font color=\"#C00000\">red</font> &amp; <a href=\"https://example.org/rates\">rates</a>");
    const QImage shown = Shown();
    EXPECT_NE(shown, empty) << "setting the text redraws";
    EXPECT_TRUE(MatchesGolden(shown, "xhtml-static", {16, 40}));
    int iBold = 0;
    EXPECT_EQ(Text(&iBold), "Plainbolditalicunderlined\nred&rates");
    // Counts runs, not letters: the single bold word is one run.
    EXPECT_EQ(iBold, 1);
}

TEST_F(XHTMLStaticTest, OutsideTextPassedEscapedShowsLiterally)
{
    const std::string sName = "<b>mallory</b> & <a href=\"file:///etc/passwd\">x</a>";
    m_static.SetWindowText("<b>" + CHtmlDraw::Escape(sName) + "</b> wants to add you.");
    Shown();
    int iBold = 0;
    // The tags inside the name are expected as text, while the bold tags put around it are not;
    // blanks go, as they do in Text.
    std::string sShown = sName + " wants to add you.";
    std::erase(sShown, ' ');
    EXPECT_EQ(Text(&iBold), sShown);
    for (const CHtmlDraw::TPart& part : m_static.GetHtml().GetParts())
        EXPECT_FALSE(part.bLink) << part.strText;
    // At least one, because wrapping may split the bold name into several runs.
    EXPECT_GE(iBold, 1);
}

TEST_F(XHTMLStaticTest, AClickOnALinkOpensItAndElsewhereNothing)
{
    m_static.SetWindowText("<a href=\"https://example.org/rates\">rates</a>");
    Shown();
    std::string sUrl;
    POINT link {};
    for (const CHtmlDraw::TPart& part : m_static.GetHtml().GetParts()) {
        // The middle of the link's rectangle, in the static's own coordinates, which the click
        // uses unchanged.
        if (part.bLink)
            link = {(part.rcPart.left + part.rcPart.right) / 2, (part.rcPart.top + part.rcPart.bottom) / 2};
    }
    // The static is 300 × 80 and the text one short word at the top left, so this point is well
    // away from the link.
    QTest::mouseClick(WidgetOf(m_static), Qt::LeftButton, {}, QPoint(250, 70));
    PumpUntilIdle();
    EXPECT_TRUE(m_opened.empty());
    QTest::mouseClick(WidgetOf(m_static), Qt::LeftButton, {}, QPoint(link.x, link.y));
    PumpUntilIdle();
    EXPECT_EQ(m_opened, (std::vector<std::string> {"https://example.org/rates"}));
}

} // namespace
} // namespace Zeq::Ng
