// The add-contact answer: its box by the service's code, and answers that
// are no longer waited for.
#include <gtest/gtest.h>

#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/contacts/AddContactV4Dlg.h"
#include "ui/contacts/SearchDlg.h"

namespace Zeq::Ng {
namespace {

// Plays the kernel's part: a test sends a request through the window, hands back an answer made
// here and compares the log with the expected box.
class AddContactTest : public KernelEventsTest
{
protected:
    // The answer of query uiQueryId with the transport status and, when
    // given, the service's message.
    void Answer(uint16_t uiQueryId, uint16_t uiStatus, std::unique_ptr<CVoipSignalingMessageV2> pMessage)
    {
        // Stays empty when no message is given, which is how a test imitates an answer that
        // carries nothing but its status.
        TPayloadPtr pPayload;
        if (pMessage != nullptr) {
            auto pRecord = std::make_unique<TKernelMessagePayload>();
            pRecord->pMessage = std::move(pMessage);
            pPayload = std::move(pRecord);
        }
        // Packs wParam the way OnAddContactResult splits it: query 7 with status 2 gives
        // 0x00070002. The cast to WPARAM comes before the shift, since a uint16_t would be
        // promoted to int and an id from 0x8000 up would reach the sign bit. The tests read the
        // log straight afterwards, so they rely on the message being handled before this call
        // returns.
        SendNotifyMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kAddContactAnswerMsg,
            WPARAM(uiQueryId) << 16 | uiStatus, 0, std::move(pPayload));
    }
    static TContact Named(const std::string& sUserName)
    {
        TContact contact;
        contact.kind = TContact::kAccount;
        contact.userName = sUserName;
        return contact;
    }
    // Builds the log entry expected for one box. The style and the product name are part of it, so
    // a box with another caption or other buttons fails the comparison too.
    static std::string Box(const std::string& sText)
    {
        return "MessageBox " + std::to_string(Platform::MB_OK) + " ZeriDarevo: " + sText;
    }
};

TEST_F(AddContactTest, EachCodeOfTheAnswerShowsItsBox)
{
    struct TCase
    {
        uint16_t uiStatus;
        int iCode; // -1: no result in the answer
        const char* pszUsername; // UsernameV1, when given
        const char* pszInfoName; // the user name of UserInfoV2, when given
        const char* pszText;
    };
    // The first row gives both names to prove that UsernameV1 wins, and the third gives none,
    // hence the two spaces in its text. Codes 0, 5 and 9 lie below, between and above the codes
    // that have their own text, and so check the default branch.
    const TCase cases[] = {
        {0, 1, "bob", "other", "User bob was successfully added to your contactlist."},
        {0, 1, nullptr, "carol", "User carol was successfully added to your contactlist."},
        {0, 1, nullptr, nullptr, "User  was successfully added to your contactlist."},
        {0, 2, nullptr, nullptr, "This user is already in your contactlist."},
        {0, 3, nullptr, nullptr, "This username could not be found."},
        {0, 4, nullptr, nullptr, "Sorry, there was an error on the server, please try again later."},
        {0, 7, nullptr, nullptr, "You are not logged on, please (re)logon."},
        {0, 8, nullptr, nullptr, "Invalid username specified."},
        {0, 0, nullptr, nullptr, "Unable to add contact due to an unknown reason [code:0]"},
        {0, 5, nullptr, nullptr, "Unable to add contact due to an unknown reason [code:5]"},
        {0, 9, nullptr, nullptr, "Unable to add contact due to an unknown reason [code:9]"},
        // A failed transport, whatever the answer says, and an answer
        // without a result.
        {2, 1, "bob", nullptr, "Unable to add contact"},
        {0, -1, nullptr, nullptr, "Unable to add contact"},
    };
    links.kernelUi.sLoggedOnUser = "alice";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszText);
        log.clear();
        // Asked anew in each round because the window forgets the query id after one answer; with
        // a single request before the loop, the second case onwards would show nothing.
        ASSERT_TRUE(pWindow->SendContactRequest(Named("bob")));
        ASSERT_EQ(log, std::vector<std::string> {"AddContact bob"});
        auto pAnswer = std::make_unique<CVoipSignalingMessageV2>();
        // A code of -1 skips this block, so the answer arrives without a result and must be
        // reported as a failure.
        if (c.iCode >= 0) {
            pAnswer->HasResultV1 = true;
            pAnswer->ResultV1.uiResultCode = uint16_t(c.iCode);
        }
        if (c.pszUsername != nullptr) {
            pAnswer->HasUsernameV1 = true;
            pAnswer->UsernameV1.sUsername = c.pszUsername;
        }
        if (c.pszInfoName != nullptr) {
            pAnswer->HasUserInfoV2 = true;
            pAnswer->UserInfoV2.sUsername = c.pszInfoName;
        }
        // Drops the "AddContact bob" entry, so that the comparison below sees just what the answer
        // caused.
        log.clear();
        // The fake's counter already points at the next id, so the request just sent has the one
        // before it.
        Answer(uint16_t(links.kernelUi.uiNextQueryId - 1), c.uiStatus, std::move(pAnswer));
        EXPECT_EQ(log, std::vector<std::string> {Box(c.pszText)});
    }
}

// Only the answer to the request waited for shows, and only once.
TEST_F(AddContactTest, StaleAnswersShowNothing)
{
    links.kernelUi.sLoggedOnUser = "alice";
    // Code 3 would show "This username could not be found.", a text that differs from the box
    // expected at the end. A stale answer that got through would therefore be recognised by its
    // text.
    auto Found = [] {
        auto pAnswer = std::make_unique<CVoipSignalingMessageV2>();
        pAnswer->HasResultV1 = true;
        pAnswer->ResultV1.uiResultCode = 3;
        return pAnswer;
    };
    log.clear();
    // No request has been sent yet, so m_addContactQuery is empty and no id can match, whatever
    // number is used here.
    Answer(7, 0, Found());
    EXPECT_TRUE(log.empty()) << "nothing was asked";

    ASSERT_TRUE(pWindow->SendContactRequest(Named("bob")));
    const uint16_t uiFirst = uint16_t(links.kernelUi.uiNextQueryId - 1);
    // Sent while bob's request is still unanswered, which makes carol's id the one waited for.
    ASSERT_TRUE(pWindow->SendContactRequest(Named("carol")));
    const uint16_t uiSecond = uint16_t(links.kernelUi.uiNextQueryId - 1);
    log.clear();
    // Of these three answers only the middle one counts. The first has a replaced id, the second
    // matches and clears the id, and the third repeats an id that is no longer waited for. The
    // middle one has status 1 and no message, which gives "Unable to add contact".
    Answer(uiFirst, 0, Found());
    Answer(uiSecond, 1, nullptr);
    Answer(uiSecond, 0, Found());
    EXPECT_EQ(log, std::vector<std::string> {Box("Unable to add contact")});

    EXPECT_FALSE(pWindow->SendContactRequest(Named(""))) << "no request without a user name";
}

// "Add a Contact..." and the "AddContact" button open the dialog while
// logged on; it and the search take each other's place.
TEST_F(AddContactTest, TheContactsMenuOpensTheDialogInPlaceOfTheSearch)
{
    constexpr Platform::UINT kAddContactCommand = 32931;
    constexpr Platform::UINT kAddContactButton = 1002;
    // While logged off the command must end in the message box, before a dialog is created; the
    // null check below depends on that.
    pWindow->SendMessage(Platform::WM_COMMAND, kAddContactCommand);
    EXPECT_EQ(log, std::vector<std::string> {Box("The client is not logged on")});
    EXPECT_EQ(pWindow->GetCalls().GetAddContactDialog(), nullptr);

    links.kernelUi.sLoggedOnUser = "alice";
    log.clear();
    pWindow->SendMessage(Platform::WM_COMMAND, kAddContactButton);
    // Lets queued messages run before the dialog's state is examined.
    Platform::PumpUntilIdle();
    CAddContactV4Dlg* pDialog = pWindow->GetCalls().GetAddContactDialog();
    ASSERT_NE(pDialog, nullptr);
    EXPECT_TRUE(pDialog->IsWindowVisible());
    EXPECT_EQ(pDialog->GetMode(), 0);
    // Opened without a phone number, the dialog offers an account contact as well; compare the
    // call case at the end, where this button is disabled.
    EXPECT_TRUE(pDialog->GetDlgItem(CAddContactV4Dlg::kAccountRadio)->IsWindowEnabled());
    EXPECT_TRUE(log.empty());

    // Opening the search hides the add-contact dialog but does not destroy it, so pDialog can
    // still be used for the checks that follow.
    pWindow->GetCalls().ShowSearchDialog("");
    EXPECT_FALSE(pDialog->IsWindowVisible());
    ASSERT_NE(pWindow->GetCalls().GetSearchDialog(), nullptr);
    EXPECT_TRUE(pWindow->GetCalls().GetSearchDialog()->IsWindowVisible());
    // The same pDialog must come back and the search must hide, which shows that the exchange
    // works in both directions.
    pWindow->SendMessage(Platform::WM_COMMAND, kAddContactCommand);
    EXPECT_TRUE(pDialog->IsWindowVisible());
    EXPECT_FALSE(pWindow->GetCalls().GetSearchDialog()->IsWindowVisible());

    // Offered for a call's other party: only a phone contact.
    pDialog->CloseIfVisible();
    pWindow->GetCalls().ShowAddContactDialog("+4930123456");
    EXPECT_TRUE(pDialog->IsWindowVisible());
    EXPECT_FALSE(pDialog->GetDlgItem(CAddContactV4Dlg::kAccountRadio)->IsWindowEnabled());
    pDialog->CloseIfVisible();
}

} // namespace
} // namespace Zeq::Ng
