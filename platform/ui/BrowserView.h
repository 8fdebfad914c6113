#pragma once
// The embedded web view of a window: one page over the window's client
// area, loaded without history. Without a web engine (the default build)
// every load fails, so views that show only loaded pages stay hidden; with
// ZD_WEBENGINE the pages load through QtWebEngine. Tests install scripted
// views. Free of any toolkit; GUI thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Wnd.h"

namespace Zeq::Platform {

// What a view tells its owner, always after Navigate has returned.
class IBrowserEvents
{
public:
    virtual ~IBrowserEvents() = default;
    // A load failed; its OnNavigateComplete2 follows.
    virtual void OnNavigateError(const std::string& sUrl, int iStatus) = 0;
    // A load ended, with or without an error before it.
    virtual void OnNavigateComplete2(const std::string& sUrl) = 0;
};

class IBrowserView
{
public:
    virtual ~IBrowserView() = default;
    // The page area over host's client area, following its size; the
    // events go to events from then on. Both must outlive the view.
    virtual bool Create(CWnd& host, IBrowserEvents& events) = 0;
    // Silent: no script dialogs, no downloads, no new windows.
    virtual void SetSilent(bool bSilent) = 0;
    // Replaces the page; the address goes into no history.
    virtual void Navigate(const std::string& sUrl) = 0;
    virtual void Show(bool bShow) = 0;
};

// A new view of the backend in use; nullptr when none can be made.
std::unique_ptr<IBrowserView> CreateBrowserView();

// Tests: views come from factory until an empty one restores the built-in
// backend.
using TBrowserViewFactory = std::function<std::unique_ptr<IBrowserView>()>;
void SetBrowserViewFactory(TBrowserViewFactory factory);

// Status of a load that could not even start (no web engine, an address
// the view refuses).
inline constexpr int kNavigateRefused = -1;

} // namespace Zeq::Platform
