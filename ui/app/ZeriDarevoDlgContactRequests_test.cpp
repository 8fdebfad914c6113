// Contact requests through the main window: an incoming request asks the
// user and answers the kernel, a log-off ends the question unanswered, and
// an outgoing request carries the message the user typed.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "client/stores/ContactStore.h"
#include "client/stores/WallClock.h"
#include "platform/ui/Controls.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/contacts/ApproveContactInDlg.h"
#include "ui/contacts/ApproveContactOutDlg.h"
#include "ui/contacts/ProfileDlg.h"

namespace Zeq::Ng {
namespace {

// Puts carol into the store as a contact asking for approval, so that a contact-received event for
// her opens the approval dialog. The kernel's calls and the contacts view's rows both end up in
// the shared log.
class ContactRequestsTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        // The base's set-up goes first, as the lines below already use its links and window.
        KernelEventsTest::SetUp();
        links.kernelUi.pContactStore = &store;
        links.kernelUi.sLoggedOnUser = "alice";
        pWindow->SetContactsView(std::make_unique<CRecordingContactsView>(log));
        auto* pCarol = new TContact();
        pCarol->userName = "carol";
        pCarol->kind = TContact::kAccount;
        pCarol->status = TContact::kStatusAsksForApproval;
        pCarol->approvalText = "Hi Alice";
        // The store has to hold carol before the event comes: the event carries just her name and
        // kind, so the text "Hi Alice" can come only from here.
        store.Put(pCarol);
    }
    // The contact-received event for carol, with act run while the
    // approval dialog shows; what the dialog's message box said.
    std::string ReceiveCarol(const std::function<void(CApproveContactInDlg&)>& act)
    {
        std::string sMessage;
        // Queued before the event is sent, because SendRecord does not return until the approval
        // dialog closes. The timer fires inside the dialog's own message loop, the one moment when
        // GetApprovalDialog has something to return.
        QTimer::singleShot(0, [&] {
            CApproveContactInDlg* pDialog = pWindow->GetApprovalDialog();
            ASSERT_NE(pDialog, nullptr);
            // Read before act runs, as act may end the dialog.
            sMessage = pDialog->GetDlgItemText(CApproveContactInDlg::kMessageId);
            act(*pDialog);
        });
        auto pRecord = std::make_unique<TKernelTextAndValuePayload>();
        pRecord->sText = "carol";
        pRecord->iValue = TContact::kAccount;
        SendRecord(msgCONTACT_RECEIVED, std::move(pRecord));
        // AnswerContactRequest must have cleared its pointer to the stack dialog by now.
        EXPECT_EQ(pWindow->GetApprovalDialog(), nullptr);
        return sMessage;
    }
    static void Click(CDialog& dialog, UINT uiId)
    {
        // A mouse click on the real widget goes through the button's own handling, as a user's
        // click would.
        QTest::mouseClick(WidgetOf(*dialog.GetDlgItem(uiId)), Qt::LeftButton);
    }
    // Keeps the log lines that start with one of four prefixes, in their order; rfind with
    // position 0 matches only at the start of a line. Other log lines do not disturb the
    // comparison.
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> requests;
        for (const std::string& sLine : log)
            if (sLine.rfind("AcceptContactRequest", 0) == 0 || sLine.rfind("RemoveContact", 0) == 0
                || sLine.rfind("AddContact", 0) == 0 || sLine.rfind("row ", 0) == 0)
                requests.push_back(sLine);
        return requests;
    }

    // Declared before the store, which is constructed with a reference to it.
    CTestWallClock clock {1'700'000'000};
    CContactStore store {clock};
};

// Runs the same request through its three endings. For "no" the click ends DoModal with IDCANCEL,
// which is neither IDOK nor kLoggedOffResult, so the log holds just "RemoveContact carol 1". For
// the log-off the expected list is empty: neither an acceptance nor a refusal may be sent.
TEST_F(ContactRequestsTest, AnIncomingRequestIsApprovedRefusedOrLeftByTheLogOff)
{
    struct TCase
    {
        const char* pszAction;
        std::vector<std::string> requests;
    };
    const TCase cases[] = {
        {"yes", {"AcceptContactRequest carol 1", "row carol 1"}},
        {"no", {"RemoveContact carol 1"}},
        {"log-off", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszAction);
        log.clear();
        const std::string sAction = c.pszAction;
        const std::string sMessage = ReceiveCarol([&](CApproveContactInDlg& dialog) {
            if (sAction == "yes")
                Click(dialog, IDOK);
            else if (sAction == "no")
                Click(dialog, IDCANCEL);
            else
                Send(msgLOGGED_OFF);
        });
        EXPECT_EQ(sMessage, "Hi Alice");
        EXPECT_EQ(Requests(), c.requests);
    }
}

// The second click shows that viewing the profile leaves the approval open and answerable. The
// profile is still showing after the approval has ended, until the window closes it.
TEST_F(ContactRequestsTest, ViewProfileShowsTheRequesterInTheOneProfileDialog)
{
    ReceiveCarol([](CApproveContactInDlg& dialog) {
        Click(dialog, CApproveContactInDlg::kViewProfileButton);
        Click(dialog, IDOK);
    });
    ASSERT_NE(pWindow->GetProfileDialog(), nullptr);
    EXPECT_TRUE(pWindow->GetProfileDialog()->IsShowing("carol"));
    pWindow->CloseContactProfileDialog();
    // Closing ends the showing only; the dialog object stays and can still be asked.
    EXPECT_FALSE(pWindow->GetProfileDialog()->IsShowing("carol"));
}

// The untouched default must arrive as a bare "AddContact bob", a typed text follows the name
// after a bar, and a cancelled dialog sends nothing.
TEST_F(ContactRequestsTest, AnOutgoingRequestCarriesWhatTheUserTyped)
{
    struct TCase
    {
        const char* pszTyped; // nullptr: the default left as it is
        bool bNext;
        std::vector<std::string> requests;
    };
    const TCase cases[] = {
        {nullptr, true, {"AddContact bob"}},
        {"Hello Bob", true, {"AddContact bob | Hello Bob"}},
        {"Hello Bob", false, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszTyped != nullptr ? c.pszTyped : "default");
        log.clear();
        // Set up before AskAddContact, which blocks in its modal loop until this click ends it.
        QTimer::singleShot(0, [&] {
            CApproveContactOutDlg* pDialog = pWindow->GetRequestDialog();
            ASSERT_NE(pDialog, nullptr);
            if (c.pszTyped != nullptr)
                pDialog->GetDlgItem(CApproveContactOutDlg::kMessageId)->SetWindowText(c.pszTyped);
            Click(*pDialog, c.bNext ? IDOK : IDCANCEL);
        });
        TContact bob;
        bob.kind = TContact::kAccount;
        bob.userName = "bob";
        // bNext serves as the expected result too: only a confirmed dialog gets as far as
        // SendContactRequest.
        EXPECT_EQ(pWindow->AskAddContact(bob), c.bNext);
        EXPECT_EQ(Requests(), c.requests);
        EXPECT_EQ(pWindow->GetRequestDialog(), nullptr);
    }
}

} // namespace
} // namespace Zeq::Ng
