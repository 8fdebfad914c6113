// Relayed calls between two headless peers through the loopback service:
// the connection server routes the signaling to the callee's number, the
// media relay joins the media. Every wait is bounded.
#include <cstdio>
#include <sstream>

#include "testing/integration/LoopbackService.h"
#include "util/md5/MD5Checksum.h"

namespace Zeq::Testing {
namespace {

class LoopbackCallsTest : public CLoopbackServiceTest
{
protected:
    std::vector<std::string> ServiceOptions() const override
    {
        return {"--account", "alice:secret:Alice", "--account", "bob:hunter2:Bob", "--account", "carol:pass:Carol",
            "--number", "3120000001=alice", "--number", "3120000002=bob"};
    }
    virtual const char* AliceMethod() const { return "-udp"; }
    // Alice and Bob logged on, Bob over UDP.
    void SetUp() override
    {
        CLoopbackServiceTest::SetUp();
        m_pAlice = &StartPeer("alice", "secret", LoopbackAddress(21), AliceMethod());
        m_pBob = &StartPeer("bob", "hunter2", LoopbackAddress(22), "-udp");
        m_pAlice->Send("logon");
        m_pBob->Send("logon");
        // A first attempt that fails is tried again after about 30 s.
        ASSERT_GE(ExpectInOrder(*m_pAlice, {"kernel 2 "}, 0, 75s), 0);
        ASSERT_GE(ExpectInOrder(*m_pBob, {"kernel 2 "}, 0, 75s), 0);
    }
    // Alice calls Bob, he answers: both connected. The lines from which
    // each waits next.
    void Connect(int& iAlice, int& iBob)
    {
        m_pAlice->Send("call 3120000002");
        iAlice = ExpectInOrder(*m_pAlice, {kAddCallToUI, kConnecting, kStartRingback});
        iBob = ExpectInOrder(*m_pBob, {kAddCallToUI, kPresentInboundCall});
        ASSERT_GE(iAlice, 0);
        ASSERT_GE(iBob, 0);
        m_pBob->Send("answer");
        iAlice = ExpectInOrder(*m_pAlice, {kConnected}, iAlice);
        iBob = ExpectInOrder(*m_pBob, {kConnected}, iBob);
        ASSERT_GE(iAlice, 0);
        ASSERT_GE(iBob, 0);
    }
    // Each engine hears the other's frames unchanged and in order, none
    // lost once they came through.
    void ExpectEachHearsTheOther(int iAlice, int iBob)
    {
        for (auto [pPeer, pszFrom] : {std::pair {m_pAlice, " from 22 "}, std::pair {m_pBob, " from 21 "}}) {
            const int iMedia = pPeer->WaitFor(pszFrom, static_cast<size_t>(pPeer == m_pAlice ? iAlice : iBob));
            ASSERT_GE(iMedia, 0) << Dump(*pPeer);
            const std::string sLine = pPeer->Lines()[static_cast<size_t>(iMedia)];
            unsigned long ulSent = 0, ulReceived = 0, ulFrom = 0, ulFirst = 0, ulLast = 0;
            char szOrder[8] = {};
            ASSERT_EQ(std::sscanf(sLine.c_str(), "media sent %lu received %lu from %lu first %lu last %lu order %7s",
                          &ulSent, &ulReceived, &ulFrom, &ulFirst, &ulLast, szOrder),
                6)
                << sLine;
            EXPECT_GT(ulReceived, 0u) << sLine;
            EXPECT_EQ(ulLast - ulFirst + 1, ulReceived) << sLine;
            EXPECT_STREQ(szOrder, "ok") << sLine;
            EXPECT_EQ(sLine.find("malformed"), std::string::npos) << sLine;
        }
    }
    // Alice hangs up: the server sees her end asking for a response and
    // answers it; both calls end and are cleaned up, each with its record.
    void HangUpByAlice(int iAlice, int iBob)
    {
        const int iService = static_cast<int>(m_service.Lines().size());
        m_pAlice->Send("hangup");
        const int iEnd = m_service.WaitFor(
            [](const std::string& sLine) {
                return sLine.find(" type 305 ") != std::string::npos
                    && sLine.find(" response required") != std::string::npos;
            },
            static_cast<size_t>(iService));
        ASSERT_GE(iEnd, 0) << Dump(m_service);
        EXPECT_GE(ExpectInOrder(*m_pAlice, {"record ", kCallEnded, kCleanup}, iAlice), 0);
        EXPECT_GE(ExpectInOrder(*m_pBob, {"record ", kCallEnded, kCleanup}, iBob), 0);
    }
    // What the relay read of each side once the call ended, decrypted, is
    // that side's frames in order: numbered on from the first, with the
    // peer's tag, as long as the first.
    void ExpectRelayReadTheFrames(int iService)
    {
        const int iEnds = ExpectInOrder(m_service, {" ends: leg 0 "}, iService);
        ASSERT_GE(iEnds, 0);
        const std::string sLine = m_service.Lines()[static_cast<size_t>(iEnds)];
        for (const auto& [sLeg, uiTag] : {std::pair {std::string(" leg 0 "), 21u}, std::pair {std::string(" leg 1 "), 22u}}) {
            SCOPED_TRACE(sLine);
            const size_t uiLeg = sLine.find(sLeg);
            ASSERT_NE(uiLeg, std::string::npos);
            std::istringstream words(sLine.substr(uiLeg));
            std::string sWord, sFirst, sMd5;
            size_t uiKept = 0;
            while (words >> sWord && sWord != "kept") {
            }
            ASSERT_TRUE(words >> uiKept >> sWord >> sFirst >> sWord >> sMd5);
            ASSERT_GE(sFirst.size(), 10u);
            const uint32_t uiFirst = static_cast<uint32_t>(std::stoul(sFirst.substr(0, 8), nullptr, 16));
            CMD5Checksum digest;
            std::vector<uint8_t> frame(sFirst.size() / 2);
            for (uint32_t i = 0; i < uiKept; ++i) {
                const uint32_t uiNumber = uiFirst + i;
                frame = {uint8_t(uiNumber >> 24), uint8_t(uiNumber >> 16), uint8_t(uiNumber >> 8), uint8_t(uiNumber),
                    uint8_t(uiTag)};
                frame.resize(sFirst.size() / 2);
                digest.Update(frame.data(), frame.size());
            }
            EXPECT_GT(uiKept, 0u);
            EXPECT_EQ(sMd5, digest.FinalText());
        }
    }

    CChildProcess* m_pAlice = nullptr;
    CChildProcess* m_pBob = nullptr;
};

TEST_F(LoopbackCallsTest, ACallRingsIsAnsweredCarriesMediaBothWaysAndEndsOnBothSides)
{
    int iAlice = 0;
    int iBob = 0;
    ASSERT_NO_FATAL_FAILURE(Connect(iAlice, iBob));

    ExpectEachHearsTheOther(iAlice, iBob);
    const int iService = static_cast<int>(m_service.Lines().size());
    HangUpByAlice(iAlice, iBob);
    ExpectRelayReadTheFrames(iService);
}

TEST_F(LoopbackCallsTest, ACallToABusyPeerIsRefusedWithItsCause)
{
    int iAlice = 0;
    int iBob = 0;
    ASSERT_NO_FATAL_FAILURE(Connect(iAlice, iBob));
    // Carol's call while Bob talks to Alice.
    CChildProcess& carol = StartPeer("carol", "pass", LoopbackAddress(23), "-udp");
    carol.Send("logon");
    ASSERT_GE(ExpectInOrder(carol, {"kernel 2 "}), 0);
    carol.Send("call 3120000002");
    EXPECT_GE(ExpectInOrder(*m_pBob, {"Multicalls not allowed"}, iBob), 0);
    EXPECT_GE(ExpectInOrder(carol, {kAddCallToUI, "|ENDCAUSE=2|"}), 0);
}

// Alice hangs up and calls again at once: Bob's first call waits 8 s for
// its cleanup, and his second call rings as soon as it arrives, well
// before that cleanup. An answer with no ringing call is refused aloud.
TEST_F(LoopbackCallsTest, ASecondCallRingsAsItArrivesWhileTheFirstAwaitsItsCleanup)
{
    int iAlice = 0;
    int iBob = 0;
    ASSERT_NO_FATAL_FAILURE(Connect(iAlice, iBob));
    m_pAlice->Send("hangup");
    const int iBobEnded = ExpectInOrder(*m_pBob, {kCallEnded}, iBob);
    ASSERT_GE(iBobEnded, 0);
    m_pBob->Send("answer");
    EXPECT_GE(ExpectInOrder(*m_pBob, {"answer refused: "}, iBobEnded), 0);

    const size_t uiBob = m_pBob->Lines().size();
    const int iAliceAgain = static_cast<int>(m_pAlice->Lines().size());
    m_pAlice->Send("call 3120000002");
    const int iArrived = m_pBob->WaitFor("kernel 20 ", uiBob);
    ASSERT_GE(iArrived, 0) << Dump(*m_pBob);
    const auto arrived = std::chrono::steady_clock::now();
    const int iRings = m_pBob->WaitFor(kPresentInboundCall, static_cast<size_t>(iArrived), 15s);
    const auto rang = std::chrono::steady_clock::now();
    ASSERT_GE(iRings, 0) << Dump(*m_pBob);
    EXPECT_LT(rang - arrived, 1s) << Dump(*m_pBob);
    const int iFirstCleanup = m_pBob->WaitFor(kCleanup, static_cast<size_t>(iBobEnded), 0ms);
    EXPECT_TRUE(iFirstCleanup < 0 || iFirstCleanup > iRings) << Dump(*m_pBob);

    m_pBob->Send("answer");
    EXPECT_GE(ExpectInOrder(*m_pBob, {kConnected}, iRings), 0);
    EXPECT_GE(ExpectInOrder(*m_pAlice, {kConnected, " from 22 "}, iAliceAgain), 0);
}

// A peer told to answer by itself picks every ringing call up, as the demo
// contact of scripts/run.sh does.
TEST_F(LoopbackCallsTest, APeerThatAnswersByItselfTakesEveryRingingCall)
{
    m_pBob->Send("answer auto");
    m_pAlice->Send("call 3120000002");
    const int iBob = ExpectInOrder(*m_pBob, {kPresentInboundCall, kConnected});
    ASSERT_GE(iBob, 0);
    ASSERT_GE(ExpectInOrder(*m_pAlice, {kConnected, " from 22 "}), 0);
    m_pAlice->Send("hangup");
    const int iEnded = ExpectInOrder(*m_pBob, {kCallEnded}, iBob);
    ASSERT_GE(iEnded, 0);
    m_pAlice->Send("call 3120000002");
    const int iAgain = ExpectInOrder(*m_pBob, {kPresentInboundCall, kConnected}, iEnded);
    ASSERT_GE(iAgain, 0);
    m_pAlice->Send("hangup");
    const int iEndedAgain = ExpectInOrder(*m_pBob, {kCallEnded}, iAgain);
    ASSERT_GE(iEndedAgain, 0);

    // After ringing a while, as the demo's bob does: a call given up before
    // then is not answered, the next one is.
    m_pBob->Send("answer auto 60");
    m_pAlice->Send("call 3120000002");
    const int iWaiting = ExpectInOrder(*m_pBob, {kPresentInboundCall}, iEndedAgain);
    ASSERT_GE(iWaiting, 0);
    m_pAlice->Send("hangup");
    const int iGivenUp = ExpectInOrder(*m_pBob, {kCallEnded, kCleanup}, iWaiting);
    ASSERT_GE(iGivenUp, 0);
    for (int i = iWaiting; i < iGivenUp; ++i)
        EXPECT_NE(m_pBob->Lines()[static_cast<size_t>(i)].rfind(kConnected, 0), 0u);
    m_pBob->Send("answer auto 1");
    m_pAlice->Send("call 3120000002");
    EXPECT_GE(ExpectInOrder(*m_pBob, {kPresentInboundCall, kConnected}, iGivenUp), 0);
}

TEST_F(LoopbackCallsTest, ACallWithLateMediaRingsOnlyOnceTheMediaCame)
{
    const int iService = static_cast<int>(m_service.Lines().size());
    m_service.Send("late-media on");
    ASSERT_GE(ExpectInOrder(m_service, {"late media on"}, iService), 0);
    m_pAlice->Send("call 3120000002");
    // Bob answers the set-up without media; the relay's description follows
    // his answer, and only then does the call ring.
    const int iLate = ExpectInOrder(m_service, {" type 301 ", " type 302 ", "relay call "}, iService);
    ASSERT_GE(iLate, 0);
    const int iRings = ExpectInOrder(*m_pBob, {kPresentInboundCall});
    ASSERT_GE(iRings, 0);
    const int iAnswered = m_service.WaitFor(" type 303 ", static_cast<size_t>(iLate));
    EXPECT_GT(iAnswered, iLate);
    EXPECT_GE(ExpectInOrder(*m_pAlice, {kStartRingback}), 0);
}

TEST_F(LoopbackCallsTest, DigitsAndALogOffDuringTheCall)
{
    int iAlice = 0;
    int iBob = 0;
    ASSERT_NO_FATAL_FAILURE(Connect(iAlice, iBob));
    // The web configuration asks for DTMF as signaling: a 318 with the digit.
    const int iService = static_cast<int>(m_service.Lines().size());
    m_pAlice->Send("dtmf 5");
    const int iDigit = ExpectInOrder(m_service, {" type 318 "}, iService);
    ASSERT_GE(iDigit, 0);
    EXPECT_NE(m_service.Lines()[static_cast<size_t>(iDigit)].find(" dtmf 5"), std::string::npos);

    // Alice logs off: her call ends with 22 and the server hears of it
    // before the log-off; Bob's call ends as the far side's.
    m_pAlice->Send("logoff");
    const int iEnd = ExpectInOrder(m_service, {" type 305 ", " type 4 "}, iService);
    ASSERT_GE(iEnd, 0);
    // Logged off, she never hears her end confirmed: her call ends when its
    // 30 s wait for the confirmation runs out, started before this wait.
    EXPECT_GE(
        ExpectInOrder(*m_pAlice, {"|ENDCAUSE=22|ENDCAUSESIP=-1|ENDCAUSESTRING=|ENDLOCATION=4|"}, iAlice, 75s), 0);
    EXPECT_GE(ExpectInOrder(*m_pBob, {"|ENDCAUSE=22|ENDCAUSESIP=-1|ENDCAUSESTRING=|ENDLOCATION=2|"}, iBob), 0);
}

TEST_F(LoopbackCallsTest, AClickToCallFollowsTheServersStepsAndIsCleanedUp)
{
    // The window's click-to-call messages (WM_APP+18): added, connecting,
    // the A side connected with its number, connected; once the B phone
    // hangs up, the record with that side and the end, and the cleanup 5 s
    // later.
    m_pAlice->Send("c2c 3120000009 3120000008");
    const int iConnected = ExpectInOrder(
        *m_pAlice, {"WM_APP+18 0 ", "WM_APP+18 3 ", "WM_APP+18 4 0 3120000009", "WM_APP+18 5 "});
    ASSERT_GE(iConnected, 0);
    m_service.Send("c2c-end b");
    EXPECT_GE(ExpectInOrder(*m_pAlice,
                  {"WM_APP+18 2 ",
                      "record ANR=3120000009|BNR=3120000008|ENDCAUSE=1|ENDCAUSESTRING=Normal|ENDLOCATION=7|",
                      "WM_APP+18 9 ", "WM_APP+18 7 "},
                  iConnected),
        0);
}

// Alice logged on through the transport's proxy.
class LoopbackVtpCallsTest : public LoopbackCallsTest
{
protected:
    const char* AliceMethod() const override { return "-vtp"; }
};

// Her call's media goes on a voice channel of the proxy to a relay port of
// its own, encrypted with the CryptoAPI stream of her session key (the
// relay names no cipher kind for it); the relay reads it with the same key.
TEST_F(LoopbackVtpCallsTest, ACallThroughTheTransportCarriesItsMediaOnAVoiceChannel)
{
    const int iService = static_cast<int>(m_service.Lines().size());
    int iAlice = 0;
    int iBob = 0;
    ASSERT_NO_FATAL_FAILURE(Connect(iAlice, iBob));
    // Her session, opened at her log-on, is the client that sets the call up.
    const int iSession = ExpectInOrder(m_service, {" vtp session"});
    ASSERT_GE(iSession, 0);
    const std::string sSession = m_service.Lines()[static_cast<size_t>(iSession)];
    const std::string sClient = sSession.substr(0, sSession.find(" vtp session"));
    EXPECT_GE(ExpectInOrder(m_service, {sClient + " type 301 ", " own port "}, iSession), 0);
    ExpectEachHearsTheOther(iAlice, iBob);
    HangUpByAlice(iAlice, iBob);
    ExpectRelayReadTheFrames(iService);
}

} // namespace
} // namespace Zeq::Testing
