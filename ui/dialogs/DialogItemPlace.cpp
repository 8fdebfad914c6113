/*
 * Places things by the rectangle of a dialog item: ItemClientRect turns the item's screen
 * rectangle into client coordinates, and the other two build on it to centre a page or to paint
 * the side picture.
 */
#include "ui/dialogs/DialogItemPlace.h"

#include <algorithm>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/SysColors.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

RECT ItemClientRect(CWnd& dialog, UINT uiId)
{
    RECT rect {};
    if (CWnd* pItem = dialog.GetDlgItem(uiId)) {
        pItem->GetWindowRect(&rect);
        dialog.ScreenToClient(&rect);
    }
    return rect;
}

void CentreOverItem(CWnd& dialog, CWnd& page, UINT uiItemId)
{
    const RECT item = ItemClientRect(dialog, uiItemId);
    RECT rect;
    page.GetWindowRect(&rect);
    const int iWidth = std::min(rect.Width(), item.Width());
    const int iHeight = std::min(rect.Height(), item.Height());
    // A page 300 wide over an item 400 wide at x 100 keeps its 300 and starts at 150.
    page.MoveWindow(item.left + (item.Width() - iWidth) / 2, item.top + (item.Height() - iHeight) / 2, iWidth, iHeight,
        false);
}

int PaintSidePanel(CDC& dc, CWnd& dialog, CBitmap& picture, UINT uiItemId)
{
    RECT client;
    dialog.GetClientRect(&client);
    const RECT item = ItemClientRect(dialog, uiItemId);
    // Leaves the same margin on both sides of the item: item from 170 to 590 in a client 600 wide
    // gives 170 - 10 = 160.
    const int iStrip = item.left - (client.right - item.right);
    dc.FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
    if (iStrip > 0 && picture.GetSafeHandle() != nullptr) {
        BITMAP info {};
        picture.GetBitmap(&info);
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap* pOld = memory.SelectObject(&picture);
        dc.SetStretchBltMode(COLORONCOLOR);
        dc.StretchBlt(0, 0, iStrip, client.Height(), &memory, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        memory.SelectObject(pOld);
    }
    return iStrip;
}

} // namespace Zeq::Ng
