#pragma once
// The program's contacts imports: the three readers (the Messenger's
// list, the Skype friends importer over the desktop's null transport, the
// desktop address book) and one import dialog per purpose, owned by the
// main window. It is also the import the search and add-contact dialogs
// start for an address nobody uses (tell-a-friend), and it takes the
// contact lists other users send. The SMS and direct-call panes' hosts
// keep a number picker each. UI thread.
#include <memory>
#include <string>

#include "ui/app/ContactImports.h"

class CVoipSignalingMessageV2;

namespace Zeq::Ng {

class CZeriDarevoDlg;

std::unique_ptr<IContactImports> MakeContactImportDialogs(CZeriDarevoDlg& window);

// Contact lists other users send over a session of theirs: the
// received-contacts dialog. The program's imports have it, the window's
// tests' stand-ins need not.
class IReceivedContacts
{
public:
    virtual ~IReceivedContacts() = default;
    // A list can be taken while its dialog is not on screen.
    virtual bool CanTakeContactList() = 0;
    // The contacts of one message from sSender; the dialog shows when one
    // of them is new.
    virtual void TakeContactList(const CVoipSignalingMessageV2& message, const std::string& sSender) = 0;
};

// A pane's number picker: the contacts' numbers to tick; "Next >" sends
// the picked ones, joined by the list separator, to the target window as
// a TKernelTextPayload.
class INumberPicker
{
public:
    virtual ~INumberPicker() = default;
    virtual void Show(Platform::HWND hTarget, Platform::UINT uiMsg) = 0;
};

// eMode: SmsContacts (mobile numbers) or DirectCallContacts (home, office
// and mobile numbers).
std::unique_ptr<INumberPicker> MakeNumberPicker(CZeriDarevoDlg& window, EImportContactsMode eMode);

} // namespace Zeq::Ng
