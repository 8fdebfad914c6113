#pragma once
// Where a dialog's item lies, in the dialog's own client coordinates, and
// a wizard's page placed over such an item.
#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

// Empty when the dialog has no such item.
Platform::RECT ItemClientRect(Platform::CWnd& dialog, Platform::UINT uiId);
// Centred over the item, and no larger than it.
void CentreOverItem(Platform::CWnd& dialog, Platform::CWnd& page, Platform::UINT uiItemId);

} // namespace Zeq::Ng
