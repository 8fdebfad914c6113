/*
 * Works the history button as a user would, with mouse and keys, and checks when its list opens
 * and what the parent hears. The fixture builds an owner window with a 13 by 16 button and three
 * numbers in its list. Each WM_COMMAND with code 0x100 makes the owner read the button's text and
 * add it to m_chosen, so that vector shows both how often and with what text the parent was told.
 */
#include "client/stores/widgets/HistoryBtn.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QListWidget>
#include <QTest>

#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

constexpr UINT kButtonId = 1003;

class CChoiceOwner : public CWnd
{
public:
    std::vector<std::string> m_chosen;
    // Must be set before the first choice, since OnChosen reads the text through it. The fixture
    // owns the button.
    CHistoryBtn* m_pButton = nullptr;

protected:
    void OnChosen() { m_chosen.push_back(m_pButton->GetText()); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CChoiceOwner, CWnd)
ON_CONTROL(0x100, kButtonId, OnChosen)
END_MESSAGE_MAP()

// A move to where the pointer already is makes no event: step aside first.
void MoveTo(QWidget* pWidget, QPoint point)
{
    QTest::mouseMove(pWidget, point + QPoint(0, 1));
    QTest::mouseMove(pWidget, point);
}

// Dark pixels in the button's picture: the arrow or the hover frame.
int DarkPixels(const CWnd& wnd)
{
    // Grabbing renders the widget anew, so the picture reflects its present state. A pixel counts
    // as dark when its grey value is below 120 of 255.
    const QImage image = WidgetOf(wnd)->grab().toImage();
    int iDark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            iDark += qGray(image.pixel(x, y)) < 120 ? 1 : 0;
    return iDark;
}

class HistoryBtnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_owner.CreateEx(0, "ZdTestPane", "", WS_VISIBLE, RECT {200, 200, 500, 300}, nullptr, 0));
        m_owner.m_pButton = &m_button;
        ASSERT_TRUE(m_button.Create(WS_CHILD | WS_VISIBLE, RECT {260, 20, 273, 36}, &m_owner, kButtonId));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_owner)));
        // The order fixes the indexes used by the tests: 0 ends in 111, 1 in 222 and 2 in 333.
        for (const char* pszNumber : {"+4930111", "+4930222", "+4930333"})
            m_button.GetList()->AddString(pszNumber);
    }
    void TearDown() override
    {
        m_owner.DestroyWindow();
        PumpUntilIdle();
    }
    CChoiceOwner m_owner;
    CHistoryBtn m_button;
};

TEST_F(HistoryBtnTest, AClickDropsTheListBelowAndAChoiceTellsTheParent)
{
    EXPECT_EQ(m_button.GetDlgCtrlID(), kButtonId);
    QWidget* pButton = WidgetOf(m_button);
    MoveTo(pButton, QPoint(6, 8));
    QTest::mousePress(pButton, Qt::LeftButton, {}, QPoint(6, 8));
    QTest::mouseRelease(pButton, Qt::LeftButton, {}, QPoint(6, 8));
    CComboList* pList = m_button.GetList();
    ASSERT_TRUE(pList->IsWindowVisible());
    RECT button;
    RECT list;
    m_button.GetWindowRect(&button);
    pList->GetWindowRect(&list);
    // The list keeps the button's right edge and reaches 125 pixels further left, so it is 138
    // pixels wide for this button of 13.
    EXPECT_EQ(list.left, button.left - 125);
    EXPECT_EQ(list.top, button.bottom);
    EXPECT_EQ(list.right, button.right);
    EXPECT_EQ(list.bottom, button.bottom + 150);

    auto* pListWidget = qobject_cast<QListWidget*>(WidgetOf(*pList));
    ASSERT_NE(pListWidget, nullptr);
    // The item's rectangle is in viewport coordinates, so the click has to go to the viewport and
    // not to the list widget itself.
    const QPoint second = pListWidget->visualItemRect(pListWidget->item(1)).center();
    QTest::mouseClick(pListWidget->viewport(), Qt::LeftButton, {}, second);
    EXPECT_FALSE(pList->IsWindowVisible());
    EXPECT_EQ(m_owner.m_chosen, (std::vector<std::string> {"+4930222"}));
    EXPECT_EQ(m_button.GetText(), "+4930222");
}

TEST_F(HistoryBtnTest, ReleasingElsewhereOrReadOnlyOpensNothing)
{
    QWidget* pButton = WidgetOf(m_button);
    // Taken before the pointer enters, as the reference for the hover comparison.
    const QImage plain = pButton->grab().toImage();
    EXPECT_GT(DarkPixels(m_button), 0); // the arrow
    MoveTo(pButton, QPoint(6, 8));
    EXPECT_NE(pButton->grab().toImage(), plain); // the hover frame
    QTest::mousePress(pButton, Qt::LeftButton, {}, QPoint(6, 8));
    // x = 40 is well outside the 13 pixel wide button, so the release there must not drop the
    // list.
    QTest::mouseMove(pButton, QPoint(40, 8));
    QTest::mouseRelease(pButton, Qt::LeftButton, {}, QPoint(40, 8));
    EXPECT_FALSE(m_button.GetList()->IsWindowVisible());

    m_button.SetReadOnly(true);
    EXPECT_EQ(DarkPixels(m_button), 0);
    // A locked button shows no arrow, and the picture must stay the same when the pointer moves
    // over it.
    const QImage readOnly = pButton->grab().toImage();
    MoveTo(pButton, QPoint(7, 8));
    EXPECT_EQ(pButton->grab().toImage(), readOnly);
    QTest::mousePress(pButton, Qt::LeftButton, {}, QPoint(6, 8));
    QTest::mouseRelease(pButton, Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_FALSE(m_button.GetList()->IsWindowVisible());
    EXPECT_TRUE(m_owner.m_chosen.empty());
}

TEST_F(HistoryBtnTest, EnterChoosesAndEscapeOrANoSelectionTellsNobody)
{
    CComboList* pList = m_button.GetList();
    auto* pListWidget = qobject_cast<QListWidget*>(WidgetOf(*pList));
    pList->ShowWindow(SW_SHOW);
    // Nothing is selected yet: Enter closes the list, but the parent hears nothing.
    QTest::keyClick(pListWidget, Qt::Key_Return);
    EXPECT_FALSE(pList->IsWindowVisible());
    EXPECT_TRUE(m_owner.m_chosen.empty());

    pList->ShowWindow(SW_SHOW);
    // Selecting from code tells nobody, and Escape closes the list without making it a choice.
    pList->SetCurSel(2);
    QTest::keyClick(pListWidget, Qt::Key_Escape);
    EXPECT_FALSE(pList->IsWindowVisible());
    EXPECT_TRUE(m_owner.m_chosen.empty());

    // Index 2 is still selected after Escape, so Enter now reports the third number, and m_chosen
    // holds just this one entry.
    pList->ShowWindow(SW_SHOW);
    QTest::keyClick(pListWidget, Qt::Key_Return);
    EXPECT_EQ(m_owner.m_chosen, (std::vector<std::string> {"+4930333"}));
}

} // namespace
} // namespace Zeq::Ng
