#pragma once
// The framework's splash entry points. The splash window belongs to the
// user-interface layer, which registers it with SetFrameworkSplash; every
// entry point does nothing while the framework options switch the splash off
// or no window is registered. Any thread may call: the window hands the texts
// to its own thread.
#include <string>

namespace Zeq::Ng {

class IFrameworkSplash
{
public:
    virtual ~IFrameworkSplash() = default;
    // Starts the splash window and returns when it is ready.
    virtual void Show() = 0;
    // Closes the window after its short delay.
    virtual void Close() = 0;
    virtual void SetTitle(const std::string& sTitle) = 0;
    virtual void AddLine(const std::string& sLine) = 0;
    virtual void AppendLine(const std::string& sText) = 0;
    // Enables the "Show Logfile" and "Show Tracefile" buttons.
    virtual void EnableButtons() = 0;
};

// The registered window; nullptr unregisters it. Set before the framework starts.
void SetFrameworkSplash(IFrameworkSplash* pSplash);

void ShowFrameworkSplash();
void CloseFrameworkSplash();
void SetFrameworkSplashTitle(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void AddFrameworkSplashLine(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void AppendFrameworkSplashLine(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void EnableFrameworkSplashButtons();
// The start-up's title: as SetFrameworkSplashTitle, but it does not make the
// framework's root first, as it runs while the root is being made.
void SetFrameworkSplashTitleAtStart(const std::string& sTitle);

} // namespace Zeq::Ng
