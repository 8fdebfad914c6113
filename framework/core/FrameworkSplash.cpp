/*
 * Passes splash calls on to the window registered in one atomic pointer. The show, close, text and
 * button calls get it from a helper that also creates the root and checks the option, so texts are
 * formatted only when a window will take them.
 */
#include "framework/core/FrameworkSplash.h"

#include "framework/core/FormatText.h"
#include "framework/core/FrameworkOptions.h"
#include "framework/core/Zeq.h"

#include <atomic>
#include <cstdarg>

namespace Zeq::Ng {
namespace {

// Not owned: whoever registers the window must keep it alive until it is unregistered.
std::atomic<IFrameworkSplash*> g_pSplash {nullptr};

// The window when the splash is on; makes sure the root exists first.
IFrameworkSplash* GetActiveSplash()
{
    // Runs before the option is tested, so the root is created even with the splash off.
    CZeq::GetInstance();
    if (!GetFrameworkOptions().bSplash) {
        return nullptr;
    }
    return g_pSplash.load();
}

} // namespace

void SetFrameworkSplash(IFrameworkSplash* pSplash)
{
    g_pSplash.store(pSplash);
}

void ShowFrameworkSplash()
{
    if (IFrameworkSplash* pSplash = GetActiveSplash()) {
        pSplash->Show();
    }
}

void CloseFrameworkSplash()
{
    if (IFrameworkSplash* pSplash = GetActiveSplash()) {
        pSplash->Close();
    }
}

void SetFrameworkSplashTitle(const char* pszFormat, ...)
{
    if (IFrameworkSplash* pSplash = GetActiveSplash()) {
        va_list args;
        va_start(args, pszFormat);
        const std::string sText = FormatTextV(pszFormat, args);
        va_end(args);
        pSplash->SetTitle(sText);
    }
}

void AddFrameworkSplashLine(const char* pszFormat, ...)
{
    if (IFrameworkSplash* pSplash = GetActiveSplash()) {
        va_list args;
        va_start(args, pszFormat);
        // The window gets a finished string, so it never deals with the argument list.
        const std::string sText = FormatTextV(pszFormat, args);
        va_end(args);
        pSplash->AddLine(sText);
    }
}

void AppendFrameworkSplashLine(const char* pszFormat, ...)
{
    if (IFrameworkSplash* pSplash = GetActiveSplash()) {
        va_list args;
        va_start(args, pszFormat);
        const std::string sText = FormatTextV(pszFormat, args);
        va_end(args);
        pSplash->AppendLine(sText);
    }
}

void SetFrameworkSplashTitleAtStart(const std::string& sTitle)
{
    // Bypasses GetActiveSplash, whose call to CZeq::GetInstance would re-enter the root's
    // creation.
    IFrameworkSplash* pSplash = g_pSplash.load();
    if (pSplash != nullptr && GetFrameworkOptions().bSplash)
        pSplash->SetTitle(sTitle);
}

void EnableFrameworkSplashButtons()
{
    if (IFrameworkSplash* pSplash = GetActiveSplash()) {
        pSplash->EnableButtons();
    }
}

} // namespace Zeq::Ng
