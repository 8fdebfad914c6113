/*
 * Tests the quality indicator with the client's real pictures and English texts: the picture for
 * each level, the tip's text, the life of the pop-up and the indicator's place in the status bar.
 * Pictures are compared as grabbed pixels, and repaints are counted by a wrapper around the
 * control.
 */
#include "ui/controls/QualityCtrl.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/TestWindows.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/controls/CustomStatusBarCtrl.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

using CCountedQuality = CPaintCounted<CQualityCtrl>;

class QualityCtrlTest : public ::testing::Test
{
protected:
    // The resources must be installed before a test builds its control, whose constructor loads
    // the pictures.
    void SetUp() override
    {
        Resources::InstallClientResources();
        InstallStringTable(GetEnglishStringTable());
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestWindow", "", WS_VISIBLE, RECT {20, 20, 320, 120}, nullptr, 0));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_parent)));
    }
    void TearDown() override
    {
        m_parent.DestroyWindow();
        PumpUntilIdle();
        // One test empties the string table, so it is put back for those that follow.
        InstallStringTable(GetEnglishStringTable());
    }
    CScopedFakeScreen m_screen;
    CWnd m_parent;
};

TEST_F(QualityCtrlTest, EachLevelShowsItsPictureAndTheSameLevelRepaintsNothing)
{
    CCountedQuality quality;
    // The border is asked for on purpose, to see that the control removes it.
    ASSERT_TRUE(quality.Create("QualityCtrl", RECT {10, 10, 90, 42}, &m_parent, 1001, WS_CHILD | WS_VISIBLE | WS_BORDER));
    EXPECT_EQ(quality.GetStyle() & WS_BORDER, 0U);
    PumpUntilIdle();
    const QImage level0 = WidgetOf(quality)->grab().toImage();
    // Taken after the first paint has settled, so any further count comes from setting the same
    // level.
    const int iPaints = quality.m_iPaints;
    EXPECT_TRUE(quality.SetQuality(0));
    PumpUntilIdle();
    EXPECT_EQ(quality.m_iPaints, iPaints);

    std::vector<QImage> shown {level0};
    for (int iLevel = 1; iLevel <= 5; ++iLevel) {
        ASSERT_TRUE(quality.SetQuality(iLevel));
        shown.push_back(WidgetOf(quality)->grab().toImage());
        // Compares the newest picture with each earlier one; over levels 1 to 5 that makes 15
        // pairs, so all six must differ.
        for (size_t i = 0; i + 1 < shown.size(); ++i)
            EXPECT_NE(shown[i], shown.back()) << iLevel;
    }
    // A level outside the six pictures is refused.
    EXPECT_FALSE(quality.SetQuality(6));
    EXPECT_FALSE(quality.SetQuality(-1));
    // The refused values leave the last accepted level in place.
    EXPECT_EQ(quality.GetQuality(), 5);
}

TEST_F(QualityCtrlTest, TheTipExplainsTheLevelAndLinksToTheQualityPage)
{
    CQualityCtrl quality;
    ASSERT_TRUE(quality.Create("QualityCtrl", RECT {10, 10, 90, 42}, &m_parent, 1001));
    // The level shows up twice in the expected text: in the choice of the sentence and as
    // quality=3 at the end of the link.
    quality.SetQuality(3);
    EXPECT_EQ(quality.GetTooltipText(),
        "Your internet connection is fair.\r\nYou might experience some hiccups in your voip conversations, but "
        "overall a decent conversation should be no problem.\r\n<a href=\""
            + GetWwwUrl() + "/qualitycontrol/?quality=3\">More info...</a>");
    // Without the level's text there is no link either.
    InstallStringTable({});
    EXPECT_EQ(quality.GetTooltipText(), "");
}

TEST_F(QualityCtrlTest, AMoveShowsThePopupAndANewLevelReachesItOnlyWhileItIsOpen)
{
    CQualityCtrl quality;
    ASSERT_TRUE(quality.Create("QualityCtrl", RECT {10, 10, 90, 42}, &m_parent, 1001));
    ASSERT_NE(quality.GetInfoWnd(), nullptr);
    // Creating the control makes only the pop-up's object; its window waits for the first move.
    EXPECT_EQ(quality.GetInfoWnd()->GetSafeHwnd(), kNoWindow);
    // Two places: a move to where the pointer already is makes no event.
    QTest::mouseMove(WidgetOf(quality), QPoint(6, 6));
    QTest::mouseMove(WidgetOf(quality), QPoint(5, 5));
    ASSERT_NE(quality.GetInfoWnd()->GetSafeHwnd(), kNoWindow);
    // The text is there at once, though the pop-up is shown with a delay.
    EXPECT_EQ(quality.GetInfoWnd()->GetText(), quality.GetTooltipText());

    // Closed: only the picture changes.
    const std::string sLevel0 = quality.GetTooltipText();
    quality.GetInfoWnd()->ShowWindow(SW_HIDE);
    quality.SetQuality(2);
    EXPECT_EQ(quality.GetInfoWnd()->GetText(), sLevel0);
    // Open: the new text goes to it.
    quality.GetInfoWnd()->ShowWindow(SW_SHOWNA);
    quality.SetQuality(4);
    EXPECT_EQ(quality.GetInfoWnd()->GetText(), quality.GetTooltipText());

    quality.DestroyWindow();
    // Destroying the control drops the pop-up's object too, not just its window.
    EXPECT_EQ(quality.GetInfoWnd(), nullptr);
}

TEST_F(QualityCtrlTest, TheStatusBarKeepsTheIndicatorInItsFirstPart)
{
    CCustomStatusBarCtrl bar;
    ASSERT_TRUE(bar.Create("msctls_statusbar32", "", WS_CHILD | WS_VISIBLE, RECT {0, 60, 300, 82}, &m_parent, 9));
    CQualityCtrl* pQuality = bar.GetQualityCtrl();
    ASSERT_NE(pQuality, nullptr);
    EXPECT_EQ(pQuality->GetDlgCtrlID(), CCustomStatusBarCtrl::kQualityId);
    EXPECT_EQ(pQuality->GetWindowText(), "QualityCtrl");
    // Right edges of the parts; -1 stretches the last one to the end of the bar.
    const int edges[] = {120, 200, -1};
    ASSERT_TRUE(bar.SetParts(3, edges));
    bar.PositionQuality();
    RECT rect;
    pQuality->GetWindowRect(&rect);
    bar.ScreenToClient(&rect);
    // The first part runs from 0 to 120 and the bar is 82 - 60 = 22 high, so the indicator stays 2
    // inside the part's sides and 2 above the bar's bottom.
    EXPECT_EQ(rect, (RECT {2, 4, 118, 20}));

    // A new size moves it; the parts lie under it.
    bar.MoveWindow(0, 50, 300, 30);
    // PositionQuality is not called again: the resize alone must move the indicator. At height 30
    // its bottom goes from 20 to 28.
    PumpUntilIdle();
    pQuality->GetWindowRect(&rect);
    bar.ScreenToClient(&rect);
    EXPECT_EQ(rect, (RECT {2, 4, 118, 28}));
    EXPECT_TRUE(WidgetOf(*pQuality)->isVisible());
    const QImage barPixels = WidgetOf(bar)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The same rectangle given by size: 118 - 2 = 116 wide, 28 - 4 = 24 high. Both pictures are
    // converted to one format so that only their pixels count.
    EXPECT_EQ(barPixels.copy(2, 4, 116, 24),
        WidgetOf(*pQuality)->grab().toImage().convertToFormat(QImage::Format_RGB32));

    bar.DestroyWindow();
    EXPECT_EQ(bar.GetQualityCtrl(), nullptr);
}

} // namespace
} // namespace Zeq::Ng
