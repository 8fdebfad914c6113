/*
 * Turns a subclassed static into an underlined web link. PreSubclassWindow sets the style, font,
 * cursor and an inactive tip, and reflected messages then drive painting and clicks. A click goes
 * either to the parent or through OpenUrlWithLanguageCode. OnDestroy drops the font and tip, so
 * the control can be bound again.
 */
#include "ui/controls/MyHyperLink.h"

#include "desktop/ApplicationServices.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/Dc.h"
#include "platform/ui/SysColors.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

bool OpenUrlWithLanguageCode(const std::string& sUrl)
{
    IApplicationServices* pServices = GetApplicationServices();
    if (pServices == nullptr)
        return false;
    // An address that already has a query gets "&", any other "?": "/rates?c=31" becomes
    // "/rates?c=31&languagecode=de".
    const char* pszJoin = sUrl.find('?') == std::string::npos ? "?languagecode=" : "&languagecode=";
    pServices->OpenUrl(sUrl + pszJoin + GetTranslator().GetLanguageCode());
    return true;
}

BEGIN_MESSAGE_MAP(CMyHyperLink, CStatic)
ON_WM_SETCURSOR()
ON_WM_CTLCOLOR_REFLECT()
ON_CONTROL_REFLECT(STN_CLICKED, OnClicked)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CMyHyperLink::CMyHyperLink()
    : m_crBackground(GetSysColor(COLOR_BTNFACE))
    , m_crHover(RGB(255, 0, 0))
    , m_crLink(RGB(0, 0, 255))
    , m_crVisited(RGB(5, 34, 143))
{
}

CMyHyperLink::~CMyHyperLink()
{
    m_toolTip.DestroyWindow();
    DestroyWindow();
}

void CMyHyperLink::PreSubclassWindow()
{
    // Without SS_NOTIFY a static sends no STN_CLICKED, and OnClicked would not run.
    ModifyStyle(0, SS_NOTIFY);
    LOGFONT logFont {};
    if (CFont* pFont = GetFont())
        pFont->GetLogFont(&logFont);
    logFont.lfCharSet = 1; // DEFAULT_CHARSET
    logFont.lfUnderline = 1;
    auto pFont = std::make_unique<CFont>();
    if (pFont->CreateFontIndirect(&logFont)) {
        SetFont(pFont.get(), true);
        // The member keeps the font alive while the control draws with it; if creation fails, the
        // control keeps its former font.
        m_pUnderlineFont = std::move(pFont);
    }
    m_hCursor = LoadSystemCursor(IDC_HAND);
    CStatic::PreSubclassWindow();
    // The layer's tips watch the pointer over the tool themselves, so
    // nothing is relayed to them.
    m_toolTip.Create(this);
    m_toolTip.AddTool(this, "");
    m_toolTip.Activate(false);
}

void CMyHyperLink::SetText(std::string_view sText)
{
    m_sText = std::string(sText);
    SetWindowText(sText);
}

void CMyHyperLink::EnableTooltip(bool bEnable)
{
    m_bTooltipEnabled = bEnable;
    m_toolTip.Activate(bEnable);
}

// Text given while the tip is disabled is dropped, not stored, so call EnableTooltip(true) first.
void CMyHyperLink::SetTooltipText(std::string_view sText)
{
    if (m_bTooltipEnabled)
        m_toolTip.UpdateTipText(sText, this);
}

void CMyHyperLink::SetTooltipTextColor(COLORREF colour)
{
    m_toolTip.SetTipTextColor(colour);
}

void CMyHyperLink::SetTooltipBkColor(COLORREF colour)
{
    m_toolTip.SetTipBkColor(colour);
}

bool CMyHyperLink::OnSetCursor(CWnd*, UINT, UINT)
{
    ::Zeq::Platform::SetCursor(m_hCursor);
    return true;
}

HBRUSH CMyHyperLink::CtlColor(CDC* pDC, UINT)
{
    pDC->SetTextColor(m_crLink);
    pDC->SetBkMode(TRANSPARENT);
    // The null brush leaves the dialog's background showing behind the transparent text.
    return GetStockObject(NULL_BRUSH);
}

void CMyHyperLink::OnClicked()
{
    if (m_bNotifyParent) {
        if (CWnd* pParent = GetParent())
            pParent->SendMessage(WM_HYPERLINK_CLICKED, GetDlgCtrlID(), 0);
    } else {
        OpenUrlWithLanguageCode(m_sUrl);
    }
    m_bVisited = true;
    // The parent's handler runs inside SendMessage and may have destroyed the window by now.
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

void CMyHyperLink::OnDestroy()
{
    // The default handling runs first, while the font still exists.
    Default();
    m_pUnderlineFont.reset();
    // The tip is a window of its own; the next subclassing makes a new one.
    m_toolTip.DestroyWindow();
}

} // namespace Zeq::Ng
