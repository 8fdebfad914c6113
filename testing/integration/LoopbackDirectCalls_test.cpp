// Direct calls between headless peers through the loopback service: the
// connection server passes their signaling on, the media goes straight
// between the peers or, when the direct path fails, through the service's
// P2P proxy; forwarded calls. Every wait is bounded.
#include <cstdio>

#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

// The fake engines' frames: a 4-byte number, the peer's tag, then zeros.
constexpr size_t kFrameZeros = 15;

class LoopbackDirectCallsTest : public CLoopbackServiceTest
{
protected:
    // Alice and Bob logged on over UDP, each with the public address its
    // NAT detection found: a direct call offered before that fails.
    void SetUp() override
    {
        CLoopbackServiceTest::SetUp();
        m_pAlice = &LogOn("alice", "secret", LoopbackAddress(21));
        m_pBob = &LogOn("bob", "hunter2", LoopbackAddress(22));
    }
    // The caller calls the callee, who answers; the lines each connected on.
    void Connect(CChildProcess& caller, CChildProcess& callee, const std::string& sCallee, int& iCaller, int& iCallee)
    {
        const int iFrom = static_cast<int>(callee.Lines().size());
        caller.Send("p2pcall " + sCallee);
        const int iRings = ExpectInOrder(callee, {kPresentInboundCall}, iFrom);
        ASSERT_GE(iRings, 0);
        callee.Send("answer");
        iCaller = ExpectInOrder(caller, {kConnected});
        iCallee = ExpectInOrder(callee, {kConnected}, iRings);
        ASSERT_GE(iCaller, 0);
        ASSERT_GE(iCallee, 0);
    }
    // The peer hears the other's frames (tag pszFrom) in order, unchanged.
    static void ExpectFramesFrom(CChildProcess& peer, const char* pszFrom, int iFrom)
    {
        const int iMedia = peer.WaitFor(std::string(" from ") + pszFrom + " first ", static_cast<size_t>(iFrom));
        ASSERT_GE(iMedia, 0) << Dump(peer);
        const std::string sLine = peer.Lines()[static_cast<size_t>(iMedia)];
        EXPECT_NE(sLine.find(" order ok"), std::string::npos) << sLine;
        EXPECT_EQ(sLine.find("malformed"), std::string::npos) << sLine;
    }

    CChildProcess* m_pAlice = nullptr;
    CChildProcess* m_pBob = nullptr;
};

TEST_F(LoopbackDirectCallsTest, ADirectCallCarriesItsMediaStraightBetweenThePeersAndIsHeldAndResumed)
{
    const int iService = static_cast<int>(m_service.Lines().size());
    int iAlice = 0;
    int iBob = 0;
    ASSERT_NO_FATAL_FAILURE(Connect(*m_pAlice, *m_pBob, "bob", iAlice, iBob));
    // Frames of the other peer arrive in order; no relay or proxy took part.
    ExpectFramesFrom(*m_pAlice, "22", iAlice);
    ExpectFramesFrom(*m_pBob, "21", iBob);
    EXPECT_EQ(Count(m_service, "relay call ", static_cast<size_t>(iService)), 0);
    EXPECT_EQ(Count(m_service, "proxy pair ", static_cast<size_t>(iService)), 0);

    // Hold (307) and resume (308) reach the other side; once the peers
    // hear each other their signaling goes straight between them too.
    m_pAlice->Send("hold");
    EXPECT_GE(ExpectInOrder(*m_pAlice, {kLocalHeld}, iAlice), 0);
    const int iHeld = ExpectInOrder(*m_pBob, {kRemoteHeld}, iBob);
    ASSERT_GE(iHeld, 0);
    m_pAlice->Send("resume");
    EXPECT_GE(ExpectInOrder(*m_pBob, {kConnected}, iHeld), 0);

    // Alice hangs up: a record on each side.
    m_pAlice->Send("hangup");
    EXPECT_GE(ExpectInOrder(*m_pAlice, {"record ", kCallEnded, kCleanup}, iAlice), 0);
    EXPECT_GE(ExpectInOrder(*m_pBob, {"record ", kCallEnded}, iBob), 0);
}

TEST_F(LoopbackDirectCallsTest, ABrokenDirectPathFallsBackToTheProxy)
{
    // Alice's set-ups advertise a port that answers nothing: neither peer
    // hears the other directly.
    const int iService = static_cast<int>(m_service.Lines().size());
    m_service.Send("break-direct alice on");
    ASSERT_GE(ExpectInOrder(m_service, {"direct path of alice broken"}, iService), 0);
    m_pAlice->Send("p2pcall bob");
    // After the 4000 ms without the peer the attempt ends with cause 32 and
    // the set-up goes again through the proxy, which pairs both sides.
    const int iPair = ExpectInOrder(m_service,
        {" type 301 ", " type 305 ", " type 301 ", "proxy pair "}, iService);
    ASSERT_GE(iPair, 0);
    const std::vector<std::string> lines = m_service.Lines();
    const int iFirstEnd = m_service.WaitFor(" type 305 ", static_cast<size_t>(iService), 0ms);
    EXPECT_NE(lines[static_cast<size_t>(iFirstEnd)].find(" cause 32 P2P communication is not possible"),
        std::string::npos)
        << lines[static_cast<size_t>(iFirstEnd)];
    EXPECT_NE(lines[static_cast<size_t>(m_service.WaitFor(" type 301 ", static_cast<size_t>(iFirstEnd), 0ms))].find(
                  " through the proxy"),
        std::string::npos);

    const int iRings = ExpectInOrder(*m_pBob, {kPresentInboundCall});
    ASSERT_GE(iRings, 0);
    m_pBob->Send("answer");
    const int iAlice = ExpectInOrder(*m_pAlice, {kConnected});
    const int iBob = ExpectInOrder(*m_pBob, {kConnected}, iRings);
    ASSERT_GE(iAlice, 0);
    ASSERT_GE(iBob, 0);
    ExpectFramesFrom(*m_pAlice, "22", iAlice);
    ExpectFramesFrom(*m_pBob, "21", iBob);

    // Held, Alice's side keeps the path open with a keep-alive a second and
    // sends no media (the proxy's lines: pair, leg, ms, media so far).
    const int iHold = static_cast<int>(m_service.Lines().size());
    m_pAlice->Send("hold");
    ASSERT_GE(ExpectInOrder(*m_pAlice, {kLocalHeld}, iAlice), 0);
    const int iKeepAlives = ExpectInOrder(m_service, {" leg 0 keep-alive ", " leg 0 keep-alive ", " leg 0 keep-alive "}, iHold);
    ASSERT_GE(iKeepAlives, 0);
    unsigned long ulLastMs = 0;
    unsigned long ulLastMedia = 0;
    int iSeen = 0;
    const std::vector<std::string> held = m_service.Lines();
    for (size_t i = static_cast<size_t>(iHold); i <= static_cast<size_t>(iKeepAlives); ++i) {
        const std::string& sLine = held[i];
        unsigned long ulPair = 0, ulMs = 0, ulMedia = 0;
        if (std::sscanf(sLine.c_str(), "proxy %lu leg 0 keep-alive %lu media %lu", &ulPair, &ulMs, &ulMedia) != 3)
            continue;
        if (iSeen++ > 0) {
            EXPECT_GE(ulMs - ulLastMs, 800u) << sLine;
            EXPECT_EQ(ulMedia, ulLastMedia) << "media while held: " << sLine;
        }
        ulLastMs = ulMs;
        ulLastMedia = ulMedia;
    }
    m_pAlice->Send("resume");
    ASSERT_GE(ExpectInOrder(*m_pBob, {kRemoteHeld, kConnected}, iBob), 0);

    // The proxy carried both sides' media, encrypted on the wire (no frame
    // in clear), and the relay none.
    const int iAsk = static_cast<int>(m_service.Lines().size());
    m_service.Send("proxy-report");
    const int iReport = ExpectInOrder(m_service, {": leg 0 media ", "proxy report done"}, iAsk);
    ASSERT_GE(iReport, 0);
    const int iPairLine = m_service.WaitFor(": leg 0 media ", static_cast<size_t>(iAsk), 0ms);
    const std::string sReport = m_service.Lines()[static_cast<size_t>(iPairLine)];
    char szFirst[2][512] = {};
    unsigned long aulMedia[2] = {};
    ASSERT_EQ(std::sscanf(sReport.substr(sReport.find(" leg 0 ")).c_str(),
                  " leg 0 media %lu keep-alives %*u first %511s leg 1 media %lu keep-alives %*u first %511s",
                  &aulMedia[0], szFirst[0], &aulMedia[1], szFirst[1]),
        4)
        << sReport;
    for (int iLeg = 0; iLeg < 2; ++iLeg) {
        EXPECT_GT(aulMedia[iLeg], 0u) << sReport;
        const std::string sHex = szFirst[iLeg];
        ASSERT_GE(sHex.size() / 2, 20u) << sReport;
        EXPECT_EQ(sHex.find(std::string(2 * kFrameZeros, '0')), std::string::npos) << "a frame in clear: " << sReport;
    }
    EXPECT_EQ(Count(m_service, "relay call ", static_cast<size_t>(iService)), 0);

    m_pAlice->Send("hangup");
    // Bob's first attempt, ended for the proxy, left no history entry: only
    // the call he talked in has a record.
    EXPECT_GE(ExpectInOrder(*m_pBob, {"record ", kCallEnded}, iBob), 0);
    EXPECT_GE(ExpectInOrder(*m_pAlice, {"record ", kCallEnded}, iAlice), 0);
    EXPECT_EQ(Count(*m_pBob, "record "), 1) << Dump(*m_pBob);
}

TEST_F(LoopbackDirectCallsTest, AForwardedCallGoesToTheRelayAsAGroupLine)
{
    const int iService = static_cast<int>(m_service.Lines().size());
    m_service.Send("forward bob relay");
    ASSERT_GE(ExpectInOrder(m_service, {"forwarding of bob on"}, iService), 0);
    m_pAlice->Send("p2pcall bob");
    // The call leaves its line for its group's, names its media for the
    // relay and is answered there (the relay's echo): Bob never rings.
    const int iGroup = ExpectInOrder(*m_pAlice, {kRemoveCallFromUI, kAddCallToUI, " group ", kConnected});
    ASSERT_GE(iGroup, 0);
    EXPECT_GE(ExpectInOrder(m_service, {"forwarded call of alice to bob", " type 309 ", "relay echo "}, iService), 0);
    ExpectFramesFrom(*m_pAlice, "21", iGroup);
    if (HasFailure())
        ADD_FAILURE() << Dump(m_service);
    EXPECT_EQ(Count(*m_pBob, kPresentInboundCall), 0);
    m_pAlice->Send("hangup");
    EXPECT_GE(ExpectInOrder(*m_pAlice, {"record ", kCallEnded}, iGroup), 0);
}

TEST_F(LoopbackDirectCallsTest, ParallelForwardingEndsTheOtherCallsWhenOneIsAnswered)
{
    CChildProcess& carol = LogOn("carol", "pass", LoopbackAddress(23));
    const int iService = static_cast<int>(m_service.Lines().size());
    m_service.Send("forward bob parallel carol");
    ASSERT_GE(ExpectInOrder(m_service, {"forwarding of bob on"}, iService), 0);
    m_pAlice->Send("p2pcall bob");
    // Bob again (overruling his forwarding) and Carol ring; Carol answers.
    const int iBobRings = ExpectInOrder(*m_pBob, {kPresentInboundCall});
    const int iCarolRings = ExpectInOrder(carol, {kPresentInboundCall});
    ASSERT_GE(iBobRings, 0);
    ASSERT_GE(iCarolRings, 0);
    carol.Send("answer");
    EXPECT_GE(ExpectInOrder(carol, {kConnected}, iCarolRings), 0);
    EXPECT_GE(ExpectInOrder(*m_pAlice, {kConnected}), 0);
    // Alice's call to Bob ends as answered elsewhere (31); Bob's with it.
    EXPECT_GE(ExpectInOrder(*m_pBob, {"|ENDCAUSE=31|", kCallEnded}, iBobRings), 0);
    ExpectFramesFrom(carol, "21", iCarolRings);
}

} // namespace
} // namespace Zeq::Testing
