#include "testing/service/FakeConnectionServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "client/calls/p2p/P2PEngine.h"
#include "client/kernel/AccountStore.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/KernelMachineTesting.h"
#include "client/kernel/KernelNotifications.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "platform/TestFolder.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Testing {
namespace {

using namespace Zeq::Ng;

// Gives the kernel a fixed user name and password, right or wrong as the test needs.
// SetAccountStore receives a bare pointer to it, so it must live as long as it is set.
class CAccount : public IAccountStore
{
public:
    CAccount(std::string sName, std::string sPassword)
        : m_sName(std::move(sName))
        , m_sPassword(std::move(sPassword))
    {
    }
    std::string GetUserName() const override { return m_sName; }
    std::string GetPassword() const override { return m_sPassword; }

private:
    std::string m_sName;
    std::string m_sPassword;
};

// A kernel on fake services whose records reach the server as its engine
// would hand them over: encrypted whole with the session key after the key
// exchange, and whose answers come back decrypted through the engine's door.
struct TClient
{
    TClient(std::string sName, std::string sPassword)
        : account(std::move(sName), std::move(sPassword))
    {
        // Puts the kernel straight into CONNECTING, so that the log-on begins with the event
        // Connect posts.
        CKernelTesting::SetState(m.kernel, CONNECTING);
    }
    // Declared before the machine, so it is built first and destroyed after the kernel.
    CAccount account;
    CMachineUnderTest m;
    // Filled by the server's send callback and emptied by Pump. The queue keeps an answer from
    // entering the kernel while the server is still handling the record that caused it.
    std::deque<std::vector<uint8_t>> inbox;
};

class FakeConnectionServerTest : public ::testing::Test
{
protected:
    // Alice lists Bob and has group 4, while Bob lists nobody. Several tests build on this
    // one-sided listing and on group 1 being free.
    void SetUp() override
    {
        m_folder.UseForXdgFolders();
        ASSERT_TRUE(m_server.Init("fake connection server"));
        m_server.AddAccount({"alice", "secret", "Alice", {"bob"}, {{4, "Friends"}}, ""});
        m_server.AddAccount({"bob", "hunter2", "Bob", {}, {}, ""});
    }
    void TearDown() override
    {
        // Each client's clock was installed over the one before it.
        while (!m_clients.empty())
            m_clients.pop_back();
        // The store may still point at the account of a client destroyed just above.
        SetAccountStore(nullptr);
        GetSettingsZeriDarevo().Reset();
    }

    // Runs records both ways until nothing moves.
    void Pump()
    {
        // Ends after a full round in which no client had a record to send or to receive. An answer
        // that makes a kernel send again is therefore followed up in the next round.
        for (bool bMoved = true; bMoved;) {
            bMoved = false;
            for (size_t i = 0; i < m_clients.size(); ++i) {
                TClient& client = *m_clients[i];
                SetAccountStore(&client.account);
                auto records = std::move(client.m.services.records);
                // A vector that was moved from is valid but has no promised contents, so it is
                // cleared before the kernel adds to it again.
                client.m.services.records.clear();
                for (auto& record : records) {
                    bMoved = true;
                    // The first byte tells whether a record is encrypted and stays readable
                    // itself; the cipher starts at the second. Records not marked so, such as
                    // those of the key exchange, pass unchanged.
                    if (record.bytes.size() > 1 && CVoipSignalingMessageV2::IsEncrypted(record.bytes[0]))
                        client.m.kernel.GetCryptoSession().Encrypt(
                            record.bytes.data() + 1, static_cast<uint32_t>(record.bytes.size() - 1), true, 0);
                    // The loop index doubles as the client's number at the server.
                    m_server.OnRecord(i, record.bytes.data(), static_cast<uint32_t>(record.bytes.size()));
                }
                while (!client.inbox.empty()) {
                    bMoved = true;
                    std::vector<uint8_t> record = std::move(client.inbox.front());
                    client.inbox.pop_front();
                    SetAccountStore(&client.account);
                    if (record.size() > 1 && CVoipSignalingMessageV2::IsEncrypted(record[0]))
                        client.m.kernel.GetCryptoSession().Decrypt(
                            record.data() + 1, static_cast<uint32_t>(record.size() - 1), true, 0);
                    CKernel::OnUserNotification(&client.m.kernel, pnSignaling, -1, record.data(),
                        static_cast<uint32_t>(record.size()), false, 0, 0, 0);
                }
            }
        }
    }

    // Returns once nothing moves any more, which need not mean logged on: a wrong password or a
    // refused version ends here too, so tests check the state. The reference stays good when more
    // clients connect, because the vector holds pointers and not the clients themselves.
    TClient& Connect(const std::string& sName, const std::string& sPassword)
    {
        // Must come before the event is posted: the server's answers are delivered through this
        // entry.
        m_clients.push_back(std::make_unique<TClient>(sName, sPassword));
        TClient& client = *m_clients.back();
        SetAccountStore(&client.account);
        client.m.Connection().uiMethod = kMethodTcp;
        client.m.kernel.PostEvent(evHTTPS_OK);
        Pump();
        return client;
    }

    void AddContact(TClient& client, const std::string& sName, const std::string& sText)
    {
        SetAccountStore(&client.account);
        TContact contact;
        contact.kind = TContact::kAccount;
        contact.userName = sName;
        contact.approvalText = sText;
        uint16_t uiQueryId = 0;
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(client.m.kernel.AddContact(client.m.window.Handle(), Platform::WM_APP + 80, uiQueryId, contact));
        Pump();
    }

    // As the approval dialog's Yes: the stored requester becomes offline
    // and goes to the service as a modified contact.
    void Approve(TClient& client, const std::string& sName)
    {
        SetAccountStore(&client.account);
        uint32_t uiKind = TContact::kAccount;
        client.m.kernel.GetContactStore().SetStatus(sName, uiKind, TContact::kStatusOffline);
        client.m.kernel.ModifyContact(sName, TContact::kAccount);
        Pump();
    }

    // Compares whole lines, so a note with additional text after the expected one does not count.
    static bool Has(const std::vector<std::string>& notes, const std::string& sNote)
    {
        return std::find(notes.begin(), notes.end(), sNote) != notes.end();
    }

    Platform::CTestFolder m_folder;
    // Declared before the server, whose callback reaches into it, so the server is destroyed
    // first.
    std::vector<std::unique_ptr<TClient>> m_clients;
    // Only queues the record; the kernel sees it when Pump runs, or a test takes it from the inbox
    // itself.
    CFakeConnectionServer m_server {[this](CFakeConnectionServer::TClient client, const std::vector<uint8_t>& record) {
        m_clients[client]->inbox.push_back(record);
    }};
};

// Follows one session from the key exchange through a heartbeat to the log-off, looking at the
// server's log and at the kernel's notes.
TEST_F(FakeConnectionServerTest, AClientExchangesKeysAndLogsOnWithItsAccount)
{
    TClient& alice = Connect("alice", "secret");
    EXPECT_EQ(alice.m.kernel.GetState(), LOGGED_ON);
    const auto log = m_server.TakeLog();
    ASSERT_GE(log.size(), 2u);
    // rfind with position 0 tests for a prefix. The first record is the unencrypted 203, the
    // second the encrypted log-on of type 1.
    EXPECT_EQ(log[0].rfind("0 type 203 seq 0 enc 0 ", 0), 0u) << log[0];
    EXPECT_EQ(log[1].rfind("0 type 1 seq 1 enc 1 ", 0), 0u) << log[1];
    EXPECT_EQ(alice.m.kernel.GetMediaKey().size(), 16u);
    EXPECT_EQ(alice.m.kernel.GetHeartbeatInterval(), 1000u);
    const auto notes = alice.m.Take().notes;
    EXPECT_TRUE(Has(notes, "k2:0 message 101"));
    EXPECT_TRUE(Has(notes, "k7:4"));
    EXPECT_TRUE(Has(notes, "k6:0 bob/1"));
    EXPECT_TRUE(Has(notes, "k19:0 message 115"));
    EXPECT_TRUE(Has(notes, "k25:0 message 602"));

    // Heartbeats are answered.
    alice.m.kernel.ClearHeartbeatAnswered();
    // The flag was cleared just before, so finding it set afterwards proves that this very
    // heartbeat was answered.
    alice.m.kernel.SendHeartbeat(-1);
    Pump();
    EXPECT_TRUE(alice.m.kernel.WasHeartbeatAnswered());

    // Log-off: the server sees the reason.
    SetAccountStore(&alice.account);
    alice.m.kernel.Logoff(0, "Bye");
    Pump();
    EXPECT_EQ(alice.m.kernel.GetState(), NULL_STATE);
    const auto last = m_server.TakeLog();
    ASSERT_FALSE(last.empty());
    // The log-off must be the last record the server saw, and its line must carry the text given
    // to Logoff.
    EXPECT_NE(last.back().find("type 4 "), std::string::npos);
    EXPECT_NE(last.back().find("Bye"), std::string::npos) << last.back();
    EXPECT_FALSE(m_server.IsLoggedOn("alice"));
}

// The refusal ends in NULL_STATE with no reconnect timer set, so the kernel does not offer the
// same wrong password again by that timer.
TEST_F(FakeConnectionServerTest, AWrongPasswordFailsTheLogonWithoutRetry)
{
    TClient& alice = Connect("alice", "wrong");
    EXPECT_EQ(alice.m.kernel.GetState(), NULL_STATE);
    EXPECT_TRUE(Has(alice.m.Take().notes, "k18:0 message 101"));
    EXPECT_FALSE(alice.m.kernel.IsTimerSet(tmReConnect));
}

// The kernel's note is the same as for a wrong password, so the server's log is what shows that
// the version was the cause.
TEST_F(FakeConnectionServerTest, AnOldVersionIsRefusedUntilTheServiceTakesItAgain)
{
    m_server.SetVersionRefused(true);
    TClient& alice = Connect("alice", "secret");
    EXPECT_EQ(alice.m.kernel.GetState(), NULL_STATE);
    EXPECT_TRUE(Has(alice.m.Take().notes, "k18:0 message 101"));
    EXPECT_TRUE(Has(m_server.TakeLog(), "logon alice refused: version"));
    m_server.SetVersionRefused(false);
    // This is a second client; the refused one stays in m_clients until TearDown.
    EXPECT_EQ(Connect("alice", "secret").m.kernel.GetState(), LOGGED_ON);
}

// Starts from Alice listing Bob without being listed by him. His request and her approval make the
// listing mutual, and after that status changes travel both ways.
TEST_F(FakeConnectionServerTest, ContactsLearnOfEachOther)
{
    TClient& bob = Connect("bob", "hunter2");
    TClient& alice = Connect("alice", "secret");
    ASSERT_EQ(alice.m.kernel.GetState(), LOGGED_ON);
    // Takes away the notes of the log-on, so that the checks below see what the request caused.
    alice.m.Take();
    bob.m.Take();

    // Bob adds Alice: 105 with code 6, and Alice approves.
    AddContact(bob, "alice", "");
    EXPECT_TRUE(Has(bob.m.Take().notes, "k6:0 alice/1"));
    EXPECT_TRUE(Has(alice.m.Take().notes, "k6:0 bob/1"));
    Approve(alice, "bob");
    EXPECT_TRUE(Has(bob.m.Take().notes, "k6:0 alice/1"));

    // Alice's status change reaches Bob, and Bob's reaches Alice.
    SetAccountStore(&alice.account);
    alice.m.kernel.SetUserStatus(6);
    Pump();
    // The note names the old and the new status, here 3 and 6, then the three reach flags as
    // digits.
    EXPECT_TRUE(Has(bob.m.Take().notes, "k8:0 status alice 3>6 reach 111"));
    SetAccountStore(&bob.account);
    bob.m.kernel.SetUserStatus(4);
    Pump();
    EXPECT_TRUE(Has(alice.m.Take().notes, "k8:0 status bob 3>4 reach 111"));
}

// Contacts who list each other come with the flags that show presence, in
// the log-on list and in each status; a one-sided listing comes without.
TEST_F(FakeConnectionServerTest, MutualContactsComeWithTheFlagsThatShowPresence)
{
    // Replaces the account from SetUp: Alice now lists Bob and Carol. Only Carol lists her back,
    // which gives one mutual and one one-sided contact to compare.
    m_server.AddAccount({"alice", "secret", "Alice", {"bob", "carol"}, {}, ""});
    m_server.AddAccount({"carol", "carol", "Carol", {"alice"}, {}, ""});
    TClient& alice = Connect("alice", "secret");
    ASSERT_EQ(alice.m.kernel.GetState(), LOGGED_ON);
    CContactStore& store = alice.m.kernel.GetContactStore();
    // Puts the contact's flags into one string: "known 111" means that the flags have arrived and
    // all three are set, "none" that the contact is missing.
    const auto flagsOf = [&](const std::string& sName) {
        const TContact* pContact = store.FindPtr(sName, TContact::kAccount);
        if (pContact == nullptr)
            return std::string("none");
        return std::string(pContact->reachFlagsKnown ? "known " : "unknown ") + (pContact->reachFlag1 ? "1" : "0")
            + (pContact->reachFlag2 ? "1" : "0") + (pContact->reachFlag3 ? "1" : "0");
    };
    EXPECT_EQ(flagsOf("carol"), "known 111") << "from the log-on list";
    EXPECT_EQ(flagsOf("bob"), "unknown 000") << "bob does not list alice";

    // Each status carries them too.
    alice.m.Take();
    Connect("carol", "carol");
    Connect("bob", "hunter2");
    const auto notes = alice.m.Take().notes;
    // Both go from 2, offline, to 3, but only the mutual contact's status brings flags.
    EXPECT_TRUE(Has(notes, "k8:0 status carol 2>3 reach 111"));
    EXPECT_TRUE(Has(notes, "k8:0 status bob 2>3"));
    EXPECT_EQ(flagsOf("bob"), "unknown 000");
}

// A modified phone contact is kept under its new name and the client's
// store follows; a new name another phone contact has is refused.
TEST_F(FakeConnectionServerTest, APhoneContactKeepsItsChangedDetails)
{
    TClient& alice = Connect("alice", "secret");
    SetAccountStore(&alice.account);
    // Both contacts get the same number, so the names alone tell them apart and the later clash
    // can only be one of names.
    for (const char* pszName : {"Anna Smith", "Carl Jones"}) {
        TContact phone;
        phone.kind = TContact::kPhone;
        phone.userName = pszName;
        phone.numbers[0] = "+4930123";
        uint16_t uiQueryId = 0;
        ASSERT_TRUE(alice.m.kernel.AddContact(alice.m.window.Handle(), Platform::WM_APP + 80, uiQueryId, phone));
        Pump();
    }
    TContact anna;
    uint32_t uiKind = TContact::kPhone;
    ASSERT_TRUE(alice.m.kernel.GetContactStore().Find("Anna Smith", uiKind, anna));
    alice.m.Take();

    anna.userName = "Anna Miller";
    anna.lastName = "Miller";
    // The first argument is the name the contact is stored under; the new name is inside the
    // record.
    alice.m.kernel.UpdateContactDetails("Anna Smith", anna);
    Pump();
    TContact found;
    uiKind = TContact::kPhone;
    EXPECT_TRUE(alice.m.kernel.GetContactStore().Find("Anna Miller", uiKind, found));
    uiKind = TContact::kPhone;
    // The old name must be gone, otherwise the change would have added a second contact instead of
    // renaming the first.
    EXPECT_FALSE(alice.m.kernel.GetContactStore().Find("Anna Smith", uiKind, found));
    EXPECT_TRUE(Has(m_server.TakeLog(), "details alice Anna Smith now Anna Miller"));

    // Carl Jones exists already, so the server refuses. The client's store must then still have
    // the contact under its last accepted name.
    anna.userName = "Carl Jones";
    alice.m.kernel.UpdateContactDetails("Anna Miller", anna);
    Pump();
    uiKind = TContact::kPhone;
    EXPECT_TRUE(alice.m.kernel.GetContactStore().Find("Anna Miller", uiKind, found)) << "refused: kept as it was";
}

// Groups are added under the lowest free number, renamed, moved and
// deleted once empty; a contact moves between them by its mask.
TEST_F(FakeConnectionServerTest, GroupsAndAContactsMoveBetweenThem)
{
    TClient& alice = Connect("alice", "secret");
    ASSERT_EQ(alice.m.kernel.GetState(), LOGGED_ON);
    SetAccountStore(&alice.account);
    CKernel& kernel = alice.m.kernel;
    m_server.TakeLog();
    // Gives the last line about groups since the log was last taken, or an empty string if there
    // was none. Taking the log also drops the other lines.
    auto lastNote = [&] {
        std::string sNote;
        for (const std::string& sLine : m_server.TakeLog())
            if (sLine.starts_with("group ") || sLine.starts_with("contact group "))
                sNote = sLine;
        return sNote;
    };
    // The group goes out with number 0, because the server picks the number.
    auto add = [&](const std::string& sName, int32_t iParent) {
        uint16_t uiQueryId = 0;
        EXPECT_TRUE(kernel.AddContactGroup(
            alice.m.window.Handle(), Platform::WM_APP + 6, uiQueryId, TContactGroup {0, iParent, sName}));
        Pump();
        return lastNote();
    };
    // Reads the client's own store, so a check through it shows that the server's answer was taken
    // over there.
    auto group = [&](int32_t iNumber) {
        TContactGroup found;
        return kernel.GetContactGroupStore().Find(iNumber, found) ? found.name + " under "
                + std::to_string(found.parentNumber) : std::string("none");
    };
    // Group 4 is the only one stored, so the lowest free number is 1.
    EXPECT_EQ(add("Family", 0), "group add alice 1 Family parent 0 result 1");
    EXPECT_EQ(group(1), "Family under 0");
    // A refused add keeps the request's number 0, and the empty name leaves two spaces in a row.
    EXPECT_EQ(add("", 0), "group add alice 0  parent 0 result 35");

    TContactGroup renamed {1, 4, "Kin"};
    // The store is changed first, because ModifyContactGroup is given nothing but the number.
    kernel.GetContactGroupStore().Update(1, renamed);
    kernel.ModifyContactGroup(1);
    Pump();
    EXPECT_EQ(lastNote(), "group modify alice 1 Kin parent 4 result 1");
    EXPECT_EQ(group(1), "Kin under 4");

    TContact bob;
    uint32_t uiKind = TContact::kAccount;
    ASSERT_TRUE(kernel.GetContactStore().Find("bob", uiKind, bob));
    // The bit of group 1 has the value 2, which is the number the log shows below.
    bob.groupMask = 1ULL << 1;
    kernel.ChangeContactGroup(bob);
    Pump();
    EXPECT_EQ(lastNote(), "contact group alice bob 2");
    uiKind = TContact::kAccount;
    ASSERT_TRUE(kernel.GetContactStore().Find("bob", uiKind, bob));
    EXPECT_EQ(bob.groupMask, 2u);

    // Not empty: group 1 holds Bob, group 4 holds group 1.
    for (const int32_t iNumber : {1, 4}) {
        kernel.DeleteContactGroup(TContactGroup {iNumber, 0, ""});
        Pump();
        EXPECT_EQ(lastNote(), "group delete alice " + std::to_string(iNumber) + " result 38");
    }
    // Mask 1 has only bit 0, the top level, so it takes Bob out of group 1. The move must be sent
    // before the delete; in the other order the server would still find him there and answer 38.
    // One Pump carries both.
    bob.groupMask = 1;
    kernel.ChangeContactGroup(bob);
    kernel.DeleteContactGroup(TContactGroup {1, 4, "Kin"});
    Pump();
    EXPECT_EQ(lastNote(), "group delete alice 1 result 1");
    EXPECT_EQ(group(1), "none");
    // The parent group survives the deletion of the group inside it.
    EXPECT_EQ(group(4), "Friends under 0");
}

// The numbers the user keeps of its own for an account contact come back
// with the contact at the next log-on; those of a user who is not a contact
// are not kept.
TEST_F(FakeConnectionServerTest, AnAccountContactsOwnNumbersOutliveTheLogon)
{
    TClient& first = Connect("alice", "secret");
    TContact bob;
    uint32_t uiKind = TContact::kAccount;
    ASSERT_TRUE(first.m.kernel.GetContactStore().Find("bob", uiKind, bob));
    // Type and number are parallel arrays, so both are set at the same index.
    bob.phoneNrInfoTypes[0] = 2;
    bob.phoneNrInfoNumbers[0] = "+4930555";
    first.m.kernel.UpdateContactDetails("bob", bob);
    // The same details under a name that Alice does not list. The server must log Bob's numbers
    // and not these.
    TContact stranger = bob;
    stranger.userName = "carol";
    first.m.kernel.UpdateContactDetails("carol", stranger);
    Pump();
    const auto log = m_server.TakeLog();
    EXPECT_TRUE(Has(log, "numbers alice bob"));
    EXPECT_FALSE(Has(log, "numbers alice carol"));
    first.m.kernel.Logoff(0, "Bye");
    Pump();

    // A new client with a kernel of its own, so the first kernel's memory cannot supply the
    // number.
    TClient& second = Connect("alice", "secret");
    TContact found;
    uiKind = TContact::kAccount;
    ASSERT_TRUE(second.m.kernel.GetContactStore().Find("bob", uiKind, found));
    EXPECT_EQ(found.phoneNrInfoNumbers[0], "+4930555");
    EXPECT_EQ(found.phoneNrInfoTypes[0], 2);
    // Saving the numbers must not disturb the contact's groups.
    EXPECT_EQ(found.groupMask, bob.groupMask) << "still in its groups";
}

// A data session's set-up to a user who is not logged on is refused at once
// with a set-up response naming why; a call's set-up is left to its timer.
TEST_F(FakeConnectionServerTest, ADataSessionToSomeoneNotOnLineIsRefused)
{
    TClient& alice = Connect("alice", "secret");
    alice.m.Take();
    struct TCase
    {
        const char* pszUser;
        uint16_t uiKind;
        int iResult; // -1: no answer
    };
    // Kinds 2 and 3 are refused, with 7 for a user who is offline and 3 for a name without an
    // account. Kind 1 is the call that gets no answer.
    const TCase cases[] = {{"bob", 2, 7}, {"nobody", 2, 3}, {"bob", 3, 7}, {"bob", 1, -1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszUser) + " kind " + std::to_string(c.uiKind));
        CVoipSignalingMessageV2 setup;
        setup.HasHeader = true;
        setup.Header.uiMessageType = 301;
        setup.Header.bForCall = true;
        setup.HasCallIdV1 = true;
        // The flag goes out as true and must come back false under the same id; the check below
        // relies on that.
        setup.CallIdV1 = {true, 9};
        setup.HasSessionTypeV1 = true;
        setup.SessionTypeV1.uiSessionType = c.uiKind;
        setup.HasUsernameV1 = true;
        setup.UsernameV1.sUsername = c.pszUser;
        // These elements only need to be present here; their contents stay at the defaults.
        setup.HasDestinationV1 = setup.HasSourceV3 = setup.HasMediaInfoV2 = setup.HasCryptoKeyV1 = true;
        // As a session sends it: encrypted with the session key; the
        // server's answers are read here, not by the kernel.
        ASSERT_TRUE(setup.Encode(CVoipSignalingMessageV2::ptUnspecified, "alice", 0, true));
        std::vector<uint8_t> record(setup.GetEncodedData(), setup.GetEncodedData() + setup.GetEncodedLength());
        SetAccountStore(&alice.account);
        alice.m.kernel.GetCryptoSession().Encrypt(record.data() + 1, static_cast<uint32_t>(record.size() - 1), true, 0);
        // Alice is client 0. The record goes in directly, without Pump, so that the answers stay
        // in her inbox and her kernel does not see a call it did not start.
        m_server.OnRecord(0, record.data(), static_cast<uint32_t>(record.size()));
        std::vector<CVoipSignalingMessageV2> answers;
        // Empties the inbox while reading, so the next case finds only its own answers.
        for (std::vector<uint8_t>& record : std::exchange(alice.inbox, {})) {
            if (record.size() > 1 && CVoipSignalingMessageV2::IsEncrypted(record[0]))
                alice.m.kernel.GetCryptoSession().Decrypt(
                    record.data() + 1, static_cast<uint32_t>(record.size() - 1), true, 0);
            CVoipSignalingMessageV2& answer = answers.emplace_back();
            ASSERT_TRUE(answer.Decode(record.data(), static_cast<uint32_t>(record.size())));
        }
        const auto log = m_server.TakeLog();
        // Used only as text for a failed check.
        const std::string sLog = log.empty() ? "" : log.back();
        if (c.iResult < 0) {
            EXPECT_TRUE(answers.empty()) << sLog;
            continue;
        }
        ASSERT_EQ(answers.size(), 1u) << sLog;
        const CVoipSignalingMessageV2& answer = answers[0];
        EXPECT_EQ(answer.Header.uiMessageType, 302u);
        EXPECT_TRUE(answer.Header.bForCall);
        ASSERT_TRUE(answer.HasCallIdV1 && answer.HasSessionTypeV1 && answer.HasResultV1);
        EXPECT_EQ(answer.CallIdV1.iCallId, 9);
        EXPECT_FALSE(answer.CallIdV1.bFlag) << "the asker's own call id";
        EXPECT_EQ(answer.SessionTypeV1.uiSessionType, c.uiKind);
        EXPECT_EQ(answer.ResultV1.uiResultCode, c.iResult);
    }
}

// A phone-to-phone call goes through its steps and then stays up, an hour
// later too, until its client ends it or one phone hangs up, whose side the
// end names.
TEST_F(FakeConnectionServerTest, APhoneToPhoneCallStaysUpUntilAPhoneOrTheClientEndsIt)
{
    TClient& alice = Connect("alice", "secret");
    alice.m.Take();
    // Type 301 opens a phone-to-phone call, which is session type 4; any other type is sent as an
    // end with cause 1.
    auto send = [&](uint32_t uiType, int32_t iCallId) {
        CVoipSignalingMessageV2 message;
        message.HasHeader = true;
        message.Header.uiMessageType = uiType;
        message.HasCallIdV1 = true;
        message.CallIdV1 = {true, iCallId};
        if (uiType == 301) {
            message.HasSessionTypeV1 = true;
            message.SessionTypeV1.uiSessionType = 4;
            message.HasSourceV3 = message.HasDestinationV1 = message.HasMediaInfoV2 = true;
            message.HasDateTimeV1 = true;
        } else {
            message.HasEndCauseV1 = true;
            message.EndCauseV1.uiEndCause = 1;
        }
        // Inside the lambda a failed ASSERT returns from the lambda only, before a record is sent.
        ASSERT_TRUE(message.Encode(CVoipSignalingMessageV2::ptUnspecified, "alice", 0, true));
        std::vector<uint8_t> record(
            message.GetEncodedData(), message.GetEncodedData() + message.GetEncodedLength());
        SetAccountStore(&alice.account);
        alice.m.kernel.GetCryptoSession().Encrypt(
            record.data() + 1, static_cast<uint32_t>(record.size() - 1), true, 0);
        m_server.OnRecord(0, record.data(), static_cast<uint32_t>(record.size()));
    };
    // "<type> <call id>" and, for an end, " cause <c> <text> at <location>".
    auto answers = [&] {
        std::vector<std::string> lines;
        for (std::vector<uint8_t>& record : std::exchange(alice.inbox, {})) {
            if (record.size() > 1 && CVoipSignalingMessageV2::IsEncrypted(record[0]))
                alice.m.kernel.GetCryptoSession().Decrypt(
                    record.data() + 1, static_cast<uint32_t>(record.size() - 1), true, 0);
            CVoipSignalingMessageV2 answer;
            EXPECT_TRUE(answer.Decode(record.data(), static_cast<uint32_t>(record.size())));
            std::string sLine
                = std::to_string(answer.Header.uiMessageType) + " " + std::to_string(answer.CallIdV1.iCallId);
            if (answer.HasEndCauseV1)
                sLine += " cause " + std::to_string(answer.EndCauseV1.uiEndCause) + " "
                    + answer.EndCauseV1.sText;
            if (answer.HasEndLocationV1)
                sLine += " at " + std::to_string(answer.EndLocationV1.uiValue);
            lines.push_back(sLine);
        }
        return lines;
    };
    send(301, 9);
    send(301, 10);
    std::vector<std::string> steps;
    // Time exists only as the number handed to Tick, so an hour passes without waiting. The span
    // has to hold at least six steps, one for each message from 312 to 317.
    for (uint64_t uiNowMs = 1000; uiNowMs <= 2000; uiNowMs += CFakeConnectionServer::kClick2CallStepMs) {
        m_server.Tick(uiNowMs);
        for (const std::string& sLine : answers())
            steps.push_back(sLine);
    }
    // Two calls started together advance side by side: every step shows call 9 and then call 10,
    // twelve lines in all.
    const std::vector<std::string> expected = {"312 9", "312 10", "313 9", "313 10", "314 9", "314 10",
        "315 9", "315 10", "316 9", "316 10", "317 9", "317 10"};
    EXPECT_EQ(steps, expected) << ::testing::PrintToString(m_server.TakeLog());

    // Three seconds, a minute and an hour: a call that is up gets no further messages as time
    // passes.
    for (const uint64_t uiNowMs : {3000u, 60'000u, 3'600'000u}) {
        m_server.Tick(uiNowMs);
        EXPECT_TRUE(answers().empty()) << "still up at " << uiNowMs << " ms";
    }

    // Alice ends call 10 herself: nothing comes back, now or at the hang-up.
    send(305, 10);
    EXPECT_TRUE(answers().empty());
    // Call 10 is over already, so one call is left to end. The 7 given here comes back as the
    // location in the end message.
    EXPECT_EQ(m_server.EndClick2Calls(7), 1u);
    EXPECT_EQ(answers(), std::vector<std::string> {"305 9 cause 1 Normal at 7"});
    // With no call left the count is 0, and a later Tick sends nothing more either.
    EXPECT_EQ(m_server.EndClick2Calls(6), 0u);
    m_server.Tick(3'700'000);
    EXPECT_TRUE(answers().empty());
}

// A request reaches the named user at once or at its next log-on, with its
// text; the answer reaches the requester.
TEST_F(FakeConnectionServerTest, ARequestWaitsForTheNamedUsersAnswer)
{
    struct TCase
    {
        const char* pszName;
        bool bApprove;
        bool bCarolOnline; // when the request is sent
        std::string sText;
    };
    // Crosses the two answers with Carol being there or not when the request is sent. One case has
    // an empty text.
    const TCase cases[] = {
        {"approved at once", true, true, "Hello Carol"},
        {"refused at once", false, true, ""},
        {"approved after log-on", true, false, "Hi"},
        {"refused after log-on", false, false, "Hi"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Replaces both accounts in each round, so contacts made by an earlier case are gone and
        // the listings start empty.
        for (const char* pszName : {"bob", "carol"}) {
            TFakeAccount account;
            account.sUserName = pszName;
            account.sPassword = pszName;
            m_server.AddAccount(account);
        }
        TClient& bob = Connect("bob", "bob");
        ASSERT_EQ(bob.m.kernel.GetState(), LOGGED_ON);
        TClient* pCarol = c.bCarolOnline ? &Connect("carol", "carol") : nullptr;
        bob.m.Take();
        AddContact(bob, "carol", c.sText);
        // Bob keeps Carol as waiting for approval.
        EXPECT_TRUE(Has(bob.m.Take().notes, "k6:0 carol/1"));
        // If Carol was away, the server must have kept the request, because it can reach her only
        // through this log-on.
        if (pCarol == nullptr)
            pCarol = &Connect("carol", "carol");
        TClient& carol = *pCarol;
        EXPECT_TRUE(Has(carol.m.Take().notes, "k6:0 bob/1"));
        TContact asking;
        uint32_t uiKind = TContact::kAccount;
        // The two sides hold different statuses for the same request: Carol's entry for Bob asks
        // for approval, Bob's entry for her waits for it.
        ASSERT_TRUE(carol.m.kernel.GetContactStore().Find("bob", uiKind, asking));
        EXPECT_EQ(asking.status, TContact::kStatusAsksForApproval);
        EXPECT_EQ(asking.approvalText, c.sText);
        TContact waiting;
        uiKind = TContact::kAccount;
        ASSERT_TRUE(bob.m.kernel.GetContactStore().Find("carol", uiKind, waiting));
        EXPECT_EQ(waiting.status, TContact::kStatusWaitingForApproval);

        if (c.bApprove) {
            Approve(carol, "bob");
            EXPECT_TRUE(Has(bob.m.Take().notes, "k6:0 carol/1"));
            uiKind = TContact::kAccount;
            ASSERT_TRUE(bob.m.kernel.GetContactStore().Find("carol", uiKind, waiting));
            EXPECT_EQ(waiting.status, TContact::kStatusOnline);
            EXPECT_TRUE(waiting.reachFlag3) << "approved: presence shown";
            EXPECT_TRUE(Has(carol.m.Take().notes, "k8:0 status bob 2>3 reach 111"));
            uiKind = TContact::kAccount;
            ASSERT_TRUE(carol.m.kernel.GetContactStore().Find("bob", uiKind, asking));
            EXPECT_TRUE(asking.reachFlag3 && asking.reachFlag1 && asking.reachFlag2);
        } else {
            SetAccountStore(&carol.account);
            // Deleting the asking contact is how Carol refuses. The entry then disappears on both
            // sides.
            carol.m.kernel.DeleteContact(asking);
            Pump();
            EXPECT_TRUE(Has(carol.m.Take().notes, "k14:0 contact bob/1"));
            EXPECT_TRUE(Has(bob.m.Take().notes, "k14:0 contact carol/1"));
            uiKind = TContact::kAccount;
            EXPECT_FALSE(bob.m.kernel.GetContactStore().Exists("carol", uiKind));
        }
        // Answered once: a later log-on brings no request again.
        const size_t uiCarol = m_clients.size() - 1;
        // Carol is the second client in every case, whether she logged on before or after the
        // request. The server drops her here, and her next client gets a new number.
        m_server.OnClientGone(uiCarol);
        TClient& again = Connect("carol", "carol");
        const auto notes = again.m.Take().notes;
        // An approved Bob comes back as an ordinary contact at the log-on, while a refused one
        // must not appear at all. The same note stands for both, so its presence has to equal the
        // case's answer.
        EXPECT_EQ(Has(notes, "k6:0 bob/1"), c.bApprove);
        const auto log = m_server.TakeLog();
        EXPECT_NE(std::find(log.begin(), log.end(), c.bApprove ? "approve carol for bob" : "refuse carol for bob"),
            log.end());
        // The server has to forget the remaining clients before they are destroyed, since the next
        // case starts again at number 0.
        m_server.OnClientGone(m_clients.size() - 1);
        m_server.OnClientGone(0);
        // Each client's clock was installed over the one before it.
        while (!m_clients.empty())
            m_clients.pop_back();
    }
}

// The typed request of the stand-in's standard input: as if dave's client
// had sent it; only between two accounts that are not contacts yet.
TEST_F(FakeConnectionServerTest, ATypedRequestReachesTheNamedUser)
{
    m_server.AddAccount({"dave", "dave", "Dave", {}, {}, ""});
    // Refused in turn: an unknown requester, an unknown user to ask, a user asking himself, and
    // someone who is a contact already.
    EXPECT_FALSE(m_server.RequestContact("nobody", "alice", ""));
    EXPECT_FALSE(m_server.RequestContact("dave", "nobody", ""));
    EXPECT_FALSE(m_server.RequestContact("dave", "dave", ""));
    // Alice listing Bob is enough for the refusal, although he does not list her.
    EXPECT_FALSE(m_server.RequestContact("alice", "bob", "")) << "a contact already";
    TClient& alice = Connect("alice", "secret");
    ASSERT_EQ(alice.m.kernel.GetState(), LOGGED_ON);
    alice.m.Take();
    // Dave has no client at all; the request goes straight into the server, and Pump only delivers
    // it to Alice.
    ASSERT_TRUE(m_server.RequestContact("dave", "alice", "Hello Alice"));
    Pump();
    EXPECT_TRUE(Has(alice.m.Take().notes, "k6:0 dave/1"));
    TContact asking;
    uint32_t uiKind = TContact::kAccount;
    ASSERT_TRUE(alice.m.kernel.GetContactStore().Find("dave", uiKind, asking));
    EXPECT_EQ(asking.status, TContact::kStatusAsksForApproval);
    EXPECT_EQ(asking.approvalText, "Hello Alice");
    Approve(alice, "dave");
    const auto log = m_server.TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "approve alice for dave"), log.end());
}

// The first session ends in NULL_STATE while the name stays logged on through the second. The 0 in
// the log line is the first client's number.
TEST_F(FakeConnectionServerTest, TheSameUserLoggingOnAgainEndsTheEarlierSession)
{
    TClient& first = Connect("alice", "secret");
    ASSERT_EQ(first.m.kernel.GetState(), LOGGED_ON);
    first.m.Take();
    TClient& second = Connect("alice", "secret");
    EXPECT_EQ(second.m.kernel.GetState(), LOGGED_ON);
    EXPECT_EQ(first.m.kernel.GetState(), NULL_STATE);
    EXPECT_TRUE(Has(first.m.Take().notes, "k17:0"));
    EXPECT_TRUE(m_server.IsLoggedOn("alice"));
    const auto log = m_server.TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "0 logged on elsewhere"), log.end());
}

// Each case logs on normally, sets the script and then sends a heartbeat to give the server a
// record to misbehave on. The table holds the state and the note that must follow.
TEST_F(FakeConnectionServerTest, ScriptedMisbehaviour)
{
    struct TCase
    {
        const char* pszName;
        CFakeConnectionServer::EScript eScript;
        int32_t iState;
        const char* pszNote;
        // What the server then receives from the client, in order.
        std::vector<const char*> serverSees;
    };
    const TCase cases[] = {
        {"113", CFakeConnectionServer::EScript::LoggedOnElsewhere, NULL_STATE, "k17:0", {}},
        {"201", CFakeConnectionServer::EScript::MissingElementError, NULL_STATE, "k4:0", {}},
        {"result 7", CFakeConnectionServer::EScript::ResultSeven, NULL_STATE, "k4:0", {}},
        {"server disabled", CFakeConnectionServer::EScript::ServerDisabled, CHECKING_INTERNET, "k1:0", {}},
        {"missing element", CFakeConnectionServer::EScript::MissingElement, NULL_STATE, "k4:0",
            {" type 201 ", " type 4 "}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        TClient& alice = Connect("alice", "secret");
        ASSERT_EQ(alice.m.kernel.GetState(), LOGGED_ON);
        alice.m.Take();
        m_server.SetScript(c.eScript);
        SetAccountStore(&alice.account);
        alice.m.kernel.SendHeartbeat(-1);
        Pump();
        EXPECT_EQ(alice.m.kernel.GetState(), c.iState);
        EXPECT_TRUE(Has(alice.m.Take().notes, c.pszNote));
        const auto log = m_server.TakeLog();
        // Each search starts where the one before it ended, so the 201 must be in the log before
        // the 4.
        auto it = log.begin();
        for (const char* pszPart : c.serverSees) {
            it = std::find_if(it, log.end(), [&](const std::string& s) { return s.find(pszPart) != std::string::npos; });
            ASSERT_NE(it, log.end()) << pszPart;
        }
        if (!c.serverSees.empty()) {
            // After the loop the iterator stands on the last part found, the type 4 line, which
            // must name the reason. Cases without parts skip this check.
            EXPECT_NE(it->find(" reason 4 Missing mandatory IE"), std::string::npos) << *it;
        }
        // The server drops the client just used, but its object stays until TearDown, which
        // destroys the clients in reverse order.
        m_server.OnClientGone(m_clients.size() - 1);
    }
}

// The script is set before the log-on, so even the first record gets no answer. The server still
// logs it, and the client sends nothing after it.
TEST_F(FakeConnectionServerTest, ASilentServerAnswersNothing)
{
    m_server.SetScript(CFakeConnectionServer::EScript::Silent);
    TClient& alice = Connect("alice", "secret");
    EXPECT_EQ(alice.m.kernel.GetState(), CONNECTING);
    EXPECT_EQ(m_server.TakeLog().size(), 1u);
}

// Searches answer from the account table in pieces and end with an answer
// without users; a lookup of a user answers the window it names.
TEST_F(FakeConnectionServerTest, SearchesAndLookupsAnswerFromTheAccounts)
{
    // Creates user100 to user124. Their shared display name gives 25 matches, more than one search
    // returns.
    for (int i = 0; i < 25; ++i)
        m_server.AddAccount({"user" + std::to_string(100 + i), "pw", "Someone", {}, {}, ""});
    TClient& alice = Connect("alice", "secret");
    ASSERT_EQ(alice.m.kernel.GetState(), LOGGED_ON);
    alice.m.Take();
    CWindowThread requester;
    SetAccountStore(&alice.account);

    // Users per answer; the last answer's reason.
    struct TCase
    {
        const char* pszName;
        std::vector<size_t> users;
        uint32_t uiReason;
        const char* pszFirst;
    };
    // "BO" shows that case does not matter and that part of a name is enough. "someone" fills two
    // answers of ten and reports more with reason 1. "nobody" gets the closing answer alone.
    const TCase cases[] = {
        {"BO", {1}, 0, "bob"},
        {"someone", {10, 10}, 1, "user100"},
        {"nobody", {}, 0, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CVoipSignalingMessageV2::IESearchInfoV2 search;
        search.sText1 = c.pszName;
        uint16_t uiQueryId = 0;
        ASSERT_TRUE(alice.m.kernel.SearchUsers(requester.Handle(), Platform::WM_APP + 81, uiQueryId, search));
        Pump();
        auto received = requester.TakeAll();
        // One message for each answer with users, plus the closing one.
        ASSERT_EQ(received.size(), c.users.size() + 1);
        for (size_t i = 0; i < received.size(); ++i) {
            // The query id is in the upper 16 bits of wParam and the lower ones are 0: id 5 gives
            // 5 times 65536.
            EXPECT_EQ(received[i].wParam, Platform::WPARAM(uiQueryId) << 16);
            const auto* pAnswer = dynamic_cast<const TKernelMessagePayload*>(received[i].pPayload.get());
            ASSERT_NE(pAnswer, nullptr);
            const CVoipSignalingMessageV2& message = *pAnswer->pMessage;
            EXPECT_EQ(message.ResultV1.uiResultCode, 1);
            // Several users arrive as a list and a single one in its own field, so without a list
            // the presence flag serves as a count of 0 or 1.
            const size_t uiUsers = message.HasUserInfoV2List ? message.UserInfoV2List.size() : message.HasUserInfoV2;
            if (i < c.users.size()) {
                EXPECT_EQ(uiUsers, c.users[i]);
                if (i == 0) {
                    EXPECT_EQ((message.HasUserInfoV2List ? message.UserInfoV2List[0] : message.UserInfoV2).sUsername,
                        c.pszFirst);
                }
            } else {
                EXPECT_EQ(uiUsers, 0u);
                EXPECT_EQ(message.ResultV1.uiResultDetail, c.uiReason);
            }
        }
        alice.m.kernel.CancelRequest(uiQueryId);
    }

    for (const auto& [pszUser, uiResult] : {std::pair {"bob", 1}, {"nobody", 3}}) {
        SCOPED_TRACE(pszUser);
        const std::string sId = alice.m.kernel.SendSessionRequest(pszUser, requester.Handle(), Platform::WM_APP + 82);
        Pump();
        auto received = requester.TakeAll();
        ASSERT_EQ(received.size(), 1u);
        const auto* pAnswer = dynamic_cast<const TKernelMessagePayload*>(received[0].pPayload.get());
        ASSERT_NE(pAnswer, nullptr);
        // The id handed out for the request must return in the answer's window message.
        EXPECT_EQ(pAnswer->pMessage->WindowMsgV1.sText, sId);
        EXPECT_EQ(pAnswer->pMessage->ResultV1.uiResultCode, uiResult);
        if (uiResult == 1) {
            EXPECT_EQ(static_cast<int>(pAnswer->pMessage->UserInfoV2.eStatus), 2) << "Bob is offline";
        }
    }
}

// Held search answers wait until they are let go, then go in order; past
// the cap they are dropped, and answers go at once again.
TEST_F(FakeConnectionServerTest, HeldSearchAnswersGoWhenLetGoUpToTheirCap)
{
    TClient& alice = Connect("alice", "secret");
    ASSERT_EQ(alice.m.kernel.GetState(), LOGGED_ON);
    alice.m.Take();
    CWindowThread requester;
    SetAccountStore(&alice.account);
    // Runs a full search, so that when it returns the server has either answered or queued.
    const auto search = [&](uint16_t& uiQueryId) {
        CVoipSignalingMessageV2::IESearchInfoV2 info;
        info.sText1 = "bob";
        ASSERT_TRUE(alice.m.kernel.SearchUsers(requester.Handle(), Platform::WM_APP + 81, uiQueryId, info));
        Pump();
    };
    // Each search of "bob" is answered twice: bob, then the end.
    const size_t uiSearches = CFakeConnectionServer::kMaxHeldSearchAnswers / 2 + 1;
    m_server.HoldSearchAnswers(true);
    std::vector<uint16_t> queries(uiSearches);
    for (uint16_t& uiQueryId : queries)
        search(uiQueryId);
    EXPECT_TRUE(requester.TakeAll().empty());
    const std::vector<std::string> log = m_server.TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "search answer dropped"), 2);

    m_server.HoldSearchAnswers(false);
    Pump();
    auto received = requester.TakeAll();
    ASSERT_EQ(received.size(), CFakeConnectionServer::kMaxHeldSearchAnswers);
    // Every query has two answers in a row, so entries 0 and 1 belong to query 0, and 2 and 3 to
    // query 1. The last query gets none, because both of its answers were dropped.
    for (size_t i = 0; i < received.size(); ++i)
        EXPECT_EQ(received[i].wParam, Platform::WPARAM(queries[i / 2]) << 16) << i;

    uint16_t uiQueryId = 0;
    // With the hold gone, a new search gets both answers at once.
    search(uiQueryId);
    EXPECT_EQ(requester.TakeAll().size(), 2u);
    for (uint16_t uiQuery : queries)
        alice.m.kernel.CancelRequest(uiQuery);
    alice.m.kernel.CancelRequest(uiQueryId);
}

} // namespace
} // namespace Zeq::Testing
