/*
 * Sends kernel events to a main window over recording links and checks what they leave behind.
 * Queued messages, call setups, service texts, statistics and balances are built by small helpers
 * and sent as the kernel would send them. The shared log holds acknowledgements, pop-ups, timers,
 * boxes and started calls in the order they happened, so comparing it also checks the order of
 * steps. Stored effects are read from the history store, in several tests after a fresh load from
 * its file, and from the profile. Tests clear the log or reset the fake kernel between cases where
 * an earlier case would otherwise show through.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "client/calls/Call.h"
#include "client/stores/ContactStore.h"
#include "client/stores/HistoryStore.h"
#include "client/stores/SmsRecord.h"
#include "platform/ui/session/WindowAttentionTesting.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/ZeriDarevoDlgTesting.h"

namespace Zeq::Ng {
namespace {

// Adds an empty history and message builders to the base fixture.
class MessageEventsTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        links.kernelUi.sLoggedOnUser = "alice";
        // The user's history file starts empty.
        CHistoryStore& history = pWindow->GetHistoryStore();
        // Loading, clearing and saving empties both the store and its file. The save is asserted
        // because later tests load the file again and would otherwise count old entries.
        history.Load();
        history.Clear(false);
        ASSERT_TRUE(history.Save());
    }
    void TearDown() override
    {
        links.kernelUi.GetContactStore().RemoveAll();
        KernelEventsTest::TearDown();
    }
    // The sender is "bob" for each kind. The id is what the acknowledgement must repeat, and sText
    // is a chat's text, a notice's GUID or a missed caller's number, depending on uiKind.
    static std::unique_ptr<CVoipSignalingMessageV2> Queued(uint16_t uiKind, int32_t iId, const std::string& sText)
    {
        auto pMessage = std::make_unique<CVoipSignalingMessageV2>();
        pMessage->HasQueuedMessageV2 = true;
        pMessage->QueuedMessageV2.sFirstText = "bob";
        pMessage->QueuedMessageV2.iValue = iId;
        pMessage->QueuedMessageV2.uiValue = uiKind;
        pMessage->QueuedMessageV2.tDateTime = {{2026, 12, 15}, {9, 30, 0}};
        pMessage->QueuedMessageV2.sMessageText = sText;
        return pMessage;
    }
    // Kinds 1 and 3 are logged as direct calls and 2 as "pstn". bPrivate goes into bFirstFlag,
    // which keeps the window from looking up a name.
    static std::unique_ptr<CVoipSignalingMessageV2> Setup(uint16_t uiSource, const std::string& sCaller,
        bool bPrivate = false)
    {
        auto pSetup = std::make_unique<CVoipSignalingMessageV2>();
        pSetup->HasSourceV3 = true;
        pSetup->SourceV3.uiKind = uiSource;
        pSetup->SourceV3.sNumber = sCaller;
        pSetup->SourceV3.bFirstFlag = bPrivate;
        return pSetup;
    }
    // Walks the store, so entries of all kinds count, whereas the store's own CountEntries takes
    // one kind.
    int CountEntries()
    {
        int iCount = 0;
        CHistoryStore& history = pWindow->GetHistoryStore();
        uint32_t uiId = 0;
        for (bool bMore = history.GetFirst(uiId); bMore; bMore = history.GetNext(uiId))
            ++iCount;
        return iCount;
    }
    // The section has no user name after the backslash because no log-on event has given the
    // window its own contact.
    int MissedCalls() { return profile.GetProfileInt("CallHistory\\", "Missed Calls", 0); }
};

TEST_F(MessageEventsTest, EveryQueuedKindIsAcknowledged)
{
    struct TCase
    {
        uint16_t uiKind;
        const char* pszText;
        int iEntries; // history entries added
    };
    // An empty chat and a delivery notice add no entry, and 9 is a kind the window does not know.
    // All five must still be acknowledged, with the ids 101 to 105.
    const TCase cases[] = {{1, "hello", 1}, {1, "", 0}, {3, "guid", 0}, {6, "31201234567", 1}, {9, "other", 0}};
    int32_t iId = 100;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.uiKind);
        const int iBefore = CountEntries();
        log.clear();
        Send(msgQueuedMessage, 0, Queued(c.uiKind, ++iId, c.pszText));
        ASSERT_FALSE(log.empty());
        // The acknowledgement must be the last entry: the first chat, for instance, may log its
        // pop-up before it.
        EXPECT_EQ(log.back(), "Ack " + std::to_string(iId));
        EXPECT_EQ(CountEntries(), iBefore + c.iEntries);
    }
}

TEST_F(MessageEventsTest, OfflineChatKeepsItsLinesAndShowsItsPopup)
{
    // Three spellings of the tag, the last one ending the text: it starts at 19 and 19 + 4 equals
    // the length of 23, the limit of the look-ahead.
    Send(msgQueuedMessage, 0, Queued(1, 7, "one<BR>two<br>three<bR>"));
    uint32_t uiId = 0;
    const TQueuedMessage* pMessage = pWindow->GetHistoryStore().FindUnreadQueuedMessage(uiId);
    ASSERT_NE(pMessage, nullptr);
    EXPECT_EQ(pMessage->text, "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(pMessage->sender, "bob");
    // The pop-up must stand for the same entry that the search for unread messages found.
    EXPECT_EQ(pWindow->GetCurrentOfflineMessage(), uiId);
    EXPECT_EQ(log, (std::vector<std::string> {"popup 2 bob | one\r\ntwo\r\nthree\r\n", "Ack 7"}));
    // The history file has it.
    CHistoryStore& history = pWindow->GetHistoryStore();
    history.Load();
    EXPECT_EQ(history.CountEntries(THistoryEntry::kQueuedMessage), 1);
}

TEST_F(MessageEventsTest, MissedCallIsRecordedCountedAndAnnounced)
{
    Send(msgQueuedMessage, 0, Queued(6, 8, "31201234567"));
    EXPECT_EQ(MissedCalls(), 1);
    EXPECT_EQ(pWindow->GetMissedCaller(), "31201234567");
    EXPECT_EQ(pWindow->GetMissedCallText(),
        "You have missed a call from 31201234567.\r\n\r\nClick the green dial button below to call back now.");
    // No pop-up is logged, only the timer with its 5000 milliseconds: the announcement waits for
    // it.
    EXPECT_EQ(log, (std::vector<std::string> {"timer 49 5000", "Ack 8"}));
    uint32_t uiId = 0;
    ASSERT_TRUE(pWindow->GetHistoryStore().GetFirst(uiId));
    const ICallRecord* pCall = pWindow->GetHistoryStore().GetCall(uiId);
    ASSERT_NE(pCall, nullptr);
    EXPECT_EQ(dynamic_cast<const CCall*>(pCall)->GetNumber(), "31201234567");
}

TEST_F(MessageEventsTest, DeliveryNoticeWithoutNulReachesItsSms)
{
    auto pSms = std::make_unique<TSmsRecord>();
    pSms->guid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    pSms->state = TSmsRecord::kSending;
    // The store takes over the record, so a plain pointer is kept to read the state after the
    // notice.
    TSmsRecord* pKept = pSms.get();
    pWindow->GetHistoryStore().AddSms(std::move(pSms));
    const std::string sReport = "<smsdc-notify><notification><Status>8</Status></notification></smsdc-notify>";
    auto pNotice = Queued(3, 9, pKept->guid);
    pNotice->HasGuidV1 = true;
    pNotice->GuidV1.sGuid = pKept->guid;
    pNotice->HasBinaryDataV1 = true;
    // The length is passed without the string's closing NUL, so a reader that looked for one would
    // run past the report.
    pNotice->BinaryDataV1.SetData(reinterpret_cast<const uint8_t*>(sReport.data()), uint16_t(sReport.size()));
    Send(msgQueuedMessage, 0, std::move(pNotice));
    EXPECT_EQ(pKept->state, TSmsRecord::kSent);
    EXPECT_EQ(log.back(), "Ack 9");
}

// The records start as sent, so for status 8 the state stays the same and only the end cause shows
// that the notice arrived. Status 5 must turn the state to failed with end cause 4.
TEST_F(MessageEventsTest, DeliveryNoticeAfterTheServiceTookTheSmsIsSaved)
{
    struct TCase
    {
        const char* pszStatus;
        uint32_t uiState;
        int32_t iEndCause;
    };
    const TCase cases[] = {{"8", TSmsRecord::kSent, 1}, {"5", TSmsRecord::kFailed, 4}};
    int32_t iId = 20;
    for (const TCase& c : cases) {
        // A new GUID for each case, "guid-21" and then "guid-22", keeps the second notice from
        // finding the first record.
        const std::string sGuid = "guid-" + std::to_string(++iId);
        auto pSms = std::make_unique<TSmsRecord>();
        pSms->guid = sGuid;
        pSms->state = TSmsRecord::kSent; // the service took it; delivery not yet known
        pWindow->GetHistoryStore().AddSms(std::move(pSms));
        const std::string sReport = std::string("<smsdc-notify><notification><Status>") + c.pszStatus
            + "</Status></notification></smsdc-notify>";
        auto pNotice = Queued(3, iId, sGuid);
        pNotice->HasGuidV1 = true;
        pNotice->GuidV1.sGuid = sGuid;
        pNotice->HasBinaryDataV1 = true;
        pNotice->BinaryDataV1.SetData(reinterpret_cast<const uint8_t*>(sReport.data()), uint16_t(sReport.size()));
        Send(msgQueuedMessage, 0, std::move(pNotice));

        CHistoryStore& history = pWindow->GetHistoryStore();
        // Reads the file again before looking, so a change made only in memory would fail the
        // test.
        history.Load();
        const TSmsRecord* pSaved = history.FindSmsByGuid(sGuid);
        ASSERT_NE(pSaved, nullptr) << c.pszStatus;
        EXPECT_EQ(pSaved->state, c.uiState) << c.pszStatus;
        EXPECT_EQ(pSaved->endCause, c.iEndCause) << c.pszStatus;
    }
}

// Runs one setup per case under its own privacy, multi-call and active-call settings, and compares
// the whole log. A name is expected only for the service call with a visible number that belongs
// to the contact.
TEST_F(MessageEventsTest, IncomingCallIsStartedByItsKindAndRefusal)
{
    links.kernelUi.GetContactStore().Put([] {
        auto* pContact = new TContact();
        pContact->userName = "bob";
        pContact->displayName = "Bob";
        pContact->kind = TContact::kAccount;
        pContact->numbers[0] = "31201234567";
        return pContact;
    }());
    struct TCase
    {
        const char* pszName;
        int iAllowCalls;
        bool bAllowMultiCalls;
        std::vector<int32_t> activeCalls;
        std::unique_ptr<CVoipSignalingMessageV2> pSetup;
        std::vector<std::string> expected;
        // The running total, not the case's own share: nothing resets the counter, so the last
        // case still expects the 1 left by the busy one.
        int iMissed;
    };
    // The stranger is refused with cause 24 and no pop-up. The busy call logs its pop-up before
    // the call, because the window counts and announces it first; its cause is 2 with the refused
    // flag still 0.
    TCase cases[] = {
        {"through the service, a contact's number", 0, true, {}, Setup(2, "31201234567"),
         {"IncomingCall pstn cause 0 refused 0 out in", "CallName 40 Bob"}, 0},
        {"private number", 0, true, {}, Setup(2, "31201234567", true), {"IncomingCall pstn cause 0 refused 0 out in"},
         0},
        {"direct", 0, true, {}, Setup(1, "bob"), {"IncomingCall direct cause 0 refused 0 out in"}, 0},
        {"only contacts, a stranger", 1, true, {}, Setup(3, "mallory"),
         {"IncomingCall direct cause 24 refused 1 out in"}, 0},
        {"busy without multiple calls", 0, false, {5}, Setup(1, "bob"),
         {"popup 1 You have one missed call. | Click the left mouse button to go to your call history or click "
          "right to dismiss this message.",
             "IncomingCall direct cause 2 refused 0 out in"},
         1},
        {"busy with multiple calls", 0, true, {5}, Setup(1, "bob"), {"IncomingCall direct cause 0 refused 0 out in"},
         1},
    };
    // These names come back as "out in" at the end of each logged call, which shows that the
    // ordinary pair of devices was used and not the speakerphone's.
    profile.WriteProfileString("AudioDevices", "Output", "out");
    profile.WriteProfileString("AudioDevices", "Input", "in");
    for (TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Both settings are written for every case, since the profile keeps the values of the case
        // before.
        profile.WriteProfileInt("Privacy", "AllowCalls", c.iAllowCalls);
        profile.WriteProfileInt("General", "AllowMultiCalls", c.bAllowMultiCalls ? 1 : 0);
        links.kernelUi.activeCalls = c.activeCalls;
        // Fixes the id of the next call, so the name is logged for call 40 in whichever case
        // expects it.
        links.kernelUi.iNextCallId = 40;
        log.clear();
        // The setup is moved out of the table, so a case can run only once and the loop needs a
        // non-const reference.
        Send(msgINBOUND_CALL, 0, std::move(c.pSetup));
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(MissedCalls(), c.iMissed);
    }
}

// The service's message comes up in front of the window, its text as it is.
TEST_F(MessageEventsTest, ServerTextsAreShownAsTheyAre)
{
    Platform::CRecordingWindowAttention attention;
    auto pText = std::make_unique<TKernelTextPayload>();
    // "%s%n" would be taken as conversions if the text were ever used as a format string; it must
    // reach the box unchanged.
    pText->sText = "Maintenance at %s%n tonight";
    SendRecord(msgPopupMessage, std::move(pText));
    EXPECT_EQ(log, (std::vector<std::string> {"MessageBox 0 ZeriDarevo: Maintenance at %s%n tonight"}));
    EXPECT_EQ(attention.calls, (std::vector<std::string> {"front " + std::to_string(pWindow->GetSafeHwnd())}));
}

TEST_F(MessageEventsTest, StatisticsNeedAGoodResult)
{
    auto stats = [](uint16_t uiResult, bool bStats) {
        auto pMessage = std::make_unique<CVoipSignalingMessageV2>();
        pMessage->HasResultV1 = true;
        pMessage->ResultV1.uiResultCode = uiResult;
        pMessage->HasUserServerStatsV1 = bStats;
        return pMessage;
    };
    // The figures are present but the result is 2, so they must be ignored. The same figures with
    // result 1 are taken, and logging off drops them.
    Send(msgUSStats, 0, stats(2, true));
    EXPECT_FALSE(pWindow->HasUserServerStats());
    Send(msgUSStats, 0, stats(1, true));
    EXPECT_TRUE(pWindow->HasUserServerStats());
    Send(msgLOGGING_OFF);
    EXPECT_FALSE(pWindow->HasUserServerStats());
}

// Incoming and outgoing calls start with the last balance the service sent.
TEST_F(MessageEventsTest, CallsStartWithTheLastBalanceUntilLogOff)
{
    const auto Balance = [](bool bPresent) {
        auto pMessage = std::make_unique<CVoipSignalingMessageV2>();
        // Amount and currency are filled in even when the flag is false, so the window has to go
        // by the flag to pass.
        pMessage->HasBalanceV4 = bPresent;
        pMessage->BalanceV4.iAmount = -1234500;
        pMessage->BalanceV4.sCurrency = "EUR";
        return pMessage;
    };
    struct TCase
    {
        const char* pszStep;
        std::function<void()> send;
        int64_t i64Balance;
    };
    // The cases build on each other in this order: the update without a balance must replace the
    // -1234500 of the case before it with -1, the value for no balance.
    const TCase cases[] = {
        {"none yet", [] {}, -1},
        {"a balance", [&] { Send(msgBALANCE, 0, Balance(true)); }, -1234500},
        {"an update without one", [&] { Send(msgBALANCE, 0, Balance(false)); }, -1},
        {"a payload of another kind", [&] { Send(msgBALANCE); }, -1},
        {"log-off", [&] {
             // Sets a balance again first; otherwise -1 would already be there and the log-off
             // would prove nothing.
             Send(msgBALANCE, 0, Balance(true));
             Send(msgLOGGED_OFF);
         },
            -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszStep);
        c.send();
        links.kernelUi.lastIncomingCall = {};
        // 7 is none of the expected values, so a call that never reached the kernel, or left the
        // balance unset, cannot pass.
        links.kernelUi.lastIncomingCall.i64Balance = 7;
        Send(msgINBOUND_CALL, 0, Setup(0, "31201234567"));
        EXPECT_EQ(links.kernelUi.lastIncomingCall.i64Balance, c.i64Balance);
        // OnInboundCall copies its balance from these same options, so both must agree after each
        // step.
        EXPECT_EQ(pWindow->GetCalls().GetOptions().i64Balance, c.i64Balance);
    }
}

} // namespace
} // namespace Zeq::Ng
