#pragma once
// The contacts pane's popups, cut from the pop-up menus of resource 138:
// which popup a row gets and which of its items stay for the row, the
// contact behind it and the selection. Works on the menu's items only, so
// it runs without a display. UI thread.
#include <array>
#include <cstdint>
#include <string>

#include "client/stores/Contact.h"
#include "platform/ui/Menu.h"

namespace Zeq::Ng {

// The pop-up menus' resource and the positions of the pane's ones in it.
inline constexpr Platform::UINT kContactPopupMenus = 138;
inline constexpr int kContactsPopupPosition = 2;
inline constexpr int kGroupsPopupPosition = 7;
inline constexpr int kMostUsedPopupPosition = 8;

// The popups' command ids.
namespace ContactCommand {
inline constexpr Platform::UINT kComputerToComputer = 32956;
inline constexpr Platform::UINT kVoipIn = 32939;
// "#Phonenumber 0" to "#Phonenumber 9".
inline constexpr Platform::UINT kFirstNumber = 32793;
inline constexpr Platform::UINT kLastNumber = 32802;
inline constexpr Platform::UINT kCallContact = 32780;
inline constexpr Platform::UINT kSendSms = 33110;
inline constexpr Platform::UINT kChat = 32953;
inline constexpr Platform::UINT kSendEmail = 32818;
inline constexpr Platform::UINT kVisitWebpage = 32831;
inline constexpr Platform::UINT kRenameContact = 33121;
inline constexpr Platform::UINT kModifyContact = 32779;
inline constexpr Platform::UINT kAddContact = 32777;
inline constexpr Platform::UINT kDeleteContact = 32778;
inline constexpr Platform::UINT kSetSpeedDial = 32962;
inline constexpr Platform::UINT kRemoveMostUsed = 33174;
inline constexpr Platform::UINT kProfile = 32922;
inline constexpr Platform::UINT kMessageHistory = 33115;
inline constexpr Platform::UINT kSendContacts = 32935;
inline constexpr Platform::UINT kSendVcard = 33183;
inline constexpr Platform::UINT kCreateGroup = 33147;
inline constexpr Platform::UINT kReach = 32879;
inline constexpr Platform::UINT kGroupAddContact = 33151;
inline constexpr Platform::UINT kRenameGroup = 33152;
inline constexpr Platform::UINT kEditGroup = 33143;
inline constexpr Platform::UINT kDeleteGroup = 33146;
inline constexpr Platform::UINT kCreateSubgroup = 33145;
inline constexpr Platform::UINT kClearMostUsed = 33168;
} // namespace ContactCommand

enum class EContactPopup { None, Contact, Groups, MostUsedHeader, NumberOnly };

// By the selected row's kind (CContactListModel's, -1 for no row) and type.
EContactPopup ChooseContactPopup(int32_t iRowKind, int32_t iRowType);

// What the contact popup depends on.
struct TContactMenuFacts
{
    int iSelectedCount = 0;
    // A selected row in an open group, its kind (0 contact, 2 most-used),
    // its presence-shown flag and usage.
    bool bRow = false;
    int32_t iRowKind = 0;
    bool bPresenceShown = false;
    uint32_t uiUsage = 0;
    // The row's contact, when the store holds it.
    bool bStored = false;
    TContact contact;
    bool bForceChat = false;
    // The contact's chat history file is known to be missing.
    bool bNoMessageHistory = false;
};

// Prunes the contact popup (a copy of position 2) for the facts; false when
// no popup is to be shown.
bool PruneContactPopup(Platform::CMenu& popup, const TContactMenuFacts& facts);

// Fills an empty popup with the row's numbers (ids 32793 + position, the
// number as text, the first the default) and copies of the contact popup's
// speed-dial, add-contact, send-contacts and create-group items.
void BuildNumberPopup(Platform::CMenu& popup, const Platform::CMenu& contactPopup,
    const std::array<std::string, 10>& numbers);

// "Edit Group..." goes.
void PruneGroupPopup(Platform::CMenu& popup);

} // namespace Zeq::Ng
