#pragma once
// Scripted web views for tests: while a script lives, every view made
// records its loads there and answers each, from the event loop, with the
// script's verdict for the address.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/BrowserView.h"

namespace Zeq::Platform {

class CFakeBrowserScript
{
public:
    // Installs the views' factory; the destructor restores the built-in one.
    CFakeBrowserScript();
    ~CFakeBrowserScript();
    CFakeBrowserScript(const CFakeBrowserScript&) = delete;
    CFakeBrowserScript& operator=(const CFakeBrowserScript&) = delete;

    // Whether a load of the address succeeds; all do until set.
    std::function<bool(const std::string& sUrl)> m_loads;

    // Every address given to Navigate, in order.
    std::vector<std::string> m_navigations;
    // The last view's silent flag and page visibility.
    bool m_bSilent = false;
    bool m_bPageShown = true;
};

} // namespace Zeq::Platform
