// The skinned dialog's background, pictures and offline face, its two
// faces and its window messages.
#include "ui/skin/SkinDialog.h"

#include <strings.h>

#include "platform/ui/Dc.h"
#include "platform/ui/SysColors.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/skin/SkinControlKinds.h"
#include "ui/skin/SkinSyntax.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Drawing flags of the offline pictures: centred, at the bottom, kept in
// proportion; and of .bmp pictures: copied as a bitmap.
constexpr UINT kOfflineImageFlags = GDIIMAGE_HCENTER | GDIIMAGE_BOTTOM | GDIIMAGE_KEEPASPECT;
constexpr UINT kBitmapImageFlags = GDIIMAGE_GDIBLT;

// Finds ".bmp" in either case anywhere in the name, not just at its end, so "back.BMP.old" counts.
// Names under four characters do not enter the loop.
bool ContainsBmp(const std::string& sName)
{
    for (size_t i = 0; i + 4 <= sName.size(); ++i)
        if (strncasecmp(sName.c_str() + i, ".bmp", 4) == 0)
            return true;
    return false;
}

// The first mode set wins, in the order tile, stretch, mask; with none of them nothing is drawn.
// The size check also keeps the tile loops finite, since they step by the bitmap's size. A bitmap
// 100 wide in a client area 250 wide is drawn at 0, 100 and 200, the last one reaching past the
// edge.
void DrawBackground(CDC& dc, HBITMAP hBitmap, uint32_t uiMode, const RECT& client)
{
    BITMAP info;
    if (GetObject(hBitmap, sizeof(info), &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0)
        return;
    if ((uiMode & kBkModeTile) != 0) {
        for (int y = 0; y < client.bottom; y += info.bmHeight)
            for (int x = 0; x < client.right; x += info.bmWidth)
                DrawBitmapHandleStretched(&dc, hBitmap, x, y, info.bmWidth, info.bmHeight);
    } else if ((uiMode & kBkModeStretch) != 0) {
        DrawBitmapHandleStretched(&dc, hBitmap, 0, 0, client.right, client.bottom);
    } else if ((uiMode & kBkModeMask) != 0) {
        DrawBitmapHandleStretched(&dc, hBitmap, 0, 0, info.bmWidth, info.bmHeight);
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CSkinDialog, CDialogEx)
ON_MESSAGE(WM_CREATE, OnCreate)
ON_WM_SIZE()
ON_MESSAGE(WM_GETMINMAXINFO, OnGetMinMaxInfo)
ON_WM_MEASUREITEM()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_CTLCOLOR()
ON_MESSAGE(WM_EXITSIZEMOVE, OnExitSizeMove)
END_MESSAGE_MAP()

void CSkinDialog::Draw(CDC& dc)
{
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(client, m_bkColor);
    if (!m_bOnline) {
        DrawOfflineFace(dc, client);
        return;
    }
    if (m_hBackground != nullptr)
        DrawBackground(dc, m_hBackground, m_uiViewBkMode, client);
    std::string sKey;
    TSkinRow* pRow = nullptr;
    // Pictures are painted in the order of their ids, so where two overlap the later id lies on
    // top.
    for (int32_t r = m_images.GetFirst(sKey, pRow); r == 1; r = m_images.GetNext(sKey, pRow)) {
        TSkinControl& record = *pRow->pRecord;
        if (record.pImage == nullptr || !record.bApplied)
            continue;
        const CGdiImage* pPicture = SkinImage(record.sNormalImage, record.bLogo);
        if (pPicture == nullptr)
            continue;
        RECT rect;
        GetImageRect(record, rect);
        RECT& last = record.pImage->m_rcLastDrawn;
        // While left and right are both -1 the picture has not been drawn yet and there is no old
        // place to repaint. Otherwise the area around both places is invalidated: from 10..60 to
        // 40..90 gives 10..90. Storing the new place ends this, as the next paint finds the two
        // equal.
        if (!(rect == last)) {
            if (last.left != -1 || last.right != -1) {
                const RECT both {std::min(rect.left, last.left), std::min(rect.top, last.top),
                    std::max(rect.right, last.right), std::max(rect.bottom, last.bottom)};
                InvalidateRect(&both, true);
            }
            last = rect;
        }
        // Clicks and the hand cursor test against this rectangle, so a link follows the picture to
        // where it was drawn.
        record.rcCurrent = rect;
        // Drawing works on a copy, so the decoded picture kept for later paints stays unchanged.
        CGdiImage picture(*pPicture);
        if (ContainsBmp(record.sNormalImage))
            picture.DrawInRect(&dc, rect.left, rect.top, rect.Width(), rect.Height(), kBitmapImageFlags);
        else
            picture.DrawStretched(&dc, rect);
    }
}

void CSkinDialog::DrawOfflineFace(CDC& dc, const RECT& client)
{
    // In a client area of 400 by 300 the inner part is 20..380 by 20..280 and its centre 200, 150.
    // Text 100 wide then starts at x 150 and y 160, and the pictures end at y 125.
    const RECT inner {client.left + 20, client.top + 20, client.right - 20, client.bottom - 20};
    const POINT centre {(inner.left + inner.right) / 2, (inner.top + inner.bottom) / 2};
    const HGDIOBJ hOldFont = dc.SelectStockObject(DEFAULT_GUI_FONT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    RECT measured = inner;
    // DT_CALCRECT only measures: it sets the rectangle to the text's size and draws nothing.
    dc.DrawText(m_sOfflineText, &measured, DT_CENTER | DT_CALCRECT);
    const int iLeft = inner.left + (inner.Width() - measured.Width()) / 2;
    RECT text {iLeft, centre.y + 10, iLeft + measured.Width(), centre.y + 10 + measured.Height()};
    dc.DrawText(m_sOfflineText, &text, DT_CENTER);
    dc.SelectObject(hOldFont);

    ForEachSkinControl([&](TSkinControl& record) {
        if (record.iKind != kSkinKindOfflineImage || record.offlineImage.empty())
            return;
        const std::string sKey = "offline:" + record.sId;
        CGdiImage* pPicture = nullptr;
        if (auto it = m_decoded.find(sKey); it != m_decoded.end()) {
            pPicture = it->second.get();
        } else {
            ++m_iImageDecodes;
            auto pLoaded = std::make_unique<CGdiImage>();
            if (pLoaded->LoadFromMemory(record.offlineImage.data(), record.offlineImage.size()))
                pPicture = KeepDecoded(sKey, std::move(pLoaded));
            else
                m_decoded[sKey].reset();
        }
        if (pPicture == nullptr)
            return;
        const int iLeft = inner.left + (inner.Width() - record.iWidth) / 2;
        const int iBottom = centre.y - 25;
        // iHeight is taken off because the picture stands on iBottom: one 40 high ends at 125 and
        // starts at 85 in the example above.
        pPicture->DrawInRect(&dc, iLeft, iBottom - record.iHeight, record.iWidth, record.iHeight, kOfflineImageFlags);
    });
}

void CSkinDialog::GoOffline()
{
    if (!m_bOnline)
        return;
    m_bOnline = false;
    ForEachSkinControl([](TSkinControl& record) {
        CWnd* pWnd = record.pControl;
        // Panes are left alone, as each has an m_bOnline of its own; records without a window have
        // nothing to hide.
        if (record.iKind == kSkinKindView || pWnd == nullptr || pWnd->GetSafeHwnd() == kNoWindow)
            return;
        // A control the skin did not apply matters here only if it is visible all the same.
        if (!record.bApplied && !pWnd->IsWindowVisible())
            return;
        if (record.bShownOnlyOnline)
            pWnd->ShowWindow(SW_HIDE);
    });
    Invalidate(true);
}

void CSkinDialog::GoOnline()
{
    if (m_bOnline)
        return;
    m_bOnline = true;
    ForEachSkinControl([](TSkinControl& record) {
        CWnd* pWnd = record.pControl;
        if (record.iKind == kSkinKindView || pWnd == nullptr || pWnd->GetSafeHwnd() == kNoWindow)
            return;
        // Not the plain reverse of GoOffline: controls that are kept hidden, that the skin did not
        // apply or that belong to the credit row are not shown from here.
        if (record.bApplied && record.bShownOnlyOnline && !record.bKeptHidden && !IsCreditControl(record))
            pWnd->ShowWindow(SW_SHOW);
    });
    Invalidate(true);
}

void CSkinDialog::SetOfflineText(const std::string& sText)
{
    if (sText == m_sOfflineText)
        return;
    m_sOfflineText = sText;
    // The text may be set before the window exists; the first offline paint then picks it up.
    if (GetSafeHwnd() != kNoWindow)
        Invalidate(true);
}

LRESULT CSkinDialog::OnCreate(WPARAM, LPARAM)
{
    // The default handling of the creation runs first and its result is what the message returns;
    // the bar is added to the window afterwards.
    const LRESULT lResult = Default();
    if (m_bMainWindow)
        // As high as a caption line; placing puts it along the bottom.
        m_statusBar.Create("msctls_statusbar32", "", WS_CHILD | WS_VISIBLE,
            RECT {0, 0, 0, GetSystemMetrics(SM_CYCAPTION)}, this, 0);
    return lResult;
}

void CSkinDialog::OnSize(UINT, int, int)
{
    // The new size in the arguments is not used, as RecalcLayout works from the current client
    // size.
    Default();
    RecalcLayout();
}

LRESULT CSkinDialog::OnGetMinMaxInfo(WPARAM, LPARAM lParam)
{
    auto* pInfo = reinterpret_cast<MINMAXINFO*>(lParam);
    // A hidden window gets no minimum here, so it can be given a size below it before it is shown.
    if (pInfo != nullptr && IsWindowVisible())
        pInfo->ptMinTrackSize = {m_minTrackSize.cx, m_minTrackSize.cy};
    return 0;
}

void CSkinDialog::OnMeasureItem(int iId, LPMEASUREITEMSTRUCT pItem)
{
    // Written before the base handler runs, so a height set there replaces this one.
    if (pItem != nullptr)
        pItem->itemHeight = 200;
    CDialogEx::OnMeasureItem(iId, pItem);
}

bool CSkinDialog::OnSetCursor(CWnd* pWnd, UINT uiHitTest, UINT uiMessage)
{
    // The cursor position comes in screen coordinates, while the pictures' rectangles are in
    // client coordinates.
    POINT point = GetCursorPos();
    ScreenToClient(&point);
    if (ImageLinkAt(point) != nullptr) {
        SetCursor(LoadSystemCursor(IDC_HAND));
        // True ends the handling of the message; the default would set its own cursor over the
        // hand.
        return true;
    }
    (void)pWnd;
    (void)uiHitTest;
    (void)uiMessage;
    return Default() != 0;
}

void CSkinDialog::OnLButtonDown(UINT, POINT point)
{
    // Each picture with a link under the point opens it, whereas ImageLinkAt stops at the first in
    // id order.
    ForEachSkinControl([&](TSkinControl& record) {
        if (record.iKind == kSkinKindImage && !record.sHyperlink.empty() && PtInRect(&record.rcCurrent, point))
            ShellOpen(record.sHyperlink);
    });
    Default();
}

const CSkinDialog::TSkinControl* CSkinDialog::ImageLinkAt(POINT point)
{
    const TSkinControl* pFound = nullptr;
    ForEachSkinControl([&](TSkinControl& record) {
        if (pFound == nullptr && record.iKind == kSkinKindImage && !record.sHyperlink.empty()
            && PtInRect(&record.rcCurrent, point))
            pFound = &record;
    });
    return pFound;
}

LRESULT CSkinDialog::OnExitSizeMove(WPARAM, LPARAM)
{
    ForEachSkinControl([](TSkinControl& record) {
        // The cast also covers records without a control, since a null pointer casts to null.
        if (auto* pBrowser = dynamic_cast<ISkinBrowserView*>(record.pControl); pBrowser != nullptr
            && record.iKind == kSkinKindBrowser)
            pBrowser->OnExitSizeMove();
    });
    return 0;
}

HBRUSH CSkinDialog::OnCtlColor(CDC* pDC, CWnd*, UINT uiCtlColor)
{
    // The default runs for each control type; only static controls get the answer below.
    // Transparent text and the empty brush let the dialog's background show through them. The
    // brush is a stock object, so nobody has to delete it.
    const auto hBrush = reinterpret_cast<HBRUSH>(Default());
    if (uiCtlColor != CTLCOLOR_STATIC)
        return hBrush;
    pDC->SetBkMode(TRANSPARENT);
    return GetStockObject(NULL_BRUSH);
}

} // namespace Zeq::Ng
