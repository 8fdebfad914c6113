// The loopback service program and headless peers as separate processes:
// log-on over UDP and TCP, the server's scripted failures, log-off, two
// peers that see each other, and a password change. Every wait is bounded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

constexpr const char* kLogonCodes[] = {"kernel 1 ", "kernel 0 ", "WM_APP+12 ", "kernel 23 ", "kernel 3 ", "kernel 2 "};

using LoopbackLogonTest = CLoopbackServiceTest;

TEST_F(LoopbackLogonTest, LogsOnWithGroupsContactsAndStatusThenLogsOff)
{
    struct TCase
    {
        const char* pszMethod;
        std::string sLink;
        // What the link's own keep-alive leaves in the log; nullptr for none.
        const char* pszKeepAlive;
    };
    const TCase cases[] = {
        {"-udp", " udp from " + LoopbackAddress(21) + ":", nullptr}, {"-tcp", " tcp from 127.", " tcp keep-alive 1 answered 2"}};
    CChildProcess& bob = StartPeer("bob", "hunter2", LoopbackAddress(22), "-udp");
    bob.Send("logon");
    ASSERT_GE(ExpectInOrder(bob, {"kernel 2 "}), 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszMethod);
        const size_t uiServiceFrom = m_service.Lines().size();
        CChildProcess& alice = StartPeer("alice", "secret", LoopbackAddress(21), c.pszMethod);
        alice.Send("logon");
        std::vector<std::string> codes(std::begin(kLogonCodes), std::end(kLogonCodes));
        for (const char* pszCode : {"kernel 7 4", "kernel 6 ", "kernel 8 0 status bob "})
            codes.push_back(pszCode);
        ASSERT_GE(ExpectInOrder(alice, codes), 0);

        // The key exchange in clear with sequence 0, the log-on encrypted,
        // then heartbeats at the announced 1000 ms.
        const int iLink = m_service.WaitFor(c.sLink, uiServiceFrom);
        ASSERT_GE(iLink, 0) << Dump(m_service);
        const int iLogon = ExpectInOrder(m_service, {" type 203 seq 0 enc 0 ", " type 1 seq 1 enc 1 "}, iLink);
        ASSERT_GE(iLogon, 0);
        ASSERT_GE(ExpectInOrder(m_service, {" type 2 ", " type 2 ", " type 2 "}, iLogon, 5s), 0)
            << "fewer than three heartbeats in 5 s";

        if (c.pszKeepAlive != nullptr) {
            // The socket engine's keep-alive comes every 10 s.
            EXPECT_GE(m_service.WaitFor(c.pszKeepAlive, static_cast<size_t>(iLink), 20s), 0);
        }
        const int iBeforeLogoff = static_cast<int>(alice.Lines().size());
        alice.Send("logoff");
        const int iLoggedOff = ExpectInOrder(m_service, {" type 4 seq "}, iLogon);
        ASSERT_GE(iLoggedOff, 0);
        EXPECT_NE(m_service.Lines()[static_cast<size_t>(iLoggedOff)].find(" reason 0 User logged off"),
            std::string::npos);
        ASSERT_GE(ExpectInOrder(alice, {"kernel 4 0"}, iBeforeLogoff), 0);
        alice.Stop();
        m_peers.pop_back();
    }
}

TEST_F(LoopbackLogonTest, LogsOnThroughTheTransportWithoutHeartbeats)
{
    CChildProcess& alice = StartPeer("alice", "secret", LoopbackAddress(21), "-vtp");
    alice.Send("logon");
    // Steps 1 to 3 (the configuration over the proxy's web gateway), then logged on.
    ASSERT_GE(ExpectInOrder(alice, {"state 3", "state 4", "state 5", "kernel 2 ", "state 7"}), 0);
    EXPECT_GE(alice.WaitFor("WM_APP+12 "), 0);
    const int iLogon = ExpectInOrder(m_service, {" vtp session", " type 203 seq 0 enc 0 ", " type 1 seq 1 enc 1 "});
    ASSERT_GE(iLogon, 0);
    EXPECT_EQ(Count(m_service, "web GET "), 0) << "the configuration came from the web host, not the gateway";
    EXPECT_LT(m_service.WaitFor(" type 2 ", static_cast<size_t>(iLogon), 2s), 0) << Dump(m_service);
    alice.Send("logoff");
    ASSERT_GE(ExpectInOrder(m_service, {" type 4 seq "}, iLogon), 0);
}

TEST_F(LoopbackLogonTest, ScriptedServerFailures)
{
    struct TCase
    {
        const char* pszScript;
        // What the peer prints, then what the server receives, in order.
        std::vector<std::string> peerPrints;
        std::vector<std::string> serverSees;
    };
    const TCase cases[] = {
        {"113", {"kernel 17 "}, {}},
        {"missing", {"kernel 4 "},
            {" type 201 ", " reason 4 Missing mandatory IE", " type 203 seq 0 enc 0 "}},
        // A silent log-on: its status element's second byte is 1.
        {"16", {"kernel 1 ", "kernel 2 "}, {" type 4 seq ", " status 3 1"}},
    };
    // Each case's peer binds an address of its own: the server knows UDP
    // clients by address, and a stopped peer's session may still be ending.
    int iAddress = 31;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszScript);
        const std::string sBind = LoopbackAddress(iAddress++);
        CChildProcess& alice = StartPeer("alice", "secret", sBind, "-udp");
        alice.Send("logon");
        ASSERT_GE(ExpectInOrder(alice, {"kernel 2 "}), 0);
        const int iPeerFrom = static_cast<int>(alice.Lines().size());
        const int iServiceFrom = static_cast<int>(m_service.Lines().size());
        m_service.Send(std::string("script ") + c.pszScript);
        EXPECT_GE(ExpectInOrder(alice, c.peerPrints, iPeerFrom), 0);
        EXPECT_GE(ExpectInOrder(m_service, c.serverSees, iServiceFrom), 0);
        alice.Stop();
        m_peers.pop_back();
    }
}

TEST_F(LoopbackLogonTest, AWrongPasswordEndsWithoutAnotherAttempt)
{
    CChildProcess& alice = StartPeer("alice", "wrong", LoopbackAddress(21), "-udp");
    alice.Send("logon");
    ASSERT_GE(ExpectInOrder(alice, {"kernel 18 0 message 101 result 2"}), 0);
    const int iRefused = ExpectInOrder(m_service, {" type 1 seq 1 enc 1 "});
    ASSERT_GE(iRefused, 0);
    EXPECT_LT(m_service.WaitFor(" type 203 ", static_cast<size_t>(iRefused), 3s), 0) << Dump(m_service);
}

TEST_F(LoopbackLogonTest, TwoPeersAddEachOtherAndSeeStatusChanges)
{
    CChildProcess& carol = StartPeer("carol", "pass", LoopbackAddress(21), "-udp");
    CChildProcess& bob = StartPeer("bob", "hunter2", LoopbackAddress(22), "-udp");
    carol.Send("logon");
    bob.Send("logon");
    ASSERT_GE(ExpectInOrder(carol, {"kernel 2 "}), 0);
    ASSERT_GE(ExpectInOrder(bob, {"kernel 2 "}), 0);

    // Carol adds Bob: 5 answered 105, the contact waiting for approval
    // arrives (code 6).
    carol.Send("add bob");
    const int iAdd = ExpectInOrder(m_service, {" type 5 "});
    ASSERT_GE(iAdd, 0);
    EXPECT_NE(m_service.Lines()[static_cast<size_t>(iAdd)].find(" user bob"), std::string::npos);
    const int iAdded = ExpectInOrder(carol, {"kernel 6 0 bob "});
    ASSERT_GE(iAdded, 0);
    // Bob is asked and approves; Carol gets him as a contact (code 6).
    ASSERT_GE(ExpectInOrder(bob, {"kernel 6 0 carol "}), 0);
    bob.Send("approve carol");
    ASSERT_GE(ExpectInOrder(m_service, {"approve bob for carol"}, iAdd), 0);
    ASSERT_GE(ExpectInOrder(carol, {"kernel 6 0 bob "}, iAdded + 1), 0);
    // Bob's status change reaches Carol (code 8).
    const int iFrom = static_cast<int>(carol.Lines().size());
    bob.Send("status 6");
    ASSERT_GE(ExpectInOrder(carol, {"kernel 8 0 status bob 3 6"}, iFrom), 0);
}

TEST_F(LoopbackLogonTest, ASilentServerOverUdpIsLeftForTcp)
{
    m_service.Send("script silent");
    CChildProcess& alice = StartPeer("alice", "secret", LoopbackAddress(21), "");
    alice.Send("logon");
    // The segmentation layer gives up after four tries of 4000 ms.
    ASSERT_GE(ExpectInOrder(alice, {"kernel 0 ", "kernel 4 393"}, 0, 40s), 0);
    m_service.Send("script normal");
    ASSERT_GE(ExpectInOrder(m_service, {" tcp from 127."}), 0);
    ASSERT_GE(ExpectInOrder(alice, {"kernel 2 "}), 0);
}

// A killed service answers nothing, and every datagram to it comes back as
// "port unreachable". The peer notices at its next heartbeat, which the
// segmentation layer gives up on after four tries of 4000 ms, and logs on to
// the service once it runs again, though the new one knows nothing of it.
TEST_F(LoopbackLogonTest, AKilledServiceIsNoticedAndLoggedOnToOnceItRunsAgain)
{
    CChildProcess& alice = StartPeer("alice", "secret", LoopbackAddress(21), "-udp");
    alice.Send("logon");
    ASSERT_GE(ExpectInOrder(alice, {"kernel 2 "}), 0);
    const int iKilled = static_cast<int>(alice.Lines().size());
    m_service.Kill();
    // The NAT test lengthens the heartbeat step by step, to 30 s in the
    // first minute.
    const int iOff = ExpectInOrder(alice, {"kernel 4 "}, iKilled, 60s);
    ASSERT_GE(iOff, 0);
    EXPECT_EQ(Count(alice, "kernel 2 ", static_cast<size_t>(iKilled)), 0);

    ASSERT_NO_FATAL_FAILURE(StartService());
    ASSERT_GE(ExpectInOrder(alice, {"kernel 3 ", "kernel 2 "}, iOff, 90s), 0);
    ASSERT_GE(ExpectInOrder(m_service, {" type 1 seq "}), 0);
}

// The service changes the password only for the right old one; the next
// log-on then needs the new password.
TEST_F(LoopbackLogonTest, AChangedPasswordIsTheOneTheNextLogOnNeeds)
{
    CChildProcess& carol = StartPeer("carol", "pass", LoopbackAddress(21), "-udp");
    carol.Send("password n3w.pass pass");
    ASSERT_GE(ExpectInOrder(carol, {"password refused"}), 0);
    carol.Send("logon");
    int iLine = ExpectInOrder(carol, {"kernel 2 "}, 0, 75s);
    ASSERT_GE(iLine, 0);
    struct TStep
    {
        const char* pszScript;
        const char* pszCommand;
        const char* pszAnswer;
    };
    const TStep steps[] = {
        {nullptr, "password n3w.pass wrong", "WM_APP+81 0 0 message 114 result 9"},
        {"password 9 0", "password n3w.pass pass", "WM_APP+81 0 0 message 114 result 9"},
        {"password ok", "password n3w.pass pass", "WM_APP+81 0 0 message 114 result 1"},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.pszCommand);
        if (step.pszScript != nullptr) {
            const size_t uiFrom = m_service.Lines().size();
            m_service.Send(step.pszScript);
            ASSERT_GE(m_service.WaitFor(step.pszScript, uiFrom), 0) << Dump(m_service);
        }
        carol.Send(step.pszCommand);
        iLine = ExpectInOrder(carol, {step.pszAnswer}, iLine + 1);
        ASSERT_GE(iLine, 0) << Dump(m_service);
    }
    // The service's log may trail its answer.
    ASSERT_GE(m_service.WaitFor("password carol changed"), 0) << Dump(m_service);
    EXPECT_EQ(Count(m_service, "password carol refused"), 2);
    EXPECT_EQ(Count(m_service, "password carol changed"), 1);
    carol.Send("logoff");
    ASSERT_GE(ExpectInOrder(carol, {"kernel 4 0"}, iLine + 1), 0);
    carol.Stop();
    m_peers.pop_back();

    CChildProcess& withOld = StartPeer("carol", "pass", LoopbackAddress(21), "-udp");
    withOld.Send("logon");
    // A first attempt without an answer on a loaded machine is tried again after about 30 s.
    ASSERT_GE(ExpectInOrder(withOld, {"kernel 18 0 message 101 result 2"}, 0, 75s), 0) << Dump(m_service);
    withOld.Stop();
    m_peers.pop_back();
    CChildProcess& withNew = StartPeer("carol", "n3w.pass", LoopbackAddress(21), "-udp");
    withNew.Send("logon");
    ASSERT_GE(ExpectInOrder(withNew, {"kernel 2 "}, 0, 75s), 0);
}

// Ten peers of ten accounts, each on its own loopback address.
class LoopbackTenPeersTest : public CLoopbackServiceTest
{
protected:
    static constexpr int kPeers = 10;
    std::vector<std::string> ServiceOptions() const override
    {
        std::vector<std::string> options;
        for (int i = 0; i < kPeers; ++i) {
            options.push_back("--account");
            options.push_back("user" + std::to_string(i) + ":pass" + std::to_string(i) + ":User" + std::to_string(i));
        }
        return options;
    }
};

TEST_F(LoopbackTenPeersTest, LogOnTogetherOverEachMethodEachFromItsOwnAddress)
{
    struct TCase
    {
        const char* pszMethod;
        const char* pszLink; // what the service notes of each client, before its address
    };
    const TCase cases[] = {{"-udp", " udp from "}, {"-tcp", " tcp from "}, {"-vtp", " vtp session from "}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszMethod);
        const size_t uiServiceFrom = m_service.Lines().size();
        std::vector<CChildProcess*> peers;
        for (int i = 0; i < kPeers; ++i)
            peers.push_back(&StartPeer("user" + std::to_string(i), "pass" + std::to_string(i),
                LoopbackAddress(21 + i), c.pszMethod));
        for (CChildProcess* pPeer : peers)
            pPeer->Send("logon");
        for (CChildProcess* pPeer : peers)
            EXPECT_GE(ExpectInOrder(*pPeer, {"state 7"}, 0, 90s), 0);
        // The service's lines may come later than the peers'.
        for (int i = 0; i < kPeers; ++i)
            EXPECT_GE(m_service.WaitFor(c.pszLink + LoopbackAddress(21 + i) + ":", uiServiceFrom, 5s), 0)
                << Dump(m_service);
        // Nobody was told of a log-on elsewhere.
        EXPECT_EQ(Count(m_service, "logged on elsewhere", uiServiceFrom), 0) << Dump(m_service);
        for (CChildProcess* pPeer : peers) {
            const size_t uiFrom = pPeer->Lines().size();
            pPeer->Send("logoff");
            EXPECT_GE(pPeer->WaitFor("state 0", uiFrom), 0) << Dump(*pPeer);
            pPeer->Stop();
        }
        m_peers.clear();
    }
}

} // namespace
} // namespace Zeq::Testing
