#pragma once
// What the user search, its results, the add-contact dialog and the
// support-chat lookup ask of the kernel, the stores and the main window;
// the program's are over
// GetKernel() and the main window, tests give stand-ins. GUI thread.
#include <cstdint>
#include <string>

#include "platform/winmsg/WindowMessages.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

struct TContact;

class ISearchKernel
{
public:
    virtual ~ISearchKernel() = default;
    virtual bool IsLoggedOn() = 0;
    // Answers come to the window as the message, the query id in the high
    // word of wParam; false when not logged on or nothing was sent.
    virtual bool SearchUsers(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId,
        const CVoipSignalingMessageV2::IESearchInfoV2& search) = 0;
    // The add-contact request; its answer comes to the window as the
    // message, the query id in the high word of wParam.
    virtual bool AddContact(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, const TContact& contact) = 0;
    virtual bool IsRequestPending(uint16_t uiQueryId) = 0;
    virtual void CancelRequest(uint16_t uiQueryId) = 0;
    // A copy of the stored contact; false when there is none.
    virtual bool FindContact(const std::string& sUserName, uint32_t uiKind, TContact& contact) = 0;
    // The account's user name, as stored.
    virtual std::string GetAccountUserName() = 0;
    // The id of the lookup of the user sent to the server (its answer comes
    // to the window as the message); empty when nothing was sent.
    virtual std::string SendSessionRequest(const std::string& sUserName, Platform::HWND hWnd, Platform::UINT uiMsg) = 0;
};

// Over the process-wide kernel and account store.
ISearchKernel& GetSearchKernel();

// The main window's part in the results' commands.
class ISearchOwner
{
public:
    virtual ~ISearchOwner() = default;
    // Asks the user for the request text and sends the contact request.
    virtual void AskAddContact(const TContact& contact) = 0;
    virtual void CallContact(const TContact& contact) = 0;
    // Shows the contact in the profile dialog; bOfferAdd offers "Add contact".
    virtual void ShowContactProfile(const TContact& contact, bool bOfferAdd) = 0;
    virtual bool IsContactProfileVisible() = 0;
    virtual void CloseContactProfileDialog() = 0;
    // The logged-on user's own profile record.
    virtual void GetOwnProfile(TContact& contact) = 0;
};

// The import dialog of the contacts importer, as the search and add-contact
// dialogs start it; the importer installs its own.
class IContactsImport
{
public:
    static constexpr int kTellAFriend = 3;
    virtual ~IContactsImport() = default;
    // For kTellAFriend the address to invite.
    virtual void StartImport(int iMode, const std::string& sInvitationAddress) = 0;
};

// The installed one; until an importer installs one, a start is only traced.
IContactsImport& GetContactsImport();
// nullptr takes the installed one out; it must outlive its installation.
void SetContactsImport(IContactsImport* pImport);

} // namespace Zeq::Ng
