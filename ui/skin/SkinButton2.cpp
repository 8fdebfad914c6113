/*
 * Paints an owner-drawn button from up to three images, a caption and a cached piece of its
 * parent's background. The setters store copies or values and ask for a repaint, which ends in
 * DrawItem; that picks the image from the enabled, pressed and checked state, lays it over the
 * background and then draws the caption. The mouse and focus handlers keep the hover flag, which
 * only affects the caption's colour. Moving or resizing the window drops the cached background,
 * and the next draw with an image builds it again.
 */
#include "ui/skin/SkinButton2.h"

#include <cstring>
#include <strings.h>

#include "platform/ui/DrawStyles.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/TextLayout.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr BYTE kDefaultCharset = 1;
constexpr UINT kNoMoveFlags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER;

LOGFONT LogFontOf(const CFont& font)
{
    LOGFONT logFont {};
    font.GetLogFont(&logFont);
    return logFont;
}

void UseStockFont(CFont& font)
{
    font.DeleteObject();
    font.CreateStockObject(ANSI_VAR_FONT);
}

// Here -1 is a marker for the stock font, not a height. Any other new height rebuilds the font
// with its face kept; an equal height returns first, so nothing is recreated.
void ApplyHeight(CFont& font, int iHeight)
{
    LOGFONT logFont = LogFontOf(font);
    if (logFont.lfHeight == iHeight)
        return;
    if (iHeight == -1) {
        UseStockFont(font);
        return;
    }
    logFont.lfHeight = iHeight;
    logFont.lfWidth = 0;
    logFont.lfCharSet = kDefaultCharset;
    font.DeleteObject();
    font.CreateFontIndirect(&logFont);
}

std::unique_ptr<CGdiImage> CopyOf(const CGdiImage* pImage, const COLORREF* pTransparent)
{
    // An unloaded image counts as absent, so the other methods need only test the pointer for
    // null.
    if (pImage == nullptr || !pImage->IsLoaded())
        return nullptr;
    auto pCopy = std::make_unique<CGdiImage>(*pImage);
    if (pTransparent != nullptr)
        pCopy->MakeColorTransparent(*pTransparent);
    return pCopy;
}

} // namespace

BEGIN_MESSAGE_MAP(CSkinButton2, CButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_KILLFOCUS()
ON_WM_SETCURSOR()
ON_WM_SIZE()
ON_MESSAGE(WM_MOVE, OnMove)
ON_MESSAGE(WM_MBUTTONDOWN, OnMButtonDown)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSkinButton2::CSkinButton2()
    : m_normalColour(GetSysColor(COLOR_BTNTEXT))
    , m_pressedColour(m_normalColour)
    , m_hoverColour(m_normalColour)
{
    m_font.CreateStockObject(ANSI_VAR_FONT);
    m_fontPressed.CreateStockObject(ANSI_VAR_FONT);
}

CSkinButton2::~CSkinButton2() = default;

void CSkinButton2::PreSubclassWindow()
{
    // Set before the base class runs, so a button made or attached without the style still gets
    // its DrawItem calls.
    ModifyStyle(0, BS_OWNERDRAW);
    CButton::PreSubclassWindow();
}

void CSkinButton2::Repaint()
{
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

void CSkinButton2::DropBackground()
{
    m_bBackgroundValid = false;
    m_background.DeleteObject();
}

void CSkinButton2::SetImages(
    const CGdiImage* pNormal, const CGdiImage* pPressed, const CGdiImage* pDisabled, const COLORREF* pTransparent)
{
    DropBackground();
    m_pNormal = CopyOf(pNormal, pTransparent);
    m_pPressed = CopyOf(pPressed, pTransparent);
    m_pDisabled = CopyOf(pDisabled, pTransparent);
    if (m_pNormal != nullptr) {
        // Only the size is applied; the flags make the zero position count for nothing. Images set
        // before the window exists do not size it later.
        if (GetSafeHwnd() != kNoWindow)
            SetWindowPos(nullptr, 0, 0, static_cast<int>(m_pNormal->GetWidth()),
                static_cast<int>(m_pNormal->GetHeight()), kNoMoveFlags);
        if (m_pDisabled == nullptr) {
            // Copies the caller's image, not m_pNormal, so key-coloured pixels turn grey instead
            // of transparent. pNormal is not null here because m_pNormal was made from it.
            m_pDisabled = std::make_unique<CGdiImage>(*pNormal);
            m_pDisabled->SetGrayscale(true);
        }
    }
    Repaint();
}

void CSkinButton2::SetBitmap(HBITMAP hBitmap)
{
    const CGdiImage image(hBitmap);
    SetImages(&image, nullptr, nullptr, &kKeyColour);
}

void CSkinButton2::SetTextLocation(int iLocation)
{
    if (iLocation == m_iTextLocation)
        return;
    m_iTextLocation = iLocation;
    Repaint();
}

void CSkinButton2::SetTextMargins(int iHorizontal, int iVertical)
{
    if (iHorizontal == m_iHorizontalMargin && iVertical == m_iVerticalMargin)
        return;
    m_iHorizontalMargin = iHorizontal;
    m_iVerticalMargin = iVertical;
    Repaint();
}

void CSkinButton2::SetTextColors(const COLORREF* pNormal, const COLORREF* pPressed, const COLORREF* pHover)
{
    // The normal colour is settled first because the other two fall back on it. With only a normal
    // colour given all three are equal, and hovering then causes no repaint.
    m_normalColour = pNormal != nullptr ? *pNormal : GetSysColor(COLOR_BTNTEXT);
    m_pressedColour = pPressed != nullptr ? *pPressed : m_normalColour;
    m_hoverColour = pHover != nullptr ? *pHover : m_normalColour;
    Repaint();
}

void CSkinButton2::SetFontName(const std::string& sFaceName)
{
    if (sFaceName.empty()) {
        UseStockFont(m_font);
        UseStockFont(m_fontPressed);
        Repaint();
        return;
    }
    // Both fonts are rebuilt from the normal one, so a separate pressed height is lost: 16 and 14
    // become 16 and 16. Set sizes after the name.
    LOGFONT logFont = LogFontOf(m_font);
    if (strcasecmp(logFont.lfFaceName, sFaceName.c_str()) == 0)
        return;
    const size_t uiLength = std::min<size_t>(sFaceName.size(), LF_FACESIZE - 1);
    std::memcpy(logFont.lfFaceName, sFaceName.data(), uiLength);
    logFont.lfFaceName[uiLength] = '\0';
    logFont.lfCharSet = kDefaultCharset;
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&logFont);
    m_fontPressed.DeleteObject();
    m_fontPressed.CreateFontIndirect(&logFont);
    Repaint();
}

void CSkinButton2::SetFontSize(const int* pNormal, const int* pPressed)
{
    if (pNormal != nullptr) {
        ApplyHeight(m_font, *pNormal);
        ApplyHeight(m_fontPressed, pPressed != nullptr ? *pPressed : *pNormal);
    } else if (pPressed != nullptr) {
        ApplyHeight(m_fontPressed, *pPressed);
    } else {
        CFont stock;
        stock.CreateStockObject(ANSI_VAR_FONT);
        const int iHeight = LogFontOf(stock).lfHeight;
        ApplyHeight(m_font, iHeight);
        ApplyHeight(m_fontPressed, iHeight);
    }
    Repaint();
}

void CSkinButton2::SetFixText(bool bFixText)
{
    if (bFixText == m_bFixText)
        return;
    m_bFixText = bFixText;
    Repaint();
}

void CSkinButton2::SetCaption(const std::string& sCaption)
{
    if (sCaption == m_sCaption)
        return;
    m_sCaption = sCaption;
    Repaint();
}

void CSkinButton2::SetChecked(bool bChecked)
{
    m_bChecked = bChecked;
    Repaint();
}

RECT CSkinButton2::PlaceCaption(SIZE client, SIZE text, int iLocation, int iHorizontalMargin, int iVerticalMargin)
{
    // Columns and rows of the nine places: 0 start, 1 centre, 2 end.
    static constexpr int kColumn[10] = {1, 1, 0, 1, 2, 0, 2, 0, 1, 2};
    static constexpr int kRow[10] = {1, 1, 0, 0, 0, 1, 1, 2, 2, 2};
    const int iPlace = iLocation >= 0 && iLocation <= 9 ? iLocation : 1;
    // Location 4 is column 2, row 0: with a 30 x 30 client, 16 x 16 text and margins 3 and 2, x is
    // 30 - 16 - 3 = 11 and y is 2.
    auto start = [](int iKind, int iClient, int iText, int iMargin) {
        switch (iKind) {
        case 0:
            return iMargin;
        case 2:
            return iClient - iText - iMargin;
        default:
            // The halves are taken separately: 30 and 15 give 15 - 7 = 8, not 7. The margin plays
            // no part, and text larger than the client gets a negative start.
            return iClient / 2 - iText / 2;
        }
    };
    const int x = start(kColumn[iPlace], client.cx, text.cx, iHorizontalMargin);
    const int y = start(kRow[iPlace], client.cy, text.cy, iVerticalMargin);
    return {x, y, x + text.cx, y + text.cy};
}

void CSkinButton2::DrawBackground(CDC* pDC, const RECT& client)
{
    if (!m_bBackgroundValid) {
        m_background.DeleteObject();
        CDC memory;
        CWnd* pParent = GetParent();
        // On failure the flag stays false, so nothing is drawn now and the next paint tries again.
        if (pParent == nullptr || !memory.CreateCompatibleDC(pDC)
            || !m_background.CreateCompatibleBitmap(pDC, client.Width(), client.Height()))
            return;
        CBitmap* pOld = memory.SelectObject(&m_background);
        PrintParentBackground(this, &memory, pParent);
        // A bitmap can be selected into only one DC at a time, so it must be released before the
        // copy below selects it again.
        memory.SelectObject(pOld);
        m_bBackgroundValid = true;
    }
    CDC memory;
    if (!memory.CreateCompatibleDC(pDC))
        return;
    CBitmap* pOld = memory.SelectObject(&m_background);
    pDC->BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    memory.SelectObject(pOld);
}

void CSkinButton2::DrawItem(LPDRAWITEMSTRUCT pItem)
{
    CDC* pDC = CDC::FromHandle(pItem->hDC);
    RECT client = pItem->rcItem;
    const bool bPressed = (pItem->itemState & ODS_SELECTED) != 0;
    // Without a normal image the window text is drawn; the stored caption and its place are not
    // used.
    if (m_pNormal == nullptr) {
        pDC->DrawFrameControl(&client, DFC_BUTTON, DFCS_BUTTONPUSH | (bPressed ? DFCS_PUSHED : 0));
        pDC->SetBkMode(TRANSPARENT);
        pDC->DrawText(GetWindowText(), &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        return;
    }
    const bool bEnabled = IsWindowEnabled();
    const bool bDown = bPressed || m_bChecked;
    CGdiImage* pImage = m_pNormal.get();
    // The disabled state outranks pressed and checked. The one-pixel shift applies only when
    // enabled, down and without a pressed image.
    if (!bEnabled && m_pDisabled != nullptr)
        pImage = m_pDisabled.get();
    else if (bEnabled && bDown && m_pPressed != nullptr)
        pImage = m_pPressed.get();
    const bool bShifted = bEnabled && bDown && m_pPressed == nullptr;
    const int iShift = bShifted ? 1 : 0;

    // The background goes first: it shows through keyed pixels and through the top row and left
    // column that a shifted image leaves bare.
    DrawBackground(pDC, client);
    pImage->DrawAt(pDC, iShift, iShift);
    if (m_iTextLocation == 0)
        return;

    pDC->SetBkMode(TRANSPARENT);
    CFont* pOldFont = pDC->SelectObject(bDown ? &m_fontPressed : &m_font);
    const std::string sText = !m_sCaption.empty() ? m_sCaption : GetWindowText();
    RECT measured {0, 0, 0, 0};
    pDC->DrawText(sText, &measured, DT_CALCRECT | DT_NOPREFIX);
    RECT text = PlaceCaption({client.Width(), client.Height()}, {measured.Width(), measured.Height()},
        m_iTextLocation, m_iHorizontalMargin, m_iVerticalMargin);
    pDC->SetTextColor(bDown ? m_pressedColour : m_bHover && bEnabled ? m_hoverColour : m_normalColour);
    if (bShifted && m_bFixText)
        text = {text.left + 1, text.top + 1, text.right + 1, text.bottom + 1};
    pDC->DrawText(sText, &text, DT_SINGLELINE | DT_NOPREFIX);
    // Measured again from the origin for GetTextExtent: text 16 wide with margin 3 gives a right
    // edge of 19.
    m_rcTextExtent = {0, 0, 0, 0};
    pDC->DrawText(sText, &m_rcTextExtent, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    m_rcTextExtent.right += m_iHorizontalMargin;
    pDC->SelectObject(pOldFont);
}

bool CSkinButton2::PreTranslateMessage(MSG* pMsg)
{
    // A double click acts as a second click.
    if (pMsg->hwnd == m_hWnd && pMsg->message == WM_LBUTTONDBLCLK)
        pMsg->message = WM_LBUTTONDOWN;
    return CButton::PreTranslateMessage(pMsg);
}

void CSkinButton2::OnMouseMove(UINT uiFlags, POINT point)
{
    // The base handling may destroy the window or its object, so the handle is kept locally and no
    // member is touched until it is known to map to this button still.
    const HWND hWnd = m_hWnd;
    Default();
    if (CWnd::FromHandle(hWnd) != this)
        return;
    // Entering with the left button held starts no hover, but a hover already on goes on to the
    // check below and can end there.
    if ((uiFlags & MK_LBUTTON) != 0 && !m_bHover)
        return;
    ClientToScreen(&point);
    if (WindowFromPoint(point) != this) {
        EndHover();
        return;
    }
    if (m_bHover)
        return;
    m_bHover = true;
    if (IsWindowEnabled() && m_normalColour != m_hoverColour)
        Invalidate();
    // The leave notice comes once per request, so each new hover has to ask again.
    TrackMouseEvent(TME_LEAVE);
}

void CSkinButton2::EndHover()
{
    if (!m_bHover)
        return;
    m_bHover = false;
    if (IsWindowEnabled() && m_normalColour != m_hoverColour)
        Invalidate();
}

void CSkinButton2::OnMouseLeave()
{
    EndHover();
    Default();
}

void CSkinButton2::OnKillFocus(CWnd*)
{
    EndHover();
    Default();
}

bool CSkinButton2::OnSetCursor(CWnd*, UINT uiHitTest, UINT)
{
    if (!m_bHandCursor || !IsWindowEnabled() || uiHitTest != HTCLIENT)
        return Default() != 0;
    SetCursor(LoadSystemCursor(IDC_HAND));
    return true;
}

void CSkinButton2::OnSize(UINT, int, int)
{
    DropBackground();
    Default();
}

LRESULT CSkinButton2::OnMove(WPARAM, LPARAM)
{
    DropBackground();
    return Default();
}

LRESULT CSkinButton2::OnMButtonDown(WPARAM, LPARAM)
{
    Invalidate();
    return Default();
}

void CSkinButton2::OnDestroy()
{
    DropBackground();
    // The images go with the window, while fonts, colours and caption stay; a window made again
    // shows the plain push button until SetImages is called.
    m_pNormal.reset();
    m_pPressed.reset();
    m_pDisabled.reset();
    Default();
}

} // namespace Zeq::Ng
