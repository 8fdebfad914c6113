/*
 * Feeds hand-made server messages to a kernel inside a simulated machine and checks what comes
 * out: the new state, the message types sent, the window notifications and the stores. Most tests
 * are tables whose rows share one kernel, so each loop first puts back the state and ids that an
 * earlier row may have changed. Take() hands over what was recorded since the last call, which is
 * why it is also called just to discard. Time moves through the simulated clock, so limits such as
 * 30 s are checked to the millisecond.
 */
#include <gtest/gtest.h>

#include <functional>

#include "client/calls/p2p/P2PReference.h"
#include "client/kernel/AccountStore.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/KernelMachineTesting.h"
#include "client/kernel/ServerMessageCall.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "platform/TestFolder.h"
#include "protocol/service/UserServerMessageNG.h"
#include "protocol/service/V2BinaryData.h"
#include "protocol/service/VerificationServerV2Message.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "util/CryptoSession.h"

namespace Zeq::Ng {
namespace {

using CMessage = CVoipSignalingMessageV2;
constexpr uint32_t kSession = 0x4242;

// The name is lower case while the messages from Server() say "Alice", so every ordinary message
// here also depends on the comparison that ignores case.
class CAccount : public IAccountStore
{
public:
    std::string GetUserName() const override { return "alice"; }
    std::string GetPassword() const override { return "secret"; }
};

// A message of the current session for alice.
CMessage Server(uint32_t uiType, int32_t iResult = -1)
{
    CMessage message;
    message.HasHeader = true;
    message.Header.uiMessageType = uiType;
    message.Header.iSessionId = kSession;
    message.Header.sUsername = "Alice";
    // The default of -1 leaves the result element out altogether, which the kernel treats
    // differently from a result that is present with some code.
    if (iResult >= 0) {
        message.HasResultV1 = true;
        message.ResultV1.uiResultCode = static_cast<uint16_t>(iResult);
    }
    return message;
}

// The default status of 2 is what the status cases later show as the previous one, as in "2>3".
TContact Account(const std::string& sName, int32_t iStatus = 2)
{
    TContact contact;
    contact.kind = TContact::kAccount;
    contact.userName = sName;
    contact.status = iStatus;
    return contact;
}

// Gives each test a fresh machine with the session id that Server() writes into its messages, so a
// plain message passes the session check.
class KernelAccountMessagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder.UseForXdgFolders();
        SetAccountStore(&m_account);
        m.kernel.SetSessionId(kSession);
    }
    void TearDown() override
    {
        // The global store pointer refers to a member of this fixture, so it has to be cleared
        // before the fixture is destroyed.
        SetAccountStore(nullptr);
        // These settings are shared by the whole process; the reset keeps changes made in one test
        // out of the next.
        GetSettingsZeriDarevo().Reset();
    }

    // Takes the message by value, so handling cannot alter the caller's object and the same answer
    // can be sent twice.
    void Handle(CMessage message) { m.kernel.DispatchServerMessage(-1, message); }
    void Store(const TContact& contact) { m.kernel.GetContactStore().Put(new TContact(contact)); }

    Platform::CTestFolder m_folder;
    CAccount m_account;
    // Declared last and therefore destroyed first, while the folder and the account it may still
    // use exist.
    CMachineUnderTest m;
};

// Records which of the two callbacks ran and in what order, so a second delivery would show up as
// a second entry.
class CVerificationAnswers : public Kernel::IVerificationServer
{
public:
    void OnAnswer(const Messaging::CMessage&) override { seen.push_back("answer"); }
    void OnFailure() override { seen.push_back("failure"); }
    std::vector<std::string> seen;
};

// Sends one request per row and answers it twice. Success needs all three: result 1, a payload
// that decodes, and a result element inside that payload. Each other row fails in one of them.
TEST_F(KernelAccountMessagesTest, VerificationAnswersGoToTheirRequestOnce)
{
    CKernelTesting::SetState(m.kernel, LOGGED_ON);
    enum EPayload { kGood, kResultless, kRaw };
    struct TCase
    {
        const char* pszName;
        int32_t iResult;
        EPayload ePayload;
        const char* pszSeen;
    };
    const TCase cases[] = {
        {"decoded", 1, kGood, "answer"},
        {"without result element", 1, kResultless, "failure"},
        {"undecodable", 1, kRaw, "failure"},
        {"refused", 2, kGood, "failure"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CVerificationAnswers answers;
        CVerificationServerV2Message request;
        request.m_cResult.SetPresent(true);
        uint16_t uiId = 0;
        ASSERT_TRUE(m.kernel.SendVerificationServerRequest(request, uiId, &answers));
        EXPECT_EQ(m.Take().sent, std::vector<uint32_t> {806});
        CMessage answer = Server(806, c.iResult);
        answer.HasQueryIdV1 = true;
        // The id given out by the request is what connects the answer to it.
        answer.QueryIdV1.iQueryId = uiId;
        // Puts in raw bytes in place of an encoded message, so decoding itself fails and not a
        // check on its contents.
        if (c.ePayload == kRaw) {
            answer.HasBinaryDataV1 = true;
            answer.BinaryDataV1.SetData(reinterpret_cast<const uint8_t*>("\xFF\xFF\xFF"), 3);
        } else {
            CVerificationServerV2Message payload;
            // The good and the resultless payload differ in this one flag, so the failure of the
            // second can only come from the missing element.
            payload.m_cResult.SetPresent(c.ePayload == kGood);
            payload.m_cResult.Success.Set(true);
            ASSERT_TRUE(Messaging::Catalogue::SetBinaryData(answer, payload));
        }
        Handle(answer);
        // The first delivery has used up the registration, so this repeat must reach nobody.
        Handle(answer);
        EXPECT_EQ(answers.seen, std::vector<std::string> {c.pszSeen});
    }
}

// Drives the answer through the two waiting states and through two that must ignore it. The
// refused and bad-key rows still expect the rearm flag, since the kernel reads the version before
// the result.
TEST_F(KernelAccountMessagesTest, TheKeyExchangeAnswer)
{
    ASSERT_TRUE(m.kernel.GetCryptoSession().EnsureExchangeKey());
    uint8_t ourKey[100];
    uint32_t uiOurLength = 0;
    ASSERT_TRUE(m.kernel.GetCryptoSession().GetPublicKey(ourKey, sizeof ourKey, uiOurLength));
    // A second crypto session plays the server and makes a session key for the kernel's own public
    // key, so the kernel's import is the real operation and not a stub.
    CCryptoSession server;
    ASSERT_TRUE(server.AcquireContext("account messages test server"));
    uint8_t sessionKey[100];
    uint32_t uiSessionLength = 0;
    ASSERT_TRUE(server.CreateSessionKey(ourKey, uiOurLength, sessionKey, sizeof sessionKey, uiSessionLength));

    struct TCase
    {
        const char* pszName;
        int32_t iState;
        int32_t iResult;
        bool bGoodKey;
        // The rows sit around the limit: 1.0.0 leaves rearming off, 1.0.1 is the first to turn it
        // on, and 2.0.0 shows that a higher first number is enough.
        std::array<int32_t, 3> version;
        int32_t iNext;
        bool bRearm;
        std::vector<std::string> actions;
    };
    const TCase cases[] = {
        {"accepted, 1.0.1", CONNECTING, 1, true, {1, 0, 1}, LOGGING_ON, true, {"SetServerCipher"}},
        {"accepted over VTP, 1.0.0", CONNECTING_VTP_STEP3, 1, true, {1, 0, 0}, LOGGING_ON, false, {"SetServerCipher"}},
        {"accepted, 2.0.0", CONNECTING, 1, true, {2, 0, 0}, LOGGING_ON, true, {"SetServerCipher"}},
        {"refused", CONNECTING, 2, true, {1, 0, 1}, NULL_STATE, true, {"DisconnectP2P", "StopNatHeartbeatTest", "ReleaseServerLink"}},
        {"bad key", CONNECTING, 1, false, {1, 0, 1}, NULL_STATE, true, {"DisconnectP2P", "StopNatHeartbeatTest", "ReleaseServerLink"}},
        {"logged on", LOGGED_ON, 1, true, {1, 0, 1}, LOGGED_ON, false, {}},
        {"checking", CHECKING_INTERNET, 1, true, {1, 0, 1}, CHECKING_INTERNET, false, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CKernelTesting::SetState(m.kernel, c.iState);
        // Both values start from a known "unset", so a change can only come from this answer; the
        // rows for ignored answers expect exactly these values afterwards.
        m.kernel.SetHeartbeatRearm(false);
        m.kernel.SetSessionId(0);
        CMessage answer = Server(203, c.iResult);
        // Differs from the kernel's id of 0, so the answer is accepted only because 203 is handled
        // ahead of the session check.
        answer.Header.iSessionId = 777;
        answer.HasCryptoKeyV1 = true;
        // The first five bytes alone are no usable key, which makes the import fail although the
        // result is 1.
        answer.CryptoKeyV1.tKey.aBytes.assign(sessionKey, sessionKey + (c.bGoodKey ? uiSessionLength : 5));
        answer.HasProcessVersionV1 = true;
        answer.ProcessVersionV1.aVersion = c.version;
        Handle(answer);
        EXPECT_EQ(m.kernel.GetState(), c.iNext);
        EXPECT_EQ(m.kernel.GetHeartbeatRearm(), c.bRearm);
        EXPECT_EQ(m.Take().actions, c.actions);
        // An answer that is refused or ignored leaves the id at 0, so 777 proves that the new
        // session was taken over.
        EXPECT_EQ(m.kernel.GetSessionId(), c.iNext == LOGGING_ON ? 777u : 0u);
    }
}

// Uses 115 as the probe because an accepted one produces exactly one notification. An empty list
// therefore shows that the message was stopped by a check, and the changed name or id tells which
// one.
TEST_F(KernelAccountMessagesTest, ChecksBeforeTheAccountMessages)
{
    struct TCase
    {
        const char* pszName;
        std::function<void(CMessage&)> change;
        int32_t iNext;
        std::vector<std::string> notes;
        // These two members have defaults so that rows which only alter the header can leave them
        // out.
        uint32_t uiType = 115;
        int32_t iResult = -1;
    };
    const TCase cases[] = {
        {"result 7 of any type", [](CMessage&) {}, NULL_STATE, {"k4:0", "s0"}, 115, 7},
        {"201", [](CMessage&) {}, NULL_STATE, {"k4:0", "s0"}, 201, 30},
        {"201 without a session id", [](CMessage& x) { x.Header.iSessionId = 0; }, NULL_STATE, {"k4:0", "s0"}, 201},
        {"201 of another session", [](CMessage& x) { x.Header.iSessionId = 9; }, LOGGED_ON, {}, 201},
        {"another session", [](CMessage& x) { x.Header.iSessionId = 9; }, LOGGED_ON, {}},
        {"another user", [](CMessage& x) { x.Header.sUsername = "mallory"; }, LOGGED_ON, {}},
        {"same user, other case", [](CMessage& x) { x.Header.sUsername = "ALICE"; }, LOGGED_ON, {"k19:0 message 115"}},
        {"113", [](CMessage&) {}, NULL_STATE, {"k4:0", "s0", "k17:0"}, 113},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CKernelTesting::SetState(m.kernel, LOGGED_ON);
        // Gives the last row, 113, a running timer to stop; the check after the loop would
        // otherwise hold without proving anything.
        m.kernel.StartTimer(tmTest);
        CMessage message = Server(c.uiType, c.iResult);
        c.change(message);
        Handle(message);
        EXPECT_EQ(m.kernel.GetState(), c.iNext);
        EXPECT_EQ(m.Take().notes, c.notes);
        // Restored for the next row, as a row that ended the session may have cleared the id.
        m.kernel.SetSessionId(kSession);
    }
    // 113 kills every kernel timer.
    EXPECT_FALSE(m.kernel.IsTimerSet(tmReConnect));
    EXPECT_FALSE(m.kernel.IsTimerSet(tmTest));
}

// The order of the rows matters for the media key. The first stores 16 bytes, the refused second
// must clear them, and the third, stopped by the user check before the key is touched, finds it
// still empty. The fourth and fifth repeat this for a registration.
TEST_F(KernelAccountMessagesTest, LogonAndRegistrationAnswers)
{
    struct TCase
    {
        const char* pszName;
        uint32_t uiType;
        int32_t iState;
        int32_t iResult;
        // "newalice" is not in the account store, yet the registration rows are accepted, because
        // 103 skips the name check that stops "bob" on a 101.
        const char* pszUser;
        int32_t iNext;
        size_t uiMediaKey;
    };
    const TCase cases[] = {
        {"log-on ok", 101, LOGGING_ON, 1, "alice", LOGGED_ON, 16},
        {"log-on refused", 101, LOGGING_ON, 18, "alice", NULL_STATE, 0},
        {"log-on of another user", 101, LOGGING_ON, 1, "bob", LOGGING_ON, 0},
        {"registration of another name", 103, REGISTERING, 1, "newalice", LOGGED_ON, 16},
        {"registration refused", 103, REGISTERING, 4, "newalice", NULL_STATE, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CKernelTesting::SetState(m.kernel, c.iState);
        m.kernel.SetSessionId(kSession);
        CMessage answer = Server(c.uiType, c.iResult);
        answer.Header.sUsername = c.pszUser;
        answer.HasCryptoKeyV1 = true;
        // Sixteen bytes stay well under the limit of 100, so the length is no reason for dropping
        // the key here.
        answer.CryptoKeyV1.tKey.aBytes.assign(16, 0xAB);
        answer.HasUserInfoV2 = true;
        answer.UserInfoV2.sDisplayName = "Alice A.";
        answer.UserInfoV2.aMoreTexts[0] = "alice@example.test";
        Handle(answer);
        EXPECT_EQ(m.kernel.GetState(), c.iNext);
        EXPECT_EQ(m.kernel.GetMediaKey().size(), c.uiMediaKey);
        // The name and address are checked only after success, because a refused answer does not
        // store them.
        if (c.iNext == LOGGED_ON) {
            EXPECT_EQ(m.kernel.GetOwnDisplayName(), "Alice A.");
            EXPECT_EQ(m.kernel.GetOwnEmail(), "alice@example.test");
        }
        // Discards what this row recorded; the notifications of a log-on are not the subject here.
        m.Take();
    }
}

// Each row sends one message to a logged-on kernel whose contact store holds only "bob" with
// status 2, then compares the notifications in order. In the expected texts "k" is followed by the
// notification's number, then its value, then a description of what it carries: "k9:4" is number 9
// with the value 4.
TEST_F(KernelAccountMessagesTest, AccountMessagesChangeTheStoresAndTellTheWindow)
{
    CMessage::IEContactGroupV1 friends {};
    friends.uiFirstNumber = 0;
    // The second number is the one the kernel uses as the group's number, hence "k7:4" for this
    // group.
    friends.uiSecondNumber = 4;
    friends.sName = "Friends";
    struct TCase
    {
        const char* pszName;
        // A function, so that the message is built when its row runs; the group rows capture the
        // element above by reference.
        std::function<CMessage()> make;
        std::vector<std::string> notes;
        // Left null where the notification already says all there is to check.
        std::function<void(CKernel&)> check;
    };
    const TCase cases[] = {
        {"20", [] { return Server(20); }, {"k27:0 message 20"}, nullptr},
        {"28", [] { return Server(28); }, {"k26:0 message 28"}, nullptr},
        {"35 changed", [] { auto x = Server(35); x.HasUsernameV1 = true; x.UsernameV1.sUsername = "bob";
             x.HasDisplayPictureChecksumV1 = true; x.DisplayPictureChecksumV1.iChecksum = 99; return x; },
            {"k29:0 bob"}, [](CKernel& k) { EXPECT_EQ(k.GetContactStore().FindPtr("bob", 1)->pictureChecksum, 99u); }},
        {"105", [] { auto x = Server(105, 1); x.HasUserInfoV2 = true; x.UserInfoV2.uiContactKind = 1;
             x.UserInfoV2.sUsername = "carol"; return x; },
            {"k6:0 carol/1"}, [](CKernel& k) { EXPECT_NE(k.GetContactStore().FindPtr("carol", 1), nullptr); }},
        {"105 refused", [] { auto x = Server(105, 3); x.HasUserInfoV2 = true; x.UserInfoV2.sUsername = "carol"; return x; },
            {}, [](CKernel& k) { EXPECT_EQ(k.GetContactStore().FindPtr("carol", 1), nullptr); }},
        {"106", [] { auto x = Server(106, 1); x.HasUserInfoV2 = true; x.UserInfoV2.uiContactKind = 1;
             x.UserInfoV2.sUsername = "bob"; return x; },
            {"k14:0 contact bob/1"}, [](CKernel& k) { EXPECT_EQ(k.GetContactStore().FindPtr("bob", 1), nullptr); }},
        {"107 single", [] { auto x = Server(107); x.HasUserInfoV2 = true; x.UserInfoV2.uiContactKind = 1;
             x.UserInfoV2.sUsername = "dave"; x.HasApprovalTextV1 = true; x.ApprovalTextV1.sApprovalText = "hi";
             // Presence alone switches forwarding on; no value is set in the element.
             x.HasForwardingActiveV1 = true; return x; },
            {"k6:0 dave/1"}, [](CKernel& k) {
                const TContact* p = k.GetContactStore().FindPtr("dave", 1);
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(p->approvalText, "hi");
                EXPECT_TRUE(p->forwardingActive);
            }},
        {"107 list", [] { auto x = Server(107); CMessage::IEUserInfoV2 a, b; a.uiContactKind = 1; a.sUsername = "eve";
             // Cleared again because a message with the single element is read as one contact and
             // its list ignored. The two entries differ in kind, so the expected "eve/1" and
             // "+4412/2" show that each keeps its own.
             b.uiContactKind = 2; b.sUsername = "+4412"; x.AddUserInfoV2(a); x.AddUserInfoV2(b); x.HasUserInfoV2 = false; return x; },
            {"k6:0 eve/1", "k6:0 +4412/2"}, nullptr},
        {"109", [] { auto x = Server(109, 1); x.HasEmailAddressV1 = true; x.EmailAddressV1.sEmailAddress = "a@b.test"; return x; },
            {"k16:0 message 109"}, [](CKernel& k) { EXPECT_EQ(k.GetOwnEmail(), "a@b.test"); }},
        {"109 refused", [] { return Server(109, 2); }, {"k24:0 Sorry, your profile could not be updated."}, nullptr},
        {"110 unknown user", [] { auto x = Server(110); x.HasUsernameV1 = true; x.UsernameV1.sUsername = "zed";
             // "zed" is not in the store, so the status is dropped and no notification is
             // expected.
             x.HasUserstatusV2 = true; x.UserstatusV2.uiStatus = 3; return x; }, {}, nullptr},
        {"110", [] { auto x = Server(110); x.HasUsernameV1 = true; x.UsernameV1.sUsername = "bob";
             x.HasUserstatusV2 = true; x.UserstatusV2.uiStatus = 3; return x; }, {"k8:0 status bob 2>3"},
            [](CKernel& k) { EXPECT_EQ(k.GetContactStore().FindPtr("bob", 1)->status, 3); }},
        {"110 with 311, method and picture", [] { auto x = Server(110); x.HasUsernameV1 = true; x.UsernameV1.sUsername = "bob";
             x.HasUserstatusV2 = true; x.UserstatusV2.uiStatus = 6; x.HasType311 = true;
             // Only the first of the six flags is set. The payload's order is third, first,
             // second, which is why the expected text says "010" and the contact has reachFlag1
             // alone.
             x.Type311.aFlags = {true, false, false, false, false, false}; x.HasConnectionMethodV1 = true;
             x.ConnectionMethodV1.eConnectionMethod = static_cast<CMessage::EConnectionMethod>(2);
             // The picture was unknown until now, so it counts as changed, and its notification is
             // expected ahead of the status.
             x.HasDisplayPictureChecksumV1 = true; x.DisplayPictureChecksumV1.iChecksum = 5; return x; },
            {"k29:0 bob", "k8:0 status bob 2>6 reach 010 method 2"}, [](CKernel& k) {
                const TContact* p = k.GetContactStore().FindPtr("bob", 1);
                EXPECT_TRUE(p->reachFlag1 && p->reachFlagsKnown && !p->reachFlag2 && !p->reachFlag3);
            }},
        {"111", [] { auto x = Server(111); x.HasUsernameV1 = true; x.UsernameV1.sUsername = "bob";
             x.HasUserInfoV2 = true; x.UserInfoV2.uiContactKind = 1; x.UserInfoV2.sUsername = "bob";
             // Old and new name are equal here, so the change shows in the display name of the
             // stored contact and not in "bob>bob".
             x.UserInfoV2.sDisplayName = "Robert"; return x; }, {"k10:0 profile bob>bob"},
            [](CKernel& k) { EXPECT_EQ(k.GetContactStore().FindPtr("bob", 1)->displayName, "Robert"); }},
        {"112 busy", [] { auto x = Server(112, 5); x.ResultV1.sResultText = "busy"; return x; },
            {"k24:0 Unable to modify this contact.\r\nError 5 (busy)"}, nullptr},
        {"112 name exists", [] { return Server(112, 2); }, {"k24:0 Unable to modify the contact, the name already exists."}, nullptr},
        {"112 name invalid", [] { return Server(112, 8); }, {"k24:0 Unable to modify the contact, the name is invalid."}, nullptr},
        {"115", [] { return Server(115); }, {"k19:0 message 115"}, nullptr},
        {"116", [] { auto x = Server(116, 1); x.HasUserstatusV2 = true; x.UserstatusV2.uiStatus = 4; return x; }, {"k9:4"}, nullptr},
        {"123", [&] { auto x = Server(123, 1); x.HasContactGroupV1 = true; x.ContactGroupV1 = friends; return x; }, {"k7:4"},
            [](CKernel& k) { EXPECT_NE(k.GetContactGroupStore().FindPtr(4), nullptr); }},
        {"124", [&] { auto x = Server(124, 1); x.HasContactGroupV1 = true; x.ContactGroupV1 = friends; return x; },
            {"k11:0 group 4 Friends"}, nullptr},
        {"124 #", [] { return Server(124, '#'); }, {"k24:0 Unable to modify the group, the name is invalid."}, nullptr},
        {"124 %", [] { return Server(124, '%'); },
            {"k24:0 You have reached the maximum group depth.\r\nNo more subgroups can be added to this group."}, nullptr},
        {"124 other", [] { return Server(124, 9); }, {"k24:0 Unable to modify this group.\r\nError 9 "}, nullptr},
        {"125", [&] { auto x = Server(125, 1); x.HasContactGroupV1 = true; x.ContactGroupV1 = friends; return x; },
            {"k15:0 group 4 Friends"}, [](CKernel& k) { EXPECT_EQ(k.GetContactGroupStore().FindPtr(4), nullptr); }},
        {"125 not empty", [] { return Server(125, 38); },
            {"k24:0 The selected group is not empty.\r\nMove / delete all subitems in order to delete this group."}, nullptr},
        {"126 list", [&] { auto x = Server(126); auto other = friends; other.uiSecondNumber = 5; x.AddContactGroupV1(friends);
             // Sent without a result, since the kernel does not ask for one on 126. The second
             // group differs only in its number, which gives the two values 4 and 5.
             x.AddContactGroupV1(other); return x; }, {"k7:4", "k7:5"}, nullptr},
        {"128", [] { auto x = Server(128, 1); x.HasUsernameV1 = true; x.UsernameV1.sUsername = "bob"; x.HasDisplayNameV1 = true;
             x.DisplayNameV1.sDisplayName = "Bobby"; x.HasContactTypeV1 = true;
             x.ContactTypeV1.eContactType = static_cast<CMessage::EContactType>(1); return x; }, {"k12:0 message 128"},
            [](CKernel& k) { EXPECT_EQ(k.GetContactStore().FindPtr("bob", 1)->displayName, "Bobby"); }},
        {"130", [] { auto x = Server(130, 1); x.HasUsernameV1 = true; x.UsernameV1.sUsername = "bob"; x.HasContactTypeV1 = true;
             x.ContactTypeV1.eContactType = static_cast<CMessage::EContactType>(1); x.HasContactGroupNrV1 = true;
             x.ContactGroupNrV1.uiGroupNumber = 6; return x; }, {"k13:0 message 130"},
            [](CKernel& k) { EXPECT_EQ(k.GetContactStore().FindPtr("bob", 1)->groupMask, 6u); }},
        {"130 invalid", [] { return Server(130, 8); }, {"k24:0 Unable to modify the contact, the name is invalid."}, nullptr},
        {"301", [] { return Server(301); }, {"k20:0 message 301"}, nullptr},
        {"602", [] { return Server(602); }, {"k25:0 message 602"}, nullptr},
        {"804", [] { return Server(804); }, {"k30:0 message 804"}, nullptr},
        {"903", [] { return Server(903); }, {"k31:0 message 903"}, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CKernelTesting::SetState(m.kernel, LOGGED_ON);
        // Contacts start afresh in each row, but the group store is not emptied: group 4 comes in
        // with 123, is updated by 124 and must be gone after 125. Keep these rows in this order.
        m.kernel.GetContactStore().RemoveAll();
        Store(Account("bob"));
        Handle(c.make());
        // Compared as a whole list, so an extra notification or a different order fails as well.
        EXPECT_EQ(m.Take().notes, c.notes);
        if (c.check)
            c.check(m.kernel);
    }
    // Logged off: the same messages change nothing.
    CKernelTesting::SetState(m.kernel, CONNECTING);
    // Type 115 again, because when logged on it would certainly have produced a notification.
    Handle(Server(115));
    EXPECT_TRUE(m.Take().notes.empty());
}

// Starts each row from an interval of 15000 ms with 10 s already run, so the time to the next
// heartbeat tells whether the timer was restarted: 5 s if left alone, the full interval if started
// anew.
TEST_F(KernelAccountMessagesTest, TheHeartbeatAnswer)
{
    class COwner : public CP2PReference, public IServerMessageCall
    {
    public:
        COwner(int32_t iKind, int32_t iCallType)
            : CP2PReference(iKind)
            , m_iCallType(iCallType)
        {
        }
        bool IsActive() const override { return true; }
        void OnTimer(uintptr_t) override {}
        std::string GetTimerName(uintptr_t) const override { return {}; }
        int32_t GetOtherPartyType() const override { return 1; }
        int32_t GetCallType() const override { return m_iCallType; }
        int32_t GetCallId() const override { return 2; }
        int32_t TakeP2PSequence() override { return 0; }
        int32_t GetSourceValue() const override { return 0; }

    private:
        const int32_t m_iCallType;
    };
    // The values serve as indexes into the owners array below, so both must keep the same order,
    // with none at 0 for the null pointer.
    enum EOwner { none, relayedCall, directCall, chatSession };
    struct TCase
    {
        const char* pszName;
        uint16_t uiUnit;
        // The values probe the edges: 901 ms is accepted and 900 refused, and 1194 hours are
        // 4298400000 ms, just above the 4294967295 that fit in 32 bits.
        int32_t iValue;
        int32_t iResult;
        EOwner eOwner;
        uint32_t uiInterval;
        // Kept apart from the interval because a restart does not need a new one: 15000 in
        // milliseconds ends at the same 15000 ms, yet the timer starts again.
        bool bRestarted;
        int32_t iNext;
        // Expected only in the rows that leave the server; a relayed call holds the relogon back,
        // a direct call or a chat does not.
        bool bSilent;
    };
    // The interval before is 15000 ms; the server's value is compared as seconds.
    const TCase cases[] = {
        {"same", 3, 15, -1, none, 15000, false, LOGGED_ON, false},
        {"minutes", 4, 1, -1, none, 60000, true, LOGGED_ON, false},
        {"unknown unit", 9, 7, -1, none, 15000, true, LOGGED_ON, false},
        {"unknown unit, 15", 9, 15, -1, none, 15000, false, LOGGED_ON, false},
        {"zero", 3, 0, -1, none, 15000, false, LOGGED_ON, false},
        {"milliseconds, 15", 2, 15, -1, none, 15000, false, LOGGED_ON, false},
        {"milliseconds, 15000", 2, 15000, -1, none, 15000, true, LOGGED_ON, false},
        {"milliseconds at the floor", 2, 901, -1, none, 901, true, LOGGED_ON, false},
        {"milliseconds below the floor", 2, 900, -1, none, 15000, false, LOGGED_ON, false},
        {"negative", 3, -20, -1, none, 15000, false, LOGGED_ON, false},
        {"hours beyond 32 bits", 5, 1194, -1, none, 15000, false, LOGGED_ON, false},
        {"disabled with a relayed call", 3, 15, 16, relayedCall, 15000, false, LOGGED_ON, false},
        {"disabled with a direct call", 3, 15, 16, directCall, 15000, false, CHECKING_INTERNET, true},
        {"disabled with a chat", 3, 15, 16, chatSession, 15000, false, CHECKING_INTERNET, true},
        {"disabled", 3, 15, 16, none, 15000, false, CHECKING_INTERNET, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The call type separates these two: 1 is the relayed call, 3 the direct one. The chat is
        // not a call at all.
        COwner relayed(CP2PReference::kindCall, 1);
        COwner direct(CP2PReference::kindCall, 3);
        COwner chat(CP2PReference::kindSession, 0);
        COwner* const owners[] = {nullptr, &relayed, &direct, &chat};
        // Removes the owner of the previous row before the state is set up again.
        m.services.owners.clear();
        if (c.eOwner != none)
            m.services.owners[2] = owners[c.eOwner];
        CKernelTesting::SetState(m.kernel, LOGGED_ON);
        m.kernel.SetSessionId(kSession); // a relogon of an earlier case cleared it
        // The flag would otherwise stay set from an earlier row and hide a missing or wrong
        // change.
        m.kernel.SetSilentRelogon(false);
        CMessage answer = Server(102, c.iResult);
        answer.HasHeartbeatIntervalV1 = true;
        answer.HeartbeatIntervalV1.uiUnit = c.uiUnit;
        answer.HeartbeatIntervalV1.iValue = c.iValue;
        // The interval before: 15000 ms, with the timer running for 10 s.
        CMessage start = Server(101);
        start.HasHeartbeatIntervalV1 = true;
        start.HeartbeatIntervalV1.uiUnit = 3;
        start.HeartbeatIntervalV1.iValue = 15;
        m.Connection().uiMethod = kMethodTcp;
        m.kernel.ApplyHeartbeatInterval(start);
        // Uses up 10 s of the 15 s, which leaves the 5 s expected when the timer is not restarted.
        m.ticks.Advance(10000);
        // Drops what the preparation recorded, so the checks below see only the effect of the
        // answer.
        m.Take();
        Handle(answer);
        EXPECT_EQ(m.kernel.GetHeartbeatInterval(), c.uiInterval);
        EXPECT_EQ(m.kernel.GetState(), c.iNext);
        EXPECT_EQ(m.kernel.GetSilentRelogon(), c.bSilent);
        const auto seen = m.Take();
        if (c.bSilent) {
            // Leaving the server is seen as one message of type 4, the same that the log-off after
            // a password change sends.
            EXPECT_EQ(seen.sent, std::vector<uint32_t> {4});
        } else {
            // The next heartbeat is due a full interval after a restart, else 5 s later.
            const uint32_t uiDueMs = c.bRestarted ? c.uiInterval : 5000;
            // Stops 1 ms short and then takes the last step, so the heartbeat must come neither
            // early nor late. For the row with one minute that is silence for 59999 ms and message
            // 2 at 60000.
            m.Run(uiDueMs - 1);
            EXPECT_TRUE(m.Take().sent.empty());
            m.Run(1);
            EXPECT_EQ(m.Take().sent, std::vector<uint32_t> {2});
        }
        // The owners are local to this pass of the loop, so the pointers must go before the
        // objects do.
        m.services.owners.clear();
    }
}

// Walks the whole range once to see it wrap from 59999 to 1. Ids still in use must be passed over,
// and freed ones must not come back before the counter has gone round.
TEST_F(KernelAccountMessagesTest, QueryIdsRunFromOneTo59999AndSkipThoseInUse)
{
    CKernelTesting::SetState(m.kernel, LOGGED_ON);
    const Platform::HWND hWnd = m.window.Handle();
    uint16_t uiFirst = 0, uiSecond = 0;
    CMessage::IESearchInfoV2 search;
    ASSERT_TRUE(m.kernel.SearchUsers(hWnd, Platform::WM_APP + 60, uiFirst, search));
    ASSERT_TRUE(m.kernel.SearchUsers(hWnd, Platform::WM_APP + 60, uiSecond, search));
    EXPECT_EQ(uiFirst, 1);
    EXPECT_EQ(uiSecond, 2);
    // Ids 3 and 4 come and go, 5 stays: the next after 4 is 6.
    uint16_t uiId = 0;
    // Three searches take the ids 3, 4 and 5, and uiId keeps the last of them.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(m.kernel.SearchUsers(hWnd, Platform::WM_APP + 60, uiId, search));
    EXPECT_EQ(uiId, 5);
    m.kernel.CancelRequest(3);
    m.kernel.CancelRequest(4);
    // Counts 6, 7 and so on to 59999, then 1 and 2, and stops at 3. The check on uiId fails at the
    // first id that leaves this sequence.
    for (uint16_t uiExpected = 6; uiExpected != 3; uiExpected = uiExpected == 59999 ? 1 : uiExpected + 1) {
        // Ids 1 and 2 are still held by the first two searches, so no request is made for them and
        // the kernel has to skip them itself.
        if (uiExpected == 1 || uiExpected == 2)
            continue;
        ASSERT_TRUE(m.kernel.SearchUsers(hWnd, Platform::WM_APP + 60, uiId, search));
        ASSERT_EQ(uiId, uiExpected);
        // Frees the id at once, so the run does not fill the table with some 60000 open requests.
        m.kernel.CancelRequest(uiId);
    }
    ASSERT_TRUE(m.kernel.SearchUsers(hWnd, Platform::WM_APP + 60, uiId, search));
    // The id cancelled before the walk is free again and is the first one that the counter meets
    // after skipping 1 and 2.
    EXPECT_EQ(uiId, 3);
    m.Take();
}

// Contrasts the two kinds of registration: adding a contact expects one answer, a search goes on
// receiving them until it expires.
TEST_F(KernelAccountMessagesTest, AnswersReachTheirWindowAsOftenAsRegistered)
{
    CKernelTesting::SetState(m.kernel, LOGGED_ON);
    // A window of its own, so that answers to a request are seen apart from the kernel's general
    // notifications.
    CWindowThread requester;
    uint16_t uiOnce = 0, uiAlways = 0;
    TContact carol = Account("carol");
    ASSERT_TRUE(m.kernel.AddContact(requester.Handle(), Platform::WM_APP + 61, uiOnce, carol));
    ASSERT_TRUE(m.kernel.SearchUsers(requester.Handle(), Platform::WM_APP + 62, uiAlways, {}));
    const auto sent = m.Take().sent;
    EXPECT_EQ(sent, (std::vector<uint32_t> {5, 8}));

    // Builds an ok answer for a given request id. Type 105 also needs user info, because the
    // kernel stores that contact before it delivers the answer.
    auto answer = [&](uint32_t uiType, uint16_t uiId) {
        CMessage message = Server(uiType, 1);
        message.HasQueryIdV1 = true;
        message.QueryIdV1.iQueryId = uiId;
        if (uiType == 105) {
            message.HasUserInfoV2 = true;
            message.UserInfoV2.uiContactKind = 1;
            message.UserInfoV2.sUsername = "carol";
        }
        Handle(message);
    };
    answer(105, uiOnce);
    // The repeat must not arrive: four answers are sent in all and three are expected.
    answer(105, uiOnce);
    answer(108, uiAlways);
    answer(108, uiAlways);
    const auto received = requester.TakeAll();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].uiMsg, Platform::WM_APP + 61);
    // The request id travels in the high 16 bits with zero below, so id 1 would arrive as 65536.
    // The cast comes first, so the shift is done in the wider type.
    EXPECT_EQ(received[0].wParam, static_cast<Platform::WPARAM>(uiOnce) << 16);
    EXPECT_EQ(DescribePayload(received[0].pPayload.get()), " message 105");
    EXPECT_EQ(received[1].uiMsg, Platform::WM_APP + 62);
    EXPECT_EQ(received[2].uiMsg, Platform::WM_APP + 62);
    EXPECT_FALSE(m.kernel.IsRequestPending(uiOnce));
    EXPECT_TRUE(m.kernel.IsRequestPending(uiAlways));
    // The 105 was also handled as an account message.
    EXPECT_NE(m.kernel.GetContactStore().FindPtr("carol", 1), nullptr);

    // A window that is gone gets nothing and keeps its registration.
    uint16_t uiGone = 0;
    {
        // The window ends with this block while its registration stays with the kernel.
        CWindowThread gone;
        ASSERT_TRUE(m.kernel.SearchUsers(gone.Handle(), Platform::WM_APP + 63, uiGone, {}));
    }
    answer(108, uiGone);
    EXPECT_TRUE(m.kernel.IsRequestPending(uiGone));

    // Registrations expire 30 s after their last answer.
    m.ticks.Advance(29999);
    // Renews this registration 1 ms before its limit; the one of the vanished window, last used
    // 29999 ms ago, is not renewed because nothing could be delivered.
    answer(108, uiAlways);
    m.ticks.Advance(29999);
    // Handling any message first removes what has expired, so this answer serves as the trigger.
    // At this point uiAlways is 29999 ms old and stays, while uiGone is 59998 ms old and goes.
    answer(108, uiGone);
    EXPECT_TRUE(m.kernel.IsRequestPending(uiAlways));
    EXPECT_FALSE(m.kernel.IsRequestPending(uiGone));
    // Brings uiAlways to exactly 30000 ms, which already counts as expired. The answer that
    // follows carries the other id, so it cannot renew it.
    m.ticks.Advance(1);
    answer(108, uiGone);
    EXPECT_FALSE(m.kernel.IsRequestPending(uiAlways));
    m.Take();
}

// Follows the requests a window can make, first while logged off, where nothing may be sent or
// changed, and then logged on. The parts share one kernel and run in sequence, so later ones rely
// on the contacts and states left by earlier ones.
TEST_F(KernelAccountMessagesTest, RequestsOfTheWindows)
{
    CWindowThread requester;
    // Not logged on: nothing, and the pending slot stays.
    std::string sNew = "new", sOld = "old";
    EXPECT_FALSE(m.kernel.ChangePassword(requester.Handle(), Platform::WM_APP + 70, sNew, sOld));
    EXPECT_FALSE(m.kernel.IsRequestPending(1));
    // The password strings are overwritten with zero bytes even when the request is refused; their
    // length stays 3.
    EXPECT_EQ(sNew, std::string(3, '\0'));
    m.kernel.SetUserStatus(3);
    Store(Account("dave", TContact::kStatusAsksForApproval));
    m.kernel.AcceptContactRequest("dave", 1);
    // The status must still ask for approval, so accepting a request while logged off can be done
    // again later.
    EXPECT_EQ(m.kernel.GetContactStore().FindPtr("dave", 1)->status, TContact::kStatusAsksForApproval);
    EXPECT_TRUE(m.Take().sent.empty());

    CKernelTesting::SetState(m.kernel, LOGGED_ON);
    // An unknown contact sends nothing, also when logged on.
    m.kernel.ModifyContact("nobody", 1);
    EXPECT_TRUE(m.Take().sent.empty());
    Store(Account("bob", 3));
    m.kernel.ModifyContact("bob", 1);
    EXPECT_EQ(m.Take().sent, std::vector<uint32_t> {6});

    // An approved request: the requester becomes an offline contact, sent
    // as modified with that status.
    Store(Account("carol", TContact::kStatusAsksForApproval));
    m.kernel.AcceptContactRequest("nobody", 1);
    EXPECT_TRUE(m.Take().sent.empty());
    m.kernel.AcceptContactRequest("carol", 1);
    EXPECT_EQ(m.kernel.GetContactStore().FindPtr("carol", 1)->status, TContact::kStatusOffline);
    EXPECT_EQ(m.Take().sent, std::vector<uint32_t> {6});

    TContact phone;
    phone.kind = TContact::kPhone;
    phone.userName = "+4499";
    phone.status = 3;
    Store(phone);
    // The targets carry no kind, so the kernel has to find by name alone that "bob" is an account
    // and "+4499" a phone contact. Both stay in the store as offline; removing them is left to the
    // server's 106.
    for (const auto& [sName, uiStoredKind] : {std::pair<std::string, uint32_t> {"bob", 1}, {"+4499", 2}}) {
        TContact target;
        target.kind = TContact::kNone;
        target.userName = sName;
        m.kernel.DeleteContact(target);
        EXPECT_EQ(m.kernel.GetContactStore().FindPtr(sName, uiStoredKind)->status, TContact::kStatusOffline) << sName;
    }
    EXPECT_EQ(m.Take().sent, (std::vector<uint32_t> {7, 7}));

    // A password change: its answer goes to the window; a later one, or
    // one after 30 s, logs off.
    sNew = "n3w";
    sOld = "0ld";
    ASSERT_TRUE(m.kernel.ChangePassword(requester.Handle(), Platform::WM_APP + 70, sNew, sOld));
    EXPECT_EQ(sNew, std::string(3, '\0'));
    // This answer belongs to the request and uses it up. The identical message sent afterwards
    // finds nothing pending, so it is taken for a change made elsewhere.
    Handle(Server(114, 1));
    auto received = requester.TakeAll();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].uiMsg, Platform::WM_APP + 70);
    m.Take();
    Handle(Server(114, 1));
    EXPECT_EQ(m.kernel.GetState(), NULL_STATE);
    // Message 4 is the log-off sent to the server.
    EXPECT_EQ(m.Take().sent, std::vector<uint32_t> {4});

    CKernelTesting::SetState(m.kernel, LOGGED_ON);
    // The log-off may have cleared the session id, and without it the next 114 would be dropped by
    // the session check.
    m.kernel.SetSessionId(kSession);
    sNew = "a";
    sOld = "b";
    ASSERT_TRUE(m.kernel.ChangePassword(requester.Handle(), Platform::WM_APP + 70, sNew, sOld));
    // Exactly the limit: the wait must be shorter than 30000 ms, so the answer is late by the
    // smallest step. The window gets nothing and the client logs off.
    m.ticks.Advance(30000);
    Handle(Server(114, 1));
    EXPECT_EQ(m.kernel.GetState(), NULL_STATE);
    EXPECT_TRUE(requester.TakeAll().empty());
    m.Take();

    // A registration starts a connection from NULL.
    TRegistrationData data;
    data.sEmail = "new@example.test";
    m.kernel.RegisterAccount(requester.Handle(), Platform::WM_APP + 71, data);
    // The request is only noted at this point, as the machine first has to check the network and
    // connect before a registration can be sent.
    EXPECT_TRUE(m.kernel.IsRegistrationRequested());
    EXPECT_EQ(m.kernel.GetState(), CHECKING_INTERNET);
    m.Take();
}

// Both kinds of verification request draw on one series of ids. The first id is freed before the
// third request, which must still get the next number and not the freed one, so that a late answer
// to the cancelled request cannot reach a new one.
TEST_F(KernelAccountMessagesTest, VerificationIdsSkipThoseInUse)
{
    CKernelTesting::SetState(m.kernel, LOGGED_ON);
    CVerificationAnswers answers;
    CVerificationServerV2Message request;
    request.m_cResult.SetPresent(true);
    uint16_t uiFirst = 0, uiSecond = 0, uiThird = 0;
    ASSERT_TRUE(m.kernel.SendVerificationServerRequest(request, uiFirst, &answers));
    ASSERT_TRUE(m.kernel.SendVerificationServerRequest(request, uiSecond, &answers));
    m.kernel.CancelVerificationRequest(uiFirst);
    CUserServerMessageNG userServer;
    // The second form goes out as type 40 instead of 806, and yet continues the same numbering.
    ASSERT_TRUE(m.kernel.SendVerificationServerRequest2(userServer, uiThird, &answers));
    EXPECT_EQ(uiSecond, uiFirst + 1);
    EXPECT_EQ(uiThird, uiSecond + 1);
    EXPECT_EQ(m.Take().sent, (std::vector<uint32_t> {806, 806, 40}));
    CKernelTesting::SetState(m.kernel, CONNECTING);
    // Refused because the kernel is no longer logged on, even though answers to earlier requests
    // are accepted in any state.
    EXPECT_FALSE(m.kernel.SendVerificationServerRequest(request, uiFirst, &answers));
}

} // namespace
} // namespace Zeq::Ng
