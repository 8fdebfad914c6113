/*
 * Starts and stops the framework in a fixed order. InitZeqFramework shows the splash, finds out
 * the environment, initializes the context, then starts the legacy part and the context, and
 * closes the splash on success and failure alike. A failed step keeps the context's error text
 * before false is returned. Exit undoes the start, context first and legacy part last.
 */
#include "framework/core/Zeq.h"

#include "framework/core/FrameworkConnections.h"
#include "framework/core/FrameworkContext.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/FrameworkSplash.h"

#include <algorithm>
#include <cctype>

namespace Zeq::Ng {

using Synchronization::CFrameworkLock;

CLegacyFramework& CLegacyFramework::GetInstance()
{
    static CLegacyFramework legacy;
    return legacy;
}

CZeq& CZeq::GetInstance()
{
    static CZeq root;
    return root;
}

// Fetching the legacy object here completes its static before the root's, so at process end it is
// destroyed after the root and the reference stays valid.
CZeq::CZeq()
    : context(CFrameworkContext::GetInstance())
    , legacy(CLegacyFramework::GetInstance())
{
}

std::string CZeq::GetConfigurationOverride(const std::string& sKey, const std::string& sDefault) const
{
    std::string sLower = sKey;
    // Only the requested key is lowered, so a stored key with capitals would not be found. The
    // unsigned char parameter keeps negative char values away from tolower, where they are
    // undefined.
    std::transform(sLower.begin(), sLower.end(), sLower.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto it = configurationOverrides.find(sLower);
    return it == configurationOverrides.end() ? sDefault : it->second;
}

void CZeq::RecordFailure()
{
    CFrameworkLock lock;
    sFrameworkErrorText = context.GetErrorText();
    // The text is passed as an argument, so a percent sign in it is not read as a format.
    context.GetFallbackTrace().Write("%s", sFrameworkErrorText.c_str());
}

bool CZeq::RunFrameworkInit()
{
    bFrameworkResult = context.Init();
    if (!bFrameworkResult) {
        RecordFailure();
    }
    return bFrameworkResult;
}

bool CZeq::RunStart()
{
    AddFrameworkSplashLine("Initializing legacy");
    legacy.Start();
    bFrameworkResult = context.Start();
    if (!bFrameworkResult) {
        RecordFailure();
    }
    return bFrameworkResult;
}

bool CZeq::InitZeqFramework()
{
    ShowFrameworkSplash();
    // Cleared before any step can fail, so Exit still does its work after a failed start.
    bExitDone = false;
    AddFrameworkSplashLine("Getting environment...");
    bTestEnvironment = Ng::IsTestEnvironment(GetLocalIpAddressTable());
    AppendFrameworkSplashLine(bTestEnvironment ? "test" : "production");
    AddFrameworkSplashLine("Running preinitialization...");
    if (!RunFrameworkInit()) {
        CloseFrameworkSplash();
        return false;
    }
    {
        CFrameworkLock lock;
        EnableFrameworkSplashButtons();
        AddFrameworkSplashLine("Preinitialization finished");
    }
    if (!RunStart()) {
        CloseFrameworkSplash();
        return false;
    }
    CFrameworkLock lock;
    CloseFrameworkSplash();
    return true;
}

void CZeq::Exit()
{
    if (bExitDone) {
        return;
    }
    // Set before the stopping begins, so a call made from within it returns at once.
    bExitDone = true;
    {
        // Waits until no other thread holds the lock.
        CFrameworkLock lock;
    }
    context.Exit();
    legacy.Stop();
}

} // namespace Zeq::Ng
