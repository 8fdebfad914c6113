/*
 * Registers window classes for custom controls and gives CControlBase its tooltip. The constructor
 * registers the class, so a window can be created by that name afterwards; the tooltip has to wait
 * until the control has a window, and both SetTooltipText and PreTranslateMessage try to create
 * it.
 */
#include "ui/controls/ControlBase.h"

#include "platform/ui/SysColors.h"
#include "platform/ui/WindowClass.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Shown also while the control's window is not the active one.
constexpr DWORD kTipsAlways = 0x01;

} // namespace

bool RegisterControlClass(std::string_view sClassName)
{
    // Later controls of the same class end here, as a name can be registered once.
    if (GetClassInfo(sClassName, nullptr))
        return true;
    WNDCLASS windowClass;
    windowClass.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    windowClass.hCursor = LoadSystemCursor(IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = std::string(sClassName);
    return RegisterClass(windowClass);
}

CControlBase::CControlBase(std::string_view sClassName)
    : m_sClassName(sClassName)
{
    RegisterControlClass(sClassName);
}

void CControlBase::EnsureTooltip()
{
    if (m_tooltip.GetSafeHwnd() != kNoWindow || GetSafeHwnd() == kNoWindow)
        return;
    if (!m_tooltip.Create(this, kTipsAlways))
        return;
    m_tooltip.Activate(false);
    m_tooltip.SetMaxTipWidth(kMaxTipWidth);
}

void CControlBase::SetTooltipText(const char* pszText, bool bActivate)
{
    if (pszText == nullptr)
        return;
    EnsureTooltip();
    if (m_tooltip.GetSafeHwnd() == kNoWindow)
        return;
    // The flag takes the result of AddTool, so after a failure the next text tries to add the tool
    // again.
    if (!m_bHasTool)
        m_bHasTool = m_tooltip.AddTool(this, pszText);
    else
        m_tooltip.UpdateTipText(pszText, this);
    m_tooltip.Activate(bActivate);
}

bool CControlBase::PreTranslateMessage(MSG* pMsg)
{
    EnsureTooltip();
    // The tooltip learns of mouse movement over the control from the messages relayed to it here.
    if (m_tooltip.GetSafeHwnd() != kNoWindow)
        m_tooltip.RelayEvent(pMsg);
    return CWnd::PreTranslateMessage(pMsg);
}

} // namespace Zeq::Ng
