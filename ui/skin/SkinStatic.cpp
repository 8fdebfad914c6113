/*
 * Two static texts that answer the reflected colour message with a hollow brush, so what lies
 * beneath stays visible. One builds a font of its own when a window is attached; the other makes
 * its parent repaint before a new text shows.
 */
#include "ui/skin/SkinStatic.h"

#include "platform/ui/Dc.h"
#include "platform/ui/SysColors.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr BYTE kSkinStaticDefaultCharset = 1;

// Transparent over the parent: the text only.
HBRUSH TransparentBackground(CDC* pDC)
{
    pDC->SetBkMode(TRANSPARENT);
    return GetStockObject(NULL_BRUSH);
}

} // namespace

BEGIN_MESSAGE_MAP(CSkinStatic, CStatic)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CSkinStatic::CSkinStatic()
    : m_bkColor(GetSysColor(COLOR_WINDOW))
    , m_textColor(GetSysColor(COLOR_WINDOWTEXT))
{
}

CSkinStatic::~CSkinStatic() = default;

void CSkinStatic::PreSubclassWindow()
{
    LOGFONT logFont {};
    // A window without a font leaves the zeroed description, from which a font is still created.
    if (CFont* pFont = GetFont())
        pFont->GetLogFont(&logFont);
    logFont.lfCharSet = kSkinStaticDefaultCharset;
    m_font.DeleteObject();
    // SetFont does not take ownership: m_font has to live as long as the window uses it.
    if (m_font.CreateFontIndirect(&logFont))
        SetFont(&m_font);
    CStatic::PreSubclassWindow();
}

bool CSkinStatic::SetSkinFont(int iHeight, std::string_view sFace)
{
    return ApplySkinFont(this, m_font, sFace, iHeight);
}

void CSkinStatic::SetTextColor(COLORREF colour)
{
    m_textColor = colour;
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

void CSkinStatic::SetBkColor(COLORREF colour)
{
    m_bkColor = colour;
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

HBRUSH CSkinStatic::CtlColor(CDC* pDC, UINT)
{
    return TransparentBackground(pDC);
}

BEGIN_MESSAGE_MAP(CSkinStaticV2, CStatic)
ON_MESSAGE(WM_SETTEXT, OnSetText)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

LRESULT CSkinStaticV2::OnSetText(WPARAM, LPARAM lParam)
{
    const char* pszText = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
    // The same text ends here, before Default, so neither the control nor its parent repaints.
    if (GetWindowText() == pszText)
        return 0;
    const LRESULT lResult = Default();
    // The parent's background under the whole control first, then the new
    // text over it: a shorter text leaves nothing of the longer one.
    if (CWnd* pParent = GetParent()) {
        RECT rect;
        GetWindowRect(&rect);
        // InvalidateRect expects the parent's client coordinates, while GetWindowRect gives screen
        // ones.
        pParent->ScreenToClient(&rect);
        pParent->InvalidateRect(&rect, true);
        pParent->UpdateWindow();
    }
    return lResult;
}

HBRUSH CSkinStaticV2::CtlColor(CDC* pDC, UINT)
{
    return TransparentBackground(pDC);
}

} // namespace Zeq::Ng
