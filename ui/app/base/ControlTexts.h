#pragma once
// Hints in empty edit fields and edits of menus by item text. UI thread only.
#include <string_view>

#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"

namespace Zeq::Ng {

// The text, after one space and cut to 254 characters, shown grey while
// the edit is empty.
void SetEditCueBanner(Platform::CEdit& edit, std::string_view sText);
// The same for the edit field of a combo box.
void SetEditCueBannerFromResource(Platform::CComboBox& combo, std::string_view sText);

// Removes the first item whose text equals sText without regard to case;
// false when none does.
bool RemoveMenuItemByText(Platform::CMenu& menu, std::string_view sText);
// Appends the source's item of the command id, with its text, to the target.
void CopyMenuItem(Platform::CMenu& target, const Platform::CMenu& source, Platform::UINT uiCommandId);

} // namespace Zeq::Ng
