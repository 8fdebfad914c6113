/*
 * Drives the main window's SMS sending with a recording context in place of the server, and checks
 * both the requests made and the records left in the history. Some tests call the window's
 * SendSms() directly, others fill in the SMS pane and press its send button, which also brings in
 * the counting of recipients and the offer to add a contact. The fixture's store knows one
 * contact, "ann" at +31612345678, and GUIDs count up from guid-1, so a record can be found by the
 * order in which it was made. The remaining tests cover text conversion, trial mode, the
 * click-to-call number and filling the pane from outside.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <map>
#include <set>

#include "client/kernel/MostUsedStore.h"
#include "client/stores/ContactStore.h"
#include "client/stores/WallClock.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "platform/TestFolder.h"
#include "util/TimeZoneTesting.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/contacts/AddContactV4Dlg.h"
#include "ui/panes/ChildDlgSms.h"
#include "ui/panes/SmsRecipients.h"

namespace Zeq::Ng {
namespace {

// SMS requests kept instead of sent; numbers in refused are not sent.
class CRecordingSmsContext : public CSystemSmsContext
{
public:
    // Each attempt is noted as "number guid callerId text", with "-" for no caller ID. Refused
    // numbers are noted too, so the size of requests counts attempts, not successes.
    bool SendToServer(CVoipSignalingMessageV2& message) override
    {
        requests.push_back(message.DestinationV1.sNumber + " " + message.GuidV1.sGuid + " "
            + (message.HasCallerIdV2 ? message.CallerIdV2.sCallerId : "-") + " " + message.GenericTextV1.sText);
        return refused.count(message.DestinationV1.sNumber) == 0;
    }
    std::string GetUserName() const override { return "alice"; }
    // Predictable GUIDs let a test name the record it wants: the first SMS of a test is guid-1.
    bool CreateGuid(std::string& sGuid) const override
    {
        sGuid = "guid-" + std::to_string(++m_iGuids);
        return true;
    }

    std::vector<std::string> requests;
    // Matched against the exact destination number in the message.
    std::set<std::string> refused;

private:
    // Mutable because CreateGuid() is const yet has to advance the count.
    mutable int m_iGuids = 0;
};

// Points the window's kernel at the fixture's own contact store and SMS context, so lookups see
// only what a test put there.
class SendSmsTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        links.kernelUi.pContactStore = &store;
        links.kernelUi.pSmsContext = &sms;
        links.kernelUi.sLoggedOnUser = "alice";
        auto* pAnn = new TContact();
        pAnn->userName = "ann";
        pAnn->kind = TContact::kPhone;
        pAnn->numbers[0] = "+31612345678";
        // Put() gets the raw pointer, and the test does not delete it.
        store.Put(pAnn);
    }
    // Finds the record of the n-th SMS in the window's history. A missing one fails the test but
    // yields a blank record, so the checks that follow do not dereference null.
    const TSmsRecord& Sms(int iGuid)
    {
        const TSmsRecord* pSms = pWindow->GetHistoryStore().FindSmsByGuid("guid-" + std::to_string(iGuid));
        EXPECT_NE(pSms, nullptr);
        // Static, so the returned reference stays valid after the call.
        static const TSmsRecord kNone;
        return pSms != nullptr ? *pSms : kNone;
    }

    // Declared before the store, which takes the clock in its constructor; members are built in
    // this order.
    CTestWallClock clock {1'700'000'000};
    CContactStore store {clock};
    CRecordingSmsContext sms;
};

// A most-used store that counts the files it writes.
class CCountingMostUsedStore : public CMostUsedStore
{
public:
    using CMostUsedStore::CMostUsedStore;
    int iWrites = 0;

protected:
    void OnFileWritten() override { ++iWrites; }
};

// Every recipient of a sent SMS is counted in the most-used store (a
// repeated number once), and the file is written once for the send.
TEST_F(SendSmsTest, AnSmsToManyRecipientsIsCountedInOneMostUsedWrite)
{
    // The expected file holds written-out times, and 1'700'000'000 reads as 2023-11-14 22:13:20
    // only in UTC.
    const Testing::CScopedTimeZone utc("UTC0");
    const Platform::CTestFolder folder;
    // Sends the data file to the test's own folder, where it is read back below.
    folder.UseForXdgFolders();
    Platform::CRecursiveMutex mutex;
    CCountingMostUsedStore mostUsed(mutex);
    mostUsed.SetClock([] { return int64_t(1'700'000'000); });
    mostUsed.SetUserName("alice");
    links.kernelUi.pMostUsedStore = &mostUsed;
    CChildDlgSms& pane = pWindow->GetSmsPane();
    pane.SendMessage(CChildDlgSms::kConnectionStateMsg, 7, 0);
    pane.SetRecipientText("0687654321, Ann <+31612345678>, 0611111111, 0687654321");
    pane.SetText(u"Hi");
    pane.SendMessage(WM_COMMAND, CChildDlgSms::kSendId, 0);
    // Four entries make three requests. The repeated number is dropped before the window's loop,
    // which sends every non-blank entry it is given.
    EXPECT_EQ(sms.requests.size(), 3u);
    EXPECT_EQ(mostUsed.iWrites, 1);
    std::ifstream file(folder.Path() + "/data/ZeriDarevo/alice/MostUsedContacts.dat", std::ios::binary);
    const std::string sFile {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The named recipient is stored under the name typed in the pane, with type 2, and the bare
    // numbers under themselves, with type 0. Only the SMS count rises; USAGECOUNT stays 0.
    EXPECT_EQ(sFile,
        "FILEVERSION=2\r\n----------\r\n"
        "DESTINATION=0611111111\r\nDESTINATIONTYPE=0\r\nLASTUSED=2023-11-14 22:13:20\r\nUSAGECOUNT=0\r\n"
        "LASTUSEDSMS=2023-11-14 22:13:20\r\nUSAGECOUNTSMS=1\r\n----------\r\n"
        "DESTINATION=0687654321\r\nDESTINATIONTYPE=0\r\nLASTUSED=2023-11-14 22:13:20\r\nUSAGECOUNT=0\r\n"
        "LASTUSEDSMS=2023-11-14 22:13:20\r\nUSAGECOUNTSMS=1\r\n----------\r\n"
        "DESTINATION=Ann\r\nDESTINATIONTYPE=2\r\nLASTUSED=2023-11-14 22:13:20\r\nUSAGECOUNT=0\r\n"
        "LASTUSEDSMS=2023-11-14 22:13:20\r\nUSAGECOUNTSMS=1\r\n----------\r\n");
    // The store is local to this test while the links belong to the fixture, so the pointer must
    // be cleared before the store is destroyed.
    links.kernelUi.pMostUsedStore = nullptr;
}

TEST_F(SendSmsTest, EveryNumberGetsItsSmsWhenNamesAreMissing)
{
    // No names at all: both numbers are sent, the known one named after its contact.
    EXPECT_TRUE(pWindow->SendSms("+31612345678, 0687654321", "", "", u"Hi", nullptr, nullptr));
    EXPECT_EQ(sms.requests, (std::vector<std::string> {"+31612345678 guid-1 - Hi", "0687654321 guid-2 - Hi"}));
    // With no name given, the unique match in the contact store supplies it.
    EXPECT_EQ(Sms(1).otherPartyName, "ann");
    EXPECT_TRUE(Sms(1).destinationIsContact);
    EXPECT_EQ(Sms(2).otherPartyName, "");
    EXPECT_EQ(Sms(2).direction, TSmsRecord::kDirectionSent);
    EXPECT_EQ(Sms(2).state, TSmsRecord::kSending);
}

TEST_F(SendSmsTest, OneFailedRecipientMakesTheResultFalseAndStaysInTheHistory)
{
    sms.refused.insert("0687654321");
    // "Bob," splits into "Bob" and an empty name. The first number is refused, yet the second is
    // still sent.
    EXPECT_FALSE(pWindow->SendSms("0687654321,+31612345678", "Bob,", "", u"Hi", nullptr, nullptr));
    ASSERT_EQ(sms.requests.size(), 2u);
    // The refused SMS is in the history as well, marked as failed.
    EXPECT_EQ(Sms(1).state, TSmsRecord::kFailed);
    EXPECT_EQ(Sms(1).otherPartyName, "Bob");
    EXPECT_EQ(Sms(2).state, TSmsRecord::kSending);
}

TEST_F(SendSmsTest, BlankNumbersHandNothingOver)
{
    // Blank entries are skipped, so nothing counts as handled and the result is false, even when
    // names are given as in the next call.
    EXPECT_FALSE(pWindow->SendSms(" ", "", "", u"Hi", nullptr, nullptr));
    EXPECT_FALSE(pWindow->SendSms(" , ", "Ann,Bob", "", u"Hi", nullptr, nullptr));
    EXPECT_TRUE(sms.requests.empty());
}

TEST_F(SendSmsTest, PaneRecipientsKeepNamesWithCommasAndCarryTheSchedule)
{
    // The comma before the "<" belongs to the name, and the empty "<>" leads to no SMS. The spaces
    // within the number are gone by the time the request is made.
    const auto recipients = ParseSmsRecipients("Doe, John <+31 6 87654321>, <>", ",");
    TDateTime when;
    when.tDate = {2030, 1, 2};
    when.tTime = {3, 4, 0};
    EXPECT_TRUE(pWindow->SendSms(recipients, "", u"Later", &when, nullptr));
    // A scheduled SMS is handed to the server at once; the time to send travels in the record.
    EXPECT_EQ(sms.requests, (std::vector<std::string> {"+31687654321 guid-1 - Later"}));
    EXPECT_EQ(Sms(1).otherPartyName, "Doe, John");
    EXPECT_TRUE(Sms(1).scheduled);
    EXPECT_EQ(Sms(1).timeToSend, when);
}

TEST_F(SendSmsTest, ConvertToUnicodeKeepsTheOldTextForNothing)
{
    std::u16string sText = u"kept";
    CZeriDarevoDlg::ConvertToUnicode("", sText);
    EXPECT_EQ(sText, u"kept");
    // The bytes are UTF-8: c3 a9 is é and e2 82 ac is €. The result replaces the old text rather
    // than being added to it.
    CZeriDarevoDlg::ConvertToUnicode("caf\xc3\xa9 \xe2\x82\xac", sText);
    EXPECT_EQ(sText, u"caf\u00e9 \u20ac");
}

TEST_F(SendSmsTest, TheBalanceDecidesTheTrialModeAndSignInStartsIt)
{
    CChildDlgSms& pane = pWindow->GetSmsPane();
    // The order makes the mode go off, on and off again, with zero counting as trial. Ending on -1
    // leaves it off for the two checks after the loop.
    for (const int64_t i64Amount : {-250000, 0, -1}) {
        auto pBalance = std::make_unique<CVoipSignalingMessageV2>();
        pBalance->HasBalanceV4 = true;
        pBalance->BalanceV4.iAmount = i64Amount;
        Send(msgBALANCE, 0, std::move(pBalance));
        EXPECT_EQ(pane.IsTrialSmsMode(), i64Amount >= 0) << i64Amount;
    }
    Send(msgBALANCE, 0, std::make_unique<CVoipSignalingMessageV2>());
    EXPECT_FALSE(pane.IsTrialSmsMode()) << "a balance message without the balance changes nothing";
    // Trial mode is off at this point, so only this command can have turned it on.
    pWindow->SendMessage(WM_COMMAND, 32790);
    EXPECT_TRUE(pane.IsTrialSmsMode());
}

TEST_F(SendSmsTest, TheClickToCallNumberIsTheStoredUsers)
{
    EXPECT_EQ(pWindow->GetClick2CallValue(), "");
    profile.WriteProfileString("Click2Call\\bob", "Cli", "+31201111111");
    // Bob's number must not show up for alice, whose section is still empty.
    EXPECT_EQ(pWindow->GetClick2CallValue(), "");
    profile.WriteProfileString("Click2Call\\alice", "Cli", "+31202222222");
    EXPECT_EQ(pWindow->GetClick2CallValue(), "+31202222222");
}

TEST_F(SendSmsTest, ThePaneSendsThroughTheWindowAndShowsTheCallList)
{
    CChildDlgSms& pane = pWindow->GetSmsPane();
    pane.SendMessage(CChildDlgSms::kConnectionStateMsg, 7, 0);
    pane.SetRecipientText("0687654321, Ann <+31612345678>");
    pane.SetText(u"Hi");
    ASSERT_TRUE(pane.IsSendEnabled());
    pane.SendMessage(WM_COMMAND, CChildDlgSms::kSendId, 0);
    EXPECT_EQ(sms.requests, (std::vector<std::string> {"0687654321 guid-1 - Hi", "+31612345678 guid-2 - Hi"}));
    // The name typed in the pane wins over the contact's own "ann".
    EXPECT_EQ(Sms(2).otherPartyName, "Ann");
    // After a successful send the window has moved on to pane 1055, and the recipients are
    // cleared.
    EXPECT_EQ(pWindow->GetCurrentPane(), 1055u);
    EXPECT_EQ(pane.GetRecipientText(), "");
}

// After an SMS to one number nobody has, with the automatic phone book on,
// the add-contact dialog offers it.
TEST_F(SendSmsTest, AnSmsToOneUnknownNumberOffersToAddIt)
{
    struct TCase
    {
        const char* pszRecipients;
        int iAutoPhonebook;
        bool bOffered;
    };
    // Each row after the first changes one condition that stops the offer: a number that has a
    // contact, a second recipient, and the setting turned off.
    const TCase cases[] = {
        {"0687654321", 1, true},
        {"Ann <+31612345678>", 1, false},
        {"0687654321, 0611111111", 1, false},
        {"0687654321", 0, false},
    };
    CChildDlgSms& pane = pWindow->GetSmsPane();
    pane.SendMessage(CChildDlgSms::kConnectionStateMsg, 7, 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszRecipients + std::string(" ") + std::to_string(c.iAutoPhonebook));
        profile.WriteProfileInt("Advanced", "AutoPhonebook", c.iAutoPhonebook);
        // The window works from loaded options, so the profile value just written takes effect
        // only after this.
        pWindow->LoadSettings();
        pane.SetRecipientText(c.pszRecipients);
        pane.SetText(u"Hi");
        pane.SendMessage(WM_COMMAND, CChildDlgSms::kSendId, 0);
        Platform::PumpUntilIdle();
        CAddContactV4Dlg* pDialog = pWindow->GetCalls().GetAddContactDialog();
        EXPECT_EQ(pDialog != nullptr && pDialog->IsWindowVisible(), c.bOffered);
        // Closes the dialog so that one left open by an offered case is not taken for an offer in
        // the next.
        if (pDialog != nullptr)
            pDialog->CloseIfVisible();
    }
}

TEST_F(SendSmsTest, SetSmsRecipientsFillsTheShownPaneOnlyWhileItsButtonShows)
{
    CChildDlgSms& pane = pWindow->GetSmsPane();
    pane.SetText(u"old text");
    pWindow->SetSmsRecipients("0612345678", "Ann");
    EXPECT_EQ(pane.GetRecipientText(), "") << "offline, the pane button is hidden";

    pWindow->GoOnline();
    struct TCase
    {
        const char* pszNumbers;
        const char* pszNames;
        const char* pszRecipients;
    };
    // Input is separated by semicolons, while the pane shows ", ". In the last row the blank
    // number drops out together with Bob, and Carl stays with his own number.
    const TCase cases[] = {
        {"0612345678", "Ann", "Ann <0612345678>"},
        {"0612345678;0687654321", "Ann;Bob", "Ann <0612345678>, Bob <0687654321>"},
        // Every number stays a recipient of its own, named or not.
        {"0612345678;0687654321", "Ann", "Ann <0612345678>, 0687654321"},
        {"0612345678;;0687654321", ";Bob;Carl", "0612345678, Carl <0687654321>"},
    };
    for (const TCase& c : cases) {
        pane.SetText(u"old text");
        // Leaves the SMS pane and puts back old text before each case, so the checks prove that
        // the call itself clears the text and switches to pane 1054.
        pWindow->ShowPane(1050);
        pWindow->SetSmsRecipients(c.pszNumbers, c.pszNames);
        EXPECT_EQ(pane.GetRecipientText(), c.pszRecipients);
        EXPECT_EQ(pane.GetText(), u"");
        EXPECT_EQ(pWindow->GetCurrentPane(), 1054u);
    }
}

} // namespace
} // namespace Zeq::Ng
