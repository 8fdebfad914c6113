// Contacts > "Send Contacts to a Contact..." and the contacts pane's "Send
// Contacts...": the send-contacts window with the stored contacts, while
// logged on only.
#include <gtest/gtest.h>

#include "client/stores/ContactStore.h"
#include "client/stores/WallClock.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/MainWindowContactDialogs.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/contacts/SendContactsDlg.h"

namespace Zeq::Ng {
namespace {

constexpr Platform::UINT kSendContactsCommand = 32930;

// Gives the window a store with two account contacts, bob and carol. Nobody is logged on until a
// test sets sLoggedOnUser.
class SendContactsTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        links.kernelUi.pContactStore = &store;
        for (const char* pszName : {"bob", "carol"}) {
            auto* pContact = new TContact();
            pContact->kind = TContact::kAccount;
            pContact->userName = pszName;
            store.Put(pContact);
        }
    }
    // Collects the texts from the first row to the last, so a comparison checks their order as
    // well as their content.
    std::vector<std::string> Rows(Platform::CListBox& list)
    {
        std::vector<std::string> rows;
        for (int i = 0; i < list.GetCount(); ++i) {
            std::string sText;
            list.GetText(i, sText);
            rows.push_back(sText);
        }
        return rows;
    }

    // Declared before the store, which is constructed with it. Members are destroyed in reverse
    // order, so the clock outlives the store.
    CTestWallClock clock {1'700'000'000};
    CContactStore store {clock};
};

TEST_F(SendContactsTest, TheMenuAndThePaneOpenTheWindowWhileLoggedOn)
{
    pWindow->SendMessage(Platform::WM_COMMAND, kSendContactsCommand);
    EXPECT_EQ(log, std::vector<std::string> {"MessageBox " + std::to_string(Platform::MB_OK)
                       + " ZeriDarevo: The client is not logged on"});
    // The refused command must not even create the window, hidden or not.
    EXPECT_EQ(pWindow->GetContactDialogs().GetSendDialog(), nullptr);

    // The user name is all that changes between the two commands, so it alone decides between the
    // message box and the window.
    links.kernelUi.sLoggedOnUser = "alice";
    log.clear();
    pWindow->SendMessage(Platform::WM_COMMAND, kSendContactsCommand);
    Platform::PumpUntilIdle();
    CSendContactsDlg* pDialog = pWindow->GetContactDialogs().GetSendDialog();
    ASSERT_NE(pDialog, nullptr);
    EXPECT_TRUE(pDialog->IsWindowVisible());
    // The menu command names no recipient, so the field starts empty.
    EXPECT_EQ(pDialog->GetDlgItemText(CSendContactsDlg::kRecipientsId), "");
    EXPECT_EQ(Rows(pDialog->GetAllList()), (std::vector<std::string> {"bob", "carol"}));
    EXPECT_TRUE(log.empty());

    // The pane names the selected contact as the recipient.
    pDialog->SendMessage(Platform::WM_COMMAND, Platform::IDCANCEL);
    // Cancel hides the window but keeps the object. That is why pDialog can still be used here and
    // why the next call must show the same window again.
    EXPECT_FALSE(pDialog->IsWindowVisible());
    pWindow->ShowSendContactsDialog("bob");
    EXPECT_EQ(pWindow->GetContactDialogs().GetSendDialog(), pDialog) << "one window, hidden between uses";
    EXPECT_TRUE(pDialog->IsWindowVisible());
    EXPECT_EQ(pDialog->GetDlgItemText(CSendContactsDlg::kRecipientsId), "bob");
}

} // namespace
} // namespace Zeq::Ng
