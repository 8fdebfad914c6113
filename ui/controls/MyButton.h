#pragma once
// The owner-drawn check box ("MyCheckBox") and radio button
// ("MyRadioButton") of the wizard pages: the themed glyph (or the classic
// one) and the text, over the page of the tab control they sit on. A
// release over the control toggles the check box (sets the radio button)
// and tells the parent with BN_CLICKED.
#include <memory>
#include <string_view>

#include "platform/ui/Wnd.h"
#include "ui/controls/TabHost.h"
#include "ui/controls/UxTheme.h"

namespace Zeq::Ng {

class CMyButtonBase : public Platform::CWnd
{
public:
    ~CMyButtonBase() override;

    bool Create(const Platform::RECT& rect, Platform::CWnd* pParent, Platform::UINT uiId, Platform::DWORD dwStyle);
    void SetCheck(bool bChecked);
    bool GetCheck() const { return m_bChecked; }
    // The dialog whose tab control is printed behind the control.
    CMyButtonBase& SetLogonDialog(ITabHost* pDialog);
    CMyButtonBase& SetWizard(ITabHost* pWizard);

    // The theme state of the glyph: 1 normal, 2 hot, 3 pressed; 4 more
    // when checked.
    static int ThemeState(bool bChecked, bool bPressed, bool bHot);

protected:
    // The window class, the theme part (3 check box, 2 radio button) and the
    // classic glyph.
    CMyButtonBase(std::string_view sClassName, int iThemePart, Platform::UINT uiClassicGlyph);

    void PreSubclassWindow() override;
    void OnPaint();
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnLButtonUp(Platform::UINT uiFlags, Platform::POINT point);
    void OnMouseMove(Platform::UINT uiFlags, Platform::POINT point);
    void OnMouseLeave();
    DECLARE_MESSAGE_MAP()

    // What a release over the control does to the check; true to tell the
    // parent.
    virtual bool Toggle() = 0;

    bool m_bChecked = false;

private:
    void Repaint(bool& bFlag, bool bValue);
    Platform::CWnd* TabControl() const;

    std::string_view m_sClassName;
    int m_iThemePart;
    Platform::UINT m_uiClassicGlyph;
    std::unique_ptr<CUxTheme> m_pTheme;
    ITabHost* m_pLogonDialog = nullptr;
    ITabHost* m_pWizard = nullptr;
    bool m_bHot = false;
    bool m_bPressed = false;
};

class CMyCheckBox : public CMyButtonBase
{
public:
    CMyCheckBox();

protected:
    bool Toggle() override;
};

// Never unchecks itself: its dialog unchecks the others of the group.
class CMyRadioButton : public CMyButtonBase
{
public:
    CMyRadioButton();

protected:
    bool Toggle() override;
};

} // namespace Zeq::Ng
