// The contacts pane inside the main window: the selection in the dial
// field, calls from the pane and the SMS pane filled from a row.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/kernel/MostUsedStore.h"
#include "client/stores/ContactGroupStore.h"
#include "client/stores/ContactStore.h"
#include "client/stores/WallClock.h"
#include "platform/TickSource.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/panes/ChildDlgSms.h"

namespace Zeq::Ng {
namespace {

class ContactsPaneWindowTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        links.kernelUi.pContactStore = &m_store;
        pWindow->UseCallSeams(m_kernel, m_factory);
        // Bob online; Pia a phone contact with home and mobile numbers.
        Store("bob", TContact::kAccount, {});
        Store("pia", TContact::kPhone, {"0301234", "", "0612345678", "", ""});
        pWindow->GoOnline();
        auto* pGroup = new TContactGroup();
        pGroup->number = 4;
        pGroup->name = "Friends";
        links.kernelUi.GetContactGroupStore().Put(pGroup);
        pWindow->GetContactsView().RefreshGroup(4);
        pWindow->GetContactsView().RefreshContact("bob", TContact::kAccount, "");
        pWindow->GetContactsView().RefreshContact("pia", TContact::kPhone, "");
        Model().ExpandItem(Model().FindGroup(4), true, false);
        pWindow->ShowPane(1051);
    }
    void TearDown() override
    {
        links.kernelUi.GetContactGroupStore().RemoveAll();
        KernelEventsTest::TearDown();
    }
    void Store(const std::string& sUser, uint32_t uiKind, const std::array<std::string, 5>& numbers)
    {
        auto* pContact = new TContact();
        pContact->userName = sUser;
        pContact->kind = uiKind;
        pContact->status = TContact::kStatusOnline;
        pContact->groupMask = 1ULL << 4;
        pContact->numbers = numbers;
        m_store.Put(pContact);
    }
    CChildDlgContacts& Pane()
    {
        return static_cast<CChildDlgContacts&>(*pWindow->GetPane(CZeriDarevoDlg::kContactsPaneIndex));
    }
    CContactListModel& Model() { return Pane().GetList().Model(); }
    void DoubleClick()
    {
        NMHDR notice {Pane().GetList().GetSafeHwnd(), CChildDlgContacts::kListId, NM_DBLCLK};
        Pane().SendMessage(WM_NOTIFY, CChildDlgContacts::kListId, reinterpret_cast<LPARAM>(&notice));
    }

    CTestWallClock m_clock {1'700'000'000};
    CContactStore m_store {m_clock};
    CFakeCallKernel m_kernel {log};
    CFakeCallFactory m_factory {log};
};

// Selecting bob puts him into the dial field, and the Call button calls
// him; a double-click on the phone contact calls her number.
TEST_F(ContactsPaneWindowTest, TheSelectedContactIsDialledAndCalled)
{
    Model().SelectItem(Model().FindContact("bob", TContact::kAccount), true);
    EXPECT_EQ(pWindow->GetDialNumber(), "bob");
    pWindow->SendMessage(WM_COMMAND, MAKEWPARAM(1029, 0), 0);
    EXPECT_EQ(m_factory.last.sDestination, "bob");

    Model().SelectItem(Model().FindContact("pia", TContact::kPhone), true);
    EXPECT_EQ(pWindow->GetDialNumber(), "0301234");
    DoubleClick();
    EXPECT_EQ(m_factory.last.sDestination, "0301234");
    Model().SelectItem(Model().FindGroup(4), true);
    EXPECT_EQ(pWindow->GetDialNumber(), "") << "a group header names nobody";
}

// With the dial field emptied the Call button calls the selected contact;
// the direct-call button calls the contact only while the dial field names
// it, and otherwise the dial text.
TEST_F(ContactsPaneWindowTest, CallButtonsCallTheSelectedContact)
{
    CTestTickSource clock {100000};
    CScopedTickSource useClock {clock};
    // The own number that phone-to-phone calls ring first.
    profile.WriteProfileString("Click2Call\\" + m_kernel.sUserName, "Cli", "+31200000001");
    Model().SelectItem(Model().FindContact("pia", TContact::kPhone), true);
    auto press = [&](UINT uiButton, const std::string& sDialText) {
        clock.Advance(2000);
        pWindow->SetDialNumber(sDialText);
        log.clear();
        pWindow->SendMessage(WM_COMMAND, MAKEWPARAM(uiButton, 0), 0);
        const auto it = std::find_if(log.begin(), log.end(), [](const std::string& sLine) {
            return sLine.rfind("service ", 0) == 0 || sLine.rfind("click2call ", 0) == 0;
        });
        return it != log.end() ? it->substr(0, it->find(' ')) + " " + it->substr(it->rfind(' ') + 1) : "";
    };
    pWindow->SetDialNumber("");
    pWindow->UpdateCallButtons();
    EXPECT_TRUE(pWindow->GetDlgItem(1029)->IsWindowEnabled());
    EXPECT_EQ(press(1029, ""), "service 0301234");
    EXPECT_EQ(press(1099, "0207777"), "click2call 0207777") << "the dial text, not the contact";
    EXPECT_EQ(press(1099, "pia"), "click2call 0301234") << "the contact the dial field names";
    // Another pane: the selection is not the window's.
    pWindow->ShowPane(1055);
    EXPECT_EQ(press(1029, ""), "");
}

// Started calls count in the most-used store: a number (no home country
// here, so it names no contact) under itself, a user name under its
// contact; both show in the most-used group.
TEST_F(ContactsPaneWindowTest, StartedCallsShowInTheMostUsedGroup)
{
    CTestTickSource clock {100000};
    CScopedTickSource useClock {clock};
    CMostUsedStore& store = links.kernelUi.GetMostUsedStore();
    store.RemoveAll();
    for (const char* pszDial : {"0301234", "bob", "0301234"}) {
        clock.Advance(2000);
        pWindow->SetDialNumber(pszDial);
        pWindow->SendMessage(WM_COMMAND, MAKEWPARAM(1029, 0), 0);
    }
    TMostUsedEntry entry;
    ASSERT_TRUE(store.Find("0301234", CVoipCommonTypes::NoCountry, 0, entry));
    EXPECT_EQ(entry.uiUsageCount, 2u);
    ASSERT_TRUE(store.Find("bob", CVoipCommonTypes::NoCountry, TContact::kAccount, entry));
    EXPECT_EQ(entry.uiUsageCount, 1u);
    const CContactListModel::TItem* pHeader = Model().GetMostUsedGroup();
    ASSERT_EQ(pHeader->children.size(), 2u);
    std::vector<std::string> shown;
    for (const CContactListModel::TItem* pItem : pHeader->children)
        shown.push_back((CContactListModel::GetUserName(pItem).empty() ? CContactListModel::GetDestination(pItem)
                                                                        : CContactListModel::GetUserName(pItem))
            + " " + std::to_string(CContactListModel::GetUsage(pItem)));
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string> {"0301234 2", "bob 1"}));
    store.RemoveAll();
}

// A row's SMS mark puts the contact's mobile number into the SMS pane.
TEST_F(ContactsPaneWindowTest, TheSmsMarkFillsTheSmsPane)
{
    CContactListCtrl::TContactRef pia {"pia", static_cast<int32_t>(TContact::kPhone)};
    Pane().SendMessage(CChildDlgContacts::kListMessages[CContactListCtrl::kSmsMarkClicked], 0,
        reinterpret_cast<LPARAM>(&pia));
    EXPECT_EQ(pWindow->GetSmsPane().GetRecipientText(), "pia <0612345678>");
    EXPECT_EQ(pWindow->GetCurrentPane(), 1054u);
}

} // namespace
} // namespace Zeq::Ng
