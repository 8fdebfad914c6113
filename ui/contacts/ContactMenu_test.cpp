/*
 * Checks the contact popups against the real menu resource, without opening a window. Each menu is
 * turned into a list of strings that shows item order, sub-menus, grey items and defaults, so one
 * comparison covers everything the pruning can change. Small builders supply contacts and row
 * facts, and the main test runs a table of them through the pruning code, loading the menu again
 * for each case because pruning can't be undone. The expected texts are those of the installed
 * resources, so a change to a menu or string there has to be followed here.
 */
#include "ui/contacts/ContactMenu.h"

#include <gtest/gtest.h>

#include "resources/ClientResources.h"
#include "ui/contacts/ContactListModel.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using Items = std::vector<std::string>;

// Each item as "text", "-" for a separator, "(grey)" and "(default)" added;
// a sub-menu as "text[item|item]".
Items Describe(const CMenu& menu)
{
    // A sub-menu is described by the same function, so its separators and states show up inside
    // the brackets too. Marks come after the closing bracket and belong to the entry itself, as in
    // "Call This Contact[...] (default)".
    Items items;
    for (const CMenu::TItem& item : menu.Items()) {
        std::string sItem = (item.uiFlags & MF_SEPARATOR) != 0 ? "-" : item.sText;
        if (item.pSubMenu != nullptr) {
            std::string sSub;
            for (const std::string& sInner : Describe(*item.pSubMenu))
                sSub += (sSub.empty() ? "" : "|") + sInner;
            sItem += "[" + sSub + "]";
        }
        if ((item.uiFlags & MF_GRAYED) != 0)
            sItem += " (grey)";
        if ((item.uiFlags & MFS_DEFAULT) != 0)
            sItem += " (default)";
        items.push_back(sItem);
    }
    return items;
}

// Gives each test its own loaded copy of the menu resource, as googletest builds a new fixture
// object for every test. One test's deletions therefore can't reach another.
class ContactMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The resources have to be installed before LoadMenu can find the menu.
        Resources::InstallClientResources();
        ASSERT_TRUE(m_menu.LoadMenu(kContactPopupMenus));
    }
    // The result is dereferenced unchecked, so the position must be that of a sub-menu. The
    // reference is into m_menu, and pruning through it changes the fixture's menu.
    CMenu& Popup(int iPosition) { return *m_menu.GetSubMenu(iPosition); }

    CMenu m_menu;
};

// The reach flag is set because the pruning removes the chat item without it, which would hide the
// other reasons for losing chat that the cases are about.
TContact Contact(const std::string& sUser, uint32_t uiKind, int32_t iStatus)
{
    TContact contact;
    contact.userName = sUser;
    contact.kind = uiKind;
    contact.status = iStatus;
    contact.reachFlag3 = true;
    return contact;
}

// Describes the ordinary case: one selected row in an open group, held by the store, with its
// presence shown. Tests copy the result and change single facts, so each difference in the popup
// has one cause.
TContactMenuFacts OneRow(const TContact& contact, int32_t iKind = CContactListModel::kContact)
{
    TContactMenuFacts facts;
    facts.iSelectedCount = 1;
    facts.bRow = true;
    facts.iRowKind = iKind;
    facts.bPresenceShown = true;
    facts.bStored = true;
    facts.contact = contact;
    return facts;
}

// The popups the pane cuts sit at these positions of menu 138.
TEST_F(ContactMenuTest, ThePanesPopupsSitAtTheirPositions)
{
    // The pruning code finds popups by fixed position, so a menu inserted into the resource would
    // silently give a row the wrong one. Comparing the titles catches that.
    const std::pair<int, const char*> positions[] = {{2, "#Contacts popup"}, {4, "#Search popup"},
        {7, "ContactGroups popup"}, {8, "Most used contacts group popup"}, {9, "Call This Contact"}};
    for (const auto& [iPosition, pszText] : positions) {
        std::string sText;
        m_menu.GetMenuString(static_cast<UINT>(iPosition), sText, MF_BYPOSITION);
        EXPECT_EQ(sText, pszText) << iPosition;
        EXPECT_NE(m_menu.GetSubMenu(iPosition), nullptr) << iPosition;
    }
    EXPECT_EQ(Describe(Popup(kGroupsPopupPosition)), (Items {"Add Contact...", "-", "Rename Group...", "Edit Group...",
                                                        "Delete Group", "-", "Create Subgroup..."}));
    // Deleting the edit item leaves both separators in place, since other commands still stand on
    // either side of them.
    PruneGroupPopup(Popup(kGroupsPopupPosition));
    EXPECT_EQ(Describe(Popup(kGroupsPopupPosition)),
        (Items {"Add Contact...", "-", "Rename Group...", "Delete Group", "-", "Create Subgroup..."}));
    EXPECT_EQ(Describe(Popup(kMostUsedPopupPosition)), (Items {"Clear List"}));
}

TEST_F(ContactMenuTest, WhichPopupARowGets)
{
    struct TCase
    {
        int32_t iKind;
        int32_t iType;
        EContactPopup ePopup;
    };
    // The type is varied only for contact and most-used rows, where type 3 switches to the
    // number-only popup. Kind 4 stands for a row kind that has no popup.
    const TCase cases[] = {
        {-1, 0, EContactPopup::Contact},
        {CContactListModel::kGroup, 0, EContactPopup::Groups},
        {CContactListModel::kMostUsedHeader, 0, EContactPopup::MostUsedHeader},
        {CContactListModel::kContact, 1, EContactPopup::Contact},
        {CContactListModel::kContact, 2, EContactPopup::Contact},
        {CContactListModel::kContact, 3, EContactPopup::NumberOnly},
        {CContactListModel::kMostUsed, 0, EContactPopup::Contact},
        {CContactListModel::kMostUsed, 3, EContactPopup::NumberOnly},
        {4, 1, EContactPopup::None},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ChooseContactPopup(c.iKind, c.iType), c.ePopup) << c.iKind << " " << c.iType;
}

// The contact popup for each kind of row the Part names.
TEST_F(ContactMenuTest, TheContactPopupKeepsWhatTheRowAllows)
{
    // Has every way of being called at once: account, voip-in number and a number in each of the
    // two lists. Computer to computer must win the default, and "0409" from the second list must
    // come after "0301" from the first.
    const TContact online = [] {
        TContact c = Contact("bob", TContact::kAccount, 3);
        c.voipInNumber = "3120555";
        c.numbers[0] = "0301";
        c.numberTypes[0] = 3;
        c.phoneNrInfoNumbers[2] = "0409";
        c.homePage = "http://bob.example";
        return c;
    }();
    // Offline, but with numbers, so the call sub-menu has to stay. Slots 0 and 2 are empty and
    // must leave no gap, and slot 1 becomes the default. No types are set, so the labels "Office"
    // and "Voip" come from the contact's initial values.
    const TContact phone = [] {
        TContact c = Contact("Pia Meyer", TContact::kPhone, 2);
        c.numbers[1] = "0301";
        c.numbers[3] = "0303";
        return c;
    }();
    // Presence is left unset, as a multiple selection doesn't look at it. The stored contact's
    // mobile number is what enables the SMS item.
    TContactMenuFacts several;
    several.iSelectedCount = 3;
    several.bRow = true;
    several.bStored = true;
    several.contact = online;
    // A most-used entry without a stored contact, so only calling it and removing it from the list
    // can remain.
    TContactMenuFacts unknownNumber;
    unknownNumber.iSelectedCount = 1;
    unknownNumber.bRow = true;
    unknownNumber.iRowKind = CContactListModel::kMostUsed;
    unknownNumber.uiUsage = 2;
    // Without numbers or a voip-in number, and offline, this contact loses the call sub-menu and
    // keeps a grey chat item. The forced copy differs only in that chat is enabled.
    TContactMenuFacts offline = OneRow(Contact("carl", TContact::kAccount, 2));
    TContactMenuFacts forced = offline;
    forced.bForceChat = true;
    // Status 101 keeps the webpage item, while status 100 would drop it even with an address set.
    TContactMenuFacts pending = OneRow(Contact("dora", TContact::kAccount, 101));
    pending.contact.homePage = "dora.example";
    // Two independent facts in one case: the missing presence removes chat, and the missing
    // history file turns the history item grey inside "View".
    TContactMenuFacts noPresence = OneRow(online);
    noPresence.bPresenceShown = false;
    noPresence.bNoMessageHistory = true;
    // A usage of 1 is enough to enable removal from the list. The neverUsed case below covers 0,
    // where the item stays but is grey.
    TContactMenuFacts mostUsedContact = OneRow(phone, CContactListModel::kMostUsed);
    mostUsedContact.uiUsage = 1;
    TContactMenuFacts neverUsed = unknownNumber;
    neverUsed.uiUsage = 0;
    // A stored contact and a count of 1 aren't enough without an open row, so the pruning must
    // return false.
    TContactMenuFacts notInGroup = OneRow(online);
    notInGroup.bRow = false;

    const Items view = {"-", "View[Profile...|Message History...]"};
    struct TCase
    {
        const char* pszName;
        TContactMenuFacts facts;
        bool bShown;
        Items expected;
    };
    const TCase cases[] = {
        {"empty space", TContactMenuFacts {}, true, {"Add Contact...", "-", "Create New Group..."}},
        {"several", several, true,
            {"Send an SMS message...", "-", "Add Contact...", "Delete contacts...", "-", "Send Contacts...",
                "Send as vCard...", "-", "Create New Group..."}},
        {"online account", OneRow(online), true,
            {"Call This Contact[Computer to computer (default)|Voip:\t+3120555|-|Mobile:\t0301|Mobile:\t0409] (default)",
                "Send an SMS message...", "Chat...", "Visit Webpage... [http://bob.example]", "-", "Rename Contact...",
                "Modify Contact...", "Add Contact...", "Delete Contact...", "Set Speed-Dial...", "-",
                "View[Profile...|Message History...]", "Send Contacts...", "-", "Create New Group..."}},
        {"no presence shown, no history", noPresence, true,
            {"Call This Contact[Computer to computer (default)|Voip:\t+3120555|-|Mobile:\t0301|Mobile:\t0409] (default)",
                "Send an SMS message...", "Visit Webpage... [http://bob.example]", "-", "Rename Contact...",
                "Modify Contact...", "Add Contact...", "Delete Contact...", "Set Speed-Dial...", "-",
                "View[Profile...|Message History... (grey)]", "Send Contacts...", "-", "Create New Group..."}},
        {"phone contact, numbers at 1 and 3", OneRow(phone), true,
            {"Call This Contact[Office:\t0301 (default)|Voip:\t0303] (default)", "Send an SMS message... (grey)", "-",
                "Rename Contact...", "Modify Contact...", "Add Contact...", "Delete Contact...", "Set Speed-Dial...",
                "-", "View[Profile...|Message History...]", "-", "Create New Group..."}},
        {"echo contact", OneRow(Contact("RIVA123", TContact::kAccount, 3)), true,
            {"Call This Contact[Computer to computer (default)] (default)", "Send an SMS message... (grey)", "-",
                "Rename Contact...", "Modify Contact...", "Add Contact...", "Delete Contact...", "Set Speed-Dial...",
                "-", "View[Profile...|Message History...]", "-", "Create New Group..."}},
        {"offline account, nothing to dial", offline, true,
            {"Send an SMS message... (grey)", "Chat... (grey)", "-", "Rename Contact...", "Modify Contact...", "Add Contact...", "Delete Contact...",
                "Set Speed-Dial...", "-", "View[Profile...|Message History...]", "Send Contacts...", "-",
                "Create New Group..."}},
        {"offline account, forcechat", forced, true,
            {"Send an SMS message... (grey)", "Chat...", "-", "Rename Contact...", "Modify Contact...", "Add Contact...", "Delete Contact...",
                "Set Speed-Dial...", "-", "View[Profile...|Message History...]", "Send Contacts...", "-",
                "Create New Group..."}},
        {"asks for approval", pending, true,
            {"Visit Webpage... [dora.example]", "Rename Contact...", "Add Contact...", "Delete Contact...", "-",
                "View[Profile...|Message History...]", "-", "Create New Group..."}},
        {"unknown most-used number", unknownNumber, true, {"Call Contact", "Remove from 'most used list'"}},
        {"unknown most-used number, never used", neverUsed, true,
            {"Call Contact", "Remove from 'most used list' (grey)"}},
        {"most-used phone contact", mostUsedContact, true,
            {"Call This Contact[Office:\t0301 (default)|Voip:\t0303] (default)", "Send an SMS message... (grey)", "-",
                "Rename Contact...", "Modify Contact...", "Set Speed-Dial...", "Remove from 'most used list'", "-",
                "View[Profile...|Message History...]"}},
        {"selected row in a closed group", notInGroup, false, {}},
    };
    for (const TCase& c : cases) {
        CMenu menu;
        // The fixture's menu can't be shared by the cases, as the first one would leave it cut for
        // the rest.
        ASSERT_TRUE(menu.LoadMenu(kContactPopupMenus));
        CMenu& popup = *menu.GetSubMenu(kContactsPopupPosition);
        EXPECT_EQ(PruneContactPopup(popup, c.facts), c.bShown) << c.pszName;
        // A popup that isn't to be shown has no defined contents, so only the return value is
        // checked for it.
        if (c.bShown) {
            EXPECT_EQ(Describe(popup), c.expected) << c.pszName;
        }
    }
}

// An offline account contact with nothing to dial loses the call sub-menu;
// a number-only row's popup lists its numbers first.
TEST_F(ContactMenuTest, NothingToDialAndNumberOnlyRows)
{
    // A phone contact this time, to show that the sub-menu goes for that kind as well. The SMS
    // item, grey for lack of a mobile number, then moves to the front.
    TContactMenuFacts facts = OneRow(Contact("erik", TContact::kPhone, 2));
    PruneContactPopup(Popup(kContactsPopupPosition), facts);
    EXPECT_EQ(Describe(Popup(kContactsPopupPosition)).front(), "Send an SMS message... (grey)");

    // A second menu is needed because the pruning above removed kSendContacts from the fixture's
    // popup, and the number popup has to copy that item.
    CMenu contacts;
    ASSERT_TRUE(contacts.LoadMenu(kContactPopupMenus));
    // Slots 2 and 5 are filled, so list position and slot differ for both numbers; the slots not
    // written out are empty strings.
    const std::array<std::string, 10> numbers {"", "", "+49301", "", "", "+49305"};
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    BuildNumberPopup(popup, *contacts.GetSubMenu(kContactsPopupPosition), numbers);
    EXPECT_EQ(Describe(popup), (Items {"+49301 (default)", "+49305", "-", "Set Speed-Dial...", "-", "Add Contact...",
                                   "Send Contacts...", "-", "Create New Group..."}));
    // The second entry comes from slot 5, so its id is 32793 + 5 = 32798 and not 32794.
    EXPECT_EQ(popup.GetMenuItemID(1), ContactCommand::kFirstNumber + 5);
    // With no numbers the popup must not open with a separator, so the speed-dial item comes
    // first.
    CMenu bare;
    ASSERT_TRUE(bare.CreatePopupMenu());
    BuildNumberPopup(bare, *contacts.GetSubMenu(kContactsPopupPosition), {});
    EXPECT_EQ(Describe(bare).front(), "Set Speed-Dial...");
}

} // namespace
} // namespace Zeq::Ng
