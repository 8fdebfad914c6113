#pragma once
// Where a dialog's item lies, in the dialog's own client coordinates, and
// a wizard's page placed over such an item.
#include "platform/ui/Wnd.h"

namespace Zeq::Platform {
class CBitmap;
class CDC;
} // namespace Zeq::Platform

namespace Zeq::Ng {

// Empty when the dialog has no such item.
Platform::RECT ItemClientRect(Platform::CWnd& dialog, Platform::UINT uiId);
// Centred over the item, and no larger than it.
void CentreOverItem(Platform::CWnd& dialog, Platform::CWnd& page, Platform::UINT uiItemId);
// A wizard's face: the dialog's colour everywhere, and the side picture
// stretched over the strip left of the item, as wide as the margin right of
// it. The strip's width (none when 0 or less).
int PaintSidePanel(Platform::CDC& dc, Platform::CWnd& dialog, Platform::CBitmap& picture, Platform::UINT uiItemId);

} // namespace Zeq::Ng
