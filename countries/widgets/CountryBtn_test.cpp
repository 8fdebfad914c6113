/*
 * Drives the flag button with simulated mouse and key input inside a real parent window. The
 * fixture creates the button as control 1002 of a pane that counts its pick notifications, and
 * wraps it in a class that counts paints. One test follows a pick from the click to the parent's
 * counter; the other checks the locked state, repainting and the flag shown without a country.
 */
#include "countries/widgets/CountryBtn.h"

#include <gtest/gtest.h>

#include <QTest>

#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/TestWindows.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using ECountry = CVoipCommonTypes::ECountry;

// The first move is one pixel off, so the second is a real change of position that leaves the
// pointer on the point before the press.
void Click(QWidget* pWidget, QPoint point)
{
    QTest::mouseMove(pWidget, point + QPoint(0, 1));
    QTest::mouseMove(pWidget, point);
    QTest::mousePress(pWidget, Qt::LeftButton, {}, point);
    QTest::mouseRelease(pWidget, Qt::LeftButton, {}, point);
}

// Counts the notifications with code 0x100 from control 1002; the id must match the one SetUp
// gives the button.
class CPicks : public CWnd
{
public:
    int m_iPicks = 0;

protected:
    void OnPicked() { ++m_iPicks; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPicks, CWnd)
ON_CONTROL(0x100, 1002, OnPicked)
END_MESSAGE_MAP()

class CountryBtnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed first, because creating the button already loads the flag strip and the hover
        // picture.
        Resources::InstallClientResources();
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestPane", "", WS_VISIBLE, RECT {100, 100, 400, 200}, nullptr, 0));
        m_button.Create(WS_CHILD | WS_VISIBLE, RECT {10, 10, 41, 26}, &m_parent, 1002);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(m_parent)));
    }
    void TearDown() override
    {
        // Destroyed and pumped here, while both window objects still exist.
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }
    CPicks m_parent;
    CPaintCounted<CCountryBtn> m_button;
};

TEST_F(CountryBtnTest, TheListDropsBelowWithTheCountrySelectedAndAPickTellsTheParent)
{
    m_button.SetCountry(static_cast<ECountry>(250));
    Click(WidgetOf(m_button), QPoint(15, 8));
    CCountryListBox* pList = m_button.GetListBox();
    ASSERT_TRUE(pList->IsWindowVisible());
    RECT button;
    RECT list;
    m_button.GetWindowRect(&button);
    pList->GetWindowRect(&list);
    EXPECT_EQ(list.left, button.left);
    EXPECT_EQ(list.top, button.bottom);
    EXPECT_EQ(list.right, button.right + 200);
    // 16 is the button's height, from 10 to 26 in SetUp; 200 is the extra size of the list.
    EXPECT_EQ(list.bottom, button.bottom + 16 + 200);
    EXPECT_EQ(pList->GetSelectedCountry(), 250);

    pList->SelectCountry(static_cast<ECountry>(380));
    QTest::keyClick(WidgetOf(*pList), Qt::Key_Return);
    EXPECT_FALSE(pList->IsWindowVisible());
    EXPECT_EQ(m_button.GetCountry(), 380);
    EXPECT_EQ(m_parent.m_iPicks, 1);

    // A choice message without a selection changes nothing.
    pList->SetCurSel(-1);
    m_button.SendMessage(WM_APP, 0, 0);
    // Still 1: OnListChoice returns before it notifies when nothing is selected.
    EXPECT_EQ(m_parent.m_iPicks, 1);
}

TEST_F(CountryBtnTest, ALockedButtonOpensNothingAndTheSameCountryDoesNotRepaint)
{
    m_button.SetLocked(true);
    Click(WidgetOf(m_button), QPoint(15, 8));
    EXPECT_FALSE(m_button.GetListBox()->IsWindowVisible());

    m_button.SetCountry(static_cast<ECountry>(276));
    // Lets the repaint for the new flag finish, so that the count taken next changes only if the
    // second call repaints.
    PumpUntilIdle();
    const int iPaints = m_button.m_iPaints;
    m_button.SetCountry(static_cast<ECountry>(276));
    PumpUntilIdle();
    EXPECT_EQ(m_button.m_iPaints, iPaints);
    // No country and a category show the question-mark flag.
    const QImage germany = WidgetOf(m_button)->grab().toImage();
    m_button.SetCountry(CVoipCommonTypes::NoCountry);
    const QImage unknown = WidgetOf(m_button)->grab().toImage();
    EXPECT_NE(unknown, germany);
    m_button.SetCountry(static_cast<ECountry>(-13));
    EXPECT_EQ(WidgetOf(m_button)->grab().toImage(), unknown);
}

} // namespace
} // namespace Zeq::Ng
