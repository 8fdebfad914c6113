// The contacts pane inside the main window: the selection in the dial
// field, calls from the pane and the SMS pane filled from a row.
#include <gtest/gtest.h>

#include "client/stores/ContactGroupStore.h"
#include "client/stores/ContactStore.h"
#include "client/stores/WallClock.h"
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
