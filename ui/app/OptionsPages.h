#pragma once
// What the options sheet's pages show and give back, and the two modal
// dialogs of the options: the sheet and the audio wizard. The main window
// fills the pages, runs the sheet and applies what the user accepted; the
// dialogs themselves implement IOptionsDialogs. UI thread.
#include <string>

#include "client/stores/Contact.h"
#include "ui/app/AppOptions.h"

namespace Zeq::Platform {
class CWnd;
}

namespace Zeq::Ng {

struct TOptionsPages
{
    // The window's options, each on its page.
    TAppOptions options;
    // The Advanced page: whether callto: links open this program now, and
    // the text shown with the chat style.
    bool bCalltoRegistered = false;
    std::string sChatStyleText;
    bool bShowMostUsedContactList = true;
    int iMaxMostUsedContactListItems = 0;
    // The Connection page's proxy values of the account.
    bool bProxyAuthentication = false;
    std::string sProxyUsername;
    std::string sProxyPassword;
    // The connection server the user may type on the Connection page.
    std::string sManualGateway;
    // The call-settings page edits the first copy of the own record; the
    // second shows whether it changed.
    TContact ownContact;
    TContact ownContactCopy;
    // The voicemail page, of the account.
    bool bVoiceMailEnabled = false;
    int iVoiceMailDelay = 0;
    bool bNotifyBySms = false;
    std::string sNotifyNumbers;
    bool bRemotePlayback = false;
    std::string sRemotePlaybackNumbers;
    bool bUseCustomWelcomeMessage = false;
};

class IOptionsDialogs
{
public:
    virtual ~IOptionsDialogs() = default;
    // The sheet opens on iStartPage (-1: the page shown last); true when
    // the user accepted, with the pages' values.
    virtual bool RunOptionsSheet(Platform::CWnd& owner, int iStartPage, TOptionsPages& pages) = 0;
    // The wizard starts from these devices; true when the user accepted
    // its choices, which replace them.
    virtual bool RunAudioWizard(Platform::CWnd& owner, std::string& sInput, std::string& sOutput, std::string& sRing)
        = 0;
};

} // namespace Zeq::Ng
