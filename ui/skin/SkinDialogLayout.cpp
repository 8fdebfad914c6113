// Placing the records of a skinned dialog, anchoring them on resizing, the
// credit row and the window's shape.
#include "ui/skin/SkinDialog.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SysColors.h"
#include "ui/skin/SkinButton2.h"
#include "ui/skin/SkinControlKinds.h"
#include "ui/skin/SkinSyntax.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Turns the records of a view into window places and keeps them in step with the dialog's size.
// PlaceSkinControls sets background, region and window size, notes the resulting client area in
// m_rcDesign and runs PlaceRecord on the records, which resolves their bases, calls HandOver and
// stores rcDesign. RecalcLayout and GetImageRect later derive places from those design rectangles
// and the anchors, so placing has to come first. LayoutCreditRow runs last in both passes and
// centres its three controls by the width of their text.
bool HasWindow(const CWnd* pWnd)
{
    return pWnd != nullptr && pWnd->GetSafeHwnd() != kNoWindow;
}

// The window's rectangle in its parent's client coordinates.
RECT PlaceInParent(const CWnd& wnd, const CWnd& parent)
{
    RECT rect;
    wnd.GetWindowRect(&rect);
    parent.ScreenToClient(&rect);
    return rect;
}

// The width of a control's caption: as the control measured it when it
// drew, else its window text in its font.
int TextWidth(CWnd& wnd)
{
    // Asked first, because a control that measures its own text knows its font and wrapping better
    // than the plain measuring at the end.
    if (const auto* pMeasured = dynamic_cast<const ISkinTextExtent*>(&wnd))
        return pMeasured->GetTextExtentRect().Width();
    // An owner-drawn button knows once it drew; the system's drawing does
    // not tell.
    if (const auto* pButton = dynamic_cast<const CSkinButton2*>(&wnd); pButton != nullptr
        && pButton->GetTextExtent().Width() > 0)
        return pButton->GetTextExtent().Width();
    // DT_CALCRECT only measures, so a memory context is enough. The old font is selected back
    // before the context goes away.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* pOld = dc.SelectObject(wnd.GetFont());
    RECT rect {0, 0, 0, 0};
    dc.DrawText(wnd.GetWindowText(), &rect, DT_CALCRECT);
    dc.SelectObject(pOld);
    return rect.Width();
}

} // namespace

// These controls get their horizontal place from LayoutCreditRow. Placing, anchoring and showing
// therefore treat them apart, and only their vertical place follows the record.
bool CSkinDialog::IsCreditControl(const TSkinControl& record)
{
    // Registered ids are lower case.
    return record.sId == "credits" || record.sId == "freedays" || record.sId == "buycredit";
}

// Zero for anything but a main window with a status bar, so callers can subtract it without asking
// first.
int CSkinDialog::StatusBarHeight() const
{
    if (!m_bMainWindow || !HasWindow(&m_statusBar))
        return 0;
    RECT rect;
    m_statusBar.GetWindowRect(&rect);
    return rect.Height();
}

void CSkinDialog::PlaceSkinControls()
{
    // Placing can run again with another view, so the earlier bitmap is released; the handle stays
    // null if the new view has no picture or it cannot be read.
    if (m_hBackground != nullptr)
        DeleteObject(m_hBackground);
    m_hBackground = nullptr;
    std::vector<uint8_t> bytes;
    if (!m_sViewBkImage.empty() && ReadSkinItem(m_sViewBkImage, bytes))
        m_hBackground = LoadBitmapFromMemory(bytes.data(), bytes.size());
    // Needs the new background loaded above. In mask mode it also sizes the window to the bitmap,
    // which is why the branch below gives no size.
    ApplyWindowRegion();

    // The window grows by its menu bar and the main window's status bar, so
    // that the client area keeps the view's height.
    const int iExtraHeight = StatusBarHeight() + (GetMenu() != nullptr ? GetSystemMetrics(SM_CYMENU) : 0);
    constexpr UINT kFlags = SWP_NOZORDER | SWP_FRAMECHANGED;
    if (m_uiViewBkMode == kBkModeMask) {
        ModifyStyle(WS_CAPTION | WS_THICKFRAME, 0);
        // A coordinate of -1 stands for one not given; unless both are given the window stays
        // where it is.
        if (m_iViewLeft != -1 && m_iViewTop != -1)
            SetWindowPos(nullptr, m_iViewLeft, m_iViewTop, 0, 0, kFlags | SWP_NOSIZE);
        else
            SetWindowPos(nullptr, 0, 0, 0, 0, kFlags | SWP_NOMOVE | SWP_NOSIZE);
    } else {
        // The frame the window manager draws around a top-level window. The
        // view's size is the client's: the layer sizes the client, and the
        // frame counts only in the least size the window may take.
        SIZE frame {0, 0};
        // Only a window at depth 0 has a frame of its own to allow for; a nested pane keeps the
        // zero frame.
        if (m_iDepth == 0) {
            if (m_bViewCaption) {
                ModifyStyle(0, WS_CAPTION | WS_THICKFRAME);
                frame = {2 * GetSystemMetrics(SM_CXSIZEFRAME),
                    GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CYCAPTION)};
            } else {
                ModifyStyle(WS_CAPTION, WS_THICKFRAME);
                frame = {2 * GetSystemMetrics(SM_CXSIZEFRAME), GetSystemMetrics(SM_CYSIZEFRAME)};
            }
        }
        // Kept apart from the view's values, so that placing again does not
        // grow the window.
        m_minTrackSize = {m_iViewWidth + frame.cx, m_iViewHeight + frame.cy};
        // A pane's place is within its parent's client area; a top-level
        // window's within the work area.
        RECT parent = (GetStyle() & WS_CHILD) == 0 ? GetScreen().GetWorkArea() : RECT {};
        // A child without a parent keeps the empty rectangle, and its bases then add nothing.
        if (CWnd* pParent = GetParent(); (GetStyle() & WS_CHILD) != 0 && pParent != nullptr)
            pParent->GetClientRect(&parent);
        int iLeft = m_iViewLeft;
        int iTop = m_iViewTop;
        int iWidth = m_iViewWidth;
        int iHeight = m_iViewHeight;
        // The base gives the starting edge and the view's value the offset from it: -200 from the
        // right of a parent 1000 wide gives 800. In the middle case the window's left edge, not
        // its centre, is measured from the parent's middle.
        iLeft += m_iViewLeftBase == SkinBaseLeft ? parent.left
            : m_iViewLeftBase == SkinBaseRight   ? parent.right
            : m_iViewLeftBase == SkinBaseCenter  ? parent.Width() / 2
                                                 : 0;
        iTop += m_iViewTopBase == SkinBaseTop ? parent.top
            : m_iViewTopBase == SkinBaseBottom ? parent.bottom
            : m_iViewTopBase == SkinBaseCenter ? parent.Height() / 2
                                               : 0;
        // The value is then a difference from the parent: -20 in a parent 1000 wide gives 980.
        if (m_iViewWidthBase == SkinBaseWidth)
            iWidth += parent.Width();
        if (m_iViewHeightBase == SkinBaseHeight)
            iHeight += parent.Height();
        const bool bPlace = iLeft != -1 && iTop != -1;
        const bool bSize = iWidth != -1 && iHeight != -1;
        // Place and size are applied independently, so a view may give just one of them and keep
        // the other as it is.
        if (bPlace && bSize)
            SetWindowPos(nullptr, iLeft, iTop, iWidth, iHeight + iExtraHeight, kFlags);
        else if (bPlace)
            SetWindowPos(nullptr, iLeft, iTop, 0, 0, kFlags | SWP_NOSIZE);
        else if (bSize)
            SetWindowPos(nullptr, 0, 0, iWidth, iHeight + iExtraHeight, kFlags | SWP_NOMOVE);
    }
    // Read after the window has its new size. Records are placed against this rectangle, and later
    // resizing is measured from it.
    GetClientRect(&m_rcDesign);
    m_iFoldedBand = 0;
    RecalcStatusBar();
    // HandOver appends column widths to this map, so it starts empty at each placing.
    m_designColumns.clear();
    ForEachSkinControl([this](TSkinControl& record) { PlaceRecord(record); });
    Invalidate(true);
    // After the loop, because the row needs the texts and visibility the records have by then.
    LayoutCreditRow();
}

// Resolves a record to a rectangle, hands it over with the record's values and keeps the result as
// the design place for anchoring. A pane's record instead makes the pane place its own records.
void CSkinDialog::PlaceRecord(TSkinControl& record)
{
    CWnd* pWnd = HasWindow(record.pControl) ? record.pControl : nullptr;
    if (record.iKind == kSkinKindView) {
        auto* pPane = static_cast<CSkinDialog*>(record.pControl);
        if (pWnd == nullptr)
            return;
        // Placing leaves the pane hidden; showing it is a separate step.
        pPane->ShowWindow(SW_HIDE);
        pPane->PlaceSkinControls();
        record.rcDesign = PlaceInParent(*pPane, *this);
        return;
    }
    // The three picture kinds go on to HandOver whether or not the skin applied them. Other
    // records the skin did not apply are hidden and left there.
    if (record.iKind != kSkinKindImage && record.iKind != kSkinKindCtrl && record.iKind != kSkinKindOfflineImage) {
        if (!record.bApplied) {
            if (pWnd != nullptr)
                pWnd->ShowWindow(SW_HIDE);
            return;
        }
        if (pWnd != nullptr) {
            // Works in both directions, so a skin without a border takes off the edge an earlier
            // one added.
            pWnd->ModifyStyleEx(record.bBorder ? 0 : WS_EX_CLIENTEDGE, record.bBorder ? WS_EX_CLIENTEDGE : 0);
            // A control meant only for the online state is hidden while offline. The credit
            // controls keep the visibility they have.
            if (!IsCreditControl(record))
                pWnd->ShowWindow(m_bOnline || !record.bShownOnlyOnline ? SW_SHOW : SW_HIDE);
        }
    }
    const int iStatusBar = StatusBarHeight();
    int x = record.iLeft;
    int y = record.iTop;
    int w = record.iWidth;
    int h = record.iHeight;
    x += record.iLeftBase == SkinBaseLeft ? m_rcDesign.left
        : record.iLeftBase == SkinBaseRight  ? m_rcDesign.right
        : record.iLeftBase == SkinBaseCenter ? m_rcDesign.Width() / 2
                                             : 0;
    // The status bar covers the bottom of the client area, so bottom and middle leave it out: with
    // a bottom of 400, a bar of 20 and a top of -30 the control starts at 350.
    y += record.iTopBase == SkinBaseTop ? m_rcDesign.top
        : record.iTopBase == SkinBaseBottom ? m_rcDesign.bottom - iStatusBar
        : record.iTopBase == SkinBaseCenter ? (m_rcDesign.Height() - iStatusBar) / 2
                                            : 0;
    if (record.iWidthBase == SkinBaseWidth)
        w += m_rcDesign.Width();
    if (record.iHeightBase == SkinBaseHeight)
        h += m_rcDesign.Height() - iStatusBar;
    // The current left edge and width are kept, as the credit row sets them.
    if (IsCreditControl(record) && pWnd != nullptr) {
        const RECT current = PlaceInParent(*pWnd, *this);
        x = current.left;
        w = current.Width();
    }
    HandOver(record, x, y, w, h);
    if (record.iKind == kSkinKindImage) {
        const CGdiImage* pImage = SkinImage(record.sNormalImage, record.bLogo);
        // A size of -1 takes the picture's own: at x 10 a picture 64 wide ends at 74.
        const int iWidth = w != -1 ? w : pImage != nullptr ? static_cast<int>(pImage->GetWidth()) : -1;
        const int iHeight = h != -1 ? h : pImage != nullptr ? static_cast<int>(pImage->GetHeight()) : -1;
        record.rcDesign = {x, y, x + iWidth, y + iHeight};
    } else if (pWnd != nullptr) {
        // Read back from the window instead of using x, y, w and h, since a button with a picture
        // keeps a size of its own.
        record.rcDesign = PlaceInParent(*pWnd, *this);
    }
}

// Docks the bar to the bottom at its own height and stretches it to the right edge: in a client
// area 400 high a bar of 22 starts at 378.
void CSkinDialog::RecalcStatusBar()
{
    if (!m_bMainWindow || !HasWindow(&m_statusBar))
        return;
    RECT client;
    GetClientRect(&client);
    RECT bar = PlaceInParent(m_statusBar, *this);
    const int iHeight = bar.Height();
    m_statusBar.MoveWindow(bar.left, client.bottom - iHeight, client.right - bar.left, iHeight, true);
}

// Moves the windows after a change of size. Edges are computed from the design rectangle, not from
// the last place, so rounding does not add up over many resizes. A design of 300 and a client
// width of 450 give dx 150 and factor 1.5. A control designed from 10 to 160 then spans 160 to 310
// anchored right, 10 to 310 anchored left and right, 85 to 235 centred, and 15 to 240 relative.
void CSkinDialog::RecalcLayout()
{
    RecalcStatusBar();
    // Nothing has been placed yet, so there is no design to measure from.
    if (m_rcDesign.Width() == 0 && m_rcDesign.Height() == 0)
        return;
    RECT client;
    GetClientRect(&client);
    const int dx = client.Width() - m_rcDesign.Width();
    const int dy = client.Height() - DesignHeight();
    // Relative anchors on an empty design size would divide by zero: they
    // then do nothing.
    const double dFactorX = m_rcDesign.Width() != 0 ? double(client.Width()) / m_rcDesign.Width() : 0.0;
    const double dFactorY = DesignHeight() > 0 ? double(client.Height()) / DesignHeight() : 0.0;
    std::vector<RECT> buttons;
    ForEachSkinControl([&](TSkinControl& record) {
        // Pictures have no window to move; GetImageRect works out their place when asked.
        if (!record.bApplied || record.iKind == kSkinKindImage || !HasWindow(record.pControl))
            return;
        CWnd& wnd = *record.pControl;
        const RECT before = PlaceInParent(wnd, *this);
        const RECT& design = record.rcDesign;
        // Starts from the current place, so an edge that no anchor claims stays put.
        RECT rect = before;
        const uint32_t uiAnchor = record.uiAnchor;
        if ((uiAnchor & kAnchorRight) != 0) {
            rect.right = design.right + dx;
            if ((uiAnchor & kAnchorLeft) == 0)
                rect.left = design.left + dx;
        }
        if ((uiAnchor & kAnchorBottom) != 0) {
            rect.bottom = design.bottom + dy;
            if ((uiAnchor & kAnchorTop) == 0)
                rect.top = design.top + dy;
        }
        // The later blocks overwrite the earlier ones: centring wins over the side anchors, and
        // relative anchors win over both.
        if ((uiAnchor & kAnchorCenterX) != 0) {
            rect.left = design.left + dx / 2;
            rect.right = design.right + dx / 2;
        }
        if ((uiAnchor & kAnchorCenterY) != 0) {
            rect.top = design.top + dy / 2;
            rect.bottom = design.bottom + dy / 2;
        }
        if ((uiAnchor & kAnchorRelativeX) != 0 && dFactorX != 0.0) {
            rect.left = static_cast<int>(design.left * dFactorX);
            rect.right = static_cast<int>(design.right * dFactorX);
        }
        if ((uiAnchor & kAnchorRelativeY) != 0 && dFactorY != 0.0) {
            rect.top = static_cast<int>(design.top * dFactorY);
            rect.bottom = static_cast<int>(design.bottom * dFactorY);
        }
        // Vertical anchors still count for the credit controls; the horizontal place is given back
        // to the row.
        if (IsCreditControl(record)) {
            rect.left = before.left;
            rect.right = before.right;
        }
        // Windows that did not change are left alone, which avoids needless repainting.
        if (!(rect == before)) {
            wnd.MoveWindow(rect, true);
            record.rcCurrent = rect;
            if (record.iKind == kSkinKindButton && wnd.IsWindowVisible())
                buttons.push_back(rect);
        }
        // Runs even if the list itself did not move. The widths are scaled from those noted at
        // placing, cut to whole pixels: 33 at factor 1.5 becomes 49.
        if (auto it = m_designColumns.find(&record); it != m_designColumns.end() && dFactorX != 0.0) {
            auto* pList = dynamic_cast<CListCtrl*>(&wnd);
            for (size_t i = 0; pList != nullptr && i < it->second.size(); ++i)
                pList->SetColumnWidth(static_cast<int>(i), static_cast<int>(it->second[i] * dFactorX));
        }
    });
    // The areas of moved, visible buttons are marked for repainting once the other windows have
    // their places, the last one moved first.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
        InvalidateRect(&*it, false);
    LayoutCreditRow();
}

void CSkinDialog::FoldBottomBand(int iHeight)
{
    // The inner std::max keeps the upper bound from falling below zero, as std::clamp requires
    // ordered bounds. With a design 400 high, 500 becomes 400 and -5 becomes 0.
    iHeight = std::clamp(iHeight, 0, std::max<int>(m_rcDesign.Height(), 0));
    if (iHeight == m_iFoldedBand)
        return;
    m_iFoldedBand = iHeight;
    RecalcLayout();
    Invalidate(true);
}

// Centres the visible credit controls as one group with gaps of 20. Widths of 40, 60 and 30 make
// 170 with two gaps. In a client area 300 wide the group starts at 65, the others follow at 125
// and 205, and it ends at 235, which leaves 65 on both sides.
void CSkinDialog::LayoutCreditRow()
{
    TSkinControl* credits[3] = {Lookup("credits"), Lookup("freedays"), Lookup("buycredit")};
    int iTotal = 0;
    int iVisible = 0;
    int widths[3] = {};
    for (int i = 0; i < 3; ++i) {
        // The row is laid out only if all three exist with a window; otherwise nothing is moved.
        if (credits[i] == nullptr || !HasWindow(credits[i]->pControl))
            return;
        // A hidden control takes neither width nor gap, so the rest close up.
        if (!credits[i]->pControl->IsWindowVisible())
            continue;
        widths[i] = TextWidth(*credits[i]->pControl);
        iTotal += widths[i];
        ++iVisible;
    }
    if (iVisible == 0)
        return;
    // One gap fewer than controls; iVisible is at least 1 here, so the product is never negative.
    iTotal += 20 * (iVisible - 1);
    RECT client;
    GetClientRect(&client);
    int iStart = client.Width() / 2 - iTotal / 2;
    for (int i = 0; i < 3; ++i) {
        CWnd& wnd = *credits[i]->pControl;
        if (!wnd.IsWindowVisible())
            continue;
        const RECT before = PlaceInParent(wnd, *this);
        // Top and bottom stay as placing and the vertical anchors left them.
        const RECT rect {iStart, before.top, iStart + widths[i], before.bottom};
        if (!(rect == before))
            wnd.MoveWindow(rect, true);
        iStart = rect.right + 20;
    }
}

// Cuts the window to the shape of its background in mask mode and takes that shape off again when
// a view with a background in another mode follows.
void CSkinDialog::ApplyWindowRegion()
{
    if (m_hBackground == nullptr)
        return;
    if (m_uiViewBkMode == kBkModeMask) {
        const HRGN hRegion = CreateRegionFromBitmap(m_hBackground, m_viewMaskColor, 0);
        if (hRegion != nullptr) {
            // The system owns the region from here on, so the handle is not deleted.
            SetWindowRgn(hRegion, true);
            BITMAP info;
            GetObject(m_hBackground, sizeof(info), &info);
            // The region is in the bitmap's pixels, so the window takes exactly the bitmap's size.
            SetWindowPos(nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOMOVE | SWP_NOZORDER);
        }
    } else if (m_uiPreviousBkMode == kBkModeMask) {
        SetWindowRgn(nullptr, true);
    }
    // Noted last, since the branch above compares with the mode of the placing before.
    m_uiPreviousBkMode = m_uiViewBkMode;
}

// Applies the anchors to a record's design place on each call and stores nothing, so the result
// fits the present client size. With dx 150, a picture designed from 10 to 74 spans 160 to 224 if
// anchored right, and 10 to 224 if anchored left as well.
void CSkinDialog::GetImageRect(const TSkinControl& record, RECT& rect)
{
    RECT client;
    GetClientRect(&client);
    const int dx = client.Width() - m_rcDesign.Width();
    const int dy = client.Height() - DesignHeight();
    rect = record.rcDesign;
    if ((record.uiAnchor & kAnchorRight) != 0) {
        rect.right += dx;
        if ((record.uiAnchor & kAnchorLeft) == 0)
            rect.left += dx;
    }
    if ((record.uiAnchor & kAnchorBottom) != 0) {
        rect.bottom += dy;
        if ((record.uiAnchor & kAnchorTop) == 0)
            rect.top += dy;
    }
    if ((record.uiAnchor & kAnchorCenterX) != 0) {
        rect.right += dx / 2;
        if ((record.uiAnchor & kAnchorLeft) == 0)
            rect.left += dx / 2;
    }
}

} // namespace Zeq::Ng
