#pragma once
// The first-run wizard over the main window: at start when no account is
// stored (with a taskbar button) and from Help's "Getting Started..."
// (offered while not logged on). While it shows, the window keeps the
// kernel's connection events and a log-on failure for it. UI thread.
#include <string>

#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

class CZeriDarevoDlg;
class CGettingStarted;
class IMainWindowLinks;

inline constexpr Platform::UINT kGettingStartedCommand = 33190;

// Marks the wizard's run for its scope.
class CGettingStartedMark
{
public:
    CGettingStartedMark();
    ~CGettingStartedMark();
    CGettingStartedMark(const CGettingStartedMark&) = delete;
    CGettingStartedMark& operator=(const CGettingStartedMark&) = delete;
};
bool IsGettingStartedRunning();

// The wizard through the window's links, modal, with the run marked and the
// framework lock released.
void RunGettingStarted(CZeriDarevoDlg& window, IMainWindowLinks& links, bool bTaskbar);
// The program's links show it: over the window RunGettingStarted names; its
// bandwidth test replaces a WAN test the window runs.
void ShowGettingStarted();
// The wizard while ShowGettingStarted shows it, else null.
CGettingStarted* GetOpenGettingStarted();

// A log-on failure kept for the wizard instead of a box, and read by it.
void KeepGettingStartedLogonFailure(const std::string& sText, const std::string& sCaption, Platform::UINT uiStyle);
void GetGettingStartedLogonFailure(std::string& sText, std::string& sCaption, Platform::UINT& uiStyle);

} // namespace Zeq::Ng
