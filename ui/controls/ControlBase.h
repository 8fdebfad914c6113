#pragma once
// Bases of the program's custom-drawn controls, which dialog templates place
// by their window class names: the first object of a class registers it.
// CControlBase adds a tooltip over the whole control; CCustomCtrl adds
// nothing but the class name.
#include <string>
#include <string_view>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

// Registers the class (double clicks, redraw on resize, the arrow, the
// button face) unless a class of that name exists; false when it cannot.
bool RegisterControlClass(std::string_view sClassName);

class CControlBase : public Platform::CWnd
{
public:
    explicit CControlBase(std::string_view sClassName);

    const std::string& GetClassName() const { return m_sClassName; }

    // A null text changes nothing. The first text adds the one tool over
    // this window; later texts change it.
    void SetTooltipText(const char* pszText, bool bActivate = true);

    bool PreTranslateMessage(Platform::MSG* pMsg) override;

    static constexpr int kMaxTipWidth = 400;

protected:
    // The tooltip is created on first need, inactive, wrapping at 400 pixels.
    void EnsureTooltip();

    Platform::CToolTipCtrl m_tooltip;
    std::string m_sClassName;

private:
    bool m_bHasTool = false;
};

class CCustomCtrl : public Platform::CWnd
{
public:
    explicit CCustomCtrl(std::string_view sClassName)
        : m_sClassName(sClassName)
    {
        RegisterControlClass(sClassName);
    }

    const std::string& GetClassName() const { return m_sClassName; }

protected:
    std::string m_sClassName;
};

} // namespace Zeq::Ng
