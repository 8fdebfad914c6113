/*
 * Drives the send-contacts dialog against a fake kernel, with no network and no real session. The
 * fixture presses buttons with WM_COMMAND and plays the sessions' part by posting notifications to
 * the window; the dialog answers through the kernel interface, where the fake writes down
 * sessions, messages and ends in order. Pacing is checked on a test clock that moves when a test
 * advances it. Message boxes land in a log of their own, so a test can tell what the user saw from
 * what the peer received.
 */
#include "ui/contacts/SendContactsDlg.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "client/calls/P2PSession.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/Contact.h"
#include "platform/TestBytes.h"
#include "platform/TickSource.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/LoggedMessageBoxes.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using SendContactsDlgDlg = CSendContactsDlg;
using CMessage = CVoipSignalingMessageV2;
using Strings = std::vector<std::string>;
using Zeq::Platform::Testing::Bytes;
using Zeq::Platform::Testing::Hex;

// Numbers, VoIP-in number and status are filled in on purpose: the tests expect the numbers and
// the VoIP-in number to be missing from the message, which would prove nothing had they been empty
// from the start. The e-mail follows from the user name, so a test can work out the expected value
// for any contact.
TContact Stored(const std::string& sUser, uint32_t uiKind, const std::string& sFirst, const std::string& sLast = "")
{
    TContact contact;
    contact.Reset();
    contact.kind = uiKind;
    contact.userName = sUser;
    contact.firstName = sFirst;
    contact.lastName = sLast;
    contact.status = TContact::kStatusOnline;
    contact.numberTypes = {3, 1, 2, 4, 5};
    contact.numbers = {"+49170111", "+4930222", "", "", ""};
    contact.voipInNumber = "4930999";
    contact.email = sUser + "@example.org";
    return contact;
}

// Answers lookups from a plain vector that a test may change between steps, and records what the
// dialog asks for. Sends and ends share one log, so their order across sessions can be compared as
// a list of strings.
class CFakeSendKernel : public ISendContactsKernel
{
public:
    // Copies of the parts of a message that the tests compare, taken at send time because the
    // dialog owns the message it passes in.
    struct TSent
    {
        int32_t iSessionId;
        std::string sHeaderUser;
        CMessage::IEUserInfoV2 info;
        std::string sFirstName;
    };
    bool bLoggedOn = true;
    std::vector<TContact> contacts;
    Strings started;
    std::vector<TSent> sent;
    std::vector<std::unique_ptr<CMessage>> messages;
    Strings log;
    int32_t iNextSession = 10;
    uint32_t uiEndReason = 0;
    uint32_t uiEndSide = 0;

    bool IsLoggedOn() override { return bLoggedOn; }
    std::vector<TContact> GetContacts() override { return contacts; }
    bool FindContact(const std::string& sUserName, uint32_t uiKind, TContact& contact) override
    {
        // The kinds form the outer loop, so with kind 0 an account contact wins over a phone
        // contact of the same name even when it is stored later. With any other kind, contacts of
        // that kind alone can match.
        for (uint32_t uiTry : {TContact::kAccount, TContact::kPhone}) {
            for (const TContact& c : contacts) {
                if (c.userName == sUserName && (uiKind == uiTry || uiKind == 0) && c.kind == uiTry) {
                    contact = c;
                    return true;
                }
            }
        }
        return false;
    }
    bool ContactExists(const std::string& sUserName, uint32_t& uiKind) override
    {
        // Shares the lookup with FindContact, so both agree on which of two contacts with one name
        // counts. uiKind is left untouched when nothing is found.
        TContact contact;
        if (!FindContact(sUserName, 0, contact))
            return false;
        uiKind = contact.kind;
        return true;
    }
    int32_t StartSession(const std::string& sUserName, HWND, UINT uiMsg) override
    {
        EXPECT_EQ(uiMsg, WM_APP + 7);
        started.push_back(sUserName);
        // Ids run 10, 11 and on in the order of the calls, which lets tests name a session by
        // number. After a call, iNextSession - 1 is the id just handed out.
        return iNextSession++;
    }
    bool SendSessionMessage(int32_t iSessionId, CMessage& message) override
    {
        sent.push_back({iSessionId, message.Header.sUsername, message.UserInfoV2,
            message.HasFirstNameV1 ? message.FirstNameV1.sText : ""});
        // The whole message is kept as well, so that a test can encode it later and compare its
        // bytes.
        messages.push_back(std::make_unique<CMessage>(message));
        log.push_back("send " + std::to_string(iSessionId) + " " + message.UserInfoV2.sUsername);
        return true;
    }
    void EndSession(int32_t iSessionId, uint32_t uiReason) override
    {
        log.push_back("end " + std::to_string(iSessionId) + " " + std::to_string(uiReason));
    }
    void GetSessionEndInfo(int32_t, uint32_t& uiReason, uint32_t& uiSide) override
    {
        // The same answer is given for every session; a test sets both values before it delivers
        // the event that makes the dialog ask.
        uiReason = uiEndReason;
        uiSide = uiEndSide;
    }
};

// An account contact shows its user name in parentheses after its name, or the user name alone
// when it has no name. A phone contact shows just its name.
TEST(SendContactsTexts, RowsAndRecipients)
{
    TContact shown = Stored("bob", TContact::kAccount, "");
    shown.displayName = "Bobby";
    const std::pair<TContact, const char*> rows[] = {
        {shown, "Bobby (bob)"},
        {Stored("carl", TContact::kAccount, ""), "carl"},
        {Stored("dora", TContact::kAccount, "Dora", "Lee"), "Dora Lee (dora)"},
        {Stored("Pia Kurz", TContact::kPhone, "Pia", "Kurz"), "Pia Kurz"},
    };
    for (const auto& [contact, pszText] : rows)
        EXPECT_EQ(SendContactsDlgDlg::RowText(contact), pszText);

    // Pieces that are empty or blank after trimming vanish, so "alice; ;bob;" gives two names,
    // while a space inside a name stays: "a b;c" gives "a b" and "c".
    const std::pair<const char*, Strings> splits[] = {
        {"alice; ;bob;", {"alice", "bob"}},
        {"  alice  ", {"alice"}},
        {";;", {}},
        {"", {}},
        {"a b;c", {"a b", "c"}},
    };
    for (const auto& [pszText, names] : splits)
        EXPECT_EQ(SendContactsDlgDlg::SplitRecipients(pszText), names) << pszText;
}

class SendContactsDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dialog object already exists here, but its window is created by the first Show, so
        // the resources still arrive in time for the template.
        Resources::InstallClientResources();
        SetMessageBoxes(&m_boxes);
        m_kernel.contacts = {Stored("alice", TContact::kAccount, "Alice"), Stored("bob", TContact::kAccount, "Bob"),
            Stored("carl", TContact::kAccount, "Carl"), Stored("Pia Kurz", TContact::kPhone, "Pia", "Kurz")};
    }
    void TearDown() override
    {
        // The dialog goes first, while the message boxes and resource tables it may use are still
        // installed. The final pump clears what its end left in the queue.
        m_pDialog.reset();
        SetMessageBoxes(nullptr);
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }
    void Open(const std::string& sRecipients)
    {
        m_pDialog->Show(sRecipients);
        PumpUntilIdle();
    }
    // Selects the rows of "All contacts" whose text starts with a prefix
    // and moves them.
    void Choose(const Strings& prefixes)
    {
        CListBox& all = m_pDialog->GetAllList();
        for (int i = 0; i < all.GetCount(); ++i) {
            std::string sText;
            all.GetText(i, sText);
            const bool bWanted = std::any_of(
                prefixes.begin(), prefixes.end(), [&](const std::string& s) { return sText.starts_with(s); });
            // Every row is set, wanted or not, so a selection left from an earlier step cannot
            // move along.
            all.SetSel(i, bWanted);
        }
        m_pDialog->SendMessage(WM_COMMAND, SendContactsDlgDlg::kAddButton, 0);
        PumpUntilIdle();
    }
    Strings Rows(CListBox& list)
    {
        Strings rows;
        for (int i = 0; i < list.GetCount(); ++i) {
            std::string sText;
            list.GetText(i, sText);
            rows.push_back(sText);
        }
        return rows;
    }
    // Delivers a session event the way a session would. A result code of 0 leaves pMessage null,
    // so the dialog also has to cope with notifications that carry no message.
    void Event(uint32_t uiEvent, int32_t iSessionId, uint16_t uiResult = 0)
    {
        auto pNotification = std::make_unique<CP2PSession::TNotification>();
        pNotification->iCallId = iSessionId;
        pNotification->uiSessionKind = SendContactsDlgDlg::kSessionKind;
        if (uiResult != 0) {
            pNotification->pMessage = std::make_unique<CMessage>();
            pNotification->pMessage->HasResultV1 = true;
            pNotification->pMessage->ResultV1.uiResultCode = uiResult;
        }
        // Ownership of the notification passes on with the call; the pump then lets the dialog
        // handle it before the test looks at the outcome.
        SendNotifyMessage(m_pDialog->GetSafeHwnd(), SendContactsDlgDlg::kSessionMsg, uiEvent, 0, std::move(pNotification));
        PumpUntilIdle();
    }
    bool SendEnabled() { return m_pDialog->GetDlgItem(SendContactsDlgDlg::kSendButton)->IsWindowEnabled(); }

    // The order of these members matters: the boxes write to m_log and the dialog keeps a
    // reference to m_kernel, so both must be built earlier and destroyed later than their users.
    CFakeSendKernel m_kernel;
    Strings m_log;
    CLoggedMessageBoxes m_boxes {m_log, "box"};
    std::unique_ptr<SendContactsDlgDlg> m_pDialog = std::make_unique<SendContactsDlgDlg>(m_kernel, nullptr);
};

TEST_F(SendContactsDlgTest, RowsMoveBetweenTheListsAndSendNeedsRowsAndRecipients)
{
    Open("");
    EXPECT_EQ(Rows(m_pDialog->GetAllList()), (Strings {"Alice (alice)", "Bob (bob)", "Carl (carl)", "Pia Kurz"}));
    // The prefixes are out of order, yet the rows are expected in list order, since Choose walks
    // the rows and not the prefixes.
    Choose({"Carl", "Alice", "Pia"});
    EXPECT_EQ(Rows(m_pDialog->GetSendList()), (Strings {"Alice (alice)", "Carl (carl)", "Pia Kurz"}));
    EXPECT_EQ(Rows(m_pDialog->GetAllList()), (Strings {"Bob (bob)"}));
    EXPECT_FALSE(SendEnabled()) << "no recipient yet";
    m_pDialog->SetDlgItemText(SendContactsDlgDlg::kRecipientsId, "bob");
    PumpUntilIdle();
    EXPECT_TRUE(SendEnabled());

    CListBox& send = m_pDialog->GetSendList();
    // Row 1 is "Carl (carl)", between Alice and Pia Kurz; after the move it stands behind Bob in
    // the other list.
    send.SetSel(1, true);
    m_pDialog->SendMessage(WM_COMMAND, SendContactsDlgDlg::kRemoveButton, 0);
    PumpUntilIdle();
    EXPECT_EQ(Rows(m_pDialog->GetAllList()), (Strings {"Bob (bob)", "Carl (carl)"}));
    EXPECT_EQ(Rows(send), (Strings {"Alice (alice)", "Pia Kurz"}));
    EXPECT_TRUE(MatchesGolden(WidgetOf(*m_pDialog)->grab().toImage(), "send-contacts", {8, 200}));
}

// Only account contacts among the recipients get a session; each gets
// every chosen contact, one message and then a pause of its own, and its
// session ends after the last one.
TEST_F(SendContactsDlgTest, ThreeContactsToTwoRecipientsMakeSixStrippedMessages)
{
    // The clock is declared before the scope that installs it, so it outlives its use as tick
    // source.
    CTestTickSource clock(1000);
    CScopedTickSource useClock(clock);
    // Has to be stored before Open, because Show fills the lists from the kernel.
    m_kernel.contacts.push_back(Stored("dora", TContact::kAccount, "Dora"));
    // Of the five pieces before the last ";", one is blank, Pia Kurz is a phone contact and nobody
    // is not stored, which leaves alice with session 10 and bob with session 11.
    Open("alice; ;bob; Pia Kurz; nobody;");
    Choose({"Carl", "Dora", "Pia"});
    m_pDialog->SendMessage(WM_COMMAND, SendContactsDlgDlg::kSendButton, 0);
    PumpUntilIdle();
    EXPECT_EQ(m_kernel.started, (Strings {"alice", "bob"}));
    EXPECT_TRUE(m_log.empty()) << "skipped names get no message";
    EXPECT_TRUE(m_kernel.log.empty()) << "nothing goes before a session is up";

    Event(CP2PSession::ntfConnected, 10);
    Event(CP2PSession::ntfActive, 10);
    EXPECT_FALSE(m_pDialog->IsWindowVisible());
    EXPECT_EQ(m_kernel.log, (Strings {"send 10 carl"})) << "one message, then a pause; Active sends nothing again";
    // Session 11 comes up half a pace after session 10, so the two timers never fall due together.
    // Counted from the first message, session 10 is due at 100 and 200 ms and session 11 at 150
    // and 250 ms; steps of 50 ms therefore show one session at a time. The empty last step, at 300
    // ms, proves that session 10's timer stopped with its session.
    AdvanceAndPump(clock, SendContactsDlgDlg::kPaceMs / 2);
    Event(CP2PSession::ntfConnected, 11);
    const Strings steps[] = {
        {"send 10 dora"},
        {"send 11 dora"},
        {"send 10 Pia Kurz", "end 10 1"},
        {"send 11 Pia Kurz", "end 11 1"},
        {},
    };
    for (const Strings& step : steps) {
        m_kernel.log.clear();
        AdvanceAndPump(clock, SendContactsDlgDlg::kPaceMs / 2);
        EXPECT_EQ(m_kernel.log, step);
    }
    ASSERT_EQ(m_kernel.sent.size(), 6u);
    for (const CFakeSendKernel::TSent& sent : m_kernel.sent) {
        // The header names the recipient, while the user information names the contact being
        // carried.
        EXPECT_EQ(sent.sHeaderUser, sent.iSessionId == 10 ? "alice" : "bob");
        EXPECT_EQ(static_cast<int>(sent.info.eStatus), 2);
        EXPECT_EQ(sent.info.sLastText, "") << "no VoIP-in number";
        for (const auto& number : sent.info.aPhoneNumbers) {
            EXPECT_EQ(static_cast<int>(number.eType), 0);
            EXPECT_EQ(number.sNumber, "");
        }
        EXPECT_FALSE(sent.sFirstName.empty()) << "the name elements travel";
        EXPECT_EQ(sent.info.aMoreTexts[0], sent.info.sUsername + "@example.org");
    }
    // The sessions alternate, so the order is carl, carl, dora, dora, Pia Kurz, Pia Kurz, and
    // index 4 is the first message with the phone contact.
    EXPECT_EQ(m_kernel.sent[4].info.uiContactKind, TContact::kPhone);
    // The fake's EndSession reports nothing back, so the test delivers the closing notifications
    // itself.
    Event(CP2PSession::ntfEnded, 10);
    Event(CP2PSession::ntfEnded, 11);
    EXPECT_TRUE(m_pDialog->GetRecipients().empty()) << "records go with their sessions";
}

// What one contact's message holds, encoded with the type the session
// gives it (the session adds its own header numbers and call id).
TEST_F(SendContactsDlgTest, AContactTravelsAsItsNamesAndItsStrippedUserInformation)
{
    TContact dora = Stored("dora", TContact::kAccount, "Dora", "Lee");
    dora.displayName = "Dee";
    dora.company = "Acme";
    dora.zipCode = "10115";
    dora.areaCode = "030";
    dora.city = "Berlin";
    dora.sex = 2;
    dora.birthDate = {1990, 5, 17};
    dora.country = 276;
    // Two letters packed into one number, the first in the high byte: 'd' * 256 + 'e' is 0x6465,
    // seen as 64 65 in the expected bytes.
    dora.language = 'd' * 256 + 'e';
    dora.userInfoFlag = true;
    m_kernel.contacts = {Stored("alice", TContact::kAccount, "Alice"), dora, Stored("gone", TContact::kAccount, "Gus")};
    CTestTickSource clock(1000);
    CScopedTickSource useClock(clock);
    Open("alice");
    Choose({"Dee", "Gus"});
    m_pDialog->SendMessage(WM_COMMAND, SendContactsDlgDlg::kSendButton, 0);
    // Removes "gone" after Send was pressed but before the session is up. The pending list holds
    // names and the contact is looked up when its turn comes, so the dialog must skip it and still
    // end the session.
    m_kernel.contacts.pop_back();
    Event(CP2PSession::ntfConnected, 10);
    AdvanceAndPump(clock, SendContactsDlgDlg::kPaceMs);
    EXPECT_EQ(m_kernel.log, (Strings {"send 10 dora", "end 10 1"})) << "a contact no longer stored is skipped";
    ASSERT_EQ(m_kernel.messages.size(), 1u);

    CMessage& message = *m_kernel.messages[0];
    message.Header.uiMessageType = 310;
    ASSERT_TRUE(message.Encode());
    const std::string sExpected = "00"
        // HeaderV2 and HeaderV1: version 1, session 0, sequence 0, type 310, "alice" (, not for a call).
        " 00 25 00 15  00 01 00 00 00 00 00 00 00 00 01 36 00 06 61 6C 69 63 65 00 00"
        " 00 01 00 14  00 01 00 00 00 00 00 00 00 00 01 36 00 06 61 6C 69 63 65 00"
        // First, middle and last name, company, zip code, area code.
        " 00 7F 00 07  00 05 44 6F 72 61 00"
        " 00 80 00 03  00 01 00"
        " 00 81 00 06  00 04 4C 65 65 00"
        " 00 82 00 07  00 05 41 63 6D 65 00"
        " 00 83 00 08  00 06 31 30 31 31 35 00"
        " 00 84 00 06  00 04 30 33 30 00"
        // UserInfoV2: account contact, flag, "dora", "Dee", status 2, five
        // empty numbers of type 0, 1990-05-17, sex 2, country 276, "",
        // "Berlin", "", language "de", -1, e-mail, "", no VoIP-in number, flag.
        " 00 13 00 63  00 01 01 00 05 64 6F 72 61 00 00 04 44 65 65 00 00 02"
        " 00 00 00 01 00  00 00 00 01 00  00 00 00 01 00  00 00 00 01 00  00 00 00 01 00"
        " 07 C6 00 05 00 11  02  00 00 01 14"
        " 00 01 00  00 07 42 65 72 6C 69 6E 00  00 01 00"
        " 64 65  FF FF"
        " 00 11 64 6F 72 61 40 65 78 61 6D 70 6C 65 2E 6F 72 67 00  00 01 00"
        " 00 01 00  01"
        " 00 2E 00 00";
    // Comparing hex text makes a mismatch readable in the test output.
    EXPECT_EQ(Hex(message.GetEncodedData(), message.GetEncodedLength()), Hex(Bytes(sExpected)));
}

TEST_F(SendContactsDlgTest, PeerAnswersBecomeMessages)
{
    // One answer from the peer: the event with its result code, the end reason and side the kernel
    // will report, and the box expected. An empty sBox means the dialog must stay silent.
    struct Case
    {
        uint32_t uiEvent;
        uint16_t uiResult;
        uint32_t uiEndReason;
        uint32_t uiEndSide;
        std::string sBox;
    };
    const std::string sError = " | " + std::to_string(MB_OK | MB_ICONERROR);
    // Result 4 shows that a failure may pass without a box. The last two rows differ in the side
    // alone: reason 2 brings the warning with side 5 and nothing with side 4.
    const Case cases[] = {
        {CP2PSession::ntfFailed, 3, 0, 0, "User 'alice' does not exist." + sError},
        {CP2PSession::ntfFailed, 7, 0, 0, "User 'alice' is not logged on." + sError},
        {CP2PSession::ntfFailed, 13, 0, 0, LoadTranslatedString(578) + " | " + std::to_string(MB_OK)},
        {CP2PSession::ntfFailed, 4, 0, 0, ""},
        {CP2PSession::ntfEnded, 0, 2, 5,
            "User alice is currently receiving contacts from another user; please try again later. | "
                + std::to_string(MB_OK | MB_ICONWARNING)},
        {CP2PSession::ntfEnded, 0, 2, 4, ""},
    };
    Open("alice");
    Choose({"Bob"});
    for (const Case& c : cases) {
        m_log.clear();
        // Recipients and chosen rows survive a send, so each turn presses the button again and
        // gets a fresh session.
        m_pDialog->SendMessage(WM_COMMAND, SendContactsDlgDlg::kSendButton, 0);
        const int32_t iSession = m_kernel.iNextSession - 1;
        m_kernel.uiEndReason = c.uiEndReason;
        m_kernel.uiEndSide = c.uiEndSide;
        Event(c.uiEvent, iSession, c.uiResult);
        // After a failure this closes the session. After a row that already ended, it is a second
        // end for the same session, and the box must not appear twice although the kernel still
        // reports the same reason; that is why the reason is reset afterwards.
        Event(CP2PSession::ntfEnded, iSession);
        m_kernel.uiEndReason = 0;
        const Strings expected = c.sBox.empty() ? Strings {} : Strings {"box ZeriDarevo | " + c.sBox};
        EXPECT_EQ(m_log, expected) << c.uiResult << " " << c.uiEndSide;
    }
    EXPECT_TRUE(m_kernel.sent.empty());

    m_kernel.bLoggedOn = false;
    m_log.clear();
    m_pDialog->SendMessage(WM_COMMAND, SendContactsDlgDlg::kSendButton, 0);
    EXPECT_EQ(m_log, (Strings {"box ZeriDarevo | " + LoadTranslatedString(211) + " | " + std::to_string(MB_OK)}));
}

} // namespace
} // namespace Zeq::Ng
