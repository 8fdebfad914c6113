/*
 * Keeps colours, a font description and the flash and link state, and paints the whole label from
 * them. Most setters store a value, rebuild the font if it changed, and repaint the control and
 * the parent area under it at once. Text and background flash share one timer, whose ticks flip a
 * phase that Paint reads. A click either notifies the parent or opens an address, depending on the
 * last link setter called. Font setters belong after subclassing, because attaching to the window
 * reloads the font description.
 */
#include "ui/controls/StaticAdvanced.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/TextLayout.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/controls/StaticStyles.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// A changed border style shows only after the frame is recalculated, which SWP_FRAMECHANGED
// forces. The other flags make SetWindowPos ignore its zero position and size.
constexpr UINT kFrameChanged = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED;

// The label's text goes into a mail address: only one plain address opens.
bool IsOneMailAddress(const std::string& sText)
{
    const size_t uiAt = sText.find('@');
    // Exactly one '@', neither first nor last: "a@b" passes, while "@b", "a@" and "a@b@c" do not.
    if (uiAt == std::string::npos || uiAt == 0 || uiAt + 1 == sText.size() || sText.find('@', uiAt + 1) != std::string::npos)
        return false;
    return std::none_of(sText.begin(), sText.end(), [](char c) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // count as control characters.
        const auto uc = static_cast<unsigned char>(c);
        return uc <= ' ' || uc == 0x7F;
    });
}

} // namespace

BEGIN_MESSAGE_MAP(CStaticAdvanced, CStatic)
ON_WM_PAINT()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_TIMER()
END_MESSAGE_MAP()

CStaticAdvanced::CStaticAdvanced()
    : m_crLabelText(GetSysColor(COLOR_WINDOWTEXT))
    , m_crHighlight(RGB(255, 255, 255))
    , m_hLinkCursor(LoadSystemCursor(IDC_HAND))
{
}

CStaticAdvanced::~CStaticAdvanced() = default;

// Starts from the font the window already has, or the system font if none is set. Whatever the
// font setters stored before this is overwritten.
void CStaticAdvanced::PreSubclassWindow()
{
    CStatic::PreSubclassWindow();
    m_lfLabel = {};
    if (CFont* pFont = GetFont())
        pFont->GetLogFont(&m_lfLabel);
    else
        GetObject(GetStockObject(SYSTEM_FONT), sizeof(m_lfLabel), &m_lfLabel);
    RebuildFont();
}

// A created font cannot be altered, so each change makes a new one and frees the old. That is
// allowed because Paint never leaves the font selected in a DC.
void CStaticAdvanced::RebuildFont()
{
    m_pLabelFont = std::make_unique<CFont>();
    m_pLabelFont->CreateFontIndirect(&m_lfLabel);
}

void CStaticAdvanced::RedrawWithParent()
{
    if (!::Zeq::Platform::IsWindow(m_hWnd))
        return;
    RECT rect;
    // Screen coordinates, taken here so that they can be converted to the parent's client area
    // below.
    GetWindowRect(&rect);
    Invalidate();
    UpdateWindow();
    if (CWnd* pParent = GetParent()) {
        pParent->ScreenToClient(&rect);
        pParent->InvalidateRect(&rect);
        pParent->UpdateWindow();
    }
}

CStaticAdvanced& CStaticAdvanced::SetBkColor(COLORREF colour, COLORREF crGradientEnd, int iGradient)
{
    m_crBack = colour;
    m_crGradientEnd = crGradientEnd;
    m_bGradient = iGradient != 0;
    // A separate flag, because 0 is a valid colour (black) and cannot stand for "not set".
    m_bBackGiven = true;
    RedrawWithParent();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetTextColor(COLORREF colour)
{
    m_crLabelText = colour;
    RedrawWithParent();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetText(const std::string& sText, bool bLeadingSpace)
{
    if (!::Zeq::Platform::IsWindow(m_hWnd))
        return *this;
    // The space becomes part of the window text, which a click reads back: " a@b" does not pass as
    // a mail address.
    SetWindowText(bLeadingSpace ? " " + sText : sText);
    RedrawWithParent();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetFontBold(bool bBold)
{
    m_lfLabel.lfWeight = bBold ? FW_BOLD : FW_NORMAL;
    RebuildFont();
    RedrawWithParent();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetFontName(const std::string& sFace, BYTE uiCharSet)
{
    m_lfLabel.lfCharSet = uiCharSet;
    // Leaves room for the terminator: of a 40-character name 31 are copied and the zero goes to
    // index 31.
    const size_t uiLength = std::min<size_t>(sFace.size(), LF_FACESIZE - 1);
    std::memcpy(m_lfLabel.lfFaceName, sFace.data(), uiLength);
    m_lfLabel.lfFaceName[uiLength] = '\0';
    RebuildFont();
    RedrawWithParent();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetFontUnderline(bool bUnderline)
{
    m_lfLabel.lfUnderline = bUnderline ? 1 : 0;
    RebuildFont();
    RedrawWithParent();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetFontItalic(bool bItalic)
{
    m_lfLabel.lfItalic = bItalic ? 1 : 0;
    RebuildFont();
    RedrawWithParent();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetFontSize(int iPoints)
{
    // A temporary font turns points into a logical height; CreatePointFont takes tenths, so 12
    // points are passed as 120. Only height and width are taken over, so weight, slant, underline
    // and angle stay. The character set falls back to the default, so one given to SetFontName
    // must be set after the size.
    CFont sized;
    sized.CreatePointFont(iPoints * 10, m_lfLabel.lfFaceName);
    LOGFONT logFont;
    sized.GetLogFont(&logFont);
    m_lfLabel.lfHeight = logFont.lfHeight;
    m_lfLabel.lfWidth = logFont.lfWidth;
    m_lfLabel.lfCharSet = DEFAULT_CHARSET;
    RebuildFont();
    RedrawWithParent();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetSunken(bool bSunken)
{
    ModifyStyleEx(bSunken ? 0 : WS_EX_STATICEDGE, bSunken ? WS_EX_STATICEDGE : 0);
    SetWindowPos(nullptr, 0, 0, 0, 0, kFrameChanged);
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetBorder(bool bBorder)
{
    ModifyStyle(bBorder ? 0 : WS_BORDER, bBorder ? WS_BORDER : 0);
    SetWindowPos(nullptr, 0, 0, 0, 0, kFrameChanged);
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetTransparent(bool bTransparent)
{
    m_bTransparent = bTransparent;
    ModifyStyleEx(0, WS_EX_TRANSPARENT);
    RedrawWithParent();
    return *this;
}

// One timer and one kind serve both flashes, so starting one replaces the other. The phase starts
// at off, but nothing is repainted here: without another paint, the first tick after 500 ms draws
// the normal look and the second the off look.
void CStaticAdvanced::StartFlash(bool bFlash, EFlashKind kind)
{
    if (m_bFlashTimer) {
        KillTimer(kFlashTimer);
        m_bFlashTimer = false;
    }
    if (!bFlash)
        return;
    m_bFlashPhase = false;
    m_bFlashTimer = SetTimer(kFlashTimer, kFlashPeriodMs) != 0;
    m_eFlashKind = kind;
}

CStaticAdvanced& CStaticAdvanced::FlashText(bool bFlash)
{
    StartFlash(bFlash, EFlashKind::Text);
    // Paint hides the text in the off phase without asking whether the timer runs, so the kind has
    // to be cleared for the text to come back.
    if (!bFlash)
        m_eFlashKind = EFlashKind::None;
    return *this;
}

CStaticAdvanced& CStaticAdvanced::FlashBackground(bool bFlash)
{
    // Off keeps the flash kind: the stopped timer leaves the phase as it is.
    StartFlash(bFlash, EFlashKind::Background);
    return *this;
}

void CStaticAdvanced::SetNotify(bool bNotify)
{
    // A static without SS_NOTIFY lets mouse hits fall through to its parent, and no click would
    // arrive here.
    ModifyStyle(bNotify ? 0 : SS_NOTIFY, bNotify ? SS_NOTIFY : 0);
}

CStaticAdvanced& CStaticAdvanced::SetLink(bool bLink, bool bNotifyParent)
{
    // Shares its field with SetMailLink: the later call wins, and switching either off ends both
    // kinds.
    m_eLinkKind = bLink ? ELinkKind::Address : ELinkKind::None;
    m_bNotifyParent = bNotifyParent;
    SetNotify(bLink);
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetLinkCursor(HCURSOR hCursor)
{
    m_hLinkCursor = hCursor;
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetText3D(bool b3D, int iRaised)
{
    m_b3DText = b3D;
    m_b3DRaised = iRaised != 0;
    RedrawWithParent();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetRotationAngle(int iDegrees, bool bRotate)
{
    // Fonts take tenths of a degree, so 45 becomes 450. The angle goes into the font in any case;
    // bRotate only chooses how Paint places the text.
    m_lfLabel.lfEscapement = iDegrees * 10;
    m_lfLabel.lfOrientation = iDegrees * 10;
    m_bRotated = bRotate;
    RebuildFont();
    RedrawWithParent();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetHighlightColor(COLORREF colour)
{
    m_crHighlight = colour;
    RedrawWithParent();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetLogFont(LOGFONT logFont)
{
    // Replaces the whole description, including an angle set earlier, but not the choice made by
    // bRotate.
    m_lfLabel = logFont;
    RebuildFont();
    RedrawWithParent();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetMailLink(bool bMail, bool bNotifyParent)
{
    m_eLinkKind = bMail ? ELinkKind::Mail : ELinkKind::None;
    m_bNotifyParent = bNotifyParent;
    SetNotify(bMail);
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetLinkUrl(const std::string& sUrl)
{
    m_sLinkUrl = sUrl;
    return *this;
}

COLORREF CStaticAdvanced::BackColour() const
{
    // Looked up at each paint until a colour is given, whereas the default text colour is read
    // once, in the constructor.
    return m_bBackGiven ? m_crBack : GetSysColor(COLOR_BTNFACE);
}

// Turns the static's alignment style into DrawText flags, starting from left-aligned text with
// word wrap.
UINT CStaticAdvanced::TextFormat(const std::string& sText) const
{
    const DWORD dwStyle = GetStyle();
    UINT uiFormat = DT_WORDBREAK;
    switch (dwStyle & SS_TYPEMASK) {
    case SS_CENTER:
        uiFormat = DT_CENTER | DT_WORDBREAK;
        break;
    case SS_RIGHT:
        uiFormat = DT_RIGHT | DT_WORDBREAK;
        break;
    case SS_LEFTNOWORDWRAP:
        uiFormat = DT_LEFT;
        break;
    default:
        break;
    }
    if (sText.find('\t') != std::string::npos)
        uiFormat |= DT_EXPANDTABS;
    if ((dwStyle & SS_CENTERIMAGE) != 0) {
        // Assigns and does not add, so SS_CENTERIMAGE overrides the alignment, wrapping and tabs
        // chosen above. DT_VCENTER works only on a single line, so text with a line break is
        // centred across but starts at the top.
        uiFormat = DT_CENTER;
        if (sText.find("\r\n") == std::string::npos)
            uiFormat |= DT_VCENTER | DT_SINGLELINE;
    }
    return uiFormat;
}

void CStaticAdvanced::FillGradient(CDC& dc, const RECT& rect, COLORREF crFrom, COLORREF crTo, int iMaxBands)
{
    const int32_t iWidth = rect.right - rect.left;
    // At most one band per pixel, and at least one, so that the divisions below never divide by
    // zero.
    const int iBands = std::max(1, std::min(iMaxBands, iWidth));
    const int32_t iBandWidth = iWidth / iBands;
    const int iFrom[3] = {GetRValue(crFrom), GetGValue(crFrom), GetBValue(crFrom)};
    const int iTo[3] = {GetRValue(crTo), GetGValue(crTo), GetBValue(crTo)};
    int iValue[3];
    int iStep[3];
    for (int c = 0; c < 3; ++c) {
        iValue[c] = iFrom[c] * 256;
        // From 0 to 255 in 100 bands the step is 65280 / 100 = 652. The last band has taken 99
        // steps, 64548 / 256 = 252, so it stops just short of the end colour.
        iStep[c] = (iTo[c] - iFrom[c]) * 256 / iBands;
    }
    const HGDIOBJ hOldPen = dc.SelectStockObject(NULL_PEN);
    for (int i = 0; i < iBands; ++i) {
        const int32_t iLeft = rect.left + i * iBandWidth;
        // The last band takes the remainder: 100 pixels in 3 bands give 33, 33 and 34.
        const int32_t iRight = i + 1 == iBands ? rect.right : iLeft + iBandWidth;
        CBrush brush(RGB(iValue[0] / 256, iValue[1] / 256, iValue[2] / 256));
        CBrush* pOldBrush = dc.SelectObject(&brush);
        // With the null pen, Rectangle leaves out the right column and the bottom row, hence the
        // added pixel on both sides.
        dc.Rectangle({iLeft, rect.top, iRight + 1, rect.bottom + 1});
        // The brush is deleted at the end of the round and must not be selected then.
        dc.SelectObject(pOldBrush);
        for (int c = 0; c < 3; ++c)
            iValue[c] += iStep[c];
    }
    dc.SelectObject(hOldPen);
}

void CStaticAdvanced::Paint(CDC& dc)
{
    RECT client;
    GetClientRect(&client);
    const std::string sText = GetWindowText();
    COLORREF crText = m_crLabelText;
    COLORREF crBack = BackColour();
    const bool bOffPhase = !m_bFlashPhase;
    // Hidden text is still drawn, in the background colour, so no other step depends on the phase.
    if (m_eFlashKind == EFlashKind::Text && bOffPhase)
        crText = crBack;
    // A flashing background swaps text and background colours for the off
    // half period.
    const bool bSwapped = m_eFlashKind == EFlashKind::Background && m_bFlashTimer && bOffPhase;
    if (bSwapped)
        std::swap(crText, crBack);

    const int iOldMode = dc.SetBkMode(TRANSPARENT);
    const COLORREF crOldText = dc.SetTextColor(crText);
    CFont* pOldFont = dc.SelectObject(m_pLabelFont.get());
    if (!m_bTransparent) {
        // In the swapped half period a solid fill in the text colour replaces the gradient.
        // m_crBack can be used directly, because a gradient is only ever set together with a given
        // colour.
        if (m_bGradient && !bSwapped)
            FillGradient(dc, client, m_crBack, m_crGradientEnd, kMaxGradientBands);
        else
            dc.FillSolidRect(client, crBack);
    }
    if (m_bRotated) {
        const UINT uiOldAlign = dc.SetTextAlign(TA_BASELINE);
        // Moves the origin to the centre of the client, where the text's baseline starts: (100,
        // 20) in a client of 200 x 40.
        const POINT oldOrigin = dc.OffsetViewportOrg(client.right / 2, client.bottom / 2);
        dc.TextOut(0, 0, sText);
        dc.SetViewportOrg(oldOrigin.x, oldOrigin.y);
        dc.SetTextAlign(uiOldAlign);
    } else {
        RECT textRect = client;
        if ((GetStyle() & WS_BORDER) != 0)
            textRect.left += 4;
        // DT_NOPREFIX shows an '&' as it is instead of underlining the next letter.
        const UINT uiFormat = TextFormat(sText) | DT_NOPREFIX;
        dc.DrawText(sText, &textRect, uiFormat);
        if (m_b3DText) {
            const int32_t iOffset = m_b3DRaised ? 1 : -1;
            textRect = {textRect.left + iOffset, textRect.top + iOffset, textRect.right + iOffset,
                textRect.bottom + iOffset};
            // The highlight copy is drawn second and so lies over the label's own text.
            dc.SetTextColor(m_crHighlight);
            dc.DrawText(sText, &textRect, uiFormat);
        }
    }
    dc.SetBkMode(iOldMode);
    // Has to happen before the next RebuildFont, which deletes this font.
    dc.SelectObject(pOldFont);
    dc.SetTextColor(crOldText);
}

void CStaticAdvanced::OnPaint()
{
    CPaintDC dc(this);
    // Drawn straight to the window, since copying a buffer would cover the parent's pixels that
    // should show through.
    if (m_bTransparent) {
        Paint(dc);
        return;
    }
    // Declared after dc and so destroyed before it, which is when the finished picture is copied
    // to the window.
    CMemDC buffer(dc, this);
    Paint(buffer.GetDC());
}

bool CStaticAdvanced::OnSetCursor(CWnd*, UINT, UINT)
{
    if (m_hLinkCursor == nullptr)
        return Default() != 0;
    ::Zeq::Platform::SetCursor(m_hLinkCursor);
    return true;
}

void CStaticAdvanced::OnLButtonDown(UINT, POINT)
{
    // Notifying comes before either kind of link. SendMessage returns only after the parent has
    // handled the message, so the header may live on the stack, but the parent must not keep the
    // pointer.
    if (m_bNotifyParent) {
        NMHDR header;
        header.hwndFrom = m_hWnd;
        header.idFrom = GetDlgCtrlID();
        header.code = kClickNotification;
        if (CWnd* pParent = GetParent())
            pParent->SendMessage(WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
    } else if (m_eLinkKind == ELinkKind::Address) {
        ShellOpen(m_sLinkUrl.empty() ? GetWindowText() : m_sLinkUrl);
    } else if (m_eLinkKind == ELinkKind::Mail) {
        const std::string sAddress = GetWindowText();
        if (IsOneMailAddress(sAddress))
            ShellOpen("mailto:" + sAddress);
    }
    Default();
}

// Does not look at the timer id, so a further timer on this control would flip the phase as well.
void CStaticAdvanced::OnTimer(UINT_PTR)
{
    m_bFlashPhase = !m_bFlashPhase;
    RedrawWithParent();
    Default();
}

} // namespace Zeq::Ng
