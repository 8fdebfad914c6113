#pragma once
// The main window's way to the contacts readers of other programs and to
// the import dialogs: the first source (the Messenger's contact list), the
// second (the Skype friends importer) and the third (the desktop address
// book). The readers answer the window later with their messages. The
// program's readers that are not there answer that they are not installed.
// UI thread.
#include <memory>
#include <string>

#include "platform/ui/Wnd.h"
#include "platform/winmsg/WindowMessages.h"
#include "ui/import/ImportMode.h"

namespace Zeq::Ng {

enum class EImportSource
{
    Msn,
    Skype,
    Outlook,
    TellAFriend
};

// The readers' answers to the main window: wParam the code, the payload
// the contacts read.
constexpr Platform::UINT kMsnImportMsg = Platform::WM_APP + 10;
constexpr Platform::UINT kSkypeImportMsg = Platform::WM_APP + 11;
constexpr Platform::UINT kOutlookImportMsg = Platform::WM_APP + 13;
// Their codes the window tells apart.
constexpr Platform::WPARAM kImportContactsRead = 1;
constexpr Platform::WPARAM kImportErrorWithText = 2;
constexpr Platform::WPARAM kSkypeNotRunning = 3;
constexpr Platform::WPARAM kMsnNotUsable = 4;

class IContactImports
{
public:
    virtual ~IContactImports() = default;

    // The first source's reader: answers hWnd with kMsnImportMsg.
    virtual void StartMsnReader(Platform::HWND hWnd) = 0;
    // The second source for this user, or only for another user.
    virtual bool IsSkypeInstalled() = 0;
    virtual bool IsSkypeInstalledForOtherUser() = 0;
    // The importer's next step (the window's timer 16).
    virtual void RunSkypeStep() = 0;
    // The third source's two texts of its last error: message and caption.
    virtual void GetOutlookError(std::string& sText, std::string& sCaption) = 0;
    // The third source's first text that goes with its contacts.
    virtual std::string GetOutlookText() = 0;

    // The source's import dialog. Shown: both of its windows exist and one
    // is visible; the window visible: its first window.
    virtual bool IsDialogShown(EImportSource eSource) = 0;
    virtual bool IsDialogWindowVisible(EImportSource eSource) = 0;
    // Both windows exist and the second is visible or the first hidden.
    virtual bool IsDialogBusy(EImportSource eSource) = 0;
    // The dialog starts the mode; an import mode starts its source's reader,
    // which answers hOwner.
    virtual void StartImport(EImportSource eSource, EImportContactsMode eMode, Platform::HWND hOwner) = 0;
    virtual void ShowDialog(EImportSource eSource) = 0;
    // The dialog after its reader failed: in front and ready to try again.
    // The window the failure's message belongs to; nullptr for none.
    virtual Platform::CWnd* ShowFailedRead(EImportSource eSource) = 0;
    virtual void TakeContacts(EImportSource eSource, Platform::TPayloadPtr pContacts, const std::string& sText) = 0;
    // The hidden dialog that adds the friend who recommended the client.
    virtual void SetTellAFriendUser(const std::string& sUserName) = 0;
};

// The program's: no reader of another program is installed. The first
// source's reader answers code 4 (not usable) and the third's code 3 (not
// running); the second is not installed; the dialogs never show.
std::unique_ptr<IContactImports> MakeMissingContactImports();

} // namespace Zeq::Ng
