/*
 * Connects a scrolling list window to the model that holds its items. Message handlers pass mouse,
 * key, wheel, timer and size input to m_model, then repaint where the result may look different.
 * The model calls back through the privately inherited IHistoryListHost for timers, scroll bar
 * updates, kernel requests and notices to the parent window. Painting goes the other way: OnPaint
 * asks the model for the visible items and their rectangles and draws them. The HTML renderers are
 * kept beside the model in a map keyed by item pointer, so items have to leave both together.
 */
#include "client/stores/historylist/HistoryListCtrl.h"

#include "client/calls/p2p/P2PEngine.h"
#include "client/kernel/AccountStore.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/KernelNotifications.h"
#include "framework/core/FrameworkLock.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/ScrollBars.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/TextLayout.h"
#include "platform/winmsg/WindowMessages.h"
#include "ui/controls/ControlBase.h"
#include "ui/skin/SkinDocument.h"
#include "util/GuidString.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// DT_VCENTER takes effect only together with DT_SINGLELINE. DT_NOPREFIX keeps an ampersand in the
// text from turning into an underline.
constexpr UINT kTitleFormat = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
constexpr UINT kSubtitleFormat = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;

RECT ToRect(const TListRect& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

} // namespace

// WM_VSCROLL and WM_MOUSEWHEEL are mapped with ON_MESSAGE because their handlers unpack the raw
// wParam themselves. WM_APP is the message SendRequest names for the kernel's answer, so the two
// must stay the same.
BEGIN_MESSAGE_MAP(CHistoryListCtrl, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_MESSAGE(WM_VSCROLL, OnVScroll)
ON_WM_SIZE()
ON_WM_LBUTTONDBLCLK()
ON_MESSAGE(WM_MOUSEWHEEL, OnMouseWheel)
ON_WM_KEYDOWN()
ON_WM_TIMER()
ON_WM_SETCURSOR()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_MESSAGE(WM_APP, OnAccountPageAnswer)
END_MESSAGE_MAP()

CHistoryListCtrl::CHistoryListCtrl()
    : m_model(static_cast<IHistoryListHost&>(*this))
    , m_background(GetSysColor(COLOR_WINDOW))
{
    // Registration has to come before Create, which passes this class name to CreateEx.
    RegisterControlClass(kClassName);
    // The position in kIconResources is the icon number used by SetItemIcon: icon 0 is resource
    // 902, icon 1 is 901. Reordering that array changes the pictures of items.
    for (size_t i = 0; i < kIconResources.size(); ++i)
        m_icons[i].LoadFromResource(kIconResources[i], "PNG");
    LOGFONT logFont {};
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof logFont, &logFont);
    m_subtitleFont.CreateFontIndirect(&logFont);
    logFont.lfWeight = 800;
    // A negative lfHeight gives the character height, so -11 becomes -13 and the title is taller
    // than the subtitle. The subtitle font is created first because the same LOGFONT is changed
    // here.
    logFont.lfHeight -= 2;
    m_titleFont.CreateFontIndirect(&logFont);
    m_model.SetWheelLines(3);
}

CHistoryListCtrl::~CHistoryListCtrl()
{
    // The window goes while the model and renderers still exist, as messages sent during
    // destruction can still reach the handlers here.
    DestroyWindow();
}

bool CHistoryListCtrl::Create(const RECT& rect, CWnd* pParent, UINT uiId, DWORD dwStyle)
{
    return CreateEx(0, kClassName, "", dwStyle | WS_CHILD | WS_TABSTOP, rect, pParent, uiId);
}

void CHistoryListCtrl::PreSubclassWindow()
{
    // Create sets these styles too; adding them here covers a window that was made without them.
    // The model then gets its first client size.
    ModifyStyle(0, WS_CHILD | WS_TABSTOP);
    UpdateScrollBar();
}

void CHistoryListCtrl::ApplySkin(SkinDocument& skin)
{
    // The window colour is put in first, so it remains the background when neither lookup supplies
    // one.
    m_background = GetSysColor(COLOR_WINDOW);
    // Also in the spelling of the images' path and of the built-in skin.
    if (!skin.GetColor("//skin/View/View/list", "CallList1", "bkcolor", m_background))
        skin.GetColor("//skin/view/view/list", "CallList1", "bkcolor", m_background);
    LoadSkinImages(m_skinImages, &skin, this, "skin/view/view/list", "CallList1");
    Invalidate();
}

void CHistoryListCtrl::SetDefaultColors()
{
    SetBkColor(GetSysColor(COLOR_WINDOW));
}

void CHistoryListCtrl::SetBkColor(COLORREF colour)
{
    m_background = colour;
    Invalidate();
}

void CHistoryListCtrl::UpdateScrollBar()
{
    RECT client;
    GetClientRect(&client);
    m_model.SetClientSize(client.right - client.left, client.bottom - client.top);
}

void CHistoryListCtrl::OnScrollBarChanged(int iMaximum, int iPage, int iPosition)
{
    // The model can report a change before the window is created or after it is gone; there is no
    // bar to set then.
    if (m_hWnd == kNoWindow)
        return;
    if (iMaximum == 0) {
        ShowScrollBar(*this, SB_VERT, false);
        return;
    }
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // A standard scroll bar stops its thumb at nMax - nPage + 1: with a maximum of 639 and a page
    // of 200, the last position is 440.
    info.nMax = iMaximum;
    info.nPage = static_cast<UINT>(iPage);
    info.nPos = iPosition;
    SetScrollInfo(*this, SB_VERT, &info);
}

CHistoryListCtrl::TItem* CHistoryListCtrl::AddItem(uint32_t uiData)
{
    TItem* pItem = m_model.AddItem(uiData);
    Invalidate();
    return pItem;
}

void CHistoryListCtrl::DeleteItem(TItem* pItem)
{
    // DeleteItemByData hands its search result straight in, so null has to be accepted.
    if (pItem == nullptr)
        return;
    // The map is keyed by address. An entry left behind could be picked up by a later item
    // allocated at the same place.
    m_renderers.erase(pItem);
    m_model.DeleteItem(pItem);
    Invalidate();
}

void CHistoryListCtrl::DeleteItemByData(uint32_t uiData)
{
    DeleteItem(m_model.FindItemByData(uiData));
}

void CHistoryListCtrl::DeleteAllItems()
{
    // The returned vector is dropped, and its unique_ptrs free the items at the end of this
    // statement.
    TakeAllItems();
}

std::vector<std::unique_ptr<CHistoryListCtrl::TItem>> CHistoryListCtrl::TakeAllItems()
{
    // The items live on with the caller, but their renderers do not; RenderersOf makes new ones on
    // demand.
    m_renderers.clear();
    std::vector<std::unique_ptr<TItem>> items = m_model.TakeAllItems();
    Invalidate();
    return items;
}

void CHistoryListCtrl::SetItemTitle(TItem* pItem, const std::string& sText)
{
    // The model's result tells whether a repaint is due; the other item setters below follow the
    // same pattern.
    if (m_model.SetItemTitle(pItem, sText))
        InvalidateItem(pItem);
}

void CHistoryListCtrl::SetItemSubtitle(TItem* pItem, const std::string& sText, int64_t iTime)
{
    if (m_model.SetItemSubtitle(pItem, sText, iTime))
        InvalidateItem(pItem);
}

void CHistoryListCtrl::SetItemLine3(TItem* pItem, const std::string& sHtml)
{
    if (CHistoryListModel::SetItemLine3(pItem, sHtml))
        InvalidateItem(pItem);
}

void CHistoryListCtrl::SetItemLine4(TItem* pItem, const std::string& sHtml)
{
    if (CHistoryListModel::SetItemLine4(pItem, sHtml))
        InvalidateItem(pItem);
}

void CHistoryListCtrl::SetItemIcon(TItem* pItem, int32_t iIcon)
{
    if (CHistoryListModel::SetItemIcon(pItem, iIcon))
        InvalidateItem(pItem);
}

void CHistoryListCtrl::SelectItem(TItem* pItem, bool bClearOthers, bool bRepaintAll)
{
    // With bRepaintAll false only this item is redrawn. Items that bClearOthers deselects would
    // keep their highlight on screen until something else repaints them, so callers should set
    // both flags together.
    m_model.SelectItem(pItem, bClearOthers);
    if (bRepaintAll)
        Invalidate();
    else
        InvalidateItem(pItem);
}

void CHistoryListCtrl::DeselectItem(TItem* pItem, bool bRepaintAll)
{
    CHistoryListModel::DeselectItem(pItem);
    if (bRepaintAll)
        Invalidate();
    else
        InvalidateItem(pItem);
}

void CHistoryListCtrl::ClearSelection()
{
    if (m_model.ClearSelection())
        Invalidate();
}

void CHistoryListCtrl::SetFocusItem(TItem* pItem, bool bRepaintAll)
{
    // Without bRepaintAll nothing is invalidated here, and the focus rectangle moves on screen
    // only at the next repaint.
    m_model.SetFocusItem(pItem);
    if (bRepaintAll)
        Invalidate();
}

void CHistoryListCtrl::EnsureVisible(const TItem* pItem)
{
    // A nonzero result means the list scrolled, which moves the other items too, so the whole
    // window is repainted.
    if (m_model.EnsureVisible(pItem) != 0)
        Invalidate();
}

void CHistoryListCtrl::InvalidateItem(const TItem* pItem)
{
    if (pItem == nullptr)
        return;
    const RECT rect = ToRect(m_model.GetItemRect(pItem));
    InvalidateRect(&rect);
}

void CHistoryListCtrl::SortItems(bool bAscending, int iSortMode)
{
    m_model.SortItems(bAscending, iSortMode);
    Invalidate();
}

CHistoryListCtrl::TRenderers& CHistoryListCtrl::RenderersOf(const TItem* pItem)
{
    // operator[] inserts a null entry for an item seen for the first time, which is then filled.
    // The reference returned stays valid until DeleteItem or TakeAllItems removes the entry.
    std::unique_ptr<TRenderers>& pRenderers = m_renderers[pItem];
    if (pRenderers == nullptr) {
        pRenderers = std::make_unique<TRenderers>();
        pRenderers->line3.SetFont(&m_subtitleFont);
        pRenderers->line4.SetFont(&m_subtitleFont);
    }
    return *pRenderers;
}

bool CHistoryListCtrl::LinkAt(POINT point, std::string& sUrl)
{
    const TItem* pItem = m_model.HitTest(point.x, point.y);
    if (pItem == nullptr)
        return false;
    TRenderers& renderers = RenderersOf(pItem);
    return renderers.line3.HitTestLink(&point, &sUrl) || renderers.line4.HitTestLink(&point, &sUrl);
}

void CHistoryListCtrl::OnPaint()
{
    CPaintDC paint(this);
    // dc is built on paint and must be declared after it, so that it is destroyed first.
    CMemDC dc(paint, this);
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(client, m_background);
    // The order is background, skin images, then items; a later fill would cover what was drawn
    // before it.
    DrawSkinImages(m_skinImages, &dc, this);
    dc.SetBkMode(TRANSPARENT);
    for (const TItem* pItem : m_model.GetVisibleItems()) {
        const RECT rect = ToRect(m_model.GetItemRect(pItem));
        const CHistoryListModel::TItemLayout layout = CHistoryListModel::CalcItemLayout(m_model.GetItemRect(pItem));
        if (pItem->selected) {
            dc.FillSolidRect(rect, GetSysColor(COLOR_HIGHLIGHT));
            dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        }
        // DrawFocusRect inverts pixels, so it has to follow the selection fill, which would
        // otherwise wipe it out.
        if (pItem->focused)
            dc.DrawFocusRect(rect);
        CFont* pOldFont = dc.SelectObject(&m_titleFont);
        RECT part = ToRect(layout.title);
        dc.DrawText(pItem->title, &part, kTitleFormat);
        dc.SelectObject(&m_subtitleFont);
        part = ToRect(layout.subtitle);
        dc.DrawText(pItem->subtitle, &part, kSubtitleFormat);
        // The original font goes back in before the next item, so no member font is still selected
        // when dc is destroyed.
        dc.SelectObject(pOldFont);
        // HasIcon is tested before the number is used as an index: a negative icon cast to size_t
        // would become a huge one.
        if (CHistoryListModel::HasIcon(*pItem) && m_icons[static_cast<size_t>(pItem->icon)].IsLoaded())
            m_icons[static_cast<size_t>(pItem->icon)].DrawStretched(&dc, ToRect(layout.icon));
        TRenderers& renderers = RenderersOf(pItem);
        part = ToRect(layout.line3);
        renderers.line3.DrawHtml(dc, pItem->line3, &part, DT_SINGLELINE);
        part = ToRect(layout.line4);
        renderers.line4.DrawHtml(dc, pItem->line4, &part, DT_SINGLELINE);
    }
}

void CHistoryListCtrl::OnSize(UINT, int, int)
{
    UpdateScrollBar();
    Default();
}

void CHistoryListCtrl::OnLButtonDown(UINT uiFlags, POINT point)
{
    std::string sUrl;
    // The link is looked up here because the model has no renderers. On a link the model gets the
    // URL, and the repaint, default handling and focus change are skipped.
    const bool bLink = LinkAt(point, sUrl);
    m_model.OnLButtonDown(point.x, point.y, (uiFlags & MK_CONTROL) != 0, (uiFlags & MK_SHIFT) != 0,
        bLink ? &sUrl : nullptr);
    if (bLink)
        return;
    Invalidate();
    Default();
    SetFocus();
}

void CHistoryListCtrl::OnLButtonUp(UINT uiFlags, POINT point)
{
    // The state is read before the call because the button release can end the drag, and the
    // capture taken in OnMouseMove must then be released.
    const bool bWasDragging = m_model.IsDragging();
    m_model.OnLButtonUp(point.x, point.y, (uiFlags & MK_CONTROL) != 0, (uiFlags & MK_SHIFT) != 0);
    if (bWasDragging)
        ReleaseCapture();
    Invalidate();
    Default();
}

void CHistoryListCtrl::OnRButtonDown(UINT, POINT point)
{
    m_model.OnRButtonDown(point.x, point.y);
    Invalidate();
    Default();
    SetFocus();
}

void CHistoryListCtrl::OnLButtonDblClk(UINT, POINT point)
{
    m_model.OnDoubleClick(point.x, point.y);
    Default();
    SetFocus();
}

void CHistoryListCtrl::OnMouseMove(UINT uiFlags, POINT point)
{
    const bool bWasDragging = m_model.IsDragging();
    const int iPosition = m_model.GetScrollPosition();
    m_model.OnMouseMove(point.x, point.y, (uiFlags & MK_LBUTTON) != 0);
    // Capture is taken only on the move that starts the drag, so later moves and the button
    // release arrive even outside the window.
    if (!bWasDragging && m_model.IsDragging())
        SetCapture();
    if (m_model.GetScrollPosition() != iPosition)
        Invalidate();
    Default();
}

void CHistoryListCtrl::OnKeyDown(UINT uiKey, UINT, UINT)
{
    int iCode = 0;
    // Keys and the wheel post WM_VSCROLL, so they scroll through OnVScroll just as the bar does,
    // after the current handler has returned.
    if (CHistoryListModel::GetKeyScroll(uiKey, iCode))
        PostMessage(WM_VSCROLL, static_cast<WPARAM>(iCode), 0);
    Default();
}

bool CHistoryListCtrl::PreTranslateMessage(MSG* pMsg)
{
    // The arrow keys reach the model before the message is dispatched, and only if this window is
    // the target. The message is not swallowed: CWnd decides what happens to it next.
    if (pMsg->message == WM_KEYDOWN && pMsg->hwnd == m_hWnd && (pMsg->wParam == VK_DOWN || pMsg->wParam == VK_UP)) {
        m_model.OnArrowKey(pMsg->wParam == VK_DOWN);
        Invalidate();
    }
    return CWnd::PreTranslateMessage(pMsg);
}

void CHistoryListCtrl::OnTimer(UINT_PTR uiId)
{
    const int iPosition = m_model.GetScrollPosition();
    // The timer ids are the model's own, started through the host's SetTimer. A tick that does not
    // scroll causes no repaint.
    m_model.OnTimer(static_cast<uint32_t>(uiId));
    if (m_model.GetScrollPosition() != iPosition)
        Invalidate();
}

bool CHistoryListCtrl::OnSetCursor(CWnd*, UINT, UINT)
{
    // The message carries no position, so the pointer is read in screen coordinates and converted
    // to the client coordinates LinkAt expects.
    POINT point = GetCursorPos();
    ScreenToClient(&point);
    std::string sUrl;
    UINT_PTR uiCursor = 0;
    // A drag cursor takes precedence over the hand; links are looked up only in the default state.
    // If uiCursor stays 0, the default handling picks the cursor.
    switch (m_model.GetDragCursor()) {
    case CHistoryListModel::kCursorScrollUp:
    case CHistoryListModel::kCursorScrollDown:
        uiCursor = IDC_SIZENS;
        break;
    case CHistoryListModel::kCursorNo:
        uiCursor = IDC_NO;
        break;
    case CHistoryListModel::kCursorArrow:
        uiCursor = IDC_ARROW;
        break;
    case CHistoryListModel::kCursorDefault:
        if (LinkAt(point, sUrl))
            uiCursor = IDC_HAND;
        break;
    }
    if (uiCursor == 0)
        return Default() != 0;
    Platform::SetCursor(LoadSystemCursor(uiCursor));
    return true;
}

LRESULT CHistoryListCtrl::OnVScroll(WPARAM wParam, LPARAM)
{
    SetFocus();
    const int iCode = static_cast<int>(LOWORD(wParam));
    int iTrack = static_cast<int16_t>(HIWORD(wParam));
    // The 16 bits of the message end at 32767 pixels (512 items); the bar
    // keeps the whole track position.
    SCROLLINFO info;
    info.fMask = SIF_TRACKPOS;
    // Only the two thumb codes carry a position. At 40000 the signed 16-bit value would read
    // -25536, while nTrackPos gives 40000; the short value remains if the query fails.
    if ((iCode == SB_THUMBTRACK || iCode == SB_THUMBPOSITION) && GetScrollInfo(*this, SB_VERT, &info))
        iTrack = info.nTrackPos;
    if (m_model.Scroll(iCode, iTrack))
        Invalidate();
    return 0;
}

LRESULT CHistoryListCtrl::OnMouseWheel(WPARAM wParam, LPARAM)
{
    int iCode = 0;
    int iCount = 0;
    // The cast keeps the sign of the wheel delta: 0xFF88 is -120, one notch towards the user. The
    // model turns it into a scroll code and a repeat count.
    m_model.GetWheelScrolls(static_cast<int16_t>(HIWORD(wParam)), iCode, iCount);
    for (int i = 0; i < iCount; ++i)
        PostMessage(WM_VSCROLL, static_cast<WPARAM>(iCode), 0);
    return Default();
}

LRESULT CHistoryListCtrl::OnAccountPageAnswer(WPARAM wParam, LPARAM)
{
    // The cast gives null for a payload of another type, and such a message is ignored. The
    // framework lock is held while the model works on the answer.
    const auto* pAnswer = dynamic_cast<const TKernelMessagePayload*>(GetPayload().get());
    if (pAnswer != nullptr && pAnswer->pMessage != nullptr) {
        Synchronization::CFrameworkLock lock;
        m_model.OnAccountPageAnswer(static_cast<uint16_t>(HIWORD(wParam)), *pAnswer->pMessage);
    }
    return 0;
}

void CHistoryListCtrl::OnItemSelected(const void* pItem)
{
    NMLISTVIEW notice;
    notice.hdr.hwndFrom = m_hWnd;
    notice.hdr.idFrom = GetDlgCtrlID();
    notice.hdr.code = LVN_ITEMCHANGED;
    // A pointer does not fit iItem here: the item travels in lParam.
    const TItem* pSelected = static_cast<const TItem*>(pItem);
    // iItem is the item's index, found by a linear search, or -1 if the pointer is not in the
    // list.
    notice.iItem = -1;
    for (int i = 0; i < m_model.GetItemCount(); ++i)
        if (m_model.GetItem(i) == pSelected)
            notice.iItem = i;
    notice.uNewState = LVIS_SELECTED;
    notice.uChanged = LVIF_STATE;
    notice.lParam = reinterpret_cast<LPARAM>(pItem);
    // SendMessage returns only after the parent has handled the notice, so the structure can live
    // on the stack. Without a parent, nobody is told.
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(WM_NOTIFY, notice.hdr.idFrom, reinterpret_cast<LPARAM>(&notice));
}

void CHistoryListCtrl::OnDoubleClick(const void* pItem)
{
    NMHISTORYLIST notice;
    notice.hdr.hwndFrom = m_hWnd;
    notice.hdr.idFrom = GetDlgCtrlID();
    notice.hdr.code = NM_DBLCLK;
    // The host interface passes a const void pointer; the casts restore the item type and let the
    // parent change the item.
    notice.pItem = const_cast<TItem*>(static_cast<const TItem*>(pItem));
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(WM_NOTIFY, notice.hdr.idFrom, reinterpret_cast<LPARAM>(&notice));
}

std::string CHistoryListCtrl::GetUserName() const
{
    return GetAccountStore().GetUserName();
}

bool CHistoryListCtrl::CreateGuid(std::string& sGuid)
{
    return CreateGuidString(sGuid);
}

bool CHistoryListCtrl::SendRequest(CVoipSignalingMessageV2& message, uint16_t& uiQueryId)
{
    Synchronization::CFrameworkLock lock;
    // The answer comes back to this window as WM_APP and is handled in OnAccountPageAnswer, so the
    // window must exist when a request is sent.
    return GetKernel().SendRequest(m_hWnd, WM_APP, uiQueryId, message, 0, -1);
}

void CHistoryListCtrl::CancelRequest(uint16_t uiQueryId)
{
    Synchronization::CFrameworkLock lock;
    GetKernel().CancelRequest(uiQueryId);
}

std::string CHistoryListCtrl::GetAutoLogonUrl() const
{
    // The Ng:: qualifier selects the free function; without it the method would call itself. The
    // same holds for ShellOpen below.
    return Ng::GetAutoLogonUrl();
}

int CHistoryListCtrl::GetConnectionMethod() const
{
    return static_cast<int>(P2PEngine::GetInstance().GetConnectionMethod());
}

void CHistoryListCtrl::OpenUrl(const std::string& sUrl)
{
    // The program's own browser window opens pages through the desktop too.
    Ng::ShellOpen(sUrl);
}

void CHistoryListCtrl::ShellOpen(const std::string& sUrl)
{
    Ng::ShellOpen(sUrl);
}

} // namespace Zeq::Ng
