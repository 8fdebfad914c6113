#pragma once
// A message box whose buttons carry the caller's own texts, for a choice
// the standard buttons cannot name ("Update now" / "Close"). The real one
// is a QMessageBox on the GUI thread; tests install a scripted one.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Wnd.h"

namespace Zeq::Platform {

// The answer of the first text; the next ones follow in order.
inline constexpr int kFirstCustomButton = 23;

class IButtonBoxes
{
public:
    virtual ~IButtonBoxes() = default;
    // kFirstCustomButton plus the chosen text's index; IDCANCEL when the box
    // is closed without a button. uiType gives the icon (MB_ICON...).
    virtual int ButtonBox(CWnd* pOwner, std::string_view sText, std::string_view sCaption, UINT uiType,
        const std::vector<std::string>& buttons)
        = 0;
};

IButtonBoxes& GetButtonBoxes();
// Null puts the real one back. Per thread, as the boxes run on the GUI
// thread only.
void SetButtonBoxes(IButtonBoxes* pBoxes);

} // namespace Zeq::Platform
