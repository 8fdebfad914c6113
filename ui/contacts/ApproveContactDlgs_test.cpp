// The two request dialogs offscreen: the incoming one's texts, answers,
// "View profile" and its end on the log-off broadcast; the outgoing one's
// heading, counter and limit; and how both look.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTimer>

#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/contacts/ApproveContactInDlg.h"
#include "ui/contacts/ApproveContactOutDlg.h"
#include "ui/contacts/ProfileDlg.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// Both dialogs are modal, so a test passes its clicks and readings to Run as a function and checks
// the results after the dialog has ended.
class ApproveContactDlgsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The English table is chosen explicitly because the tests compare whole sentences.
        InstallStringTable(GetEnglishStringTable());
        Resources::InstallClientResources();
    }
    void TearDown() override
    {
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }

    // Runs the dialog; act runs once it shows, inside its modal loop.
    static INT_PTR Run(CDialog& dialog, const std::function<void()>& act)
    {
        // DoModal blocks, so the work is queued beforehand and fires when the modal loop starts.
        // Capturing by reference is fine as this frame outlives the loop. The function must end
        // the dialog, or DoModal does not return.
        QTimer::singleShot(0, [&] {
            if (dialog.GetSafeHwnd() != kNoWindow)
                act();
        });
        return dialog.DoModal();
    }
    static void Click(CDialog& dialog, UINT uiId)
    {
        QTest::mouseClick(WidgetOf(*dialog.GetDlgItem(uiId)), Qt::LeftButton);
        PumpUntilIdle();
    }
    // An account waiting for approval, without an approval text; tests that need one set it
    // themselves.
    static TContact Alice()
    {
        TContact contact;
        contact.kind = TContact::kAccount;
        contact.userName = "alice77";
        contact.displayName = "Alice";
        contact.status = TContact::kStatusAsksForApproval;
        return contact;
    }
};

TEST_F(ApproveContactDlgsTest, IncomingRequestIsAnsweredYesNoOrEndedByTheLogOff)
{
    struct TCase
    {
        const char* pszAction;
        INT_PTR iResult;
    };
    // The log-off appears twice because a sent message goes straight to the window procedure,
    // while a posted one passes through the queue and PreTranslateMessage first. Both must end
    // with 3, which differs from yes and no.
    const TCase cases[] = {{"yes", IDOK}, {"no", IDCANCEL}, {"close", IDCANCEL}, {"sent log-off", 3},
        {"posted log-off", 3}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszAction);
        CApproveContactInDlg dialog(nullptr, nullptr);
        TContact alice = Alice();
        // Markup in the requester's text must appear as typed in the message field, although the
        // heading is drawn as HTML.
        alice.approvalText = "It's <b>me</b>";
        dialog.SetContact(alice);
        const std::string sAction = c.pszAction;
        std::string sMessage;
        EXPECT_EQ(Run(dialog,
                      [&] {
                          // Read inside the loop because the control exists only while the dialog
                          // is open.
                          sMessage = dialog.GetDlgItemText(CApproveContactInDlg::kMessageId);
                          if (sAction == "yes")
                              Click(dialog, IDOK);
                          else if (sAction == "no")
                              Click(dialog, IDCANCEL);
                          else if (sAction == "close")
                              dialog.SendMessage(WM_CLOSE);
                          else if (sAction == "sent log-off")
                              dialog.SendMessage(GetLoggedOffMessage());
                          else
                              dialog.PostMessage(GetLoggedOffMessage());
                      }),
            c.iResult);
        EXPECT_EQ(sMessage, "It's <b>me</b>");
        // The heading is a stored string, so it can still be read after the window has gone.
        EXPECT_EQ(dialog.GetHeading(), "<b>Alice (alice77)</b> wants to add you to his/her contactlist.");
    }
}

TEST_F(ApproveContactDlgsTest, ViewProfileShowsTheRequesterAndTheRequestStaysOpen)
{
    // Created by the test and handed over by pointer; the request dialog only shows it.
    CProfileDlg profile(nullptr);
    ASSERT_TRUE(profile.Create(nullptr));
    CApproveContactInDlg dialog(nullptr, &profile);
    dialog.SetContact(Alice());
    bool bStillOpen = false;
    std::string sDefault;
    EXPECT_EQ(Run(dialog,
                  [&] {
                      // Alice comes without a text here, so the standard sentence is expected.
                      sDefault = dialog.GetDlgItemText(CApproveContactInDlg::kMessageId);
                      Click(dialog, CApproveContactInDlg::kViewProfileButton);
                      // Noted between the two clicks, as after OK the dialog would be closed in
                      // any case.
                      bStillOpen = dialog.IsWindowVisible();
                      Click(dialog, IDOK);
                  }),
        IDOK);
    EXPECT_EQ(sDefault, "Please allow me to see when you are online.");
    EXPECT_TRUE(bStillOpen);
    // The user name was set as "alice77", so the comparison has to ignore case.
    EXPECT_TRUE(profile.IsShowing("ALICE77"));
    EXPECT_EQ(profile.GetWindowText(), "Profile for alice77");
    EXPECT_FALSE(profile.GetDlgItem(CProfileDlg::kAddContactButton)->IsWindowVisible());
    profile.DestroyWindow();
}

TEST_F(ApproveContactDlgsTest, OutgoingRequestCountsAndLimitsTheMessage)
{
    CApproveContactOutDlg dialog;
    dialog.SetContact("Alice", "alice77");
    std::string sHeading;
    std::vector<std::string> counters;
    EXPECT_EQ(Run(dialog,
                  [&] {
                      sHeading = dialog.GetDlgItemText(CApproveContactOutDlg::kHeadingId);
                      counters.push_back(dialog.GetDlgItemText(CApproveContactOutDlg::kCounterId));
                      CWnd* pEdit = dialog.GetDlgItem(CApproveContactOutDlg::kMessageId);
                      // Setting text from code must update the counter at once, since it is read
                      // without pumping. "Hi Alice" has 8 characters; the standard sentence before
                      // it has 43.
                      pEdit->SetWindowText("Hi Alice");
                      counters.push_back(dialog.GetDlgItemText(CApproveContactOutDlg::kCounterId));
                      // The limit also holds for text set from code: of 300 characters 255 stay,
                      // both in the counter and in the message.
                      pEdit->SetWindowText(std::string(300, 'x'));
                      counters.push_back(dialog.GetDlgItemText(CApproveContactOutDlg::kCounterId));
                      Click(dialog, IDOK);
                  }),
        IDOK);
    EXPECT_EQ(sHeading,
        "Add Alice (alice77) to your contact list and request his/her authorization to see when he/she is online.");
    EXPECT_EQ(counters, (std::vector<std::string> {"43 of 255 characters used", "8 of 255 characters used",
                            "255 of 255 characters used"}));
    EXPECT_EQ(dialog.GetMessage(), std::string(255, 'x'));

    CApproveContactOutDlg cancelled;
    cancelled.SetContact("", "bob");
    EXPECT_EQ(Run(cancelled, [&] { Click(cancelled, IDCANCEL); }), IDCANCEL);
    // After cancelling, GetMessage still returns the standard text, so a caller has to go by the
    // result and not by an empty message.
    EXPECT_EQ(cancelled.GetMessage(), "Please allow me to see when you are online.");
}

TEST_F(ApproveContactDlgsTest, LookAsAPersonSeesThem)
{
    CApproveContactInDlg incoming(nullptr, nullptr);
    TContact alice = Alice();
    alice.approvalText = "Hi, we met at the conference.";
    incoming.SetContact(alice);
    QImage incomingImage;
    Run(incoming, [&] {
        // Grabbed while the dialog is open and compared afterwards, when the modal loop has ended.
        incomingImage = WidgetOf(incoming)->grab().toImage();
        // Ends the modal loop; without it Run would not return.
        Click(incoming, IDCANCEL);
    });
    EXPECT_TRUE(MatchesGolden(incomingImage, "contact_request_incoming", {8, 120}));

    CApproveContactOutDlg outgoing;
    outgoing.SetContact("Alice", "alice77");
    QImage outgoingImage;
    Run(outgoing, [&] {
        outgoingImage = WidgetOf(outgoing)->grab().toImage();
        Click(outgoing, IDCANCEL);
    });
    EXPECT_TRUE(MatchesGolden(outgoingImage, "contact_request_outgoing", {8, 120}));
}

} // namespace
} // namespace Zeq::Ng
