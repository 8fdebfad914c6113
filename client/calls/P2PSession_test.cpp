/*
 * Checks the sessions between two clients, from set-up to cleanup, and the factory's limit for
 * each peer. Most tests bring A and B into a state with StartBoth or Connect, empty the recorded
 * messages and notifications, trigger one event and compare what was sent, what was notified and
 * the new state. Sent messages do not travel by themselves: a test passes them on with
 * OnServerMessage or StartInbound. Loops over cases delete both sessions and reset the pointers,
 * so that each case starts afresh and the fixture does not delete them again.
 */
#include "client/calls/P2PSession.h"

#include "client/calls/MediaInfoElement.h"
#include "client/calls/P2PSessionFactory.h"
#include "client/calls/P2PSessionTesting.h"
#include "framework/core/LogCapture.h"
#include "platform/TestFolder.h"

namespace Zeq::Ng {
namespace {

using namespace Testing;
using P2PSessionTest = CSessionFixture;

// Follows one set-up through both directions and checks each element, since the other side depends
// on them: the call id to address the session, the key and media to open the path, and the version
// to apply a minimum.
TEST_F(P2PSessionTest, SetUpRequestAndResponseCarryTheirElements)
{
    const std::unique_ptr<Message> pRequest = StartBoth();
    ASSERT_NE(pRequest, nullptr);
    const Message& request = *pRequest;
    EXPECT_EQ(request.Header.uiMessageType, 301u);
    EXPECT_EQ(request.Header.iSequenceNumber, 0);
    EXPECT_EQ(request.Header.iSessionId, 77);
    ASSERT_TRUE(request.HasSourceV3);
    EXPECT_EQ(request.SourceV3.sNumber, "alice");
    ASSERT_TRUE(request.HasDestinationV1);
    EXPECT_EQ(request.DestinationV1.sNumber, "bob");
    ASSERT_TRUE(request.HasCallIdV1);
    EXPECT_TRUE(request.CallIdV1.bFlag);
    EXPECT_EQ(request.CallIdV1.iCallId, m_pA->GetCallId());
    ASSERT_TRUE(request.HasMediaInfoV2);
    const MediaInfo media = MediaInfoFromElement(request.MediaInfoV2);
    EXPECT_EQ(media.PrivateAddress.uiAddressNet, inet_addr("127.0.0.21")); // filled when 0
    EXPECT_EQ(media.InternetConnectionType, static_cast<uint32_t>(NAT_TYPE_UNFILTERED));
    // The stream id is the call id with 0x40 set: call id 3 gives 0x43.
    EXPECT_EQ(media.StreamId, 0x40u | static_cast<uint32_t>(m_pA->GetCallId()));
    ASSERT_TRUE(request.HasProcessVersionV1);
    EXPECT_EQ(request.ProcessVersionV1.aVersion[2], 462);
    ASSERT_TRUE(request.HasCryptoKeyV1);
    EXPECT_FALSE(request.CryptoKeyV1.tKey.aBytes.empty());
    ASSERT_TRUE(request.HasSessionTypeV1);
    EXPECT_EQ(request.SessionTypeV1.uiSessionType, kChat);
    ASSERT_TRUE(request.HasDisplayNameV1);
    EXPECT_EQ(request.DisplayNameV1.sDisplayName, "alice display");
    EXPECT_TRUE(request.HasSAREnabledV1);
    EXPECT_FALSE(request.HasResultV1);

    // B prepared the path at once: notification 1 with the request; then it accepts.
    EXPECT_EQ(m_b.TakeNotified(), std::vector<uint32_t>({CP2PSession::ntfPrepared}));
    // TakeNotified has emptied the codes but not this list, so its last entry still belongs to the
    // notification just taken.
    EXPECT_EQ(m_b.notifiedMessages.back(), 301u);
    EXPECT_EQ(m_pB->GetState(), static_cast<uint32_t>(CP2PSession::stIncoming));
    EXPECT_EQ(m_pB->GetPeerDisplayName(), "alice display");
    m_pB->Accept(kCleanupMs);
    auto sent = m_b.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    const Message& response = *sent[0];
    EXPECT_EQ(response.Header.uiMessageType, 302u);
    ASSERT_TRUE(response.HasCallIdV1);
    // The answer names A's call id, not B's own, and the cleared flag says that the id belongs to
    // the receiver.
    EXPECT_FALSE(response.CallIdV1.bFlag);
    EXPECT_EQ(response.CallIdV1.iCallId, m_pA->GetCallId());
    ASSERT_TRUE(response.HasResultV1);
    EXPECT_EQ(response.ResultV1.uiResultCode, 1);
    EXPECT_TRUE(response.HasMediaInfoV2);
    EXPECT_TRUE(response.HasCryptoKeyV1);
    EXPECT_TRUE(response.HasProcessVersionV1);
    EXPECT_TRUE(response.HasSessionTypeV1);
    EXPECT_TRUE(response.HasDisplayNameV1);
    EXPECT_TRUE(response.HasSAREnabledV1);
    EXPECT_FALSE(response.HasEndCauseV1);
    // Accepting is enough for B to count as connected; it does not wait for a sign from A.
    EXPECT_EQ(m_b.TakeNotified(), std::vector<uint32_t>({CP2PSession::ntfConnected}));

    m_pA->OnServerMessage(*sent[0]);
    EXPECT_EQ(m_pA->GetState(), static_cast<uint32_t>(CP2PSession::stConnected));
    // The state change is notified first, then the response itself as ntfOther. The same order
    // shows wherever a message changes the state.
    EXPECT_EQ(m_a.TakeNotified(), std::vector<uint32_t>({CP2PSession::ntfConnected, CP2PSession::ntfOther}));
    EXPECT_EQ(m_pA->GetPeerDisplayName(), "bob display");
}

// What StartOutbound does depends on what the engine knows about its public address. With a usable
// one, or with none at all, the request leaves at once; with NAT_TYPE_SIP_MAPPED the start
// succeeds but nothing is sent yet, as the port is still to come. Without a free call id the start
// fails and the session is ended.
TEST_F(P2PSessionTest, OutgoingStartResults)
{
    struct TCase
    {
        const char* pszName;
        uint32_t uiNatType; // 0: no public address
        bool bFillIds;
        bool bResult;
        size_t uiSent;
        uint32_t uiState;
        std::vector<uint32_t> notified;
    };
    const TCase cases[] = {
        {"public address", NAT_TYPE_UNFILTERED, false, true, 1, CP2PSession::stOutgoing, {}},
        {"port from the detector", NAT_TYPE_SIP_MAPPED, false, true, 0, CP2PSession::stOutgoing, {}},
        {"no public address", 0, false, true, 1, CP2PSession::stOutgoing, {}},
        {"no free call id", NAT_TYPE_UNFILTERED, true, false, 0, CP2PSession::stEnded,
            {CP2PSession::ntfEnded, CP2PSession::ntfFailed}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CSide side("carol", "127.0.0.23");
        if (c.uiNatType != 0)
            side.Publish(c.uiNatType);
        Testing::CTestOwner owner;
        MediaInfo media;
        int32_t iId = -1;
        // Takes call ids until the engine has none left. For the other cases the flag is false and
        // the loop stops before it allocates anything.
        while (c.bFillIds && side.engine.AllocateServerCallId(&owner, iId, media)) { }
        auto* pSession = new CP2PSession(side, side.hWnd, kNotify, m_timers);
        // Starts at 99, so a -1 afterwards must have been written by StartOutbound. That is how a
        // failed start reports that there is no id.
        int32_t iCallId = 99;
        EXPECT_EQ(pSession->StartOutbound(kChat, "bob", "Bob", iCallId, kCleanupMs), c.bResult);
        EXPECT_EQ(side.TakeSent().size(), c.uiSent);
        EXPECT_EQ(pSession->GetState(), c.uiState);
        EXPECT_EQ(side.TakeNotified(), c.notified);
        // Just the case without a public address goes via the server; waiting for the port does
        // not count as that.
        EXPECT_EQ(pSession->IsViaServer(), c.uiNatType == 0);
        EXPECT_EQ(iCallId == -1, c.bFillIds);
        delete pSession;
    }
}

// Each case spoils one thing in a valid request. StartInbound must return false every time, but
// the peer is not told every time: without a key there is no response at all, while a key that
// cannot be used is refused with 26.
TEST_F(P2PSessionTest, IncomingRefusals)
{
    struct TCase
    {
        const char* pszName;
        void (*change)(Message&);
        bool bMinimumVersion;
        // Reason 0 is a real refusal, sent when the session type is absent, so "no response" needs
        // a negative value.
        int32_t iRefusal; // -1: no response
    };
    const TCase cases[] = {
        {"below the minimum version", [](Message&) {}, true, 45},
        {"no version while a minimum is set", [](Message& m) { m.HasProcessVersionV1 = false; }, true, 45},
        {"no source", [](Message& m) { m.HasSourceV3 = false; }, false, 29},
        {"no session type", [](Message& m) { m.HasSessionTypeV1 = false; }, false, 0},
        {"no key", [](Message& m) { m.HasCryptoKeyV1 = false; }, false, -1},
        {"a key that is none", [](Message& m) { m.CryptoKeyV1.tKey.aBytes = {1, 2, 3}; }, false, 26},
    };
    m_pA = new CP2PSession(m_a, m_a.hWnd, kNotify, m_timers);
    int32_t iCallId = -1;
    ASSERT_TRUE(m_pA->StartOutbound(kChat, "bob", "Bob", iCallId, kCleanupMs));
    auto sent = m_a.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        Message request;
        // A fresh copy for each case, so that one change does not carry over into the next.
        request.CopyFrom(*sent[0]);
        c.change(request);
        auto* pSession = new CP2PSession(m_b, m_b.hWnd, kNotify, m_timers);
        if (c.bMinimumVersion)
            pSession->SetMinimumPeerVersion(4, 1, 463, 0);
        EXPECT_FALSE(pSession->StartInbound(request, -1));
        auto answers = m_b.TakeSent();
        if (c.iRefusal < 0) {
            EXPECT_TRUE(answers.empty());
        } else {
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_EQ(answers[0]->Header.uiMessageType, 302u);
            EXPECT_EQ(answers[0]->ResultV1.uiResultCode, 30);
            ASSERT_TRUE(answers[0]->HasEndCauseV1);
            EXPECT_EQ(answers[0]->EndCauseV1.uiEndCause, c.iRefusal);
            // A refusal must not give away media, as no path is going to be opened.
            EXPECT_FALSE(answers[0]->HasMediaInfoV2);
        }
        // A failed start leaves the session with its caller, who has to delete it.
        delete pSession;
    }
}

// The minimum holds for the outgoing side too, where it is applied when the response arrives. The
// peer accepted and regards itself as connected, so A must send an end message as well as end its
// own session.
TEST_F(P2PSessionTest, AResponseWithoutVersionWhileAMinimumIsSetEndsWith45)
{
    m_b.bVersionKnown = false;
    ASSERT_NE(StartBoth(), nullptr);
    // Set after the request has gone out, which is early enough because the check happens on the
    // response.
    m_pA->SetMinimumPeerVersion(4, 0, 0, 0);
    m_pB->Accept(kCleanupMs);
    auto sent = m_b.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    m_a.TakeNotified();
    m_pA->OnServerMessage(*sent[0]);
    uint32_t uiReason = 0;
    uint32_t uiSide = 0;
    m_pA->GetEndInfo(uiReason, uiSide);
    EXPECT_EQ(uiReason, 45u);
    // The cause is put down to the peer, although it is A that finds the version absent and sends
    // the end.
    EXPECT_EQ(uiSide, static_cast<uint32_t>(CP2PSession::sidePeer));
    EXPECT_EQ(m_pA->GetState(), static_cast<uint32_t>(CP2PSession::stEnded));
    auto ends = m_a.TakeSent();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]->Header.uiMessageType, 305u);
    EXPECT_EQ(ends[0]->EndCauseV1.uiEndCause, 45);
    // ntfFailed comes before ntfEnded here, while a start without a free call id notifies them the
    // other way round. The response that caused it follows last as ntfOther.
    EXPECT_EQ(m_a.TakeNotified(),
        std::vector<uint32_t>({CP2PSession::ntfFailed, CP2PSession::ntfEnded, CP2PSession::ntfOther}));
}

// The reason passed to End reaches the peer just when the session was connected: End(31) then
// sends 31, but 25 during set-up. The incoming side has not answered yet, so its end is a refusing
// response of type 302; the outgoing side sends type 305. During set-up the session stays in
// stLocalEnding, whereas a connected one is ended at once.
TEST_F(P2PSessionTest, EndSendsTwentyFiveDuringSetUpAndTheGivenReasonAfter)
{
    struct TCase
    {
        const char* pszName;
        bool bOutgoingSide;
        bool bConnect;
        uint32_t uiType;
        uint32_t uiState;
    };
    const TCase cases[] = {
        {"outgoing", true, false, 305, CP2PSession::stLocalEnding},
        {"incoming", false, false, 302, CP2PSession::stLocalEnding},
        {"connected", true, true, 305, CP2PSession::stEnded},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        if (c.bConnect)
            Connect();
        else
            ASSERT_NE(StartBoth(), nullptr);
        // Drops what the set-up itself sent, such as B's response, so that the one message counted
        // below comes from End.
        m_a.TakeSent();
        m_b.TakeSent();
        CSide& side = c.bOutgoingSide ? m_a : m_b;
        CP2PSession* pSession = c.bOutgoingSide ? m_pA : m_pB;
        pSession->End(31);
        auto sent = side.TakeSent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]->Header.uiMessageType, c.uiType);
        EXPECT_EQ(sent[0]->EndCauseV1.uiEndCause, c.bConnect ? 31 : 25);
        EXPECT_EQ(pSession->GetState(), c.uiState);
        uint32_t uiReason = 0;
        uint32_t uiSide = 0;
        pSession->GetEndInfo(uiReason, uiSide);
        EXPECT_EQ(uiSide, static_cast<uint32_t>(CP2PSession::sideHere));
        delete m_pA;
        delete m_pB;
        m_pA = m_pB = nullptr;
    }
}

// An ended session leaves a line with who ended it and why.
TEST_F(P2PSessionTest, TheLogTellsHowASessionEnded)
{
    Platform::CTestFolder folder;
    // Capturing starts before the session exists and lasts until the test returns, so the line
    // written by End is in it.
    const CLogCapture log(folder / "log.txt");
    Connect();
    const int32_t iCallId = m_pA->GetCallId();
    m_pA->End(31);
    ASSERT_EQ(m_pA->GetState(), static_cast<uint32_t>(CP2PSession::stEnded));
    const std::string sText = log.GetText();
    // For call id 3 the text looked for is: Session 3 with "bob" ended by this side: reason 31.
    EXPECT_NE(sText.find("Session " + std::to_string(iCallId) + " with \"" + m_pA->GetPeerUser()
                  + "\" ended by this side: reason 31"),
        std::string::npos)
        << sText;
}

TEST_F(P2PSessionTest, KeepAlivesMakeTheSessionActiveAndItsSilenceEndsIt)
{
    // A keep-alive before the response: Active as soon as the response is taken.
    ASSERT_NE(StartBoth(), nullptr);
    m_pA->OnKeepAlive(nullptr, 0);
    // The early keep-alive is remembered but does not change the state, because A has no response
    // yet.
    EXPECT_EQ(m_pA->GetState(), static_cast<uint32_t>(CP2PSession::stOutgoing));
    m_pB->Accept(kCleanupMs);
    auto sent = m_b.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    m_a.TakeNotified();
    m_pA->OnServerMessage(*sent[0]);
    EXPECT_EQ(m_pA->GetState(), static_cast<uint32_t>(CP2PSession::stActive));
    // The session goes straight to stActive, so there is no ntfConnected in between.
    EXPECT_EQ(m_a.TakeNotified(), std::vector<uint32_t>({CP2PSession::ntfActive, CP2PSession::ntfOther}));

    // Every 4 s a keep-alive keeps it; 5 s without one end it with reason 4.
    for (int i = 0; i < 3; ++i) {
        // Three times 4 s make 12 s, well over the limit of 5 s, so the session lives on just
        // because each keep-alive starts the period again.
        RunFor(4000);
        m_pA->OnKeepAlive(nullptr, 0);
        EXPECT_EQ(m_pA->GetState(), static_cast<uint32_t>(CP2PSession::stActive));
    }
    // The timer service fires up to kEarlyFireMs early.
    RunFor(4999 - CTimerService::kEarlyFireMs);
    EXPECT_EQ(m_pA->GetState(), static_cast<uint32_t>(CP2PSession::stActive));
    // Together with the step before, this makes 4999 + 1 = 5000 ms since the last keep-alive; the
    // early margin cancels out.
    RunFor(1 + CTimerService::kEarlyFireMs);
    EXPECT_EQ(m_pA->GetState(), static_cast<uint32_t>(CP2PSession::stEnded));
    uint32_t uiReason = 0;
    uint32_t uiSide = 0;
    m_pA->GetEndInfo(uiReason, uiSide);
    EXPECT_EQ(uiReason, 4u);
    EXPECT_EQ(m_a.TakeNotified(), std::vector<uint32_t>({CP2PSession::ntfEnded}));
}

// A notification or listener call stands for a change of state, not for an event: the second
// TIMEOUT finds the session already in stDirectTimedOut and is silent. The test then goes on
// through data, an unknown message and the peer's end to the cleanup, on the same session.
TEST_F(P2PSessionTest, StatesNotifyOnceAndListenersHearEveryChange)
{
    Connect();
    std::vector<std::pair<uint32_t, uint32_t>> changes;
    // Captures nothing, so it converts to the plain function pointer that AddStateListener takes;
    // the vector comes in as the object pointer. Removal is given the same pair.
    const auto listener = [](void* pObject, int32_t, uint32_t uiOld, uint32_t uiNew) {
        static_cast<std::vector<std::pair<uint32_t, uint32_t>>*>(pObject)->emplace_back(uiOld, uiNew);
    };
    m_pA->AddStateListener(listener, &changes);
    m_a.TakeNotified();
    m_pA->OnSetupData(TIMEOUT, MediaInfo());
    m_pA->OnSetupData(TIMEOUT, MediaInfo()); // the same state again: nothing
    EXPECT_EQ(m_a.TakeNotified(), std::vector<uint32_t>({CP2PSession::ntfDirectTimedOut}));
    m_pA->OnKeepAlive(nullptr, 0);
    EXPECT_EQ(m_a.TakeNotified(), std::vector<uint32_t>({CP2PSession::ntfActive}));
    // The pairs are old and new state: 3 is stConnected, 5 stDirectTimedOut and 4 stActive. A
    // keep-alive thus still makes a session active after the direct path has timed out.
    EXPECT_EQ(changes, (std::vector<std::pair<uint32_t, uint32_t>>({{3, 5}, {5, 4}})));
    m_pA->RemoveStateListener(listener, &changes);

    // Session data by kind, anything else as 103; the peer's end.
    Message data;
    data.Header.uiMessageType = 310;
    m_pA->OnServerMessage(data);
    EXPECT_EQ(m_a.TakeNotified(), std::vector<uint32_t>({CP2PSession::ntfData}));
    Message other;
    other.Header.uiMessageType = 999;
    m_pA->OnServerMessage(other);
    EXPECT_EQ(m_a.TakeNotified(), std::vector<uint32_t>({CP2PSession::ntfOther}));
    Message end;
    end.Header.uiMessageType = 305;
    end.HasEndCauseV1 = true;
    end.EndCauseV1.uiEndCause = 12;
    m_pA->OnServerMessage(end);
    EXPECT_EQ(m_pA->GetState(), static_cast<uint32_t>(CP2PSession::stEnded));
    // The end was a change of state too, but the listener had been removed, so the count stays at
    // 2.
    EXPECT_EQ(changes.size(), 2u); // removed before
    uint32_t uiReason = 0;
    uint32_t uiSide = 0;
    m_pA->GetEndInfo(uiReason, uiSide);
    EXPECT_EQ(uiReason, 12u);
    EXPECT_EQ(uiSide, static_cast<uint32_t>(CP2PSession::sidePeer));

    // The cleanup gives the call id back and destroys the session.
    const int32_t iCallId = m_pA->GetCallId();
    m_a.TakeNotified();
    RunFor(kCleanupMs);
    // The session has destroyed itself, so the fixture must not delete it.
    m_pA = nullptr;
    EXPECT_EQ(m_a.released, std::vector<int32_t>({iCallId}));
    EXPECT_EQ(m_a.TakeNotified(), std::vector<uint32_t>({CP2PSession::ntfReleased}));
}

// Starts the same request again and again, as a peer that floods the client would. Eight sessions
// fit; the ninth is refused with a response, so the peer learns of it, and there is no call id in
// use for it afterwards. Ending a session is not enough to free a place: the count falls when its
// cleanup has run.
TEST_F(P2PSessionTest, APeerHoldsAtMostEightIncomingSessions)
{
    m_pA = new CP2PSession(m_a, m_a.hWnd, kNotify, m_timers);
    int32_t iCallId = -1;
    ASSERT_TRUE(m_pA->StartOutbound(kChat, "bob", "Bob", iCallId, kCleanupMs));
    auto sent = m_a.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    // Local to the test, while its watches refer back to it, so the sessions it started are
    // deleted before the test returns.
    CP2PSessionFactory factory(m_b, m_timers);
    for (uint32_t i = 0; i < CP2PSessionFactory::kMaxPerPeer; ++i)
        ASSERT_TRUE(factory.StartInboundSession(*sent[0], m_b.hWnd, kNotify, false)) << i;
    // The request was sent by A, so the sessions are counted under the source name "alice".
    EXPECT_EQ(factory.GetLiveSessions("alice"), CP2PSessionFactory::kMaxPerPeer);
    m_b.TakeSent();
    EXPECT_FALSE(factory.StartInboundSession(*sent[0], m_b.hWnd, kNotify, false));
    auto refusal = m_b.TakeSent();
    ASSERT_EQ(refusal.size(), 1u);
    EXPECT_EQ(refusal[0]->Header.uiMessageType, 302u);
    EXPECT_EQ(refusal[0]->EndCauseV1.uiEndCause, CP2PSessionFactory::kRefusedReason);
    EXPECT_EQ(m_b.engine.GetCallIdCount(), CP2PSessionFactory::kMaxPerPeer);

    // A session that ends and is cleaned up frees a place. The test gives every
    // incoming session a reference through the engine's table to end it.
    CP2PSession* pFirst = nullptr;
    // The factory hands out no pointers, so the session is looked up by call id. An entry that is
    // empty or holds something else gives null in the cast and the search goes on.
    for (int32_t i = 0; i < static_cast<int32_t>(kP2PCallIds) && pFirst == nullptr; ++i)
        pFirst = dynamic_cast<CP2PSession*>(m_b.engine.GetReference(i));
    ASSERT_NE(pFirst, nullptr);
    // The second argument is the time until cleanup, 10 ms here, so that the short wait below is
    // enough for the session to be destroyed.
    pFirst->Reject(31, 10);
    RunFor(10 + CTimerService::kEarlyFireMs);
    EXPECT_EQ(factory.GetLiveSessions("alice"), CP2PSessionFactory::kMaxPerPeer - 1);
    // Seven are left after the cleanup, so the same request that was refused before is now
    // accepted as the eighth.
    EXPECT_TRUE(factory.StartInboundSession(*sent[0], m_b.hWnd, kNotify, false));

    // The rest go with the engine's table at the end of the test.
    for (int32_t i = 0; i < static_cast<int32_t>(kP2PCallIds); ++i)
        delete dynamic_cast<CP2PSession*>(m_b.engine.GetReference(i));
}

// Every (state, event) row: what is sent, the next state and the notifications.
TEST_F(P2PSessionTest, TransitionTable)
{
    enum EStart { eOutgoing, eIncoming, eConnected, eActive, eDirectTimedOut, eLocalEnding, eEnded };
    // The events as a session meets them: calls by its user, results from the engine, messages
    // from the server and the passing of time.
    enum EDo {
        doReject, doNatReady, doNatFailed, doKeepAlive, doEnd, doPeerEnd, doAccept, doData, doLinkClosed,
        doWait5s, doDirectTimeout
    };
    struct TRow
    {
        EStart eStart;
        EDo eDo;
        uint32_t uiNext;
        uint32_t uiSentType; // 0: nothing
        std::vector<uint32_t> notified;
    };
    using S = CP2PSession;
    // Some rows are easy to break. A result from the detector while outgoing sends a further 301,
    // whether it is OK or ERROR. End finishes a connected session at once but leaves an active one
    // in stLocalEnding. A direct timeout is ignored once the session is active. In stLocalEnding,
    // a closed link, 5 s of waiting or a late Accept completes the end without another message.
    const TRow rows[] = {
        {eOutgoing, doNatReady, S::stOutgoing, 301, {}},
        {eOutgoing, doNatFailed, S::stOutgoing, 301, {}},
        {eOutgoing, doKeepAlive, S::stOutgoing, 0, {}},
        {eOutgoing, doEnd, S::stLocalEnding, 305, {}},
        {eOutgoing, doWait5s, S::stEnded, 0, {S::ntfEnded}},
        {eOutgoing, doReject, S::stOutgoing, 0, {}},
        {eOutgoing, doAccept, S::stOutgoing, 0, {}},
        {eOutgoing, doData, S::stOutgoing, 0, {S::ntfOther}},
        {eIncoming, doReject, S::stEnded, 302, {S::ntfEnded}},
        {eIncoming, doNatReady, S::stIncoming, 0, {S::ntfPrepared}},
        {eIncoming, doKeepAlive, S::stActive, 0, {S::ntfActive}},
        {eIncoming, doEnd, S::stLocalEnding, 302, {}},
        {eIncoming, doAccept, S::stConnected, 302, {S::ntfConnected}},
        {eIncoming, doPeerEnd, S::stIncoming, 0, {S::ntfOther}},
        {eIncoming, doWait5s, S::stIncoming, 0, {}},
        {eConnected, doKeepAlive, S::stActive, 0, {S::ntfActive}},
        {eConnected, doEnd, S::stEnded, 305, {S::ntfEnded}},
        {eConnected, doPeerEnd, S::stEnded, 0, {S::ntfEnded, S::ntfOther}},
        {eConnected, doData, S::stConnected, 0, {S::ntfData}},
        {eConnected, doDirectTimeout, S::stDirectTimedOut, 0, {S::ntfDirectTimedOut}},
        {eConnected, doAccept, S::stConnected, 0, {}},
        {eActive, doKeepAlive, S::stActive, 0, {}},
        {eActive, doEnd, S::stLocalEnding, 305, {}},
        {eActive, doPeerEnd, S::stEnded, 0, {S::ntfEnded, S::ntfOther}},
        {eActive, doData, S::stActive, 0, {S::ntfData}},
        {eActive, doWait5s, S::stEnded, 0, {S::ntfEnded}},
        {eActive, doDirectTimeout, S::stActive, 0, {}},
        {eDirectTimedOut, doKeepAlive, S::stActive, 0, {S::ntfActive}},
        {eDirectTimedOut, doEnd, S::stEnded, 305, {S::ntfEnded}},
        {eDirectTimedOut, doData, S::stDirectTimedOut, 0, {S::ntfData}},
        {eLocalEnding, doLinkClosed, S::stEnded, 0, {S::ntfEnded}},
        {eLocalEnding, doWait5s, S::stEnded, 0, {S::ntfEnded}},
        {eLocalEnding, doAccept, S::stEnded, 0, {S::ntfEnded}},
        {eLocalEnding, doKeepAlive, S::stLocalEnding, 0, {}},
        {eEnded, doKeepAlive, S::stEnded, 0, {}},
        {eEnded, doEnd, S::stEnded, 0, {}},
        {eEnded, doData, S::stEnded, 0, {S::ntfOther}},
    };
    for (const TRow& row : rows) {
        // Written with its namespace because plain Message is the signalling message here. The
        // enums print as numbers, counted from 0: "start 3 event 4" is eActive with doEnd.
        SCOPED_TRACE(testing::Message() << "start " << row.eStart << " event " << row.eDo);
        // Into the start state: A is the outgoing side, B the incoming one.
        if (row.eStart == eOutgoing || row.eStart == eIncoming || row.eStart == eLocalEnding) {
            ASSERT_NE(StartBoth(), nullptr);
        } else {
            Connect();
        }
        CSide& side = row.eStart == eIncoming ? m_b : m_a;
        CP2PSession* pSession = row.eStart == eIncoming ? m_pB : m_pA;
        if (row.eStart == eActive)
            pSession->OnKeepAlive(nullptr, 0);
        if (row.eStart == eDirectTimedOut)
            pSession->OnSetupData(TIMEOUT, MediaInfo());
        // Without a response from B, End during set-up stops in stLocalEnding. The eEnded rows
        // call it on a connected session instead, which ends directly.
        if (row.eStart == eLocalEnding)
            pSession->End(0);
        if (row.eStart == eEnded)
            pSession->End(0);
        // Makes sure the start state was reached, as otherwise a row could pass or fail for the
        // wrong reason.
        ASSERT_EQ(pSession->GetState(), row.eStart == eEnded      ? S::stEnded
                : row.eStart == eLocalEnding                      ? S::stLocalEnding
                : row.eStart == eDirectTimedOut                   ? S::stDirectTimedOut
                : row.eStart == eActive                           ? S::stActive
                : row.eStart == eConnected                        ? S::stConnected
                : row.eStart == eIncoming                         ? S::stIncoming
                                                                  : S::stOutgoing);
        // Clears both sides, so that the set-up's own messages and notifications do not count for
        // the row.
        m_a.TakeSent();
        m_b.TakeSent();
        m_a.TakeNotified();
        m_b.TakeNotified();

        Message message;
        switch (row.eDo) {
        case doReject:
            pSession->Reject(31, kCleanupMs);
            break;
        case doNatReady:
            pSession->OnSetupData(OK, MediaInfo());
            break;
        case doNatFailed:
            pSession->OnSetupData(ERROR, MediaInfo());
            break;
        case doKeepAlive:
            pSession->OnKeepAlive(nullptr, 0);
            break;
        case doEnd:
            pSession->End(31);
            break;
        case doPeerEnd:
            // The end cause is present but keeps its default value, as the rows compare states and
            // not reasons.
            message.Header.uiMessageType = 305;
            message.HasEndCauseV1 = true;
            pSession->OnServerMessage(message);
            break;
        case doAccept:
            pSession->Accept(kCleanupMs);
            break;
        case doData:
            message.Header.uiMessageType = 310;
            pSession->OnServerMessage(message);
            break;
        case doLinkClosed:
            pSession->OnLinkClosed(0);
            break;
        case doWait5s:
            // The full limit of 5 s, yet far below kCleanupMs, so the sessions still exist when
            // they are examined and deleted.
            RunFor(5000);
            break;
        case doDirectTimeout:
            pSession->OnSetupData(TIMEOUT, MediaInfo());
            break;
        }
        EXPECT_EQ(pSession->GetState(), row.uiNext);
        const auto sent = side.TakeSent();
        // Compares the type of the last message sent, or 0 if there was none.
        EXPECT_EQ(sent.empty() ? 0u : sent.back()->Header.uiMessageType, row.uiSentType);
        EXPECT_EQ(side.TakeNotified(), row.notified);
        delete m_pA;
        delete m_pB;
        m_pA = m_pB = nullptr;
    }
}

// The notification for a 310 message depends on the kind of the session, and for kind 2 also on
// whether the message carries user info. B does the receiving, and it knows the kind just from the
// session type in A's request, so the test also covers that the kind gets across.
TEST_F(P2PSessionTest, SessionDataCodesBySessionKind)
{
    struct TCase
    {
        uint32_t uiKind;
        bool bUserInfo;
        std::vector<uint32_t> notified;
    };
    using S = CP2PSession;
    const TCase cases[] = {
        {5, false, {S::ntfData}},
        {3, false, {S::ntfDataKind3Or7}},
        {7, false, {S::ntfDataKind3Or7}},
        {2, true, {S::ntfUserInfo}},
        {2, false, {S::ntfOther}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.uiKind);
        m_pA = new CP2PSession(m_a, m_a.hWnd, kNotify, m_timers);
        int32_t iCallId = -1;
        ASSERT_TRUE(m_pA->StartOutbound(c.uiKind, "bob", "Bob", iCallId, kCleanupMs));
        auto sent = m_a.TakeSent();
        ASSERT_EQ(sent.size(), 1u);
        m_pB = new CP2PSession(m_b, m_b.hWnd, kNotify, m_timers);
        ASSERT_TRUE(m_pB->StartInbound(*sent[0], -1));
        m_pB->Accept(kCleanupMs);
        // Removes the notifications of the set-up and of Accept, leaving the one for the data
        // message.
        m_b.TakeNotified();
        Message data;
        data.Header.uiMessageType = 310;
        data.HasUserInfoV2 = c.bUserInfo;
        m_pB->OnServerMessage(data);
        EXPECT_EQ(m_b.TakeNotified(), c.notified);
        delete m_pA;
        delete m_pB;
        m_pA = m_pB = nullptr;
        // B's response was not taken during the case. Emptying both records keeps the count of one
        // request right in the next round.
        m_a.TakeSent();
        m_b.TakeSent();
    }
}

} // namespace
} // namespace Zeq::Ng
