/*
 * Adds clickable links to an edit control by painting over the text that the edit has drawn. After
 * each WM_PAINT, DrawLinks searches the visible text for words that look like addresses, stores
 * their ranges in m_links and redraws them in the link or hover colour. The mouse handlers look
 * links up in those same ranges, so they know the links of the last search. Changes of text,
 * scroll position, selection or hovered link request a new paint, which brings the ranges up to
 * date.
 */
#include "ui/controls/HyperEdit.h"

#include "platform/TextCodec.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/TextLayout.h"
#include "ui/controls/HtmlDraw.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Must be in lower case: StartsWithNoCase lowers the text's letters but not the prefix's.
constexpr std::u16string_view kLinkPrefixes[] = {u"ftp://", u"http://", u"https://", u"callto:", u"mailto:"};
constexpr std::u16string_view kWebPrefix = u"www.";
constexpr size_t kShortestWebWord = 7;

bool StartsWithNoCase(std::u16string_view sText, std::u16string_view sPrefix)
{
    if (sText.size() < sPrefix.size())
        return false;
    for (size_t i = 0; i < sPrefix.size(); ++i) {
        char16_t c = sText[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != sPrefix[i])
            return false;
    }
    return true;
}

bool IsBreakCharacter(char16_t c)
{
    return c == u' ' || c == u'\r' || c == u'\n' || c == u'\t';
}

} // namespace

BEGIN_MESSAGE_MAP(CHyperEdit, CEdit)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_CONTROL_REFLECT(EN_CHANGE, OnTextOrScroll)
    ON_CONTROL_REFLECT(EN_HSCROLL, OnTextOrScroll)
    ON_CONTROL_REFLECT(EN_VSCROLL, OnTextOrScroll)
    ON_NOTIFY_REFLECT(EN_SELCHANGE, OnSelectionChange)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CHyperEdit::CHyperEdit()
    : m_crText(GetSysColor(COLOR_WINDOWTEXT))
    , m_crBackground(GetSysColor(COLOR_WINDOW))
{
    m_bkBrush.CreateSolidBrush(m_crBackground);
}

CHyperEdit::~CHyperEdit() = default;

// The text's end counts as a break, so a link that is the last word is closed as well.
bool CHyperEdit::IsWordBreak(std::u16string_view sText, size_t i)
{
    return i >= sText.size() || IsBreakCharacter(sText[i]);
}

bool CHyperEdit::IsLinkWord(std::u16string_view sWord) const
{
    if (sWord.empty() || IsBreakCharacter(sWord.front()))
        return false;
    for (const std::u16string_view sPrefix : kLinkPrefixes) {
        if (StartsWithNoCase(sWord, sPrefix))
            return true;
    }
    return StartsWithNoCase(sWord, kWebPrefix) && sWord.size() >= kShortestWebWord;
}

void CHyperEdit::FindLinks(std::u16string_view sText, size_t uiFirst, size_t uiLast)
{
    m_links.clear();
    // The text's end is the last break there is.
    uiLast = std::min(uiLast, sText.size());
    size_t uiWordStart = uiFirst;
    for (size_t i = uiFirst; i <= uiLast; ++i) {
        if (!IsWordBreak(sText, i))
            continue;
        const std::u16string_view sWord = sText.substr(uiWordStart, i - uiWordStart);
        if (IsLinkWord(sWord))
            m_links.push_back({uiWordStart, i - uiWordStart});
        uiWordStart = i + 1;
    }
}

std::u16string CHyperEdit::LinkAt(POINT point) const
{
    const size_t uiIndex = CharIndexFromPos(point);
    for (const LinkRange& link : m_links) {
        if (uiIndex >= link.uiStart && uiIndex < link.uiStart + link.uiLength) {
            const std::u16string sText = Text();
            // The ranges date from the last search and the text may have become shorter since.
            if (link.uiStart + link.uiLength > sText.size())
                return {};
            return sText.substr(link.uiStart, link.uiLength);
        }
    }
    return {};
}

void CHyperEdit::SetTextColor(COLORREF colour)
{
    if (colour == m_crText)
        return;
    m_crText = colour;
    Repaint();
}

void CHyperEdit::SetBackgroundColor(COLORREF colour)
{
    if (colour == m_crBackground)
        return;
    m_crBackground = colour;
    // The old brush is released first, because the member is about to hold the new one.
    m_bkBrush.DeleteObject();
    m_bkBrush.CreateSolidBrush(colour);
    Repaint();
}

void CHyperEdit::SetLinkColors(COLORREF link, COLORREF hover)
{
    if (link == m_crLink && hover == m_crHover)
        return;
    m_crLink = link;
    m_crHover = hover;
    Repaint();
}

bool CHyperEdit::LaunchLink(std::u16string_view sLink)
{
    std::string sTarget = Utf16ToUtf8(sLink);
    if (StartsWithNoCase(sLink, kWebPrefix))
        sTarget = "http://" + sTarget;
    return ShellOpenAddress(sTarget);
}

void CHyperEdit::PreSubclassWindow()
{
    CEdit::PreSubclassWindow();
    LOGFONT logFont;
    if (CFont* pFont = GetFont(); pFont != nullptr && pFont->GetLogFont(&logFont)) {
        // The links use the edit's own font with an underline, so their characters keep to the
        // positions that the edit reports.
        logFont.lfUnderline = 1;
        m_linkFont.CreateFontIndirect(&logFont);
    }
    m_hHandCursor = LoadSystemCursor(IDC_HAND);
    CClientDC dc(this);
    RECT line {};
    // DT_CALCRECT fills the rectangle instead of drawing; its height serves IsBelowText.
    dc.DrawText("Test Line", &line, DT_CALCRECT | DT_SINGLELINE);
    m_nLineHeight = line.Height();
    GetSel(m_iSelStart, m_iSelEnd);
}

LRESULT CHyperEdit::WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam)
{
    if (uiMsg != WM_PAINT)
        return CEdit::WindowProc(uiMsg, wParam, lParam);
    // The edit paints itself first; the links go over it.
    const LRESULT lResult = CEdit::WindowProc(uiMsg, wParam, lParam);
    // While this is set RedrawLinks draws at once. Otherwise it would invalidate the window from
    // within its own paint and so ask for the next one.
    m_bPainting = true;
    RedrawLinks();
    m_bPainting = false;
    return lResult;
}

void CHyperEdit::OnMouseMove(UINT, POINT point)
{
    Default();
    m_mouse = point;
    const std::u16string sLink = LinkAt(point);
    if (!sLink.empty() && !IsBelowText(point))
        SetCursor(m_hHandCursor);
    // Repaints when the pointer enters or leaves a link, not on every move. DrawLinks takes the
    // hovered link from m_mouse, so that must be set before.
    if (sLink != m_strHoverLink) {
        RedrawLinks();
        m_strHoverLink = sLink;
    }
}

void CHyperEdit::OnLButtonDown(UINT, POINT point)
{
    m_mouse = point;
    // Kept for the release: a link is launched when press and release fall on the same address.
    m_strDownLink = LinkAt(point);
    Default();
}

void CHyperEdit::OnLButtonUp(UINT, POINT point)
{
    Default();
    m_mouse = point;
    int iStart = 0;
    int iEnd = 0;
    GetSel(iStart, iEnd);
    // A selection means that the user dragged over text and did not click.
    if (iStart != iEnd || IsBelowText(point))
        return;
    const std::u16string sLink = LinkAt(point);
    if (!sLink.empty() && sLink == m_strDownLink)
        LaunchLink(sLink);
}

void CHyperEdit::OnTextOrScroll()
{
    RedrawLinks();
}

void CHyperEdit::OnSelectionChange(NMHDR*, LRESULT*)
{
    int iStart = 0;
    int iEnd = 0;
    GetSel(iStart, iEnd);
    // Selected characters are not painted over by DrawLinks, so a real change of the selection
    // needs a repaint.
    if (iStart == m_iSelStart && iEnd == m_iSelEnd)
        return;
    m_iSelStart = iStart;
    m_iSelEnd = iEnd;
    RedrawLinks();
}

HBRUSH CHyperEdit::CtlColor(CDC* pDC, UINT)
{
    if (!IsWindowEnabled())
        return nullptr;
    pDC->SetTextColor(m_crText);
    pDC->SetBkColor(m_crBackground);
    return static_cast<HBRUSH>(m_bkBrush.GetSafeHandle());
}

void CHyperEdit::RedrawLinks()
{
    if (!IsWindowVisible())
        return;
    if (m_bPainting) {
        DrawLinks();
        return;
    }
    RECT area;
    GetRect(&area);
    InvalidateRect(&area, false);
}

void CHyperEdit::DrawLinks()
{
    RECT area;
    GetRect(&area);
    CClientDC dc(this);
    CFont* pOldFont = m_linkFont.GetSafeHandle() != nullptr ? dc.SelectObject(&m_linkFont) : nullptr;
    const int iOldMode = dc.SetBkMode(TRANSPARENT);
    dc.IntersectClipRect(area);

    const std::u16string sText = Text();
    // The characters at the area's two corners bound the search to the visible text.
    const size_t uiFirst = CharIndexFromPos({area.left, area.top});
    const size_t uiLast = CharIndexFromPos({area.right, area.bottom});
    if (uiFirst <= sText.size() && uiLast <= sText.size())
        FindLinks(sText, uiFirst, uiLast);

    int iSelStart = 0;
    int iSelEnd = 0;
    GetSel(iSelStart, iSelEnd);
    const bool bSelection = iSelStart != iSelEnd;
    // Compared by text below, so two visible links with the same address light up together. Before
    // the first mouse message there is no hover.
    const std::u16string sHover = m_mouse.has_value() && !IsBelowText(*m_mouse) ? LinkAt(*m_mouse) : u"";
    for (const LinkRange& link : m_links) {
        if (link.uiStart + link.uiLength > sText.size())
            continue;
        const std::u16string_view sLink = std::u16string_view(sText).substr(link.uiStart, link.uiLength);
        dc.SetTextColor(!sHover.empty() && sHover == sLink ? m_crHover : m_crLink);
        for (size_t i = link.uiStart; i < link.uiStart + link.uiLength; ++i) {
            // A surrogate pair is one character of two units.
            const bool bPair = i + 1 < link.uiStart + link.uiLength && sText[i] >= 0xD800 && sText[i] <= 0xDBFF;
            const size_t uiUnits = bPair ? 2 : 1;
            const bool bSelected = bSelection && i >= static_cast<size_t>(iSelStart) && i < static_cast<size_t>(iSelEnd);
            // Selected characters stay as the edit painted them, with its highlight.
            if (!bSelected) {
                const std::string sCharacter = Utf16ToUtf8(std::u16string_view(sText).substr(i, uiUnits));
                // Each character is placed where the edit has it, so a link wrapped over two lines
                // is drawn correctly.
                const POINT at = PosFromChar(static_cast<UINT>(i));
                const SIZE size = dc.GetTextExtent(sCharacter);
                // Text is drawn transparently, so the edit's own character must be covered first
                // or both would show.
                dc.FillSolidRect(at.x, at.y, size.cx, size.cy, m_crBackground);
                dc.TextOut(at.x, at.y, sCharacter);
            }
            // Skips the second half of a pair; the loop adds the other step.
            i += uiUnits - 1;
        }
    }
    dc.SetBkMode(iOldMode);
    if (pOldFont != nullptr)
        dc.SelectObject(pOldFont);
}

bool CHyperEdit::IsBelowText(POINT point) const
{
    const std::u16string sText = Text();
    if (sText.empty())
        return true;
    const POINT last = PosFromChar(static_cast<UINT>(sText.size() - 1));
    // With the last line at y = 32 and a height of 16, points from 49 down are below the text and
    // hit no link.
    return point.y > last.y + m_nLineHeight;
}

std::u16string CHyperEdit::Text() const
{
    // The edit's character positions are matched against UTF-16 units, while the window text is
    // UTF-8.
    return Utf8ToUtf16(GetWindowText());
}

void CHyperEdit::Repaint()
{
    // Colours may be set before the window exists; they are then just stored.
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

} // namespace Zeq::Ng
