/*
 * Implements a check box and a radio button on one base that paints, tracks the mouse and reports
 * clicks, while the derived classes decide in Toggle what a click does. The mouse handlers keep
 * the pressed and hot flags, and each change invalidates the control so that OnPaint picks the
 * matching glyph state. The theme is opened as soon as the window handle exists; without one the
 * classic glyph is drawn. A tab control found through TabControl is printed first, as the
 * background.
 */
#include "ui/controls/MyButton.h"

#include "platform/ui/Controls.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "ui/controls/ControlBase.h"
#include "ui/controls/MemDCOld.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr int kClassicBox = 12;

} // namespace

BEGIN_MESSAGE_MAP(CMyButtonBase, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CMyButtonBase::CMyButtonBase(std::string_view sClassName, int iThemePart, UINT uiClassicGlyph)
    : m_sClassName(sClassName)
    , m_iThemePart(iThemePart)
    , m_uiClassicGlyph(uiClassicGlyph)
    , m_pTheme(std::make_unique<CUxTheme>())
{
    // Create needs the class registered. m_sClassName is only a view, so a derived class must pass
    // a name that outlives the object, as the literals below do.
    RegisterControlClass(sClassName);
}

CMyButtonBase::~CMyButtonBase()
{
    DestroyWindow();
}

bool CMyButtonBase::Create(const RECT& rect, CWnd* pParent, UINT uiId, DWORD dwStyle)
{
    return CWnd::Create(m_sClassName, "", dwStyle, rect, pParent, uiId);
}

void CMyButtonBase::PreSubclassWindow()
{
    m_pTheme->Open(m_hWnd, "Button");
    CWnd::PreSubclassWindow();
}

void CMyButtonBase::SetCheck(bool bChecked)
{
    // Tells the parent nothing, so a dialog can set checks from its own click handler without
    // being called again.
    Repaint(m_bChecked, bChecked);
}

CMyButtonBase& CMyButtonBase::SetLogonDialog(ITabHost* pDialog)
{
    m_pLogonDialog = pDialog;
    return *this;
}

CMyButtonBase& CMyButtonBase::SetWizard(ITabHost* pWizard)
{
    m_pWizard = pWizard;
    return *this;
}

int CMyButtonBase::ThemeState(bool bChecked, bool bPressed, bool bHot)
{
    // Pressed with the pointer elsewhere looks the same as hot. Example: checked and pressed but
    // not hot gives 2 + 4 = 6.
    const int iState = bPressed && bHot ? 3 : bPressed || bHot ? 2 : 1;
    return bChecked ? iState + 4 : iState;
}

void CMyButtonBase::Repaint(bool& bFlag, bool bValue)
{
    if (bFlag == bValue)
        return;
    // The flag is stored even without a window, so a check can be set before Create.
    bFlag = bValue;
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

CWnd* CMyButtonBase::TabControl() const
{
    // A host named by a setter wins, the logon dialog before the wizard. Otherwise the grandparent
    // is tried, which fits a control on a page of the dialog; the cast gives null when that window
    // is no tab host.
    ITabHost* pHost = m_pLogonDialog != nullptr ? m_pLogonDialog : m_pWizard;
    if (pHost == nullptr) {
        CWnd* pParent = GetParent();
        pHost = dynamic_cast<ITabHost*>(pParent != nullptr ? pParent->GetParent() : nullptr);
    }
    return pHost != nullptr ? pHost->GetTabControl() : nullptr;
}

void CMyButtonBase::OnPaint()
{
    CPaintDC paint(this);
    CMemDCOld dc(&paint);
    RECT client;
    GetClientRect(&client);
    if (CWnd* pTabs = TabControl())
        PrintParentBackground(this, &dc, pTabs);
    dc.SelectStockObject(NULL_BRUSH);
    RECT text = client;
    if (m_pTheme->m_hTheme != 0) {
        const int iState = ThemeState(m_bChecked, m_bPressed, m_bHot);
        RECT content;
        m_pTheme->GetThemeBackgroundContentRect(dc, m_iThemePart, iState, client, &content);
        SIZE part;
        m_pTheme->GetThemePartSize(dc, m_iThemePart, iState, TS_DRAW, &part);
        RECT box = content;
        // Centres the glyph: 20 pixels of height and a 13 pixel part give 10 - 6 = 4 to 17, and
        // the text starts at 13 + 3 = 16.
        box.top = content.Height() / 2 - part.cy / 2;
        box.bottom = box.top + part.cy;
        box.right = part.cx;
        m_pTheme->DrawThemeBackground(dc, m_iThemePart, iState, box);
        text = content;
        text.left = box.right + 3;
    } else {
        dc.FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
        RECT box {0, client.bottom / 2 - kClassicBox / 2, kClassicBox, client.bottom / 2 - kClassicBox / 2 + kClassicBox};
        dc.DrawFrameControl(&box, DFC_BUTTON,
            m_uiClassicGlyph | (m_bPressed ? DFCS_PUSHED : 0) | (m_bChecked ? DFCS_CHECKED : 0));
        // The 12 pixels of the classic box plus the same gap of 3.
        text.left = 15;
    }
    dc.SelectStockObject(DEFAULT_GUI_FONT);
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(GetWindowText(), &text, DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
}

void CMyButtonBase::OnLButtonDown(UINT, POINT)
{
    Repaint(m_bPressed, true);
    Default();
}

void CMyButtonBase::OnMouseMove(UINT, POINT point)
{
    RECT client;
    GetClientRect(&client);
    if (!PtInRect(&client, point))
        Repaint(m_bHot, false);
    else if (!m_bHot && TrackMouseEvent(TME_LEAVE))
        Repaint(m_bHot, true);
    Default();
}

void CMyButtonBase::OnMouseLeave()
{
    // A tracking request ends with this message, so the flag must drop for the next move inside to
    // ask again.
    m_bHot = false;
    // The release must be seen outside too.
    if (m_bPressed)
        SetCapture();
    Invalidate();
}

void CMyButtonBase::OnLButtonUp(UINT, POINT point)
{
    // Saved because the parent's click handler may destroy this window.
    const HWND hWnd = m_hWnd;
    if (m_bPressed) {
        m_bPressed = false;
        ReleaseCapture();
        Invalidate();
    }
    RECT client;
    GetClientRect(&client);
    // Toggle runs only for a release inside, and before the command is sent, so the parent already
    // reads the new check.
    if (PtInRect(&client, point) && Toggle()) {
        Invalidate();
        if (CWnd* pParent = GetParent())
            pParent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), static_cast<LPARAM>(hWnd));
    }
    // Skips the default handling when the handle no longer belongs to this object after the
    // command.
    if (CWnd::FromHandle(hWnd) == this)
        Default();
}

CMyCheckBox::CMyCheckBox()
    : CMyButtonBase("MyCheckBox", 3, DFCS_BUTTONCHECK)
{
}

bool CMyCheckBox::Toggle()
{
    m_bChecked = !m_bChecked;
    return true;
}

CMyRadioButton::CMyRadioButton()
    : CMyButtonBase("MyRadioButton", 2, DFCS_BUTTONRADIO)
{
}

bool CMyRadioButton::Toggle()
{
    // False suppresses both the repaint and the command for a button that is already checked.
    if (m_bChecked)
        return false;
    m_bChecked = true;
    return true;
}

} // namespace Zeq::Ng
