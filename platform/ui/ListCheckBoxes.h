#pragma once
// Check boxes in the report list ("SysListView32" with LVS_EX_CHECKBOXES):
// each row's box is its state image, 1 unticked and 2 ticked, read and set
// through the item state under LVIS_STATEIMAGEMASK. A change, by the user
// or by the program, reaches the parent as LVN_ITEMCHANGED with the old and
// new state images; a click reaches it as NM_CLICK whose ptAction is the
// point in the list's client area (the box lies left of x = 20, the row's
// image right of it). Free of any toolkit.
#include "platform/ui/CommonControls.h"

namespace Zeq::Platform {

inline constexpr DWORD LVS_EX_CHECKBOXES = 0x0004;
inline constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;

constexpr UINT INDEXTOSTATEIMAGEMASK(UINT uiIndex)
{
    return uiIndex << 12;
}

inline constexpr UINT kStateImageUnticked = INDEXTOSTATEIMAGEMASK(1);
inline constexpr UINT kStateImageTicked = INDEXTOSTATEIMAGEMASK(2);

inline bool ListView_GetCheckState(const CListCtrl& list, int iItem)
{
    return list.GetItemState(iItem, LVIS_STATEIMAGEMASK) == kStateImageTicked;
}

inline bool ListView_SetCheckState(CListCtrl& list, int iItem, bool bTicked)
{
    return list.SetItemState(iItem, bTicked ? kStateImageTicked : kStateImageUnticked, LVIS_STATEIMAGEMASK);
}

} // namespace Zeq::Platform
