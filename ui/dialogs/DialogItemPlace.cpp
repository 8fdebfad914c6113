#include "ui/dialogs/DialogItemPlace.h"

#include <algorithm>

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
    page.MoveWindow(item.left + (item.Width() - iWidth) / 2, item.top + (item.Height() - iHeight) / 2, iWidth, iHeight,
        false);
}

} // namespace Zeq::Ng
