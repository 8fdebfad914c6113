/*
 * Paints the call rows and turns window messages into calls on the model, which holds the texts,
 * geometry, selection, scroll position and drag state. Each row's picture and link renderer lie
 * beside the model in m_art under the same index, so rows have to be added and removed in both
 * together. Selections the model returns go through Notify, which repaints and tells the parent; a
 * changed scroll position goes through AfterScroll, which moves the bar. Painting also prepares
 * the link renderers that later mouse hits are tested against.
 */
#include "ui/panes/ActiveCallListCtrl.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/CommonControls.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/ScrollBars.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/TextLayout.h"
#include "ui/controls/ControlBase.h"
#include "ui/controls/MemDCOld.h"
#include "ui/skin/SkinDocument.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// DT_NOPREFIX keeps an ampersand in a name or status as a character; without it the ampersand
// would vanish and underline the next letter.
constexpr UINT kTextFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
constexpr int kWheelDelta = 120;
// The cursors of a drag that scrolls up or down.
constexpr UINT_PTR kScrollUpCursor = 32655;
constexpr UINT_PTR kScrollDownCursor = 32656;

// The desktop's icon-title font, as the fonts' sizes are measured from it.
LOGFONT IconTitleFont()
{
    LOGFONT font;
    font.lfHeight = -12;
    font.lfWeight = FW_NORMAL;
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "Segoe UI");
    return font;
}

// The text broken at blanks into lines no wider than iWidth in the DC's
// font; a word wider than that keeps a line of its own. A text that fits
// stays as it is.
std::vector<std::string> WrapText(const CDC& dc, const std::string& sText, int32_t iWidth)
{
    std::vector<std::string> lines;
    // An empty text yields no lines at all, so it claims no space when the status lines are shared
    // out.
    if (sText.empty() || dc.GetTextExtent(sText).cx <= iWidth) {
        if (!sText.empty())
            lines.push_back(sText);
        return lines;
    }
    std::string sLine;
    size_t uiAt = 0;
    while (uiAt < sText.size()) {
        const size_t uiBlank = sText.find(' ', uiAt);
        const size_t uiEnd = uiBlank == std::string::npos ? sText.size() : uiBlank;
        const std::string sWord = sText.substr(uiAt, uiEnd - uiAt);
        // Steps over the blank. After the last word this is one past the size, which ends the
        // loop.
        uiAt = uiEnd + 1;
        // Blanks in a row or at the start give empty words; skipping them leaves single blanks
        // between words in a wrapped text.
        if (sWord.empty())
            continue;
        const std::string sLonger = sLine.empty() ? sWord : sLine + " " + sWord;
        // The test for an empty line lets an overlong word in, so no empty line is ever pushed and
        // each pass uses up its word.
        if (!sLine.empty() && dc.GetTextExtent(sLonger).cx > iWidth) {
            lines.push_back(sLine);
            sLine = sWord;
        } else {
            sLine = sLonger;
        }
    }
    if (!sLine.empty())
        lines.push_back(sLine);
    return lines;
}

// The lines of a text kept to iCount: the last one shown holds the rest,
// which its ellipsis cuts.
void KeepLines(std::vector<std::string>& lines, size_t uiCount)
{
    // With a count of 0 there is no last line to take the rest, so the lines stay as they are and
    // the caller has to bound its own drawing.
    if (lines.size() <= uiCount || uiCount == 0)
        return;
    // Three lines "a", "b", "c" kept to two become "a" and "b c".
    for (size_t i = uiCount; i < lines.size(); ++i)
        lines[uiCount - 1] += " " + lines[i];
    lines.resize(uiCount);
}

} // namespace

BEGIN_MESSAGE_MAP(CActiveCallListCtrl, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_MESSAGE(WM_VSCROLL, OnVScroll)
    ON_MESSAGE(WM_MOUSEWHEEL, OnMouseWheel)
    ON_WM_KEYDOWN()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_SETCURSOR()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CActiveCallListCtrl::CActiveCallListCtrl()
    : m_background(GetSysColor(COLOR_WINDOW))
{
    // The window class has to be known before Create names it, which is why this happens on
    // construction.
    RegisterControlClass(kClassName);
    LOGFONT font = IconTitleFont();
    m_timeFont.CreateFontIndirect(&font);
    LOGFONT name = font;
    // Heights are negative (character height), so subtracting enlarges: names get -14 and the
    // status lines -10, against -12 for the times.
    name.lfHeight -= 2;
    name.lfWeight = 800;
    m_nameFont.CreateFontIndirect(&name);
    LOGFONT line = font;
    line.lfHeight += 2;
    m_lineFont.CreateFontIndirect(&line);
}

CActiveCallListCtrl::~CActiveCallListCtrl()
{
    // Done here, while the object is still a CActiveCallListCtrl; once the base destructor runs,
    // virtual calls no longer reach this class.
    if (GetSafeHwnd() != kNoWindow)
        DestroyWindow();
}

void CActiveCallListCtrl::PreSubclassWindow()
{
    ModifyStyle(0, WS_CHILD | WS_TABSTOP);
    m_holdImage.LoadFromResource(kHoldImageId, "PNG");
    // AddItem copies this picture into the new row, so a row added before the window exists does
    // not get the default picture.
    m_defaultPicture.LoadFromResource(kDefaultPictureId, "PNG");
    RECT client;
    GetClientRect(&client);
    m_model.SetClientSize(client.Width(), client.Height());
    UpdateScrollBar();
}

void CActiveCallListCtrl::LoadSkin(SkinDocument& skin)
{
    m_background = GetSysColor(COLOR_WINDOW);
    skin.GetColor("//skin/View/View/list", "activecalllist", "bkcolor", m_background);
    Invalidate(false);
}

void CActiveCallListCtrl::ResetColors()
{
    m_background = GetSysColor(COLOR_WINDOW);
    Invalidate(false);
}

int CActiveCallListCtrl::AddItem(int32_t iData)
{
    const int iRow = m_model.AddItem(iData);
    auto pArt = std::make_unique<TRowArt>();
    pArt->picture.Copy(m_defaultPicture);
    // Goes to the end, which counts on the model appending its row as well; the two must keep the
    // same order.
    m_art.push_back(std::move(pArt));
    UpdateScrollBar();
    Invalidate(false);
    return iRow;
}

void CActiveCallListCtrl::RemoveItemByData(int32_t iData)
{
    // Looked up before the model drops the row, since the same index is needed to erase its art.
    // Unknown data changes nothing.
    const int iRow = m_model.FindItemByData(iData);
    if (iRow < 0)
        return;
    m_model.RemoveItemByData(iData);
    m_art.erase(m_art.begin() + iRow);
    UpdateScrollBar();
    Invalidate(false);
}

void CActiveCallListCtrl::DeleteAllItems()
{
    m_model.DeleteAllItems();
    m_art.clear();
    UpdateScrollBar();
    Invalidate(false);
}

void CActiveCallListCtrl::SetItemText(int iRow, ECallRowText eText, const std::string& sText)
{
    // The model is asked first, so a text set before the window exists is still kept and appears
    // with the first paint.
    if (!m_model.SetItemText(iRow, eText, sText) || GetSafeHwnd() == kNoWindow)
        return;
    // A status or rate text that wraps moves the others.
    const bool bStatusBlock = eText == ECallRowText::StatusLine1 || eText == ECallRowText::StatusLine2
        || eText == ECallRowText::RateLine1 || eText == ECallRowText::RateLine2;
    const RECT rect = bStatusBlock ? m_model.GetStatusBlockRect(iRow) : m_model.GetTextRect(iRow, eText);
    InvalidateRect(&rect, false);
}

void CActiveCallListCtrl::SetItemOnHold(int iRow, bool bOnHold)
{
    if (!m_model.SetItemOnHold(iRow, bOnHold))
        return;
    // The early return on false vouches for iRow as an index here. The picture changes ahead of
    // the window check, so a hold set without a window is not lost.
    CGdiImage& picture = m_art[static_cast<size_t>(iRow)]->picture;
    picture.SetGrayscale(bOnHold);
    picture.SetBrightness(bOnHold ? 30 : 0);
    if (GetSafeHwnd() == kNoWindow)
        return;
    const RECT row = m_model.GetRowRect(iRow);
    // Only the left 70 pixels are repainted, so whatever the hold state changes has to be drawn
    // within them.
    const RECT column {row.left, row.top, row.left + 70, row.bottom};
    InvalidateRect(&column, false);
}

void CActiveCallListCtrl::SetItemPicture(int iRow, const CGdiImage& picture)
{
    if (m_model.GetItem(iRow) == nullptr)
        return;
    CGdiImage& own = m_art[static_cast<size_t>(iRow)]->picture;
    own.Copy(picture);
    // The hold look stays on the new picture.
    own.SetGrayscale(m_model.GetItem(iRow)->bOnHold);
    own.SetBrightness(m_model.GetItem(iRow)->bOnHold ? 30 : 0);
    InvalidateRow(iRow);
}

void CActiveCallListCtrl::Paint(CDC& dc)
{
    const SIZE size = m_model.GetClientSize();
    dc.FillSolidRect({0, 0, size.cx, size.cy}, m_background);
    dc.SetBkMode(TRANSPARENT);
    CFont* pOldFont = dc.SelectObject(&m_timeFont);
    for (int iRow = 0; iRow < m_model.GetItemCount(); ++iRow) {
        const RECT row = m_model.GetRowRect(iRow);
        // Row rectangles already take the scroll position into account. A row ending at 0 or
        // starting at the client height shows no pixel, hence <= and >=.
        if (row.bottom <= 0 || row.top >= size.cy)
            continue;
        const TActiveCallRow& item = *m_model.GetItem(iRow);
        TRowArt& art = *m_art[static_cast<size_t>(iRow)];
        // The highlight fills the whole row and so has to come before the picture and the texts,
        // which it would otherwise cover.
        if (item.bSelected)
            dc.FillSolidRect(row, GetSysColor(COLOR_HIGHLIGHT));
        dc.SetTextColor(GetSysColor(item.bSelected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        if (item.bFocused)
            dc.DrawFocusRect(row);
        if (art.picture.IsLoaded())
            art.picture.DrawStretched(&dc, m_model.GetPictureRect(iRow));
        if (item.bOnHold && m_holdImage.IsLoaded()) {
            const RECT overlay = m_model.GetOverlayRect(
                iRow, {static_cast<int32_t>(m_holdImage.GetWidth()), static_cast<int32_t>(m_holdImage.GetHeight())});
            // Whatever the hold image leaves transparent shows white instead of the picture
            // beneath it.
            dc.FillSolidRect(overlay, RGB(255, 255, 255));
            m_holdImage.DrawStretched(&dc, overlay);
        }
        dc.SelectObject(&m_nameFont);
        RECT name = m_model.GetTextRect(iRow, ECallRowText::Name);
        dc.DrawText(item.Text(ECallRowText::Name), &name, kTextFormat);
        // DrawStatusLines wraps by the font selected in the DC, so this has to be selected before
        // the call; the same goes for m_timeFont and DrawStartTime.
        dc.SelectObject(&m_lineFont);
        DrawStatusLines(dc, iRow);
        RECT link = m_model.GetTextRect(iRow, ECallRowText::LinkLine);
        // LinkRowAt later asks this renderer with nothing but a point, so a link can be hit only
        // after its row has been drawn.
        art.linkRenderer.DrawHtml(dc, item.Text(ECallRowText::LinkLine), &link, DT_SINGLELINE | DT_VCENTER);
        dc.SelectObject(&m_timeFont);
        DrawStartTime(dc, iRow);
        RECT duration = m_model.GetTextRect(iRow, ECallRowText::Duration);
        dc.DrawText(item.Text(ECallRowText::Duration), &duration, DT_SINGLELINE | DT_TOP | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    // Puts the caller's font back, so the DC is not left holding a font that belongs to this
    // control.
    dc.SelectObject(pOldFont);
}

void CActiveCallListCtrl::DrawStatusLines(CDC& dc, int iRow)
{
    // Listed from the top line down. The table serves twice: as the texts to wrap and, through a
    // span's iFirst, as the lines they are drawn on.
    constexpr ECallRowText kTexts[kStatusLineCount] = {
        ECallRowText::StatusLine1, ECallRowText::StatusLine2, ECallRowText::RateLine1, ECallRowText::RateLine2};
    const TActiveCallRow& item = *m_model.GetItem(iRow);
    const int32_t iWidth = m_model.GetStatusBlockRect(iRow).Width();
    std::array<std::vector<std::string>, kStatusLineCount> lines;
    std::array<int, kStatusLineCount> needed {};
    for (size_t i = 0; i < lines.size(); ++i) {
        lines[i] = WrapText(dc, item.Text(kTexts[i]), iWidth);
        needed[i] = static_cast<int>(lines[i].size());
    }
    const auto spans = CActiveCallListModel::FlowStatusLines(needed);
    for (size_t i = 0; i < lines.size(); ++i) {
        KeepLines(lines[i], static_cast<size_t>(spans[i].iCount));
        // The bound on iCount matters for a span of 0, which KeepLines leaves uncut: such a text
        // is not drawn.
        for (size_t k = 0; k < lines[i].size() && static_cast<int>(k) < spans[i].iCount; ++k) {
            // Each on a line of its own, as a text that fits is drawn.
            RECT line = m_model.GetTextRect(iRow, kTexts[static_cast<size_t>(spans[i].iFirst) + k]);
            dc.DrawText(lines[i][k], &line, kTextFormat);
        }
    }
}

void CActiveCallListCtrl::DrawStartTime(CDC& dc, int iRow)
{
    const RECT rect = m_model.GetTextRect(iRow, ECallRowText::StartTime);
    std::vector<std::string> lines = WrapText(dc, m_model.GetItem(iRow)->Text(ECallRowText::StartTime), rect.Width());
    // At least 1, as the next line divides by it.
    const int32_t iLineHeight = std::max(dc.GetTextExtent("Ag").cy, 1);
    // One line is kept even where the rectangle is lower than the font.
    KeepLines(lines, static_cast<size_t>(std::max(rect.Height() / iLineHeight, 1)));
    // Bottom-aligned over the duration, as a single line is.
    int32_t iBottom = rect.bottom - iLineHeight * (static_cast<int32_t>(lines.size()) - 1);
    for (const std::string& sLine : lines) {
        // The top stays and the bottom moves down line by line: three lines of 12 pixels end at
        // rect.bottom - 24, - 12 and rect.bottom.
        RECT line {rect.left, rect.top, rect.right, iBottom};
        dc.DrawText(sLine, &line, DT_SINGLELINE | DT_BOTTOM | DT_NOPREFIX | DT_END_ELLIPSIS);
        iBottom += iLineHeight;
    }
}

void CActiveCallListCtrl::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    // Declared after dc and thus destroyed before it, so the paint DC outlives the buffer built on
    // it. Paint fills the whole background, which is why OnEraseBkgnd can skip the erasing.
    CMemDCOld buffer(&dc, &client);
    Paint(buffer);
}

void CActiveCallListCtrl::OnSize(UINT, int iWidth, int iHeight)
{
    m_model.SetClientSize(iWidth, iHeight);
    UpdateScrollBar();
    Invalidate(false);
}

void CActiveCallListCtrl::UpdateScrollBar()
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    RECT client;
    GetClientRect(&client);
    // Comes before the range and position are read, because the model derives the range from the
    // client height.
    m_model.SetClientSize(client.Width(), client.Height());
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    // The maximum is inclusive: three rows of 88 pixels give 263. With a page of 200 the bar then
    // stops at 263 - 200 + 1 = 64.
    info.nMax = m_model.GetScrollMax();
    info.nPage = static_cast<UINT>(client.Height());
    info.nPos = m_model.GetScrollPos();
    SetScrollInfo(*this, SB_VERT, &info, true);
    ShowScrollBar(*this, SB_VERT, m_model.IsScrollBarShown());
}

void CActiveCallListCtrl::AfterScroll()
{
    SetScrollPos(*this, SB_VERT, m_model.GetScrollPos(), true);
    Invalidate(false);
}

void CActiveCallListCtrl::InvalidateRow(int iRow)
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    const RECT row = m_model.GetRowRect(iRow);
    InvalidateRect(&row, false);
}

void CActiveCallListCtrl::Notify(std::optional<int> selected)
{
    Invalidate(false);
    CWnd* pParent = GetParent();
    // The repaint stands before this test, so a model call that reports no row still refreshes the
    // list.
    if (!selected || pParent == nullptr)
        return;
    NMLISTVIEW notice;
    notice.hdr.hwndFrom = GetSafeHwnd();
    notice.hdr.idFrom = GetDlgCtrlID();
    notice.hdr.code = LVN_ITEMCHANGED;
    notice.iItem = *selected;
    notice.uChanged = LVIF_STATE;
    notice.uNewState = LVIS_SELECTED;
    // SendMessage returns after the parent has handled the notice, so it can live on the stack.
    // The parent may change rows meanwhile; callers should not carry a row index across Notify.
    pParent->SendMessage(WM_NOTIFY, notice.hdr.idFrom, reinterpret_cast<LPARAM>(&notice));
}

LRESULT CActiveCallListCtrl::OnVScroll(WPARAM wParam, LPARAM)
{
    SetFocus();
    const auto uiCode = static_cast<UINT>(LOWORD(static_cast<uintptr_t>(wParam)));
    // The message has 16 bits for the thumb position, so a tracked position cannot exceed 65535.
    const auto iTrack = static_cast<int32_t>(HIWORD(static_cast<uintptr_t>(wParam)));
    if (m_model.VScroll(uiCode, iTrack))
        AfterScroll();
    return 0;
}

LRESULT CActiveCallListCtrl::OnMouseWheel(WPARAM wParam, LPARAM)
{
    // The high word is signed: 0xFF88 has to read as -120, not as 65416.
    const int iDelta = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(wParam)));
    // A delta of 120 at 3 lines gives three steps. Multiplying first lets a delta of 40 still give
    // one; a smaller one gives none.
    const int iSteps = std::abs(iDelta) * m_iWheelLines / kWheelDelta;
    // Posted as scroll messages, so wheel and paging keys share OnVScroll with the bar, including
    // its SetFocus and repaint.
    for (int i = 0; i < iSteps; ++i)
        PostMessage(WM_VSCROLL, iDelta > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return 0;
}

void CActiveCallListCtrl::OnKeyDown(UINT uiKey, UINT, UINT)
{
    switch (uiKey) {
    case VK_PRIOR:
        PostMessage(WM_VSCROLL, SB_PAGEUP, 0);
        break;
    case VK_NEXT:
        PostMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
        break;
    case VK_END:
        PostMessage(WM_VSCROLL, SB_BOTTOM, 0);
        break;
    case VK_HOME:
        PostMessage(WM_VSCROLL, SB_TOP, 0);
        break;
    default:
        Default();
        break;
    }
}

bool CActiveCallListCtrl::PreTranslateMessage(MSG* pMsg)
{
    // Up and Down are taken before they are dispatched and so do not arrive in OnKeyDown;
    // returning true ends their handling.
    if (pMsg->hwnd == GetSafeHwnd() && pMsg->message == WM_KEYDOWN
        && (pMsg->wParam == VK_DOWN || pMsg->wParam == VK_UP)) {
        // Read before SelectNext, which can scroll; the bar is touched only if the position
        // differs afterwards.
        const int32_t iOld = m_model.GetScrollPos();
        Notify(m_model.SelectNext(pMsg->wParam == VK_DOWN));
        if (m_model.GetScrollPos() != iOld)
            AfterScroll();
        return true;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

int CActiveCallListCtrl::LinkRowAt(POINT point, std::string* pUrl) const
{
    const int iRow = m_model.HitTest(point);
    if (iRow < 0)
        return -1;
    // pUrl may be null, as OnSetCursor passes it when it needs no address.
    return m_art[static_cast<size_t>(iRow)]->linkRenderer.HitTestLink(&point, pUrl) ? iRow : -1;
}

void CActiveCallListCtrl::OnLButtonDown(UINT uiFlags, POINT point)
{
    std::string sUrl;
    const int iLinkRow = LinkRowAt(point, &sUrl);
    if (iLinkRow >= 0) {
        // A press on a link bypasses the model, so it neither selects the row nor prepares a drag,
        // and the focus stays where it is. This holds without a handler too.
        if (m_onLink)
            m_onLink(m_model.GetItemData(iLinkRow), sUrl, m_model.GetItem(iLinkRow)->bAccountLink);
        return;
    }
    Notify(m_model.OnLButtonDown(point, (uiFlags & MK_CONTROL) != 0, (uiFlags & MK_SHIFT) != 0));
    SetFocus();
}

void CActiveCallListCtrl::OnLButtonUp(UINT uiFlags, POINT point)
{
    // Both values are taken first, because the model's OnLButtonUp ends the drag and can scroll.
    const bool bDragging = m_model.IsDragging();
    const int32_t iOld = m_model.GetScrollPos();
    Notify(m_model.OnLButtonUp(point, (uiFlags & MK_CONTROL) != 0, (uiFlags & MK_SHIFT) != 0));
    if (bDragging) {
        ReleaseCapture();
        KillTimer(kAutoScrollTimer);
        m_iAutoScroll = 0;
    }
    if (m_model.GetScrollPos() != iOld)
        AfterScroll();
}

void CActiveCallListCtrl::OnRButtonDown(UINT, POINT point)
{
    Notify(m_model.OnRButtonDown(point));
    SetFocus();
}

void CActiveCallListCtrl::OnLButtonDblClk(UINT, POINT point)
{
    SetFocus();
    CWnd* pParent = GetParent();
    if (pParent == nullptr)
        return;
    NMLISTVIEW notice;
    notice.hdr.hwndFrom = GetSafeHwnd();
    notice.hdr.idFrom = GetDlgCtrlID();
    notice.hdr.code = NM_DBLCLK;
    // A double click beside the rows is reported as well, with the negative index of a miss, so
    // the parent has to check iItem.
    notice.iItem = m_model.HitTest(point);
    pParent->SendMessage(WM_NOTIFY, notice.hdr.idFrom, reinterpret_cast<LPARAM>(&notice));
}

void CActiveCallListCtrl::OnMouseMove(UINT uiFlags, POINT point)
{
    // The capture keeps the moves coming once the pointer leaves the window. OnLButtonUp releases
    // it, again only after a drag.
    if ((uiFlags & MK_LBUTTON) != 0 && m_model.OnDragMove(point))
        SetCapture();
    if (m_model.IsDragging()) {
        m_dragPoint = point;
        UpdateAutoScroll(point);
    }
}

void CActiveCallListCtrl::UpdateAutoScroll(POINT point)
{
    const int iDirection = m_model.AutoScrollDirection(point);
    // Started only when the pointer enters a zone: setting it at every move would restart the
    // period, and a moving pointer would hold up the scrolling.
    if (iDirection != 0 && m_iAutoScroll == 0)
        SetTimer(kAutoScrollTimer, CActiveCallListModel::kAutoScrollMs);
    else if (iDirection == 0 && m_iAutoScroll != 0)
        KillTimer(kAutoScrollTimer);
    m_iAutoScroll = iDirection;
    SetCursor(LoadSystemCursor(iDirection < 0 ? kScrollUpCursor : iDirection > 0 ? kScrollDownCursor : IDC_NO));
}

void CActiveCallListCtrl::OnTimer(UINT_PTR uiId)
{
    if (uiId != kAutoScrollTimer)
        return;
    if (m_iAutoScroll != 0 && m_model.VScroll(m_iAutoScroll < 0 ? SB_LINEUP : SB_LINEDOWN))
        AfterScroll();
    // The captured pointer reports every move, so its last place holds.
    UpdateAutoScroll(m_dragPoint);
}

bool CActiveCallListCtrl::OnSetCursor(CWnd*, UINT, UINT)
{
    // WM_SETCURSOR carries no position, so the pointer is read in screen coordinates and converted
    // for the hit test.
    POINT point = GetCursorPos();
    ScreenToClient(&point);
    if (LinkRowAt(point, nullptr) < 0)
        return Default() != 0;
    SetCursor(LoadSystemCursor(IDC_HAND));
    return true;
}

} // namespace Zeq::Ng
