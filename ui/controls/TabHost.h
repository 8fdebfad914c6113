#pragma once
// What the owner-drawn controls need of the dialogs they sit in (the log-on
// dialog, the getting-started wizard): the tab control whose page they are
// printed over. Those dialogs implement it.
#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

class ITabHost
{
public:
    virtual ~ITabHost() = default;
    // nullptr while the dialog has no tab control.
    virtual Platform::CWnd* GetTabControl() = 0;
};

} // namespace Zeq::Ng
