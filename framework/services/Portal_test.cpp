/*
 * Tests portals, sessions, signaling and mail against scripted peers. PortalTest runs a real TCP
 * engine: CPortalPeer objects connect to the portal's port, the tests trigger something under the
 * framework lock, release it, wait for the result and then compare recorded events.
 * ConfiguredPortalTest uses recorded links instead and feeds encoded messages straight into the
 * portal, so it needs no waiting. The recording classes turn callbacks into short strings, which
 * lets one vector comparison check content and order together.
 */
#include "framework/services/Portal.h"

#include "framework/core/FrameworkLock.h"
#include "framework/core/MemoryConfiguration.h"
#include "framework/messaging/TestBytes.h"
#include "framework/services/Mail.h"
#include "framework/services/PortalSignaling.h"
#include "framework/services/RecordingLinks.h"
#include "testing/portal/PortalPeer.h"
#include "util/md5/MD5Checksum.h"

#include <gtest/gtest.h>

#include <memory>

namespace Zeq::Ng::PortalV2::_Private {
namespace {

using Synchronization::CFrameworkLock;
using Testing::CPortalPeer;
using TPortalMsg = CPortalMsg;

// A request of the session's own protocol.
class CRequest : public Messaging::CMessage
{
public:
    // One string is enough of a protocol here: the portal carries the request as encoded bytes,
    // and the tests compare those bytes.
    class CText : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "Text"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sText;
    };
    CText text;
};

// Writes each callback as its kind, the context and the text, so a stop with context 1 and the
// message "answer" becomes "stop 1 answer". The context shows that the value given at the start
// comes back with the callback.
class CRecordingSession final : public ISession
{
public:
    void OnFailSession(uint32_t, uintptr_t uiContext, const std::string& sReason) override
    {
        events.push_back("fail " + std::to_string(uiContext) + " " + sReason);
    }
    void OnStopSession(uint32_t, uintptr_t uiContext, const Messaging::CBinaryField* pLast) override
    {
        events.push_back("stop " + std::to_string(uiContext) + " " + Text(pLast));
    }
    void OnSessionMessage(uint32_t, uintptr_t uiContext, const Messaging::CBinaryField& message) override
    {
        events.push_back("message " + std::to_string(uiContext) + " " + Text(&message));
    }
    static std::string Text(const Messaging::CBinaryField* pField)
    {
        // A missing message gives "(none)", while a message of length zero gives an empty string,
        // so the two can be told apart in the events.
        return pField == nullptr ? "(none)" : std::string(pField->GetData(), pField->GetData() + pField->GetLength());
    }
    std::vector<std::string> events;
};

// Takes each session offered and gives all of them the same callback object. The handles are kept
// so that a test can close a session later.
class CRecordingAcceptor final : public ISessionAcceptor
{
public:
    void OnNewSession(uint32_t, uintptr_t uiPortalContext, uint32_t uiSession,
        const Messaging::CBinaryField* pFirst, ISession*& pCallback, uintptr_t& uiContext) override
    {
        sessions.push_back(uiSession);
        // Joins the first message with the context of the portal, so "hi" on a portal created with
        // context 5 is stored as "hi on 5".
        firsts.push_back(CRecordingSession::Text(pFirst) + " on " + std::to_string(uiPortalContext));
        pCallback = &session;
        uiContext = 77;
    }
    std::vector<uint32_t> sessions;
    std::vector<std::string> firsts;
    CRecordingSession session;
};

// Implements both listener interfaces over one events vector, so that the order between portal and
// distribution reports can be checked and not just the order within each kind.
class CRecordingListener final : public IDistributionListener, public IPortalListener
{
public:
    void DistributionUp(TSignalingInstance*, uintptr_t, int32_t iNumber) override
    {
        events.push_back("distribution up " + std::to_string(iNumber));
    }
    void DistributionDown(TSignalingInstance*, uintptr_t, int32_t iNumber) override
    {
        events.push_back("distribution down " + std::to_string(iNumber));
    }
    void PortalUp(TSignalingInstance*, uintptr_t) override { events.push_back("portal up"); }
    void PortalDown(TSignalingInstance*, uintptr_t) override { events.push_back("portal down"); }
    std::vector<std::string> events;
};

// Keeps the rendered text and not the message, which is passed by reference and need not outlive
// the call.
class CRecordingStatus final : public IStatusMessageSender
{
public:
    void SendStatusMessage(CStatusMessage& message) override { texts.push_back(message.ToText(",", false)); }
    std::vector<std::string> texts;
};

// Checks the ids in two ways: the first two as they appear in an encoded message, and every row
// through the hash function. A changed id would make messages unreadable to peers that use the old
// one.
TEST(PortalMsg, ElementIdsAreTheirNamesMd5)
{
    struct TCase
    {
        const char* pszName;
        const char* pszId;
    };
    // The first 8 bytes of each name's MD5, worked out outside the program.
    const TCase cases[] = {
        {"MessageType", "20b67ff6d86442b2"},
        {"MessageTypeV2", "58405c554ccad83a"},
        {"PortalVersion", "7f797e153e7869f5"},
        {"ProcessInfo", "72b048930550a0e1"},
        {"State", "46a2a41cc6e55204"},
        {"Query", "66c1b4c7f3dc385b"},
        {"EndPointMsg", "ebf0dfc31ac8672d"},
        {"Reason", "fffcb4d1e12c96b2"},
        {"NotTheLastResponse", "4d3b30ff6ecc9c3d"},
        {"InstanceSpecifier", "cc41141ddeed7f87"},
    };
    CFrameworkLock lock;
    TPortalMsg message;
    message.Clear();
    message.messageType.SetPresent(true);
    message.messageType.eValue.Set(TPortalMsg::CIEMessageType::eMessageFromClient);
    message.messageTypeV2.SetPresent(true);
    message.messageTypeV2.eValue.Set(TPortalMsg::CIEMessageTypeV2::eStartSession);
    message.Encode();
    // Copied out at once, because the encoded data lives in a buffer that the next encode reuses.
    const std::vector<uint8_t> encoded(message.GetEncodedData(), message.GetEncodedData() + message.GetEncodedLength());
    // Must stop the test when it fails, as the next line reads eight bytes from the start.
    ASSERT_GE(encoded.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(encoded.begin(), encoded.begin() + 8), Messaging::Testing::Bytes(cases[0].pszId));
    const std::vector<uint8_t> second = Messaging::Testing::Bytes(cases[1].pszId);
    // The first id sits at the very start of the message, but the place of the second depends on
    // the length of the element before it, so it is searched for.
    EXPECT_NE(std::search(encoded.begin(), encoded.end(), second.begin(), second.end()), encoded.end());
    for (const TCase& row : cases) {
        // The hex text is read as one number with the first digest byte as the highest, so the
        // hash function has to return the digest's bytes in that order.
        EXPECT_EQ(Md5Hash64OfString(row.pszName), std::stoull(row.pszId, nullptr, 16)) << row.pszName;
    }
}

// Sets up a portal on a running engine. Callbacks run with the framework lock held, so a test
// takes the lock to touch shared state and lets it go before each WaitFor; holding it would keep
// out the very event waited for.
class PortalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.Init(&Synchronization::CSynchronization::GetMutex(), 10000, 2, false, false, nullptr));
        TPortalServices services;
        services.pEngine = &engine;
        // Store and push are the same object, so a value a test sets in configuration is what the
        // portal reads when OnPushEnd is called.
        services.pStore = &configuration;
        services.pPush = &configuration;
        services.pStatus = &status;
        services.application.sName = "client";
        services.application.sInstanceText = "0";
        services.application.sComputerName = "desk";
        services.application.sVersionText = "5.1";
        CFrameworkLock lock;
        CPortalList::GetInstance().SetServices(services);
    }
    // Takes things down in order of use: first the peers, which work on the engine, then the
    // portals, then the engine. Shutdown runs after the inner scope has released the lock, because
    // the engine shares its mutex.
    void TearDown() override
    {
        {
            CFrameworkLock lock;
            peers.clear();
            CPortalList::GetInstance().Exit();
        }
        engine.Shutdown();
    }
    // Points uiPortal and pPortal at the new portal. A second call in the same test leaves the
    // earlier portal in place, but from then on AddPeer, FindInstance and Start work on the new
    // one.
    uint32_t CreatePortal(bool bAcceptsSessions = false)
    {
        CFrameworkLock lock;
        TPortalSettings settings;
        settings.bAcceptsSessions = bAcceptsSessions;
        settings.pAcceptor = &acceptor;
        settings.uiContext = 5;
        std::string sError;
        uiPortal = CPortalList::GetInstance().CreatePortal(settings, sError);
        pPortal = CPortalList::GetInstance().FindPortal(uiPortal);
        // Not an ASSERT, since that macro returns without a value and this function has to return
        // one.
        EXPECT_NE(pPortal, nullptr) << sError;
        return uiPortal;
    }
    // Connects a peer and returns when both sides have identified. Names count up from "peer0" in
    // the order of the calls, over all portals of the test, and tests use them to find the
    // matching instance.
    CPortalPeer& AddPeer(int32_t iPriority, bool bUp = true, int32_t iDistribution = 0, int32_t iSize = 1)
    {
        CPortalPeer::TIdentity identity;
        identity.sName = "peer" + std::to_string(peers.size());
        identity.iPriority = iPriority;
        identity.bUp = bUp;
        identity.iDistribution = iDistribution;
        identity.iDistributionSize = iSize;
        auto pPeer = std::make_unique<CPortalPeer>(engine, identity);
        // The reference stays good after the move below and when the vector grows, because the
        // vector holds only pointers to the peers.
        CPortalPeer& peer = *pPeer;
        {
            CFrameworkLock lock;
            peers.push_back(std::move(pPeer));
            EXPECT_TRUE(peer.Connect(pPortal->GetListeningPort()));
        }
        const std::string sName = identity.sName;
        // Both sides identified: the peer heard us, and we know the peer.
        EXPECT_TRUE(
            CPortalPeer::WaitFor([&] { return !peer.received.empty() && FindInstance(sName) != nullptr; }));
        return peer;
    }
    // Finds the portal's view of a peer by the name it sent. The result is null until that peer
    // has identified, which is what AddPeer waits for, so tests may use the result directly for a
    // peer they added.
    CInstance* FindInstance(const std::string& sName)
    {
        for (auto& [iNumber, pDistribution] : pPortal->distributions) {
            for (CInstance* pInstance : pDistribution->instances) {
                if (pInstance->sName == sName) {
                    return pInstance;
                }
            }
        }
        return nullptr;
    }
    // Starts a session that is expected to succeed, so an up instance must be there already. The
    // request may die with this call because StartSession keeps the encoded bytes in the session.
    uint32_t Start(const std::string& sText, uintptr_t uiContext)
    {
        CFrameworkLock lock;
        CRequest request;
        request.text.SetPresent(true);
        request.text.sText.Set(sText);
        uint32_t uiSession = 0;
        EXPECT_TRUE(CPortalV2::GetInstance().StartSession(uiPortal, request, &session, uiContext, uiSession));
        return uiSession;
    }

    // The services passed in SetUp are plain pointers to these members, so CPortalList has to be
    // done with them before the fixture is destroyed.
    Connections::CAsyncTcp64 engine;
    Configuration::CMemoryConfiguration configuration;
    CRecordingStatus status;
    CRecordingAcceptor acceptor;
    CRecordingSession session;
    std::vector<std::unique_ptr<CPortalPeer>> peers;
    uint32_t uiPortal = 0;
    CPortal* pPortal = nullptr;
};

// Two peers of priority 5 and one of priority 3 get four sessions. The fives must share them two
// and two, and the three must get nothing while a higher one is up.
TEST_F(PortalTest, PrioritiesFiveFiveThreeAlternateBetweenTheFives)
{
    CreatePortal();
    CPortalPeer& first = AddPeer(5);
    CPortalPeer& second = AddPeer(5);
    CPortalPeer& low = AddPeer(3);
    for (CPortalPeer* pPeer : {&first, &second, &low}) {
        // A silent peer records the start and sends no reply, so only the choice of instance is
        // under test.
        pPeer->SetAnswer(CPortalPeer::EAnswer::eSilent);
    }
    {
        CFrameworkLock lock;
        EXPECT_EQ(pPortal->distributions.at(0)->m_iUpInstanceCountWithHighestPriority, 2);
        EXPECT_EQ(first.iPeerPortalVersion, 4);
    }
    for (int i = 0; i < 4; ++i) {
        Start("r" + std::to_string(i), i);
    }
    ASSERT_TRUE(CPortalPeer::WaitFor([&] { return first.startedIds.size() + second.startedIds.size() == 4; }));
    CFrameworkLock lock;
    EXPECT_EQ(first.startedIds.size(), 2u);
    EXPECT_EQ(second.startedIds.size(), 2u);
    EXPECT_TRUE(low.startedIds.empty());
    // Own session ids count from 0.
    std::vector<uint64_t> ids = first.startedIds;
    // Which of the two fives is served first is left open, so the ids are put together and sorted
    // before comparing. With {0, 2} on one and {1, 3} on the other, the result is {0, 1, 2, 3}.
    ids.insert(ids.end(), second.startedIds.begin(), second.startedIds.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint64_t> {0, 1, 2, 3}));
}

// With priorities 5 and 3, the lower peer may be chosen only once the higher has reported Down.
// Neither connection is closed, so it is the reported state alone that moves the choice.
TEST_F(PortalTest, TheLowerPriorityServesWhenTheHigherGoDown)
{
    CreatePortal();
    CPortalPeer& high = AddPeer(5);
    CPortalPeer& low = AddPeer(3);
    {
        CFrameworkLock lock;
        high.SendState(TPortalMsg::CIEState::eDown);
    }
    // Sending the state is not enough: the portal must have handled it before Start, or the
    // session could still go to the higher peer.
    ASSERT_TRUE(CPortalPeer::WaitFor([&] { return !FindInstance("peer0")->bUp; }));
    Start("r", 1);
    ASSERT_TRUE(CPortalPeer::WaitFor([&] { return low.startedIds.size() == 1; }));
    CFrameworkLock lock;
    EXPECT_TRUE(high.startedIds.empty());
}

// Follows one peer through up and down and checks both the replay at registration and the later
// reports.
TEST_F(PortalTest, DistributionChangesReachAListener)
{
    CreatePortal();
    CRecordingListener listener;
    TSignalingInstance* pDistributions = nullptr;
    TSignalingInstance* pPortals = nullptr;
    {
        CFrameworkLock lock;
        CPortalV2::GetInstance().GetSignaling().RegisterDistributionListener(uiPortal, &listener, 0, pDistributions);
        CPortalV2::GetInstance().GetSignaling().RegisterPortalListener(uiPortal, &listener, 0, pPortals);
        // A portal with no distributions already counts as up, so the portal listener hears that
        // at once. The distribution listener has nothing to be told yet.
        EXPECT_EQ(listener.events, std::vector<std::string> {"portal up"}); // no distribution yet
    }
    CPortalPeer& peer = AddPeer(1);
    {
        CFrameworkLock lock;
        peer.SendState(TPortalMsg::CIEState::eDown);
    }
    ASSERT_TRUE(CPortalPeer::WaitFor([&] { return listener.events.size() == 4; }));
    CFrameworkLock lock;
    // The first peer brings its distribution up without a second "portal up", because the portal
    // was up before. When the only distribution goes down, the portal's report comes before the
    // distribution's.
    EXPECT_EQ(listener.events,
        (std::vector<std::string> {"portal up", "distribution up 0", "portal down", "distribution down 0"}));
    // The listener is local to this test and the signaling object is shared by the whole process,
    // so both entries must go before the listener does. The state sent afterwards then finds no
    // entry of this test.
    CPortalV2::GetInstance().GetSignaling().Unregister(pDistributions);
    CPortalV2::GetInstance().GetSignaling().Unregister(pPortals);
    peer.SendState(TPortalMsg::CIEState::eUp);
}

// Runs one session for each kind of answer on the same peer and checks which callbacks the user
// gets. In every row the last event is a stop or a fail, and it must leave no session behind.
TEST_F(PortalTest, SessionEndsAsThePeerAnswers)
{
    CreatePortal();
    CPortalPeer& peer = AddPeer(1);
    struct TCase
    {
        CPortalPeer::EAnswer eAnswer;
        std::vector<std::string> events;
    };
    // The rows show how a message travels. Of two responses, the first arrives as a message and
    // the second comes with the stop. After a plain session message the stop carries none, hence
    // "(none)".
    const TCase cases[] = {
        {CPortalPeer::EAnswer::eLastResponse, {"stop 1 answer"}},
        {CPortalPeer::EAnswer::eTwoResponses, {"message 1 answer", "stop 1 answer"}},
        {CPortalPeer::EAnswer::eStop, {"stop 1 answer"}},
        {CPortalPeer::EAnswer::eFail, {"fail 1 answer"}},
        {CPortalPeer::EAnswer::eSessionMessage, {"message 1 answer", "stop 1 (none)"}},
        {CPortalPeer::EAnswer::eFailedAtServer, {"fail 1 answer"}},
        {CPortalPeer::EAnswer::eFailedAtServerDown, {"fail 1 answer"}}, // no other instance
    };
    for (const TCase& row : cases) {
        {
            CFrameworkLock lock;
            // Each row starts with an empty record, since the wait below goes by the number of
            // events.
            session.events.clear();
            peer.SetAnswer(row.eAnswer);
        }
        Start("r", 1);
        ASSERT_TRUE(CPortalPeer::WaitFor([&] { return session.events.size() == row.events.size(); }));
        CFrameworkLock lock;
        EXPECT_EQ(session.events, row.events);
        // The end must release the session from the instance's map and from the portal's count of
        // open sessions, or later rows would build on leftovers.
        EXPECT_TRUE(FindInstance("peer0")->ownSessions.empty());
        EXPECT_EQ(pPortal->statistics.uiOwnSessionsOpen, 0u);
    }
}

// A peer that refuses a session and says it is going down must not cost the user the session. It
// moves to another up instance with the same id and the same request bytes, and the user sees only
// the final answer.
TEST_F(PortalTest, StateDownFailsOverWithTheSameId)
{
    CreatePortal();
    CPortalPeer& refusing = AddPeer(1);
    // The standby connects in state Down, so the session has only one place to start. It is
    // brought up later, when the first peer already holds the session.
    CPortalPeer& standby = AddPeer(1, false);
    {
        CFrameworkLock lock;
        refusing.SetAnswer(CPortalPeer::EAnswer::eSilent);
        standby.SetAnswer(CPortalPeer::EAnswer::eLastResponse, "done");
    }
    Start("request", 9);
    ASSERT_TRUE(CPortalPeer::WaitFor([&] { return refusing.startedIds.size() == 1; }));
    {
        CFrameworkLock lock;
        standby.SendState(TPortalMsg::CIEState::eUp);
    }
    // The standby must be known as up before the refusal is sent. Otherwise there is nowhere to
    // move to and the session fails, as in the last row of the test above.
    ASSERT_TRUE(CPortalPeer::WaitFor([&] { return FindInstance("peer1")->bUp; }));
    {
        CFrameworkLock lock;
        refusing.SendFailedAtServer(refusing.startedIds[0], "going away", true);
    }
    ASSERT_TRUE(CPortalPeer::WaitFor([&] { return session.events.size() == 1; }));
    CFrameworkLock lock;
    // One event only, with the context 9 from the start: the refusal text "going away" does not
    // reach the user.
    EXPECT_EQ(session.events, std::vector<std::string> {"stop 9 done"});
    ASSERT_EQ(standby.startedIds.size(), 1u);
    EXPECT_EQ(standby.startedIds[0], refusing.startedIds[0]);
    EXPECT_EQ(standby.requests[0], refusing.requests[0]);
}

// Covers sessions started by the peer: a first start is accepted, a repeated id is refused, and a
// portal that takes no sessions refuses them all.
TEST_F(PortalTest, PeerSessionsAreAcceptedOnceAndRefusedWhenNotTaken)
{
    CreatePortal(true);
    CPortalPeer& peer = AddPeer(1);
    {
        CFrameworkLock lock;
        EXPECT_TRUE(peer.bPeerUp); // we said we accept sessions
        // The id is chosen by the peer and must be unique among its open sessions. The second
        // start with 42 is refused while the first is still open, and its text never reaches the
        // acceptor.
        peer.StartSession(42, {'h', 'i'});
        peer.StartSession(42, {'a', 'g', 'a', 'i', 'n'});
    }
    // The first message a peer receives is the portal's identification, so the refusal is the
    // second. The accepted start causes no message.
    ASSERT_TRUE(CPortalPeer::WaitFor([&] { return peer.received.size() == 2; }));
    {
        CFrameworkLock lock;
        EXPECT_EQ(acceptor.firsts, std::vector<std::string> {"hi on 5"});
        EXPECT_EQ(peer.received[1], "SessionFailedAtServer 42 session id in use");
        // Closes through the handle the acceptor was given. The entry must then be gone from the
        // peer's map, though nothing is sent to the peer.
        CPortalV2::GetInstance().CloseSession(acceptor.sessions[0]);
        EXPECT_TRUE(FindInstance("peer0")->peerSessions.empty());
        // Garbage gets no answer.
        peer.SendRaw({1, 2, 3});
    }
    // A portal that takes no sessions refuses with State Down.
    CPortal* pAccepting = pPortal;
    CreatePortal(false);
    // This peer joins the second portal and is named "peer1". FindInstance no longer sees "peer0",
    // which belongs to the first.
    CPortalPeer& other = AddPeer(1);
    {
        CFrameworkLock lock;
        other.StartSession(7, {'x'});
    }
    ASSERT_TRUE(CPortalPeer::WaitFor([&] { return other.received.size() == 2; }));
    CFrameworkLock lock;
    EXPECT_EQ(other.received[1], "SessionFailedAtServer 7 instance is down Down");
    // Checked only after the whole exchange with the other peer, which gives a reply to the
    // garbage time to show up. The count of 2 means that none came.
    EXPECT_EQ(peer.received.size(), 2u);
    EXPECT_NE(pAccepting, pPortal);
}

// Changes the configuration twice. A new priority has to be told to the connected peer by a second
// identification, while a new distribution size given to a peer of an older version is reported as
// a status message.
TEST_F(PortalTest, APriorityChangeIdentifiesAgainAndASizeChangeIsReported)
{
    CreatePortal();
    CPortalPeer& peer = AddPeer(1);
    {
        CFrameworkLock lock;
        configuration.SetValue("Distribution", "Priority", Configuration::CConfigurationValue(7));
        CPortalList::GetInstance().OnPushEnd();
    }
    ASSERT_TRUE(CPortalPeer::WaitFor([&] { return peer.received.size() == 2; }));
    {
        CFrameworkLock lock;
        EXPECT_EQ(peer.received[1], "Identification client");
        // A peer of version 4 follows a size change without a report.
        configuration.SetValue(
            "\\applications\\client\\system\\Distribution", "DistributionSize", Configuration::CConfigurationValue(2));
        // The test peer speaks version 4, so its recorded version is lowered by hand to reach the
        // branch for older peers.
        FindInstance("peer0")->iPeerVersion = 3;
        CPortalList::GetInstance().OnPushEnd();
        ASSERT_EQ(status.texts.size(), 1u);
        EXPECT_NE(status.texts[0].find("The distributionsize changed, the other party does not support this"),
            std::string::npos);
    }
}

// Sends three mails: one with no proxy portal set, one that succeeds and one that the proxy
// refuses. It also checks what the proxy received for the first mail that got through.
TEST_F(PortalTest, MailGoesThroughTheProxyPortal)
{
    class CListener final : public Mail::IMailListener
    {
    public:
        void OnMailSent(Mail::IAsyncMailRequest*, uintptr_t uiValue) override
        {
            events.push_back("sent " + std::to_string(uiValue));
        }
        void OnMailFailed(Mail::IAsyncMailRequest*, uintptr_t uiValue, const std::string& sText) override
        {
            events.push_back("failed " + std::to_string(uiValue) + " " + sText);
        }
        std::vector<std::string> events;
    } listener;
    Mail::_Private::CMail mail;
    Mail::TMail content;
    content.sTo = "someone@example.org";
    content.bHtml = true;
    std::shared_ptr<Mail::IAsyncMailRequest> pRequest;
    {
        CFrameworkLock lock;
        // A start that fails is told by the return value and the finished request, not by the
        // listener. The request is therefore handed back even though the call returns false.
        EXPECT_FALSE(mail.SendMail(content, &listener, 1, pRequest));
        ASSERT_NE(pRequest, nullptr);
        EXPECT_TRUE(pRequest->IsFinished());
        EXPECT_TRUE(pRequest->HasFailedToStart());
        EXPECT_EQ(pRequest->GetResultText(), "Unable to start session to MailProxy");
        EXPECT_TRUE(listener.events.empty());
    }
    CreatePortal();
    CPortalPeer& proxy = AddPeer(1);
    {
        CFrameworkLock lock;
        mail.SetMailProxyPortal(uiPortal);
        proxy.SetMailResult(true, "");
        EXPECT_TRUE(mail.SendMail(content, &listener, 2, pRequest));
    }
    ASSERT_TRUE(CPortalPeer::WaitFor([&] { return listener.events.size() == 1; }));
    {
        CFrameworkLock lock;
        EXPECT_TRUE(pRequest->IsSuccessful());
        // The proxy's result is changed only after the second mail was answered, so each mail
        // meets the answer meant for it.
        proxy.SetMailResult(false, "mailbox full");
        EXPECT_TRUE(mail.SendMail(content, &listener, 3, pRequest));
    }
    ASSERT_TRUE(CPortalPeer::WaitFor([&] { return listener.events.size() == 2; }));
    mail.Stop(0);
    CFrameworkLock lock;
    EXPECT_EQ(listener.events, (std::vector<std::string> {"sent 2", "failed 3 mailbox full"}));
    Mail::_Private::CMailProxyMessage request;
    // The mail with value 1 never left the process, so the first request at the proxy is the one
    // with value 2.
    ASSERT_TRUE(request.Decode(proxy.requests[0].data(), static_cast<uint32_t>(proxy.requests[0].size())));
    EXPECT_TRUE(request.mailBody.bHtml.Get());
    EXPECT_EQ(request.qevProductNumber.iValue.Get(), 193);
    EXPECT_EQ(request.mailHeader.sTo.Get(), "someone@example.org");
}

// Three mails take three ways out: one stays unanswered until Stop, one is cancelled, and one
// cannot start. The completion must run once for the first and the last, and not at all for the
// cancelled one.
TEST_F(PortalTest, MailStopFailsWhatTheProxyLeavesUnanswered)
{
    Mail::_Private::CMail mail;
    CreatePortal();
    CPortalPeer& proxy = AddPeer(1);
    std::vector<std::string> done;
    std::shared_ptr<Mail::IAsyncMailRequest> pCancelled;
    {
        CFrameworkLock lock;
        mail.SetMailProxyPortal(uiPortal);
        proxy.SetAnswer(CPortalPeer::EAnswer::eSilent);
        const auto completion = [&done](const std::shared_ptr<Mail::IAsyncMailRequest>& p) {
            done.push_back(p->GetResultText());
        };
        mail.SendMailAsync(Mail::TMail(), completion, false);
        pCancelled = mail.SendMailAsync(Mail::TMail(), completion, false);
        pCancelled->Cancel();
        EXPECT_EQ(pCancelled->GetResultText(), "Cancelled");
        // A second Cancel has to be harmless; the request is already finished.
        pCancelled->Cancel();
        // With portal 0 no session can start, so this mail fails while SendMailAsync is still
        // running. Its text is therefore the first in done, ahead of the mail sent before it.
        mail.SetMailProxyPortal(0);
        mail.SendMailAsync(Mail::TMail(), completion, true);
        EXPECT_EQ(done, std::vector<std::string> {"Unable to start session to MailProxy"});
    }
    // The proxy is silent, so the first mail is still waiting and Stop has to finish it. Its
    // completion gets a text of its own, and nothing may be left pending.
    mail.Stop(50);
    CFrameworkLock lock;
    EXPECT_EQ(done, (std::vector<std::string> {
                        "Unable to start session to MailProxy", "Mail service stopped before the proxy answered"}));
    EXPECT_EQ(mail.GetPendingCount(), 0u);
}


// A portal on configured links, driven message by message.
class ConfiguredPortalTest : public ::testing::Test
{
protected:
    // Three links are prepared. Links 1 and 2 have the same flags, but link 1 has the loopback
    // address, while link 3 has another host's address with both flags set. The first test relies
    // on these differences.
    void SetUp() override
    {
        links.peers[1] = {"127.0.0.1", false, false};
        links.peers[2] = {"192.0.2.2", false, false};
        links.peers[3] = {"192.0.2.3", true, true};
        TPortalServices services;
        services.pLinks = &links;
        services.pStore = &configuration;
        services.application.sName = "client";
        CFrameworkLock lock;
        CPortalList::GetInstance().SetServices(services);
        TPortalSettings settings;
        // The connection name ties the portal to configured links; creating the portal registers
        // that name with them. The same name is passed to OnLinkUp and OnLinkDown.
        settings.sConnectionName = "peers";
        std::string sError;
        uiPortal = CPortalList::GetInstance().CreatePortal(settings, sError);
        pPortal = CPortalList::GetInstance().FindPortal(uiPortal);
    }
    void TearDown() override
    {
        CFrameworkLock lock;
        CPortalList::GetInstance().Exit();
    }
    // Sends a message from the peer on link 1.
    void Receive(const std::function<void(TPortalMsg&)>& fill)
    {
        TPortalMsg message;
        message.Clear();
        fill(message);
        message.Encode();
        const std::vector<uint8_t> bytes(message.GetEncodedData(), message.GetEncodedData() + message.GetEncodedLength());
        pPortal->OnLinkData(1, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // Makes link 1 an identified instance that is up. Only the version differs between tests,
    // since it decides whether a Down is acknowledged. The instance number 7 comes back as the
    // text "7".
    void Identify(int32_t iVersion)
    {
        Receive([iVersion](TPortalMsg& message) {
            message.messageType.SetPresent(true);
            message.messageType.eValue.Set(TPortalMsg::CIEMessageType::eIdentification);
            message.processInfo.SetPresent(true);
            message.processInfo.iInstanceNumber.Set(7);
            message.processInfo.iDistributionSize.Set(1);
            message.portalVersion.SetPresent(true);
            message.portalVersion.iVersion.Set(iVersion);
            message.state.SetPresent(true);
            message.state.eValue.Set(TPortalMsg::CIEState::eUp);
        });
    }
    // Sets the two type fields. Zero leaves the element out altogether, which is not the same as
    // sending it with the value 0, so messages with only one of the two can be built.
    static void Types(TPortalMsg& message, int32_t iV1, int32_t iV2)
    {
        if (iV1 != 0) {
            message.messageType.SetPresent(true);
            message.messageType.eValue.Set(iV1);
        }
        if (iV2 != 0) {
            message.messageTypeV2.SetPresent(true);
            message.messageTypeV2.eValue.Set(iV2);
        }
    }
    // Returns the first instance found on whichever distribution has one, as an instance can move
    // between them. The tests that call it use link 1 alone. Null means that no distribution holds
    // an instance.
    CInstance* Instance()
    {
        for (auto& [iNumber, pDistribution] : pPortal->distributions) {
            if (!pDistribution->instances.empty()) {
                return pDistribution->instances[0];
            }
        }
        return nullptr;
    }

    Testing::CRecordingLinks links;
    Configuration::CMemoryConfiguration configuration;
    uint32_t uiPortal = 0;
    CPortal* pPortal = nullptr;
};

// Brings up all three links and checks which of them the portal keeps. Link 2 is aborted and gets
// no instance. The two that are kept are each sent an identification.
TEST_F(ConfiguredPortalTest, OnlyTrustedLinksBecomeInstances)
{
    CFrameworkLock lock;
    ASSERT_NE(pPortal, nullptr);
    pPortal->OnLinkUp(1, "peers", "127.0.0.1", 4000);
    pPortal->OnLinkUp(2, "peers", "192.0.2.2", 4000);
    pPortal->OnLinkUp(3, "peers", "192.0.2.3", 4000);
    // The registration comes from CreatePortal in SetUp, before a link is up, so it is first in
    // the list.
    EXPECT_EQ(links.calls, (std::vector<std::string> {"register peers", "abort 2"}));
    EXPECT_EQ(pPortal->connections.size(), 2u);
    // Each new instance identified this process at once.
    ASSERT_EQ(links.sent.size(), 2u);
    TPortalMsg sent;
    ASSERT_TRUE(sent.Decode(links.sent[0].bytes.data(), static_cast<uint32_t>(links.sent[0].bytes.size())));
    EXPECT_EQ(sent.messageType.eValue.Get(), TPortalMsg::CIEMessageType::eIdentification);
    EXPECT_EQ(sent.portalVersion.iVersion.Get(), 4);
    EXPECT_EQ(sent.portalVersion.eLanguage.Get(), TPortalMsg::CIEPortalVersion::eCpp);
    EXPECT_EQ(sent.processInfo.sName.Get(), "client");
    EXPECT_FALSE(sent.state.IsPresent()); // no sessions taken here
}

// Sends one message after another to the same instance and checks the answers and the state after
// each step, so every step builds on the one before.
TEST_F(ConfiguredPortalTest, DispatchByMessageType)
{
    CFrameworkLock lock;
    pPortal->OnLinkUp(1, "peers", "127.0.0.1", 4000);
    Identify(2);
    ASSERT_NE(Instance(), nullptr);
    EXPECT_EQ(Instance()->sInstanceString, "7");
    EXPECT_TRUE(Instance()->bUp);
    // Bringing the link up already sent an identification. It is cleared so that the checks below
    // count answers only.
    links.sent.clear();
    // Types 3 and 7, a lone V2 1 or 2, and garbage cause nothing.
    Receive([](TPortalMsg& message) { Types(message, 3, 0); });
    Receive([](TPortalMsg& message) { Types(message, 7, 0); });
    Receive([](TPortalMsg& message) { Types(message, 0, 2); });
    const uint8_t garbage[] = {1, 2, 3, 4, 5};
    pPortal->OnLinkData(1, garbage, sizeof(garbage));
    EXPECT_TRUE(links.sent.empty());
    EXPECT_TRUE(Instance()->bUp);
    // V2 2 falls through to the V1 state change; a peer below version 3 hears AckDown.
    Receive([](TPortalMsg& message) {
        // Both types are present here. The same V2 value without a V1 type did nothing above, so
        // it is the V1 type that causes the state change.
        Types(message, 2, 2);
        message.state.SetPresent(true);
        message.state.eValue.Set(TPortalMsg::CIEState::eDown);
    });
    EXPECT_FALSE(Instance()->bUp);
    ASSERT_EQ(links.sent.size(), 1u);
    TPortalMsg sent;
    ASSERT_TRUE(sent.Decode(links.sent[0].bytes.data(), static_cast<uint32_t>(links.sent[0].bytes.size())));
    EXPECT_EQ(sent.state.eValue.Get(), TPortalMsg::CIEState::eAckDown);
    // A session stop without "Query" changes nothing.
    Receive([](TPortalMsg& message) { Types(message, 0, 4); });
    // The count is still the one AckDown from before, so the stop was not answered.
    EXPECT_EQ(links.sent.size(), 1u);
}

// A peer may identify again on the same connection with other distribution data. It must then be
// found under the new number only, and what was learned from it before still counts.
TEST_F(ConfiguredPortalTest, ReidentifyingWithAnotherNumberMovesTheInstance)
{
    CFrameworkLock lock;
    pPortal->OnLinkUp(1, "peers", "127.0.0.1", 4000);
    Identify(4);
    Receive([](TPortalMsg& message) {
        Types(message, TPortalMsg::CIEMessageType::eIdentification, 0);
        message.processInfo.SetPresent(true);
        message.processInfo.iDistribution.Set(1);
        message.processInfo.iDistributionSize.Set(2);
    });
    // Exactly one distribution may remain. Had the instance been added under 1 without leaving its
    // old place, there would be two.
    ASSERT_EQ(pPortal->distributions.size(), 1u);
    EXPECT_EQ(pPortal->distributions.begin()->first, 1);
    // A Down from a peer of version 4 gets no AckDown.
    links.sent.clear();
    // The second identification gave no version, so the 4 from the first one has to hold for this
    // Down to go without an answer.
    Receive([](TPortalMsg& message) {
        Types(message, TPortalMsg::CIEMessageType::eStateChange, 0);
        message.state.SetPresent(true);
        message.state.eValue.Set(TPortalMsg::CIEState::eDown);
    });
    EXPECT_TRUE(links.sent.empty());
    pPortal->OnLinkDown(1, "peers");
    // Losing the link removes the instance, not just its up state.
    EXPECT_EQ(Instance(), nullptr);
}

} // namespace
} // namespace Zeq::Ng::PortalV2::_Private
