/*
 * Sends contact notifications to a main window and checks what it does by a shared text log, to
 * which a recording contacts view, the timers and the notices add lines. The fixture fills a
 * contact store driven by a test clock, so the five-minute rule can be tested without waiting.
 * Most checks compare the whole log, so an extra or misplaced line fails too; the log must
 * therefore be cleared after any preparing step.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "client/stores/ContactGroupStore.h"
#include "client/stores/ContactStore.h"
#include "client/stores/WallClock.h"
#include "client/stores/ContactMessage.h"
#include "ui/app/ChatWindowList.h"
#include "ui/app/ZeriDarevoDlgTesting.h"

namespace Zeq::Ng {
namespace {

// The raw pointer is passed straight to the store's Put by the callers here.
TContact* NewContact(const std::string& sName, uint32_t uiKind, int32_t iStatus, const std::string& sDisplay = "")
{
    auto* pContact = new TContact();
    pContact->userName = sName;
    pContact->kind = uiKind;
    pContact->status = iStatus;
    pContact->displayName = sDisplay;
    return pContact;
}

// Stocks the store for the lookup cases: "bob" exists only as an account, while "dave" exists as
// both a phone and an account. Changing these contacts changes the expected logs below.
class ContactEventsTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        // The base goes first, because the lines below use the links, window and log.
        KernelEventsTest::SetUp();
        // The window reads contacts through this pointer, so its lookups and offline marks use the
        // fixture's store and clock.
        links.kernelUi.pContactStore = &store;
        pWindow->SetContactsView(std::make_unique<CRecordingContactsView>(log));
        store.Put(NewContact("bob", TContact::kAccount, 3, "Bob"));
        store.Put(NewContact("dave", TContact::kPhone, 2));
        store.Put(NewContact("dave", TContact::kAccount, 2));
        auto* pGroup = new TContactGroup();
        pGroup->number = 4;
        pGroup->name = "Friends";
        links.kernelUi.GetContactGroupStore().Put(pGroup);
    }
    void TearDown() override
    {
        // The group store is reached through the links and isn't a member of this fixture, so it
        // is emptied here, before the base takes its setup down.
        links.kernelUi.GetContactGroupStore().RemoveAll();
        KernelEventsTest::TearDown();
    }
    // Sends a presence change for an account contact. Setting bQuiet fills the second status byte,
    // which rules out the online notice.
    void SendStatus(const std::string& sName, int32_t iPrevious, int32_t iNew, bool bQuiet = false)
    {
        auto pChange = std::make_unique<TKernelStatusPayload>();
        pChange->sUserName = sName;
        pChange->uiKind = TContact::kAccount;
        pChange->iPreviousStatus = iPrevious;
        pChange->iNewStatus = iNew;
        pChange->bSecondStatusByte = bQuiet;
        SendRecord(msgCONTACT_STATUS_CHANGE, std::move(pChange));
    }

    // Must stay above the store, which is built on it: members are made in the order they are
    // declared and destroyed in reverse.
    CTestWallClock clock {1'700'000'000};
    CContactStore store {clock};
};

// Builds the payload of a received contact; its value is the contact's kind.
TPayloadPtr NameAndKind(const std::string& sName, int32_t iKind)
{
    auto pRecord = std::make_unique<TKernelTextAndValuePayload>();
    pRecord->sText = sName;
    pRecord->iValue = iKind;
    return pRecord;
}

TPayloadPtr Group(int32_t iNumber)
{
    auto pRecord = std::make_unique<TKernelGroupPayload>();
    pRecord->group.number = iNumber;
    return pRecord;
}

// The callback fills the message before it is sent, so each case sets just the elements it needs.
TPayloadPtr Message(const std::function<void(CVoipSignalingMessageV2&)>& fill)
{
    auto pRecord = std::make_unique<TKernelMessagePayload>();
    pRecord->pMessage = std::make_unique<CVoipSignalingMessageV2>();
    fill(*pRecord->pMessage);
    return pRecord;
}

TEST_F(ContactEventsTest, EachCodeReachesTheContactsView)
{
    struct TCase
    {
        const char* pszName;
        uint32_t uiCode;
        // A function rather than a payload, because sending moves the record away and the table is
        // const; each case makes its own when it runs.
        std::function<TPayloadPtr()> payload;
        LPARAM lParam;
        // The full log in order; an empty list means the code must leave no line at all.
        std::vector<std::string> expected;
    };
    const TCase cases[] = {
        {"received", msgCONTACT_RECEIVED, [] { return NameAndKind("bob", 1); }, 0, {"row bob 1", "timer 39 2000"}},
        // A phone contact brings the account contact of its name along.
        {"received phone", msgCONTACT_RECEIVED, [] { return NameAndKind("dave", 2); }, 0,
         {"row dave 2", "row dave 1", "timer 39 2000"}},
        {"received by fallback", msgCONTACT_RECEIVED, [] { return NameAndKind("bob", 2); }, 0,
         {"row bob 1", "timer 39 2000"}},
        {"received unknown", msgCONTACT_RECEIVED, [] { return NameAndKind("zoe", 1); }, 0, {}},
        {"group received", msgCONTACTGROUP_RECEIVED, [] { return nullptr; }, 4, {"group 4"}},
        {"group unknown", msgCONTACTGROUP_RECEIVED, [] { return nullptr; }, 9, {}},
        {"profile renamed", msgCONTACT_PROFILE_CHANGE,
         [] {
             auto pChange = std::make_unique<TKernelProfileChangePayload>();
             pChange->sUserName = "bobby";
             pChange->sPreviousName = "bob";
             pChange->contact.kind = 1;
             return TPayloadPtr(std::move(pChange));
         },
         0, {"row bobby 1 was bob", "timer 39 2000"}},
        {"group changed", msgCONTACTGROUP_CHANGE, [] { return Group(5); }, 0, {"group 5"}},
        {"name changed", msgCONTACT_NAME_CHANGE,
         [] {
             return Message([](CVoipSignalingMessageV2& m) {
                 m.HasUsernameV1 = true;
                 // This name isn't in the store, yet a row is expected: a name change goes to the
                 // view without a lookup.
                 m.UsernameV1.sUsername = "carol";
                 m.HasContactTypeV1 = true;
                 m.ContactTypeV1.eContactType = CVoipSignalingMessageV2::EContactType(2);
             });
         },
         0, {"row carol 2"}},
        {"group of contact changed, no message", msgCONTACT_GROUP_CHANGE, [] { return nullptr; }, 0, {}},
        {"deleted", msgCONTACT_DELETED,
         [] {
             auto pContact = std::make_unique<TKernelContactPayload>();
             pContact->contact.userName = "bob";
             pContact->contact.kind = 1;
             return TPayloadPtr(std::move(pContact));
         },
         0, {"remove bob 1", "timer 39 2000"}},
        {"group deleted", msgCONTACTGROUP_DELETED, [] { return Group(4); }, 0, {"remove group 4"}},
        {"picture changed", msgCONTACT_DISPLAYPICTURE_CHANGE,
         [] {
             auto pText = std::make_unique<TKernelTextPayload>();
             pText->sText = "bob";
             return TPayloadPtr(std::move(pText));
         },
         0, {}},
        // A payload of the wrong kind is freed and read by nobody.
        {"wrong payload", msgCONTACT_DELETED, [] { return Group(4); }, 0, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Drops the previous case's lines, so each case is compared on its own.
        log.clear();
        SendRecord(c.uiCode, c.payload(), c.lParam);
        EXPECT_EQ(log, c.expected);
    }
}

// Walks through three absences. The first change marks bob offline; three minutes later he returns
// and only his row is refreshed. The next absence lasts six minutes and brings the notice ahead of
// the row.
TEST_F(ContactEventsTest, IsOnlineOnlyWhenTheOfflineMarkIsOverFiveMinutesOld)
{
    // The display name stands in the text, while the button has command 2, caption C and the user
    // name.
    const std::string kOnline = "notice Bob\r\nis online [2 C bob pictured]";
    SendStatus("bob", 3, 2);
    log.clear();
    clock.Advance(3 * 60);
    SendStatus("bob", 2, 3);
    EXPECT_EQ(log, (std::vector<std::string> {"row bob 1"}));

    // Status 7 counts as offline just as 2 does, so this sets a new mark.
    SendStatus("bob", 3, 7);
    clock.Advance(6 * 60);
    log.clear();
    SendStatus("bob", 7, 3);
    EXPECT_EQ(log, (std::vector<std::string> {kOnline, "row bob 1"}));

    // Quiet changes and a switched-off notice tell nothing.
    SendStatus("bob", 3, 2);
    clock.Advance(6 * 60);
    log.clear();
    // The absence is long enough here, so the quiet flag alone holds the notice back.
    SendStatus("bob", 2, 3, true);
    // From here the profile setting holds it back instead. Each of the two changes still refreshes
    // the row, hence two equal lines.
    profile.WriteProfileInt("Notifications", "ComesOnline", 0);
    SendStatus("bob", 2, 3);
    EXPECT_EQ(log, (std::vector<std::string> {"row bob 1", "row bob 1"}));
}

TEST_F(ContactEventsTest, AnAcceptedRequestTellsOnceWithTheUserNameAsText)
{
    // The former status is the waiting one. No such contact is in the store, which shows that this
    // notice takes its name from the change itself.
    SendStatus("<b>mallory</b>", 100, 3);
    ASSERT_FALSE(log.empty());
    // A match at position 0 means the first line logged is the notice, ahead of the row.
    EXPECT_EQ(log.front().rfind("notice ", 0), 0u);
    // The name is the user's, not markup.
    EXPECT_EQ(log.front().find("<b>"), std::string::npos);
    EXPECT_NE(log.front().find("authorized\r\nyou to see his/her status"), std::string::npos);
}

// The own contact is written into a message by ContactToUserInfo and read back by the window, so
// the test covers the way there and back as well as the title.
TEST_F(ContactEventsTest, ProfileChangeRefreshesTheOwnRecordAndTitle)
{
    links.kernelUi.sCallerId = "31622222222";
    SendRecord(msgPROFILE_CHANGE, Message([](CVoipSignalingMessageV2& m) {
        TContact own;
        own.userName = "alice";
        own.numbers = {"31622222222", "", "", "", ""};
        ContactToUserInfo(own, &m, nullptr);
        // OnProfileChange skips a part whose flag is off, so the flags are set along with the
        // data.
        m.HasUserInfoV2 = true;
        m.HasVerificationInfoV1 = true;
        m.VerificationInfoV1.aFlags = {true, false, false, false, false};
    }));
    EXPECT_EQ(pWindow->GetOwnContact().userName, "alice");
    EXPECT_TRUE(pWindow->GetOwnContact().numberVerified[0]);
    EXPECT_EQ(pWindow->GetWindowText(), "ZeriDarevo - alice (+31622222222)");
}

// The contact's attribute in a presence change opens or shuts its chat
// window's input side; a change without the attribute leaves it alone.
TEST_F(ContactEventsTest, APresenceChangeReachesTheContactsChatWindow)
{
    CChatWindowList& windows = pWindow->GetChatWindows();
    windows.OpenChatWindow("bob");
    CChatDlg* pChat = windows.FindByUser("bob");
    ASSERT_NE(pChat, nullptr);
    pChat->SetConnected(true);
    pChat->SetDlgItemText(IDC_CHAT_INPUT, "hi");
    // One digit each for the transcript, the input and the send button, in that order: "110" means
    // only sending is off.
    const auto Enabled = [&] {
        return std::to_string(pChat->GetDlgItem(IDC_CHAT_TRANSCRIPT)->IsWindowEnabled())
            + std::to_string(pChat->GetDlgItem(IDC_CHAT_INPUT)->IsWindowEnabled())
            + std::to_string(pChat->GetDlgItem(IDC_CHAT_SEND)->IsWindowEnabled());
    };
    ASSERT_EQ(Enabled(), "111");
    struct TCase
    {
        const char* pszUser;
        bool bHasFlags;
        bool bFirstFlag;
        const char* pszEnabled;
    };
    // The rows build on each other, because one window keeps its state throughout. The second
    // names another user and changes nothing, the third shows that letter case doesn't matter, and
    // the fourth expects "000" only because the third shut the window. The last opens the
    // transcript and input again, with the send button still off.
    const TCase cases[] = {
        {"bob", false, false, "111"},
        {"carol", true, false, "111"},
        {"BOB", true, false, "000"},
        {"bob", false, true, "000"},
        {"bob", true, true, "110"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszUser) + (c.bHasFlags ? " with" : " without") + " the attribute");
        auto pChange = std::make_unique<TKernelStatusPayload>();
        pChange->sUserName = c.pszUser;
        pChange->uiKind = TContact::kAccount;
        // The status stays the same on both sides, so no notice or offline mark plays a part and
        // only the flags can change the window.
        pChange->iPreviousStatus = 3;
        pChange->iNewStatus = 3;
        pChange->bHasReachFlags = c.bHasFlags;
        pChange->abReachFlags[0] = c.bFirstFlag;
        // The second flag is the reverse of the first, so it can be told if the wrong one is read.
        pChange->abReachFlags[1] = !c.bFirstFlag;
        SendRecord(msgCONTACT_STATUS_CHANGE, std::move(pChange));
        EXPECT_EQ(Enabled(), c.pszEnabled);
    }
    // The chat window is closed here, while the main window and the fixture's store still exist.
    windows.DestroyAll();
}

} // namespace
} // namespace Zeq::Ng
