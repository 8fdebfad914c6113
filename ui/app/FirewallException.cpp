/*
 * Puts the program on the firewall's exception list if it is missing there, then makes sure that
 * exceptions are allowed at all, and shows a message for a step that failed while the firewall is
 * on.
 */
#include "ui/app/FirewallException.h"

#include <string>

#include "framework/net/FirewallControl.h"
#include "ui/app/base/MessageBoxMemory.h"
#include "util/FileVersion.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

namespace {

constexpr const char* kAddFailedKey = "FireWall axceptionlist add failed";
constexpr const char* kAddFailedText
    = "Sorry, adjustment of the firewall failed, please verify your exceptionlist in the Windows firewall";
constexpr const char* kAllowFailedText = "Sorry, adjustment of the firewall failed, please modify the settings manually";
constexpr const char* kFailedCaption = "Firewall modification failed";

} // namespace

void AddFirewallException()
{
    CFirewallControl firewall;
    std::string sError;
    if (!firewall.Init(sError)) {
        firewall.Cleanup();
        return;
    }
    const std::string sPath = GetOwnExecutablePath();
    // The order of the conditions matters: authorizing is tried only for a program not yet listed,
    // and its failure is told only if the firewall is enabled.
    if (!firewall.IsApplicationAuthorized(sPath) && !firewall.AuthorizeApplication(sPath, GetProductName())
        && firewall.IsFirewallEnabled())
        MemoryMessageBox(nullptr, kAddFailedKey, kAddFailedText, kFailedCaption, Platform::MB_ICONERROR | MB_DONOTSHOWAGAIN);
    // This is checked apart from the step above, since a listed program gains nothing while the
    // firewall ignores its exceptions.
    if (firewall.IsFirewallEnabled() && !firewall.AreExceptionsAllowed() && !firewall.AllowExceptions())
        MemoryMessageBox(nullptr, "", kAllowFailedText, kFailedCaption, Platform::MB_ICONERROR | MB_DONOTSHOWAGAIN);
    firewall.Cleanup();
}

} // namespace Zeq::Ng
