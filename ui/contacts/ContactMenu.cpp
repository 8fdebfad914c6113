/*
 * Cuts a loaded resource menu down to the commands that suit the selected contact, editing it in
 * place instead of building a popup from nothing. The row decides the kind of popup first; a set
 * of facts about the selection and the contact then decides which items go, turn grey, get new
 * text or become the default. Nothing is kept between calls, and deleted items don't come back, so
 * each showing needs a freshly loaded menu. Sub-menus are found by text and commands by id,
 * because positions shift with deletions; where a fixed position is used, it relies on the
 * deletions made before it.
 */
#include "ui/contacts/ContactMenu.h"

#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/TranslatedStrings.h"
#include "ui/app/base/ControlTexts.h"
#include "ui/contacts/ContactListModel.h"
#include "util/LabelSettings.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;
using namespace ContactCommand;

namespace {

constexpr uint32_t kDeleteContactsText = 174;
constexpr int32_t kStatusOffline = 2;
constexpr int32_t kVoipType = 4;

// Types 2 and 3 map to strings 204 and 203, so the string id can't be computed from the type. A
// type outside 1 to 5, 0 included, gets string 207.
std::string NumberTypeName(int32_t iType)
{
    switch (iType) {
    case 1: return LoadTranslatedString(202);
    case 2: return LoadTranslatedString(204);
    case 3: return LoadTranslatedString(203);
    case 4: return LoadTranslatedString(205);
    case 5: return LoadTranslatedString(206);
    default: return LoadTranslatedString(207);
    }
}

// The position of the sub-menu item with that text; -1 for none.
int SubMenuPosition(const CMenu& menu, std::string_view sText)
{
    // The match is exact and case-sensitive, and a plain command with the same text is passed
    // over. The result holds only until an item before it is deleted, so callers look it up again
    // after pruning.
    const auto& items = menu.Items();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].pSubMenu != nullptr && items[i].sText == sText)
            return static_cast<int>(i);
    return -1;
}

void RemoveSubMenu(CMenu& menu, std::string_view sText)
{
    // A sub-menu that is already gone leaves the menu unchanged, so callers needn't check for it
    // first.
    if (const int iPosition = SubMenuPosition(menu, sText); iPosition >= 0)
        menu.DeleteMenu(static_cast<UINT>(iPosition), MF_BYPOSITION);
}

void Remove(CMenu& menu, std::initializer_list<UINT> ids)
{
    for (const UINT uiId : ids)
        menu.DeleteMenu(uiId, MF_BYCOMMAND);
}

// The item keeps its grey and default states.
void SetText(CMenu& menu, UINT uiId, const std::string& sText)
{
    // ModifyMenu replaces the item's flags along with its text, so the two states are read first
    // and passed back in. A state of -1 means the menu has no such item, and then nothing is
    // changed.
    const UINT uiState = menu.GetMenuState(uiId, MF_BYCOMMAND);
    if (uiState != static_cast<UINT>(-1))
        menu.ModifyMenu(uiId, MF_BYCOMMAND | MF_STRING | (uiState & (MF_GRAYED | MFS_DEFAULT)), uiId, sText);
}

// Gone for status 100 or without a webpage; else the address follows the text.
void PruneWebpage(CMenu& menu, const TContact& contact)
{
    if (contact.homePage.empty() || contact.status == TContact::kStatusWaitingForApproval) {
        menu.DeleteMenu(kVisitWebpage, MF_BYCOMMAND);
        return;
    }
    SetText(menu, kVisitWebpage, GetTranslatorTexts().Translate("Visit Webpage...") + " [" + contact.homePage + "]");
}

// The "Call This Contact" sub-menu of a contact that may be called.
void PruneCallSubMenu(CMenu& popup, const TContactMenuFacts& facts)
{
    const int iPosition = SubMenuPosition(popup, "Call This Contact");
    if (iPosition < 0)
        return;
    // This refers to the sub-menu inside the popup's own entry, so deleting that entry has to stay
    // the last step.
    CMenu& sub = *popup.GetSubMenu(iPosition);
    const TContact& contact = facts.contact;
    // Set once a default has been chosen. The order of the checks below is the order of
    // preference: computer to computer, then the voip-in number, then the first filled number.
    bool bDefault = false;
    std::string sTarget;
    bool bAccountTarget = false;
    contact.GetCallTarget(sTarget, bAccountTarget);
    const bool bComputer = bAccountTarget;
    if (bComputer)
        bDefault = sub.SetDefaultItem(kComputerToComputer);
    else
        sub.DeleteMenu(kComputerToComputer, MF_BYCOMMAND);
    const bool bVoipIn = !contact.voipInNumber.empty();
    if (!bVoipIn) {
        sub.DeleteMenu(kVoipIn, MF_BYCOMMAND);
    } else {
        // The stored number has no plus sign, so "3120555" becomes "Voip:", a tab and "+3120555".
        // The tab puts the number in the menu's right-hand column.
        SetText(sub, kVoipIn, NumberTypeName(kVoipType) + ":\t+" + contact.voipInNumber);
        if (!bDefault)
            bDefault = sub.SetDefaultItem(kVoipIn);
    }
    // With both entries above the separator deleted, the separator itself is at position 0 and
    // would otherwise open the sub-menu.
    if (!bComputer && !bVoipIn)
        sub.DeleteMenu(0, MF_BYPOSITION);
    bool bNumber = false;
    // One index runs over two lists: the contact's own number slots first, then the phoneNrInfo
    // ones, which start again at slot 0. The command id follows the combined index, so empty slots
    // leave gaps in the ids but not in the menu.
    for (int i = 0; i < CContactListModel::kNumbers; ++i) {
        const bool bFirstSet = i < TContact::kNumberSlots;
        const auto uiSlot = static_cast<size_t>(bFirstSet ? i : i - TContact::kNumberSlots);
        const std::string& sNumber = bFirstSet ? contact.numbers[uiSlot] : contact.phoneNrInfoNumbers[uiSlot];
        const int32_t iType = bFirstSet ? contact.numberTypes[uiSlot] : contact.phoneNrInfoTypes[uiSlot];
        const UINT uiId = kFirstNumber + static_cast<UINT>(i);
        if (sNumber.empty()) {
            sub.DeleteMenu(uiId, MF_BYCOMMAND);
            continue;
        }
        SetText(sub, uiId, NumberTypeName(iType) + ":\t" + sNumber);
        if (!bDefault)
            bDefault = sub.SetDefaultItem(uiId);
        bNumber = true;
    }
    // An offline contact with nothing to call loses the whole sub-menu. If there is a computer or
    // voip-in entry but no number, all number items are gone and the last item is the separator,
    // which is removed.
    if (!bComputer && !bVoipIn && !bNumber && contact.status == kStatusOffline)
        popup.DeleteMenu(static_cast<UINT>(iPosition), MF_BYPOSITION);
    else if ((bComputer || bVoipIn) && !bNumber)
        sub.DeleteMenu(static_cast<UINT>(sub.GetMenuItemCount() - 1), MF_BYPOSITION);
}

void KeepOnlyAddAndCreate(CMenu& popup)
{
    // Both texts must be read before the loop empties the popup, as the two items are then added
    // again under their old ids.
    std::string sAdd;
    std::string sCreate;
    popup.GetMenuString(kAddContact, sAdd, MF_BYCOMMAND);
    popup.GetMenuString(kCreateGroup, sCreate, MF_BYCOMMAND);
    while (popup.GetMenuItemCount() > 0)
        popup.DeleteMenu(0, MF_BYPOSITION);
    popup.AppendMenu(MF_STRING, kAddContact, sAdd);
    popup.AppendMenu(MF_SEPARATOR);
    popup.AppendMenu(MF_STRING, kCreateGroup, sCreate);
}

} // namespace

// No row (-1) still gets the contact popup, which an empty selection reduces to adding a contact
// and creating a group. The row type matters only for contact and most-used rows.
EContactPopup ChooseContactPopup(int32_t iRowKind, int32_t iRowType)
{
    switch (iRowKind) {
    case -1: return EContactPopup::Contact;
    case CContactListModel::kGroup: return EContactPopup::Groups;
    case CContactListModel::kMostUsedHeader: return EContactPopup::MostUsedHeader;
    case CContactListModel::kContact:
    case CContactListModel::kMostUsed:
        return iRowType == static_cast<int32_t>(TContact::kOutlook) ? EContactPopup::NumberOnly
                                                                     : EContactPopup::Contact;
    default: return EContactPopup::None;
    }
}

bool PruneContactPopup(CMenu& popup, const TContactMenuFacts& facts)
{
    popup.DeleteMenu(kReach, MF_BYCOMMAND);
    // Position 0 is the "Call This Contact" sub-menu at this point. If it is deleted later, the
    // default mark goes with it and no other item takes it over.
    popup.SetDefaultItem(0, true);
    if (facts.iSelectedCount <= 0) {
        KeepOnlyAddAndCreate(popup);
        return true;
    }
    const TContact& contact = facts.contact;
    // For several rows only the stored contact's mobile number is looked at; row kind, presence
    // and status play no part. This is also the one path on which kSendVcard survives.
    if (facts.iSelectedCount > 1) {
        RemoveSubMenu(popup, "Call This Contact");
        Remove(popup, {kChat, kCallContact, kModifyContact, kRenameContact, kSendEmail, kVisitWebpage, kSetSpeedDial,
                          kRemoveMostUsed});
        RemoveSubMenu(popup, "View");
        SetText(popup, kDeleteContact, LoadTranslatedString(kDeleteContactsText));
        if (facts.bStored && contact.GetMobileNumber(nullptr, nullptr))
            popup.EnableMenuItem(kSendSms, MF_BYCOMMAND | MF_ENABLED);
        return true;
    }
    // The popup has already been changed here, so after false the caller has to discard it.
    if (!facts.bRow)
        return false;
    if (facts.iRowKind == CContactListModel::kMostUsed) {
        Remove(popup, {kAddContact, kDeleteContact, kCreateGroup});
        popup.EnableMenuItem(kRemoveMostUsed, MF_BYCOMMAND | (facts.uiUsage > 0 ? MF_ENABLED : MF_GRAYED));
        // kCreateGroup was the last item, so its separator now ends the menu and goes too.
        popup.DeleteMenu(static_cast<UINT>(popup.GetMenuItemCount() - 1), MF_BYPOSITION);
    } else {
        popup.DeleteMenu(kRemoveMostUsed, MF_BYCOMMAND);
    }
    if (!facts.bStored) {
        // Deleting the call sub-menu moves the plain kCallContact item to position 0, which the
        // loop spares. The loop runs from the end so that a deletion doesn't shift the positions
        // still to be visited.
        popup.DeleteMenu(0, MF_BYPOSITION);
        for (int i = popup.GetMenuItemCount() - 1; i > 0; --i)
            if (popup.GetMenuItemID(i) != kRemoveMostUsed)
                popup.DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
        return true;
    }
    if (!facts.bPresenceShown)
        popup.DeleteMenu(kChat, MF_BYCOMMAND);
    if (contact.status == TContact::kStatusWaitingForApproval || contact.status == TContact::kStatusAsksForApproval) {
        RemoveSubMenu(popup, "Call This Contact");
        Remove(popup, {kCallContact, kSendSms, kChat, kSendVcard, kSendContacts});
        PruneWebpage(popup, contact);
        popup.DeleteMenu(kSendEmail, MF_BYCOMMAND);
        // Only the first separator goes, the one after the webpage item. Leaving the loop at once
        // also means the shifted positions don't matter.
        for (int i = 0; i < popup.GetMenuItemCount(); ++i) {
            if ((popup.Items()[static_cast<size_t>(i)].uiFlags & MF_SEPARATOR) != 0) {
                popup.DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
                break;
            }
        }
        Remove(popup, {kModifyContact, kSetSpeedDial, kRemoveMostUsed});
    } else {
        const bool bEcho = EqualsIgnoringAsciiCase(contact.userName, GetEchoTestUserName());
        if (contact.kind == TContact::kPhone || bEcho)
            Remove(popup, {kChat, kSendContacts});
        popup.DeleteMenu(kSendVcard, MF_BYCOMMAND);
        // The record's first flag is the chat flag.
        if (!contact.reachFlag3)
            popup.DeleteMenu(kChat, MF_BYCOMMAND);
        // An account contact that isn't online keeps a grey chat item, unless bForceChat leaves it
        // enabled.
        if (contact.kind == TContact::kAccount && !contact.IsOnline() && !facts.bForceChat)
            popup.EnableMenuItem(kChat, MF_BYCOMMAND | MF_GRAYED);
        PruneCallSubMenu(popup, facts);
        popup.DeleteMenu(kCallContact, MF_BYCOMMAND);
        // The sub-menu may just have been deleted for lack of anything to call, so its position is
        // looked up again.
        if (const int iSub = SubMenuPosition(popup, "Call This Contact"); iSub >= 0)
            popup.SetDefaultItem(static_cast<UINT>(iSub), true);
        popup.DeleteMenu(kSendEmail, MF_BYCOMMAND);
        PruneWebpage(popup, contact);
        if (contact.GetMobileNumber(nullptr, nullptr))
            popup.EnableMenuItem(kSendSms, MF_BYCOMMAND | MF_ENABLED);
    }
    // The item sits inside the "View" sub-menu and is reached by its id. The early returns above
    // skip this step.
    if (facts.bNoMessageHistory)
        popup.EnableMenuItem(kMessageHistory, MF_BYCOMMAND | MF_GRAYED);
    return true;
}

void BuildNumberPopup(CMenu& popup, const CMenu& contactPopup, const std::array<std::string, 10>& numbers)
{
    bool bAny = false;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i].empty())
            continue;
        // The id encodes the slot, not the place in the popup: a number in slot 5 gets 32798 even
        // if it is listed second, so the chosen command leads back to the right number.
        const UINT uiId = kFirstNumber + static_cast<UINT>(i);
        popup.AppendMenu(MF_STRING, uiId, numbers[i]);
        if (!bAny)
            popup.SetDefaultItem(uiId);
        bAny = true;
    }
    if (bAny)
        popup.AppendMenu(MF_SEPARATOR);
    // The source popup must still hold these items. PruneContactPopup can remove them, for
    // instance kAddContact on a most-used row, so a popup it has cut is no suitable source.
    CopyMenuItem(popup, contactPopup, kSetSpeedDial);
    popup.AppendMenu(MF_SEPARATOR);
    CopyMenuItem(popup, contactPopup, kAddContact);
    CopyMenuItem(popup, contactPopup, kSendContacts);
    popup.AppendMenu(MF_SEPARATOR);
    CopyMenuItem(popup, contactPopup, kCreateGroup);
}

void PruneGroupPopup(CMenu& popup)
{
    popup.DeleteMenu(kEditGroup, MF_BYCOMMAND);
}

} // namespace Zeq::Ng
