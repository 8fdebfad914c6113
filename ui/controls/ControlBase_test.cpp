/*
 * Exercises the tooltip of a control base and the registration of window classes by its
 * constructor. The fixture places one control in a visible popup, and the tests read the tooltip
 * both through the control's own tooltip object and from the Qt widget behind its window, which
 * shows whether the text is active.
 */
#include "ui/controls/ControlBase.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "platform/ui/SysColors.h"
#include "platform/ui/WindowClass.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class CTippedControl : public CControlBase
{
public:
    CTippedControl()
        : CControlBase("ZeqTestControl")
    {
    }
    CToolTipCtrl& Tooltip() { return m_tooltip; }
};

// Gives the text the widget holds now, so a deactivated tooltip reads as an empty string. The
// window must exist, because the record found for it is dereferenced directly.
QString ToolTipOf(const CWnd& wnd)
{
    return CWindowRecord::Find(wnd.m_hWnd)->m_pWidget->toolTip();
}

class ControlBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, "ZdTestWindow", "", WS_POPUP | WS_VISIBLE, RECT {100, 100, 400, 300},
            nullptr, 0));
        ASSERT_TRUE(m_control.CreateEx(0, m_control.GetClassName(), "", WS_CHILD | WS_VISIBLE,
            RECT {10, 10, 42, 42}, &m_parent, 1200));
    }
    void TearDown() override
    {
        // The control is a WS_CHILD of this window and is destroyed along with it.
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }

    CWnd m_parent;
    CTippedControl m_control;
};

TEST_F(ControlBaseTest, TheTooltipIsMadeOnFirstNeedInactiveAndFourHundredPixelsWide)
{
    // A null text on a control that has no tooltip yet must not create one.
    m_control.SetTooltipText(nullptr);
    EXPECT_EQ(m_control.Tooltip().GetSafeHwnd(), kNoWindow);
    m_control.SetTooltipText("Quality", false);
    ASSERT_NE(m_control.Tooltip().GetSafeHwnd(), kNoWindow);
    // The call returns the previous width, so setting 100 reveals what the control had set itself.
    EXPECT_EQ(m_control.Tooltip().SetMaxTipWidth(100), CControlBase::kMaxTipWidth);
    EXPECT_TRUE(ToolTipOf(m_control).isEmpty()); // not activated
    m_control.SetTooltipText("Quality");
    EXPECT_EQ(ToolTipOf(m_control), "Quality");
}

TEST_F(ControlBaseTest, ASecondTextChangesTheOneTool)
{
    m_control.SetTooltipText("First");
    const HWND hTips = m_control.Tooltip().GetSafeHwnd();
    m_control.SetTooltipText("Second");
    EXPECT_EQ(m_control.Tooltip().GetSafeHwnd(), hTips);
    EXPECT_EQ(ToolTipOf(m_control), "Second");
    m_control.SetTooltipText("Second", false);
    EXPECT_TRUE(ToolTipOf(m_control).isEmpty());
}

TEST_F(ControlBaseTest, AMessageOnItsWayCreatesTheTooltip)
{
    MSG msg {m_control.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5)};
    // False means the message is not consumed and still goes on to its window.
    EXPECT_FALSE(m_control.PreTranslateMessage(&msg));
    EXPECT_NE(m_control.Tooltip().GetSafeHwnd(), kNoWindow);
}

TEST_F(ControlBaseTest, TheFirstObjectRegistersItsClassAndLaterOnesFindIt)
{
    WNDCLASS windowClass;
    ASSERT_TRUE(GetClassInfo("ZeqTestControl", &windowClass));
    EXPECT_EQ(windowClass.style, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
    EXPECT_EQ(windowClass.hbrBackground, GetSysColorBrush(COLOR_BTNFACE));
    // Registering a name that is already known counts as success; only the empty name below is
    // refused.
    EXPECT_TRUE(RegisterControlClass("ZeqTestControl"));
    const CTippedControl second;
    const CCustomCtrl custom("ZeqTestCustom");
    // The class was registered in mixed case, so finding it here shows that the lookup ignores
    // case.
    EXPECT_TRUE(GetClassInfo("zeqtestcustom", nullptr));
    EXPECT_FALSE(RegisterControlClass(""));
}

} // namespace
} // namespace Zeq::Ng
