/*
 * Drives the kernel's connection state machine from outside and checks what it asks of the
 * connection, which message types it sends, what it tells the windows, which timers run and where
 * it ends. A test places the machine in a state or walks it there, posts an event, and reads the
 * record with Take, which also empties it. Time is simulated: Run lets due timers act on the
 * machine, while ticks.Advance only moves the clock, so a test can collect an expired timer
 * itself. One table of handled pairs serves two tests, one replaying its rows and one trying the
 * remaining pairs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "client/calls/p2p/P2PReference.h"
#include "client/calls/p2p/P2PTypes.h"
#include "client/kernel/AccountStore.h"
#include "client/kernel/CommandLine.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/KernelMachineTesting.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "framework/core/TimerQueue.h"
#include "platform/TestFolder.h"
#include "platform/TickSource.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "util/CrashHandler.h"
#include "util/Random.h"

namespace Zeq::Ng {
namespace {

using TMachine = CMachineUnderTest;

// Fixed account, so the user name can be matched in recorded actions such as "RequestWebConfig
// alice".
class CKernelConnectionAccount : public IAccountStore
{
public:
    std::string GetUserName() const override { return "alice"; }
    std::string GetPassword() const override { return "secret"; }
};

// Command line, settings, account store and suspend flag are global to the process, so TearDown
// puts them back; otherwise one test would steer the connection method of the next.
class KernelConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder.UseForXdgFolders();
        SetAccountStore(&m_account);
        // A fixed seed makes the random back-off waits repeat from run to run, so a failure can be
        // reproduced.
        SeedRandom(1234);
    }
    void TearDown() override
    {
        // The store was given a pointer to m_account, which dies with the fixture, so it must be
        // withdrawn here.
        SetAccountStore(nullptr);
        SetCommandLine({});
        // The kernel clears this flag only when it runs its time-out check, which not every test
        // reaches.
        CKernel::SetSystemSuspended(false);
        GetSettingsZeriDarevo().Reset();
    }

    Platform::CTestFolder m_folder;
    CKernelConnectionAccount m_account;
};

// Builds a message with nothing but a header. Type 101 serves below as the answer to a log-on or
// registration and 102 as the answer to a heartbeat; a test that needs an optional element sets
// its Has flag and values.
CVoipSignalingMessageV2 Answer(uint32_t uiType)
{
    CVoipSignalingMessageV2 message;
    message.HasHeader = true;
    message.Header.uiMessageType = uiType;
    return message;
}

// Numbers outside the range, such as -1 and 36 for events, and unused ones, such as 4 for timers,
// must yield "Unknown" and not a null pointer, since the names go straight into strings.
TEST(ConnectionNames, StatesEventsAndTimersHaveTheirNames)
{
    EXPECT_STREQ(GetConnectionStateName(9), "REGISTERING");
    EXPECT_STREQ(GetConnectionStateName(10), "Unknown");
    const std::pair<int32_t, const char*> events[] = {{0, "CONNECT"}, {8, "NAT_OK"}, {9, "NAT_FAIL"},
        {10, "NAT_SWITCH"}, {11, "CONNECT_OK"}, {12, "CONNECT_FAIL"}, {19, "HEARTBEAT_TIMEOUT"},
        {29, "MESSAGE_ERROR"}, {35, "VTP_PROXY_WANTS_TO_STOP"}, {36, "Unknown"}, {-1, "Unknown"}};
    for (const auto& [iEvent, pszName] : events)
        EXPECT_STREQ(GetConnectionEventName(iEvent), pszName) << iEvent;
    const std::pair<uint32_t, const char*> timers[] = {{3, "Heartbeat"}, {5, "LogoffTimeout"}, {6, "ReConnect"},
        {13, "HeartbeatResponseTimeout"}, {15, "Test"}, {18, "ReCheckInternet"}, {100, "VtpProxyWantsToStop"},
        {4, "Unknown"}};
    for (const auto& [uiTimer, pszName] : timers)
        EXPECT_STREQ(GetKernelTimerName(uiTimer), pszName) << uiTimer;
}


// One row per handled (state, event) pair: what the machine does outside,
// sends, tells the windows, which timers run afterwards and where it ends.
struct TRow
{
    int32_t iState;
    int32_t iEvent;
    // Method in force when the event arrives; it decides, for example, whether the fall to
    // NULL_STATE releases a server link.
    uint32_t uiMethod;
    // Calls on the connection, compared in order, so swapping two steps of a shutdown fails the
    // row.
    std::vector<std::string> actions;
    // Message types sent, in order, such as 203 for the key exchange and 1 for the log-on.
    std::vector<uint32_t> sent;
    // An "s" entry is the number of the state entered, so "s7" is LOGGED_ON. A "k" entry is a
    // message to the windows with its value, such as "k4:393". The order counts here too.
    std::vector<std::string> notes;
    // Holds only timers that RunningTimers looks at. A row ending in CONNECTING_VTP_STEP3 is
    // therefore empty although the VTP response timer is running.
    std::set<uint32_t> timers;
    int32_t iNext;
    // With a registration requested the same pair can act differently: evCONNECT_OK in CONNECTING
    // sends 3 and enters REGISTERING instead of sending 1 and entering LOGGING_ON.
    bool bRegistration = false;
};

// Chains action lists in the order given, so a row can say whether "CloseSession" comes before or
// after the actions of the fall to NULL_STATE.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Actions on falling to NULL_STATE over UDP. The rows for TCP use it as well, because both release
// the server link.
const std::vector<std::string> kNullUdp {"DisconnectP2P", "StopNatHeartbeatTest", "ReleaseServerLink"};
// Over VTP there is no link to release and no NAT test to stop; closing the session is listed by
// the rows where it happens.
const std::vector<std::string> kNullVtp {"DisconnectP2P"};
// Actions that open each new attempt, on entering CHECKING_INTERNET.
const std::vector<std::string> kConnect {"RefreshAdapterAddress", "StartInternetTest"};
// Notes of a plain fall to NULL_STATE. Rows with a reason for the user carry another value after
// "k4:", such as 466 for a failed address.
const std::vector<std::string> kOff {"k4:0", "s0"};
const std::set<uint32_t> kRetry {tmReConnect};

// A pair may appear more than once when the method or a requested registration changes its
// outcome. A pair added to the machine needs a row here, or the test of unlisted pairs reports it.
std::vector<TRow> HandledRows()
{
    constexpr uint32_t U = kMethodUdp, T = kMethodTcp, V = kMethodVtp;
    const std::vector<std::string> checking {"k1:0", "s1"};
    // What RestartVtp does: the old transport is cancelled before a new one is started.
    const std::vector<std::string> restart {"CancelVtp", "StartVtp"};
    // Rows in LOGGED_ON over UDP or TCP begin with the heartbeat running, so an ignored event must
    // still list tmHeartbeat and a fall must not. The log-on rows over UDP show 20000 and a sent
    // heartbeat because the posted answer carries no interval, so the default is used and
    // announced.
    std::vector<TRow> rows = {
        {NULL_STATE, evCONNECT, U, kConnect, {}, checking, {}, CHECKING_INTERNET},
        {NULL_STATE, evRECONNECT, U, kConnect, {}, checking, {}, CHECKING_INTERNET},
        {NULL_STATE, evLOGON, U, kConnect, {}, checking, {}, CHECKING_INTERNET},
        {NULL_STATE, evREGISTER, U, kConnect, {}, checking, {}, CHECKING_INTERNET},
        {NULL_STATE, evLOGOFF, U, {}, {}, {}, {}, NULL_STATE},
        {NULL_STATE, evSERVER_ERROR, U, {}, {}, {}, {}, NULL_STATE},
        {NULL_STATE, evVTP_PROXY_WANTS_TO_STOP, U, {"CancelVtp"}, {}, {}, {}, NULL_STATE},

        {CHECKING_INTERNET, evLOGON, U, {"CancelInternetTest", "StartInternetTest"}, {}, {}, {}, CHECKING_INTERNET},
        {CHECKING_INTERNET, evLOGOFF, U, Join({{"CancelInternetTest"}, kNullUdp}), {}, kOff, {}, NULL_STATE},
        {CHECKING_INTERNET, evINTERNET_OK, U, {"SetConnectionMethod 0", "RequestWebConfig alice", "ClearServerCipher"}, {},
            {"k0:0", "s2"}, {}, CONNECTING},
        {CHECKING_INTERNET, evINTERNET_NOT_OK, U, kNullUdp, {}, {"k4:323", "s0"}, {tmReCheckInternet}, NULL_STATE},

        {CONNECTING, evLOGOFF, U, kNullUdp, {}, kOff, {}, NULL_STATE},
        {CONNECTING, evCONFIG_LOADED, U, {"SetConnectionMethod 0", "ResolveServerName udp.connectionserver udp 11113"}, {}, {}, {}, CONNECTING},
        {CONNECTING, evCONFIG_FAILED, U, {"SetConnectionMethod 0", "ResolveServerName udp.connectionserver udp 11113"}, {}, {}, {}, CONNECTING},
        {CONNECTING, evADDRESS_OK, U, {"ConnectToServer 0.0.0.0:0 alice  "}, {}, {}, {}, CONNECTING},
        {CONNECTING, evADDRESS_FAIL, U, kNullUdp, {}, {"k4:466", "s0"}, kRetry, NULL_STATE},
        {CONNECTING, evNAT_OK, U, {}, {203}, {}, {}, CONNECTING},
        {CONNECTING, evNAT_FAIL, U, {}, {203}, {}, {}, CONNECTING},
        {CONNECTING, evNAT_SWITCH, U, {"SwitchToProbeSocket"}, {203}, {}, {}, CONNECTING},
        {CONNECTING, evHTTPS_OK, T, {}, {203}, {}, {}, CONNECTING},
        {CONNECTING, evCONNECT_OK, U, {}, {1}, {"k23:0", "k3:0", "s6"}, {}, LOGGING_ON},
        {CONNECTING, evCONNECT_OK, U, {}, {3}, {"s9"}, {}, REGISTERING, true},
        {CONNECTING, evCONNECT_FAIL, U, kNullUdp, {}, kOff, kRetry, NULL_STATE},
        {CONNECTING, evSERVER_TIMEOUT, U, kNullUdp, {}, {"k4:393", "s0"}, kRetry, NULL_STATE},
        {CONNECTING, evSERVER_ERROR, U, kNullUdp, {}, kOff, kRetry, NULL_STATE},
        {CONNECTING, evHTTPS_FAIL, T, kNullUdp, {}, kOff, kRetry, NULL_STATE},
        {CONNECTING, evHTTPS_CLOSED, T, kNullUdp, {}, kOff, kRetry, NULL_STATE},
        {CONNECTING, evMESSAGE_ERROR, U, kNullUdp, {}, kOff, kRetry, NULL_STATE},
        {CONNECTING, evVTP_PROXY_WANTS_TO_STOP, U, {"CancelVtp"}, {}, {}, {}, CONNECTING},

        {CONNECTING_VTP_STEP1, evLOGOFF, V, Join({{"CancelVtp"}, kNullVtp}), {}, kOff, {}, NULL_STATE},
        {CONNECTING_VTP_STEP1, evVTP_UP, V, {"RequestWebConfig alice"}, {}, {"s4"}, {}, CONNECTING_VTP_STEP2},
        {CONNECTING_VTP_STEP1, evVTP_DOWN, V, kNullVtp, {}, kOff, kRetry, NULL_STATE},
        {CONNECTING_VTP_STEP2, evLOGOFF, V, kNullVtp, {}, kOff, {}, NULL_STATE},
        {CONNECTING_VTP_STEP2, evCONFIG_LOADED, V, {"OpenSession"}, {203}, {"s5"}, {}, CONNECTING_VTP_STEP3},
        {CONNECTING_VTP_STEP2, evCONFIG_FAILED, V, {"OpenSession"}, {203}, {"s5"}, {}, CONNECTING_VTP_STEP3},
        {CONNECTING_VTP_STEP2, evVTP_DOWN, V, kNullVtp, {}, kOff, kRetry, NULL_STATE},
        {CONNECTING_VTP_STEP2, evVTP_PROXY_WANTS_TO_STOP, V, restart, {}, {"k0:0", "s3"}, {}, CONNECTING_VTP_STEP1},
        {CONNECTING_VTP_STEP3, evLOGOFF, V, Join({{"CloseSession"}, kNullVtp}), {}, kOff, {}, NULL_STATE},
        {CONNECTING_VTP_STEP3, evCONNECT_OK, V, {}, {1}, {"k23:0", "k3:0", "s6"}, {}, LOGGING_ON},
        {CONNECTING_VTP_STEP3, evCONNECT_FAIL, V, Join({{"CloseSession"}, kNullVtp}), {}, kOff, kRetry, NULL_STATE},
        {CONNECTING_VTP_STEP3, evVTP_DOWN, V, Join({{"CloseSession"}, kNullVtp}), {}, kOff, kRetry, NULL_STATE},
        {CONNECTING_VTP_STEP3, evVTP_CS_STOPPED, V, kNullVtp, {}, kOff, kRetry, NULL_STATE},
        {CONNECTING_VTP_STEP3, evSERVER_TIMEOUT, V, Join({{"CloseSession"}, kNullVtp}), {}, {"k4:393", "s0"}, kRetry,
            NULL_STATE},
        {CONNECTING_VTP_STEP3, evVTP_PROXY_WANTS_TO_STOP, V, restart, {}, {"k0:0", "s3"}, {}, CONNECTING_VTP_STEP1},

        {LOGGING_ON, evLOGOFF, U, kNullUdp, {}, kOff, {}, NULL_STATE},
        {LOGGING_ON, evLOGOFF, V, Join({{"CloseSession"}, kNullVtp}), {}, kOff, {}, NULL_STATE},
        {LOGGING_ON, evNAT_OK, U, {}, {}, {}, {}, LOGGING_ON},
        {LOGGING_ON, evNAT_SWITCH, U, Join({{"ResetUdpPort"}, kNullUdp}), {}, kOff, kRetry, NULL_STATE},
        {LOGGING_ON, evLOGON_OK, U, {"StopVtp", "StartNatHeartbeatTest 20000"}, {2}, {"k2:0 message 101", "s7"}, {tmHeartbeat}, LOGGED_ON},
        {LOGGING_ON, evLOGON_OK, V, {}, {}, {"k2:0 message 101", "s7"}, {}, LOGGED_ON},
        {LOGGING_ON, evLOGON_FAIL, U, kNullUdp, {}, {"k4:0", "s0", "k18:0 message 101"}, {}, NULL_STATE},
        {LOGGING_ON, evLOGON_FAIL, V, Join({kNullVtp, {"CloseSession"}}), {}, {"k4:0", "s0", "k18:0 message 101"}, {}, NULL_STATE},
        {LOGGING_ON, evSERVER_TIMEOUT, U, kNullUdp, {}, kOff, kRetry, NULL_STATE},
        {LOGGING_ON, evSERVER_TIMEOUT, V, Join({{"CloseSession"}, kNullVtp}), {}, kOff, kRetry, NULL_STATE},
        {LOGGING_ON, evLOGGED_ON_AT_ANOTHER_PLACE, U, kNullUdp, {}, {"k4:0", "s0", "k17:0"}, {}, NULL_STATE},
        {LOGGING_ON, evSERVER_ERROR, U, kNullUdp, {}, kOff, kRetry, NULL_STATE},
        {LOGGING_ON, evHTTPS_CLOSED, T, kNullUdp, {}, kOff, kRetry, NULL_STATE},
        {LOGGING_ON, evUDP_STOPPED, U, kNullUdp, {}, kOff, kRetry, NULL_STATE},
        {LOGGING_ON, evVTP_DOWN, V, Join({{"CloseSession"}, kNullVtp}), {}, kOff, kRetry, NULL_STATE},
        {LOGGING_ON, evVTP_CS_STOPPED, V, kNullVtp, {}, kOff, kRetry, NULL_STATE},
        {LOGGING_ON, evVTP_PROXY_WANTS_TO_STOP, V, restart, {}, {"k0:0", "s3"}, {}, CONNECTING_VTP_STEP1},

        {REGISTERING, evNAT_OK, U, {}, {}, {}, {}, REGISTERING},
        {REGISTERING, evNAT_SWITCH, U, Join({{"ResetUdpPort"}, kNullUdp}), {}, kOff, kRetry, NULL_STATE},
        {REGISTERING, evREGISTER_OK, U, {"StopVtp", "StartNatHeartbeatTest 20000"}, {2}, {"k2:0 message 101", "s7"}, {tmHeartbeat}, LOGGED_ON, true},
        {REGISTERING, evREGISTER_FAIL, U, kNullUdp, {}, kOff, {}, NULL_STATE, true},
        {REGISTERING, evSERVER_TIMEOUT, U, kNullUdp, {}, kOff, kRetry, NULL_STATE},
        {REGISTERING, evSERVER_TIMEOUT, V, Join({{"CloseSession"}, kNullVtp}), {}, kOff, kRetry, NULL_STATE},
        {REGISTERING, evSERVER_ERROR, U, kNullUdp, {}, kOff, kRetry, NULL_STATE},
        {REGISTERING, evHTTPS_CLOSED, T, kNullUdp, {}, kOff, kRetry, NULL_STATE},
        {REGISTERING, evUDP_STOPPED, U, kNullUdp, {}, kOff, kRetry, NULL_STATE},
        {REGISTERING, evVTP_DOWN, V, Join({{"CloseSession"}, kNullVtp}), {}, kOff, kRetry, NULL_STATE},
        {REGISTERING, evVTP_CS_STOPPED, V, kNullVtp, {}, kOff, kRetry, NULL_STATE},
        {REGISTERING, evVTP_PROXY_WANTS_TO_STOP, V, restart, {}, {"k0:0", "s3"}, {}, CONNECTING_VTP_STEP1},

        {LOGGED_ON, evLOGOFF, U, kNullUdp, {4}, kOff, {}, NULL_STATE},
        {LOGGED_ON, evLOGOFF, V, Join({{"CloseSession"}, kNullVtp}), {4}, kOff, {}, NULL_STATE},
        {LOGGED_ON, evLOGOFF, U, {}, {4}, {"k5:0", "s8"}, {tmLogoffTimeout}, LOGGING_OFF, true},
        {LOGGED_ON, evRELOGON, U, Join({kNullUdp, kConnect}), {4}, {"k4:0", "s0", "k1:0", "s1"}, {}, CHECKING_INTERNET},
        {LOGGED_ON, evNAT_OK, U, {}, {}, {"k21:0"}, {tmHeartbeat}, LOGGED_ON},
        {LOGGED_ON, evNAT_SWITCH, U, Join({kNullUdp, {"ResetUdpPort"}}), {}, kOff, kRetry, NULL_STATE},
        {LOGGED_ON, evLOGOFF_OK, U, kNullUdp, {}, kOff, kRetry, NULL_STATE},
        {LOGGED_ON, evLOGOFF_OK, V, Join({{"CloseSession"}, kNullVtp}), {}, kOff, kRetry, NULL_STATE},
        {LOGGED_ON, evSERVER_TIMEOUT, U, kNullUdp, {}, kOff, kRetry, NULL_STATE},
        {LOGGED_ON, evLOGGED_ON_AT_ANOTHER_PLACE, U, kNullUdp, {}, {"k4:0", "s0", "k17:0"}, {}, NULL_STATE},
        {LOGGED_ON, evLOGGED_ON_AT_ANOTHER_PLACE, V, Join({{"CloseSession"}, kNullVtp}), {}, {"k4:0", "s0", "k17:0"}, {}, NULL_STATE},
        {LOGGED_ON, evSERVER_ERROR, U, kNullUdp, {}, kOff, kRetry, NULL_STATE},
        {LOGGED_ON, evHTTPS_CLOSED, T, kNullUdp, {}, kOff, kRetry, NULL_STATE},
        {LOGGED_ON, evHTTPS_CLOSED, U, {}, {}, {}, {tmHeartbeat}, LOGGED_ON},
        {LOGGED_ON, evUDP_STOPPED, U, kNullUdp, {}, kOff, kRetry, NULL_STATE},
        {LOGGED_ON, evUDP_STOPPED, T, {}, {}, {}, {tmHeartbeat}, LOGGED_ON},
        {LOGGED_ON, evVTP_DOWN, V, Join({{"CloseSession"}, kNullVtp}), {}, kOff, kRetry, NULL_STATE},
        {LOGGED_ON, evVTP_DOWN, U, {}, {}, {}, {tmHeartbeat}, LOGGED_ON},
        {LOGGED_ON, evVTP_CS_STOPPED, V, kNullVtp, {}, kOff, kRetry, NULL_STATE},
        {LOGGED_ON, evVTP_PROXY_WANTS_TO_STOP, V, Join({{"CloseSession", "CancelVtp"}, kNullVtp, kConnect}), {},
            {"k4:0", "s0", "k1:0", "s1"}, {}, CHECKING_INTERNET},

        {LOGGING_OFF, evNAT_SWITCH, U, Join({{"ResetUdpPort"}, kNullUdp}), {}, kOff, {}, NULL_STATE},
        {LOGGING_OFF, evNAT_SWITCH, U, Join({{"ResetUdpPort"}, kNullUdp, kConnect}), {}, {"k4:0", "s0", "k1:0", "s1"}, {}, CHECKING_INTERNET, true},
        {LOGGING_OFF, evLOGOFF_OK, U, kNullUdp, {}, kOff, {}, NULL_STATE},
        {LOGGING_OFF, evLOGOFF_OK, V, Join({{"CloseSession"}, kNullVtp}), {}, kOff, {}, NULL_STATE},
        {LOGGING_OFF, evSERVER_TIMEOUT, U, kNullUdp, {}, kOff, {}, NULL_STATE},
        {LOGGING_OFF, evSERVER_ERROR, U, kNullUdp, {}, kOff, {}, NULL_STATE},
        {LOGGING_OFF, evHTTPS_CLOSED, T, kNullUdp, {}, kOff, {}, NULL_STATE},
        {LOGGING_OFF, evUDP_STOPPED, U, kNullUdp, {}, kOff, {}, NULL_STATE},
        {LOGGING_OFF, evSESSION_ENDED, U, {}, {4}, {}, {}, LOGGING_OFF},
        {LOGGING_OFF, evVTP_DOWN, V, Join({{"CloseSession"}, kNullVtp}), {}, kOff, {}, NULL_STATE},
        {LOGGING_OFF, evVTP_CS_STOPPED, V, kNullVtp, {}, kOff, {}, NULL_STATE},
    };
    return rows;
}

// Asks about seven timers by number. The kernel's own timers for a failed address and a silent VTP
// server are not among them, so the tests that concern those check them through the passage of
// time.
std::set<uint32_t> RunningTimers(CKernel& kernel)
{
    std::set<uint32_t> running;
    for (const uint32_t uiTimer : {tmHeartbeat, tmLogoffTimeout, tmReConnect, tmHeartbeatResponseTimeout, tmTest,
             tmReCheckInternet, tmVtpProxyWantsToStop}) {
        if (kernel.IsTimerSet(uiTimer))
            running.insert(uiTimer);
    }
    return running;
}

// Each row gets a fresh machine, so no counter, timer or link flag carries over from the row
// before.
TEST_F(KernelConnectionTest, EveryHandledPairActsAsTabled)
{
    for (const TRow& row : HandledRows()) {
        SCOPED_TRACE(std::string(GetConnectionStateName(row.iState)) + " " + GetConnectionEventName(row.iEvent) + " "
            + GetConnectionMethodName(row.uiMethod) + (row.bRegistration ? " registering" : ""));
        TMachine m;
        m.Connection().uiMethod = row.uiMethod;
        // Events that go on connecting choose the method again from the attempt count. Forcing VTP
        // keeps that choice on VTP for the VTP rows, where setting uiMethod alone would be
        // overwritten.
        m.Connection().bForceVtp = row.uiMethod == kMethodVtp;
        m.kernel.SetRegistrationRequested(row.bRegistration);
        CKernelTesting::SetState(m.kernel, row.iState);
        // Placing the machine in LOGGED_ON directly skips the log-on that would have started the
        // heartbeat. Over VTP none runs, so none is started.
        if (row.iState == LOGGED_ON && row.uiMethod != kMethodVtp)
            m.kernel.StartTimer(tmHeartbeat);
        const CVoipSignalingMessageV2 answer = Answer(101);
        const TLogoffReason reason {0, "table"};
        // These two events carry a TLogoffReason, the others a server message. The handler takes
        // the data as the type that belongs to the event, so the right kind must be posted.
        if (row.iEvent == evLOGOFF || row.iEvent == evRELOGON)
            m.kernel.PostEventWithData(row.iEvent, &reason);
        else
            m.kernel.PostEventWithMessage(row.iEvent, answer);
        const auto seen = m.Take();
        EXPECT_EQ(seen.actions, row.actions);
        EXPECT_EQ(seen.sent, row.sent);
        EXPECT_EQ(seen.notes, row.notes);
        EXPECT_EQ(RunningTimers(m.kernel), row.timers);
        EXPECT_EQ(m.kernel.GetState(), row.iNext);
    }
}

// Complements the table: every pair it does not list must leave state, timers, notes and actions
// alone, except two error events that end in NULL_STATE from anywhere.
TEST_F(KernelConnectionTest, UnlistedPairsChangeNothingButServerErrorsEndInNull)
{
    std::set<std::pair<int32_t, int32_t>> handled;
    for (const TRow& row : HandledRows())
        handled.insert({row.iState, row.iEvent});
    // Handled for one method only; the table has the other.
    handled.insert({LOGGED_ON, evHTTPS_CLOSED});
    for (int32_t iState = 0; iState < kConnectionStateCount; ++iState) {
        for (int32_t iEvent = 0; iEvent < kConnectionEventCount; ++iEvent) {
            if (handled.count({iState, iEvent}) != 0
                || (iState >= CONNECTING_VTP_STEP1 && iState <= CONNECTING_VTP_STEP3 && iEvent == evLOGOFF))
                continue;
            SCOPED_TRACE(std::string(GetConnectionStateName(iState)) + " " + GetConnectionEventName(iEvent));
            TMachine m;
            CKernelTesting::SetState(m.kernel, iState);
            // Acts as a marker: an ignored event must leave it running, while an error that ends
            // the attempt must stop it.
            m.kernel.StartTimer(tmTest);
            m.kernel.PostEvent(iEvent);
            const auto seen = m.Take();
            EXPECT_TRUE(seen.sent.empty());
            // In states without a row these two errors close the attempt without a retry, hence
            // the demand that no timer at all is left, tmReConnect included.
            if (iEvent == evSERVER_ERROR || iEvent == evHTTPS_FAIL) {
                EXPECT_EQ(m.kernel.GetState(), NULL_STATE);
                EXPECT_TRUE(RunningTimers(m.kernel).empty());
                // A machine already in NULL_STATE enters no new state, so the notes of a fall are
                // not expected of it.
                if (iState != NULL_STATE) {
                    EXPECT_EQ(seen.notes, kOff);
                }
            } else {
                EXPECT_EQ(m.kernel.GetState(), iState);
                EXPECT_TRUE(seen.actions.empty());
                EXPECT_TRUE(seen.notes.empty());
                EXPECT_EQ(RunningTimers(m.kernel), std::set<uint32_t> {tmTest});
            }
        }
    }
}

// Walks one UDP attempt through each stage by calling the entry points that the internet test, the
// configuration, the resolver and the network report to, and checks that each stage does its own
// work and no more.
TEST_F(KernelConnectionTest, UdpRoadFromLogonToLoggedOn)
{
    TMachine m;
    m.kernel.Logon();
    auto seen = m.Take();
    EXPECT_EQ(seen.actions, (std::vector<std::string> {"RefreshAdapterAddress", "StartInternetTest"}));
    EXPECT_EQ(seen.notes, (std::vector<std::string> {"k1:0", "s1"}));

    m.kernel.OnInternetOk();
    seen = m.Take();
    EXPECT_EQ(seen.actions, (std::vector<std::string> {"SetConnectionMethod 0", "RequestWebConfig alice", "ClearServerCipher"}));
    EXPECT_EQ(seen.notes, (std::vector<std::string> {"k0:0", "s2"}));

    m.kernel.OnWebConfigLoaded();
    seen = m.Take();
    // The method is set a second time here: ContinueConnecting chooses it afresh once the
    // configuration is in.
    EXPECT_EQ(seen.actions,
        (std::vector<std::string> {"SetConnectionMethod 0", "ResolveServerName udp.connectionserver udp 11113"}));
    EXPECT_EQ(seen.notes, (std::vector<std::string> {"config"}));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(11113);
    address.sin_addr.s_addr = htonl(0x7F00000A);
    // Result 0 means resolved. The address given here must reappear in the connect action below,
    // which shows that it was stored before the event was raised.
    CKernel::OnServerAddress(&m.kernel, "udp.connectionserver", 0, address);
    EXPECT_EQ(m.Take().actions, (std::vector<std::string> {"ConnectToServer 127.0.0.10:11113 alice  "}));

    // The report that the network is usable triggers the key exchange, message 203, and marks the
    // NAT as passed. The state stays CONNECTING until the exchange is answered.
    CKernel::OnNetworkState(&m.kernel, OK, "", 0);
    seen = m.Take();
    EXPECT_EQ(seen.sent, (std::vector<uint32_t> {203}));
    EXPECT_TRUE(m.kernel.IsNatOk());

    m.kernel.PostEvent(evCONNECT_OK);
    seen = m.Take();
    EXPECT_EQ(seen.sent, (std::vector<uint32_t> {1}));
    EXPECT_EQ(seen.notes, (std::vector<std::string> {"k23:0", "k3:0", "s6"}));

    CVoipSignalingMessageV2 answer = Answer(101);
    // Unit 3 counts seconds, so 30 becomes 30000 ms. That is usable, so nothing is announced and
    // no heartbeat is sent at once.
    answer.HasHeartbeatIntervalV1 = true;
    answer.HeartbeatIntervalV1.uiUnit = 3;
    answer.HeartbeatIntervalV1.iValue = 30;
    m.kernel.PostEventWithMessage(evLOGON_OK, answer);
    seen = m.Take();
    EXPECT_EQ(m.kernel.GetState(), LOGGED_ON);
    // The NAT test starts at the larger of the agreed interval and the default, here 30000 against
    // 20000.
    EXPECT_EQ(seen.actions, (std::vector<std::string> {"StopVtp", "StartNatHeartbeatTest 30000"}));
    EXPECT_TRUE(seen.sent.empty());
    EXPECT_EQ(seen.notes, (std::vector<std::string> {"k2:0 message 101", "s7"}));
    EXPECT_EQ(m.kernel.GetHeartbeatInterval(), 30000u);
    EXPECT_TRUE(m.kernel.IsTimerSet(tmHeartbeat));
}

// Runs the VTP attempt twice. With the transport down it passes through step 1 and waits for it to
// come up; with the transport already up it goes straight to step 2.
TEST_F(KernelConnectionTest, VtpRoadThroughItsThreeStepsWithoutHeartbeat)
{
    for (const bool bTransportUp : {false, true}) {
        SCOPED_TRACE(bTransportUp);
        SetCommandLine({"-vtp"});
        TMachine m;
        m.kernel.Logon();
        if (bTransportUp)
            CKernelTesting::SetVtpUp(m.kernel, true);
        m.Take();
        m.kernel.OnInternetOk();
        auto seen = m.Take();
        if (bTransportUp) {
            EXPECT_EQ(seen.actions, (std::vector<std::string> {"SetConnectionMethod 2", "NextP2PGeneration", "RequestWebConfig alice"}));
            // VtpBranch enters step 2 before it notifies, so the state note comes first here,
            // while on the way into step 1 the connecting message precedes it.
            EXPECT_EQ(seen.notes, (std::vector<std::string> {"s4", "k0:0"}));
        } else {
            EXPECT_EQ(seen.actions, (std::vector<std::string> {"SetConnectionMethod 2", "NextP2PGeneration", "StartVtp"}));
            EXPECT_EQ(seen.notes, (std::vector<std::string> {"k0:0", "s3"}));
            // The transport reports itself up, and only then is the configuration asked for.
            m.kernel.VtpUp(40);
            seen = m.Take();
            EXPECT_EQ(seen.actions, (std::vector<std::string> {"RequestWebConfig alice"}));
            EXPECT_EQ(seen.notes, (std::vector<std::string> {"s4"}));
        }
        EXPECT_EQ(m.kernel.GetState(), CONNECTING_VTP_STEP2);
        m.kernel.OnWebConfigLoaded();
        seen = m.Take();
        EXPECT_EQ(seen.actions, (std::vector<std::string> {"OpenSession"}));
        EXPECT_EQ(seen.sent, (std::vector<uint32_t> {203}));
        EXPECT_EQ(m.kernel.GetState(), CONNECTING_VTP_STEP3);
        m.kernel.PostEvent(evCONNECT_OK);
        m.kernel.PostEventWithMessage(evLOGON_OK, Answer(101));
        seen = m.Take();
        EXPECT_EQ(seen.sent, (std::vector<uint32_t> {1}));
        EXPECT_EQ(m.kernel.GetState(), LOGGED_ON);
        // A log-on over VTP applies no heartbeat interval, so neither the timer nor the NAT
        // heartbeat test, which would appear among the actions, is started.
        EXPECT_FALSE(m.kernel.IsTimerSet(tmHeartbeat));
        EXPECT_TRUE(seen.actions.empty());
    }
}

// Over VTP no link reports a silent connection server: each wait for its
// answer ends after 15 s, and the next attempt logs on once it answers.
TEST_F(KernelConnectionTest, ASilentServerOverVtpTimesOutEveryWaitAndTheNextAttemptLogsOn)
{
    for (const bool bRegistration : {false, true}) {
        SCOPED_TRACE(bRegistration);
        SetCommandLine({"-vtp"});
        TMachine m;
        // With the transport up from the start, each attempt goes directly to step 2 and no start
        // of the transport has to be reported.
        CKernelTesting::SetVtpUp(m.kernel, true);
        // Brings the machine to the point where the key exchange has been sent. A failed ASSERT
        // inside it leaves only the lambda, so the checks after the call still run.
        const auto reachKeyExchange = [&] {
            if (bRegistration)
                m.kernel.PostEvent(evREGISTER);
            else
                m.kernel.Logon();
            m.kernel.OnInternetOk();
            m.kernel.OnWebConfigLoaded();
            ASSERT_EQ(m.kernel.GetState(), CONNECTING_VTP_STEP3);
            m.Take();
        };
        reachKeyExchange();
        // One millisecond short of the 15 seconds must change nothing, and the next one must end
        // the wait.
        m.Run(14999);
        EXPECT_EQ(m.kernel.GetState(), CONNECTING_VTP_STEP3);
        m.Run(1);
        EXPECT_EQ(m.kernel.GetState(), NULL_STATE);
        const auto timedOut = m.Take();
        EXPECT_EQ(timedOut.actions, Join({{"CloseSession"}, kNullVtp}));
        // The user is told to check the connection, as when UDP gets no answer.
        EXPECT_EQ(timedOut.notes, (std::vector<std::string> {"k4:393", "s0"}));
        EXPECT_TRUE(m.kernel.IsTimerSet(tmReConnect));

        // The key exchange is answered, the log-on or registration is not.
        reachKeyExchange();
        // Ten of the 15 seconds are spent before the answer comes. The wait for the log-on still
        // lasts a full 15 seconds, because entering the new state arms the timer again.
        m.Run(10000);
        m.kernel.PostEvent(evCONNECT_OK);
        const int32_t iWaiting = bRegistration ? REGISTERING : LOGGING_ON;
        EXPECT_EQ(m.kernel.GetState(), iWaiting);
        m.Run(14999);
        EXPECT_EQ(m.kernel.GetState(), iWaiting);
        m.Run(1);
        EXPECT_EQ(m.kernel.GetState(), NULL_STATE);
        // The session is closed before the rest of the fall, as for a silent key exchange.
        EXPECT_EQ(m.Take().actions, Join({{"CloseSession"}, kNullVtp}));

        // The server answers again: logged on, and nothing times out any more.
        reachKeyExchange();
        m.kernel.PostEvent(evCONNECT_OK);
        m.kernel.PostEventWithMessage(bRegistration ? evREGISTER_OK : evLOGON_OK, Answer(101));
        EXPECT_EQ(m.kernel.GetState(), LOGGED_ON);
        // Four times the response time-out: entering LOGGED_ON must have stopped that timer, and
        // over VTP there is no heartbeat whose missing answer could end the log-on.
        m.Run(60000);
        EXPECT_EQ(m.kernel.GetState(), LOGGED_ON);
        SetCommandLine({});
    }
}

// The attempt begins as UDP, and the force flag is raised between the request for the
// configuration and its arrival. The second choice of method has to see it and start the VTP
// transport instead of resolving a server.
TEST_F(KernelConnectionTest, ALoadedConfigurationThatForcesVtpMovesAUdpAttemptToTheVtpSteps)
{
    TMachine m;
    m.kernel.Logon();
    m.kernel.OnInternetOk();
    m.Take();
    m.Connection().bForceVtp = true;
    m.kernel.OnWebConfigLoaded();
    const auto seen = m.Take();
    EXPECT_EQ(seen.actions, (std::vector<std::string> {"SetConnectionMethod 2", "NextP2PGeneration", "StartVtp"}));
    EXPECT_EQ(m.kernel.GetState(), CONNECTING_VTP_STEP1);
}

// The NAT detector may report more than once while the key exchange is
// answered; the server keeps the key of the last exchange, so a second one
// would leave the log-on under a key it has dropped.
TEST_F(KernelConnectionTest, OneKeyExchangePerConnectionAttemptHoweverOftenTheLinkIsReported)
{
    struct TCase
    {
        const char* pszSwitch;
        // Reports posted one after another within a single attempt, before the key exchange is
        // answered.
        std::vector<int32_t> events;
        std::vector<std::string> actions;
        // The last NAT report decides, so NAT_FAIL followed by NAT_OK ends true, and the
        // alternating case that stops on NAT_FAIL ends false.
        bool bNatOk;
    };
    const TCase cases[] = {
        {"udp", {evNAT_OK, evNAT_OK}, {}, true},
        {"udp", {evNAT_FAIL, evNAT_OK}, {}, true},
        {"udp", {evNAT_OK, evNAT_FAIL, evNAT_OK, evNAT_FAIL}, {}, false},
        {"udp", {evNAT_OK, evNAT_SWITCH}, {"SwitchToProbeSocket"}, true},
        {"udp", {evNAT_SWITCH, evNAT_OK}, {"SwitchToProbeSocket"}, true},
        {"tcp", {evHTTPS_OK, evNAT_OK}, {}, true},
    };
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(11113);
    address.sin_addr.s_addr = htonl(0x7F00000A);
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.events));
        // The switch pins the method. Without it the rising attempt count could move the second
        // round from UDP to TCP.
        SetCommandLine({std::string("-") + c.pszSwitch});
        TMachine m;
        m.kernel.Logon();
        // The second attempt, after the first failed, exchanges keys again.
        for (int iAttempt = 0; iAttempt < 2; ++iAttempt) {
            SCOPED_TRACE(iAttempt);
            m.kernel.OnInternetOk();
            m.kernel.OnWebConfigLoaded();
            CKernel::OnServerAddress(&m.kernel, "connectionserver", 0, address);
            m.Take();
            for (const int32_t iEvent : c.events)
                m.kernel.PostEvent(iEvent);
            const auto seen = m.Take();
            // One exchange for the whole list of events, in the first round and again in the
            // second, so the guard against repeats has to be lifted for each new attempt.
            EXPECT_EQ(seen.sent, (std::vector<uint32_t> {203}));
            EXPECT_EQ(seen.actions, c.actions);
            EXPECT_EQ(m.kernel.IsNatOk(), c.bNatOk);
            EXPECT_EQ(m.kernel.GetState(), CONNECTING);
            m.kernel.PostEvent(evCONNECT_FAIL);
            // Neither failure closes a group of three, so both retries take the short wait of 500
            // ms, after which the next round finds the machine checking the internet again.
            m.Run(500);
            ASSERT_EQ(m.kernel.GetState(), CHECKING_INTERNET);
        }
    }
}

// Checks the wait for single attempts at both ends of its range. Attempts 2, 5, 8, 11 and 14 close
// the groups of stages 1 to 5; those between take the short wait.
TEST_F(KernelConnectionTest, BackOffGrowsInGroupsOfThree)
{
    struct TCase
    {
        int32_t iAttempt;
        // Both bounds are inclusive. Stage 2 draws 10000 + Random(20000), at most 29999; stage 4
        // draws whole seconds, so its top is 299000 and not 299999.
        uint32_t uiMin;
        uint32_t uiMax;
        bool bDialog;
    };
    // Attempts 14 and 20 are stages 5 and 7 and share one range, since the wait stops growing at
    // stage 5.
    const TCase cases[] = {
        {-1, 500, 500, false},
        {0, 500, 500, false},
        {1, 500, 500, false},
        {2, 2500, 9999, false},
        {3, 500, 500, false},
        {5, 10000, 29999, true},
        {8, 30000, 59999, true},
        {11, 120000, 299000, true},
        {14, 600000, 1799000, true},
        {20, 600000, 1799000, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.iAttempt);
        // The wait is random, so each case is drawn three times; each draw has to stay within the
        // bounds.
        for (int iRound = 0; iRound < 3; ++iRound) {
            TMachine m;
            CKernelTesting::SetReconnectAttempts(m.kernel, c.iAttempt);
            m.kernel.ScheduleReconnect();
            uint32_t k[4] = {};
            // One millisecond before the shortest possible wait, so no draw may have expired yet.
            m.ticks.Advance(c.uiMin - 1);
            EXPECT_FALSE(m.Timers().GetExpiredTimer(k[0], k[1], k[2], k[3]));
            // Brings the total to exactly uiMax, by which time even the longest draw must have
            // expired. The timer is taken from the queue here, so the machine never sees it.
            m.ticks.Advance(c.uiMax - c.uiMin + 1);
            ASSERT_TRUE(m.Timers().GetExpiredTimer(k[0], k[1], k[2], k[3]));
            EXPECT_EQ(k[0], tmReConnect);
            const auto notes = m.Take().notes;
            EXPECT_EQ(notes.size(), c.bDialog ? 1u : 0u);
            if (c.bDialog && !notes.empty()) {
                // Note 22 is the relogin dialog with the chosen wait after the colon; the value is
                // random, so only the prefix is compared.
                EXPECT_EQ(notes[0].rfind("k22:", 0), 0u);
            }
        }
    }
}

// Looks at the spread of the draws and not only at their bounds, reading each wait from the dialog
// note so that no time has to pass.
TEST_F(KernelConnectionTest, TheFourthStageOfTheBackOffSpreadsOverWholeSecondsFromTwoToFiveMinutes)
{
    // Attempt 11 closes a group at stage 4; the relogin dialog shows each interval.
    constexpr int kDraws = 3000;
    constexpr uint32_t kLowestMs = 120000;
    constexpr uint32_t kSeconds = 180;
    TMachine m;
    std::vector<uint32_t> perSecond(kSeconds);
    std::vector<uint32_t> perSixth(6);
    for (int iDraw = 0; iDraw < kDraws; ++iDraw) {
        // Set before each draw, so that every one of them is made at stage 4.
        CKernelTesting::SetReconnectAttempts(m.kernel, 11);
        m.kernel.ScheduleReconnect();
        const auto notes = m.Take().notes;
        ASSERT_EQ(notes.size(), 1u);
        ASSERT_EQ(notes[0].rfind("k22:", 0), 0u);
        // Skips the four characters of "k22:", which leaves the wait in milliseconds.
        const uint32_t uiMs = static_cast<uint32_t>(std::stoul(notes[0].substr(4)));
        // Holds because seconds are drawn and then multiplied by 1000; a draw in milliseconds
        // would fail here almost at once.
        ASSERT_EQ(uiMs % 1000, 0u) << uiMs;
        ASSERT_GE(uiMs, kLowestMs);
        const uint32_t uiSecond = (uiMs - kLowestMs) / 1000;
        // The longest wait is 299 seconds, so the index runs from 0 to 179 and the two arrays
        // below are never overrun.
        ASSERT_LT(uiSecond, kSeconds) << uiMs;
        ++perSecond[uiSecond];
        // A sixth of the range is 30 seconds: a wait of 185 seconds has index 65 and falls into
        // sixth 2.
        ++perSixth[uiSecond / (kSeconds / 6)];
    }
    // Every whole second is drawn, and each sixth of the range about as often as the others.
    EXPECT_EQ(std::count(perSecond.begin(), perSecond.end(), 0u), 0);
    for (const uint32_t uiCount : perSixth) {
        // 3000 draws over six parts average 500 each; more than 425 and fewer than 575 are
        // accepted.
        EXPECT_GT(uiCount, kDraws / 6 * 85 / 100);
        EXPECT_LT(uiCount, kDraws / 6 * 115 / 100);
    }
}

// One machine is used for all 42 tries, because the wait depends on a counter that grows with each
// failed internet test.
TEST_F(KernelConnectionTest, ReCheckingTheInternetWaitsLongerAfterTwentyAndAfterFortyTries)
{
    TMachine m;
    m.Connection().bInternetTestStarts = true;
    for (int iTry = 1; iTry <= 42; ++iTry) {
        SCOPED_TRACE(iTry);
        // Each try starts a new internet test and fails it. The expired timer is only collected
        // from the queue further down, so the machine does not start the next try by itself.
        m.kernel.PostEvent(evCONNECT);
        m.kernel.PostEvent(evINTERNET_NOT_OK);
        // A failed internet test does not count as a connection attempt, so the back-off in groups
        // of three has not moved on when the internet returns.
        EXPECT_EQ(CKernelTesting::GetReconnectAttempts(m.kernel), -1);
        const auto notes = m.Take().notes;
        const bool bDialog = std::any_of(notes.begin(), notes.end(), [](const std::string& s) { return s.rfind("k22:", 0) == 0; });
        // The counter is raised before it is compared, so try 20 still has the short wait and try
        // 21 is the first to show the dialog; 40 and 41 are the next such border.
        const uint32_t uiMin = iTry <= 20 ? 2500 : iTry <= 40 ? 30000 : 120000;
        const uint32_t uiMax = iTry <= 20 ? 9999 : iTry <= 40 ? 59999 : 299000;
        EXPECT_EQ(bDialog, iTry > 20);
        uint32_t k[4] = {};
        m.ticks.Advance(uiMin - 1);
        EXPECT_FALSE(m.Timers().GetExpiredTimer(k[0], k[1], k[2], k[3]));
        m.ticks.Advance(uiMax - uiMin + 1);
        ASSERT_TRUE(m.Timers().GetExpiredTimer(k[0], k[1], k[2], k[3]));
        EXPECT_EQ(k[0], tmReCheckInternet);
    }
}

// Only a machine that is logged on sends the log-off, message 4, and falls to NULL_STATE. In the
// other states listed, even in mid-attempt, this step sends nothing and leaves the state alone.
TEST_F(KernelConnectionTest, ShutdownStepThreeLogsOffOnlyALogOn)
{
    struct TCase
    {
        int32_t iState;
        std::vector<uint32_t> sent;
        int32_t iAfter;
    };
    const TCase cases[] = {
        {NULL_STATE, {}, NULL_STATE},
        {CHECKING_INTERNET, {}, CHECKING_INTERNET},
        {CONNECTING, {}, CONNECTING},
        {CONNECTING_VTP_STEP3, {}, CONNECTING_VTP_STEP3},
        {LOGGING_ON, {}, LOGGING_ON},
        {LOGGED_ON, {4}, NULL_STATE},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(GetConnectionStateName(c.iState));
        TMachine m;
        m.Connection().uiMethod = kMethodTcp;
        CKernelTesting::SetState(m.kernel, c.iState);
        m.Take();
        m.kernel.ShutdownStep3(0, "Closing");
        EXPECT_EQ(m.kernel.GetState(), c.iAfter);
        EXPECT_EQ(m.Take().sent, c.sent);
    }
}

TEST_F(KernelConnectionTest, EachConnectKeepsTheUserNameForTheCrashReport)
{
    // A different name is stored first, so the check passes only if the connect has replaced it.
    SetCrashConnectUserName("someone before");
    TMachine m;
    m.kernel.Logon();
    EXPECT_EQ(GetCrashConnectUserName(), "alice");
}

// Calls the choice of method directly, with each source of influence set by itself or against
// another, to fix which one wins.
TEST_F(KernelConnectionTest, TheMethodFollowsAttemptsSettingsConfigurationSwitchesAndCtrl)
{
    struct TCase
    {
        const char* pszName;
        int32_t iAttempt;
        bool bNextViaVtp;
        bool bForceVtp;
        std::vector<std::string> commandLine;
        bool bCtrl;
        uint32_t uiMethod;
    };
    // Attempt -1 wraps to 4294967295 when made unsigned, which is divisible by 3, and so gives
    // UDP. In the conflicts the loser would give another result: "FORCEVTP" sits on attempt 1,
    // which alone means TCP, and "Ctrl" has to beat both attempt 2 and the vtp switch. The cases
    // also cover the three prefixes a switch may have.
    const TCase cases[] = {
        {"attempt 0", 0, false, false, {}, false, kMethodUdp},
        {"attempt -1", -1, false, false, {}, false, kMethodUdp},
        {"attempt 1", 1, false, false, {}, false, kMethodTcp},
        {"attempt 2", 2, false, false, {}, false, kMethodVtp},
        {"attempt 3", 3, false, false, {}, false, kMethodUdp},
        {"next time via VTP", 0, true, false, {}, false, kMethodVtp},
        {"FORCEVTP", 1, false, true, {}, false, kMethodVtp},
        {"tcp beats udp", 0, false, false, {"-udp", "-tcp"}, false, kMethodTcp},
        {"https", 2, false, false, {"/https"}, false, kMethodTcp},
        {"https with next time via VTP", 0, true, false, {"-https"}, false, kMethodTcp},
        {"udp beats vtp", 2, false, true, {"-vtp", "-udp"}, false, kMethodUdp},
        {"vtp", 0, false, false, {"+vtp"}, false, kMethodVtp},
        {"Ctrl", 2, false, false, {"-vtp"}, true, kMethodTcp},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        SetCommandLine(c.commandLine);
        TMachine m;
        // Set on every pass, also to false, because the settings outlive the machine of the
        // previous case.
        GetSettingsZeriDarevo().SetNextTimeConnectViaVtp(c.bNextViaVtp);
        m.Connection().bForceVtp = c.bForceVtp;
        m.kernel.SetControlKeyQuery([&] { return c.bCtrl; });
        CKernelTesting::SetReconnectAttempts(m.kernel, c.iAttempt);
        m.kernel.SelectConnectionMethod();
        EXPECT_EQ(m.Connection().uiMethod, c.uiMethod);
    }
}

// Follows an attempt up to the choice of server: a name built from the method goes to the
// resolver, while a text from the command line is resolved on the spot.
TEST_F(KernelConnectionTest, TheServerIsNamedByMethodOrGivenOnTheCommandLine)
{
    struct TCase
    {
        const char* pszName;
        std::vector<std::string> commandLine;
        uint32_t uiMethod;
        std::vector<std::string> actions;
        int32_t iState;
    };
    // The text that does not resolve shows the difference in timing: the machine has fallen to
    // NULL_STATE without any time passing, whereas a failed name lookup waits a second.
    const TCase cases[] = {
        {"udp", {}, kMethodUdp, {"ResolveServerName udp.connectionserver udp 11113"}, CONNECTING},
        {"tcp", {"-tcp"}, kMethodTcp, {"ResolveServerName tcp.connectionserver tcp 443"}, CONNECTING},
        {"udp port", {"-port:5000"}, kMethodUdp, {"ResolveServerName udp.connectionserver udp 5000"}, CONNECTING},
        {"server text", {"-server:127.0.0.10", "-port:7000", "-tcp"}, kMethodTcp,
            {"ResolveServerText 127.0.0.10 7000", "ConnectToServer 127.0.0.10:7000 alice  "}, CONNECTING},
        {"server text that does not resolve", {"-server:no.such.host.test"}, kMethodUdp,
            {"ResolveServerText no.such.host.test 11113", "DisconnectP2P", "StopNatHeartbeatTest", "ReleaseServerLink"},
            NULL_STATE},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        SetCommandLine(c.commandLine);
        TMachine m;
        m.kernel.Logon();
        m.kernel.OnInternetOk();
        m.Take();
        // The configuration is reported as failed on purpose: the attempt goes on to the server
        // just as it does after a loaded one.
        m.kernel.OnWebConfigFailed();
        auto actions = m.Take().actions;
        // Drops the leading SetConnectionMethod, which the table leaves out. ContinueConnecting
        // chooses a method before anything else, so there is an entry to remove.
        actions.erase(actions.begin());
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(m.kernel.GetState(), c.iState);
    }
}

// Two different failure results are treated alike. The machine stays in CONNECTING for 999 ms and
// falls on the next one, so a name that fails at once cannot drive the retries at full speed.
TEST_F(KernelConnectionTest, AFailedResolutionReportsAfterASecond)
{
    for (const int iResult : {1, 2}) {
        SCOPED_TRACE(iResult);
        TMachine m;
        m.kernel.Logon();
        m.kernel.OnInternetOk();
        m.kernel.OnWebConfigLoaded();
        m.Take();
        CKernel::OnServerAddress(&m.kernel, "udp.connectionserver", iResult, sockaddr_in {});
        m.Run(999);
        EXPECT_EQ(m.kernel.GetState(), CONNECTING);
        m.Run(1);
        EXPECT_EQ(m.kernel.GetState(), NULL_STATE);
        const auto notes = m.Take().notes;
        // The value 466 tells the user about the address and distinguishes this fall from a plain
        // one with 0.
        EXPECT_EQ(notes, (std::vector<std::string> {"k4:466", "s0"}));
        EXPECT_TRUE(m.kernel.IsTimerSet(tmReConnect));
    }
}

// Checks the interval taken from the answer, which heartbeats announce it to the server, and
// whether the NAT heartbeat test starts, for TCP and UDP.
TEST_F(KernelConnectionTest, TheHeartbeatIntervalOfTheAnswer)
{
    struct TCase
    {
        const char* pszName;
        bool bElement;
        uint16_t uiUnit;
        int32_t iValue;
        uint32_t uiMethod;
        bool bInterrupted;
        // Interval from the web configuration in milliseconds. It matters over UDP only, where a
        // large enough value replaces the server's and takes the place of the NAT test.
        int iWebInterval;
        uint32_t uiInterval;
        std::vector<int32_t> announced; // heartbeats sent, by interval in seconds (-1: none)
        std::vector<std::string> actions;
    };
    // Units 2 to 5 are milliseconds, seconds, minutes and hours. 1193 hours are 4294800000 ms and
    // fit into 32 bits; 1194 would be 4298400000, so the default is used and announced. The same
    // happens for an unknown unit, for zero or negative values, and below 901 ms. After an
    // interrupted NAT test on UDP the interval is 5000, but the new test still starts at 20000.
    const TCase cases[] = {
        {"unit 3", true, 3, 30, kMethodTcp, false, 0, 30000, {}, {}},
        {"unit 2", true, 2, 1500, kMethodTcp, false, 0, 1500, {}, {}},
        {"unit 4", true, 4, 2, kMethodTcp, false, 0, 120000, {}, {}},
        {"unit 5", true, 5, 1, kMethodTcp, false, 0, 3600000, {}, {}},
        {"unit 9", true, 9, 30, kMethodTcp, false, 0, 20000, {20}, {}},
        {"no element", false, 0, 0, kMethodTcp, false, 0, 20000, {20}, {}},
        {"interrupted NAT test on UDP", true, 3, 30, kMethodUdp, true, 0, 5000, {5}, {"StartNatHeartbeatTest 20000"}},
        {"interrupted NAT test on TCP", true, 3, 30, kMethodTcp, true, 0, 30000, {}, {}},
        {"UDP, web 900", true, 3, 30, kMethodUdp, false, 900, 30000, {}, {"StartNatHeartbeatTest 30000"}},
        {"UDP, web 901", true, 3, 30, kMethodUdp, false, 901, 901, {0}, {}},
        {"unit 2 at the floor", true, 2, 901, kMethodTcp, false, 0, 901, {}, {}},
        {"unit 2 below the floor", true, 2, 900, kMethodTcp, false, 0, 20000, {20}, {}},
        {"value 0", true, 3, 0, kMethodTcp, false, 0, 20000, {20}, {}},
        {"negative value", true, 3, -30, kMethodTcp, false, 0, 20000, {20}, {}},
        {"hours beyond 32 bits", true, 5, 1194, kMethodTcp, false, 0, 20000, {20}, {}},
        {"hours just within 32 bits", true, 5, 1193, kMethodTcp, false, 0, 4294800000u, {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        TMachine m;
        m.Connection().uiMethod = c.uiMethod;
        m.Connection().iWebHeartbeatInterval = c.iWebInterval;
        CKernelTesting::SetNatTestInterrupted(m.kernel, c.bInterrupted);
        CVoipSignalingMessageV2 answer = Answer(101);
        answer.HasHeartbeatIntervalV1 = c.bElement;
        answer.HeartbeatIntervalV1.uiUnit = c.uiUnit;
        answer.HeartbeatIntervalV1.iValue = c.iValue;
        m.kernel.ApplyHeartbeatInterval(answer);
        EXPECT_EQ(m.kernel.GetHeartbeatInterval(), c.uiInterval);
        // The flag is used up by one log-on, over TCP too, where it had no effect on the interval.
        EXPECT_FALSE(CKernelTesting::IsNatTestInterrupted(m.kernel));
        EXPECT_TRUE(m.kernel.IsTimerSet(tmHeartbeat));
        std::vector<int32_t> announced;
        // Decodes the bytes that were really sent, so the announcement is checked as the server
        // would receive it; each record has to be a heartbeat, type 2.
        for (const auto& record : m.services.records) {
            CVoipSignalingMessageV2 sent;
            ASSERT_TRUE(sent.Decode(record.bytes.data(), static_cast<uint32_t>(record.bytes.size())));
            EXPECT_EQ(sent.Header.uiMessageType, 2u);
            announced.push_back(sent.HasHeartbeatIntervalV1 ? sent.HeartbeatIntervalV1.iValue : -1);
        }
        EXPECT_EQ(announced, c.announced);
        EXPECT_EQ(m.Take().actions, c.actions);
    }
}

// Uses an interval of ten seconds, so that several ticks fall within the one-minute wait for an
// answer.
TEST_F(KernelConnectionTest, HeartbeatsAreSentWhileAnsweredAndTheLogOnEndsAMinuteAfterAnUnansweredOne)
{
    TMachine m;
    m.Connection().uiMethod = kMethodTcp;
    CKernelTesting::SetState(m.kernel, LOGGED_ON);
    CVoipSignalingMessageV2 answer = Answer(101);
    answer.HasHeartbeatIntervalV1 = true;
    answer.HeartbeatIntervalV1.uiUnit = 3;
    answer.HeartbeatIntervalV1.iValue = 10;
    m.kernel.ApplyHeartbeatInterval(answer);
    m.Take();

    // The first tick sends a heartbeat and starts the response time-out.
    m.Run(10000);
    EXPECT_EQ(m.Take().sent, (std::vector<uint32_t> {2}));
    EXPECT_TRUE(m.kernel.IsTimerSet(tmHeartbeatResponseTimeout));
    // The answer, type 102, stops the time-out and lets the next tick send again.
    m.kernel.DispatchServerMessage(-1, *std::make_unique<CVoipSignalingMessageV2>(Answer(102)));
    EXPECT_FALSE(m.kernel.IsTimerSet(tmHeartbeatResponseTimeout));

    // This heartbeat stays unanswered, and the minute is counted from here.
    m.Run(10000);
    EXPECT_EQ(m.Take().sent, (std::vector<uint32_t> {2}));
    // Not answered: the next ticks send nothing.
    m.Run(10000);
    m.Run(10000);
    EXPECT_TRUE(m.Take().sent.empty());
    EXPECT_EQ(m.kernel.GetState(), LOGGED_ON);
    // 10000, 10000 and 39999 ms add up to 59999 since the unanswered heartbeat, and one more
    // completes the minute. Had the idle ticks restarted the time-out, the machine would still be
    // logged on.
    m.Run(39999);
    EXPECT_EQ(m.kernel.GetState(), LOGGED_ON);
    m.Run(1);
    EXPECT_EQ(m.kernel.GetState(), NULL_STATE);
    EXPECT_TRUE(m.kernel.IsTimerSet(tmReConnect));
    EXPECT_FALSE(m.kernel.IsTimerSet(tmHeartbeat));
}

// Each case starts from an interval of 30000 ms. A report of the first kind can only raise it; one
// of the second kind sets it in either direction.
TEST_F(KernelConnectionTest, TheEnginesHeartbeatReports)
{
    struct TCase
    {
        const char* pszName;
        uint32_t uiKind;
        uint32_t uiMs;
        uint32_t uiInterval;
        // Type 2 is the heartbeat that announces a changed interval, type 20 the acknowledgement.
        // The latter follows each result, even one that changes nothing.
        std::vector<uint32_t> sent;
    };
    const TCase cases[] = {
        {"time, larger", HEARTBEAT_TIME, 40000, 40000, {2}},
        {"time, smaller", HEARTBEAT_TIME, 20000, 30000, {}},
        {"time, equal", HEARTBEAT_TIME, 30000, 30000, {}},
        {"result, different", HEARTBEAT_RESULT, 25000, 25000, {2, 20}},
        {"result, same", HEARTBEAT_RESULT, 30000, 30000, {20}},
        {"other kind", INFO, 50000, 30000, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        TMachine m;
        m.Connection().uiMethod = kMethodTcp;
        CVoipSignalingMessageV2 answer = Answer(101);
        answer.HasHeartbeatIntervalV1 = true;
        answer.HeartbeatIntervalV1.uiUnit = 3;
        answer.HeartbeatIntervalV1.iValue = 30;
        m.kernel.ApplyHeartbeatInterval(answer);
        m.Take();
        CKernel::OnHeartbeatIntervalChanged(&m.kernel, c.uiKind, c.uiMs);
        EXPECT_EQ(m.kernel.GetHeartbeatInterval(), c.uiInterval);
        EXPECT_EQ(m.Take().sent, c.sent);
        if (c.uiKind == HEARTBEAT_RESULT) {
            CVoipSignalingMessageV2 ack;
            // Sends one more acknowledgement by hand and decodes the last record, to check its
            // content as well as its type.
            m.kernel.SendHeartbeatIntervalAck(static_cast<int32_t>(c.uiMs));
            const auto& bytes = m.services.records.back().bytes;
            ASSERT_TRUE(ack.Decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
            // Unit 2 is milliseconds, so the value goes back to the server exactly as reported,
            // with no rounding to seconds.
            EXPECT_EQ(ack.HeartbeatIntervalV1.uiUnit, 2);
            EXPECT_EQ(static_cast<uint32_t>(ack.HeartbeatIntervalV1.iValue), c.uiMs);
            m.Take();
        }
    }
}

// A send to the server can push the next heartbeat back, since it shows activity by itself. Only
// an ordinary message with the flag set does so; a heartbeat does not.
TEST_F(KernelConnectionTest, ServerSendsReArmTheHeartbeatOnlyWithTheFlagInModeTwo)
{
    struct TCase
    {
        bool bRearm;
        uint32_t uiType;
        bool bMoved;
    };
    for (const TCase& c : {TCase {true, 16, true}, TCase {false, 16, false}, TCase {true, 2, false}}) {
        SCOPED_TRACE(std::to_string(c.bRearm) + " " + std::to_string(c.uiType));
        TMachine m;
        m.Connection().uiMethod = kMethodTcp;
        CVoipSignalingMessageV2 answer = Answer(101);
        answer.HasHeartbeatIntervalV1 = true;
        answer.HeartbeatIntervalV1.uiUnit = 3;
        answer.HeartbeatIntervalV1.iValue = 10;
        m.kernel.ApplyHeartbeatInterval(answer);
        m.kernel.SetHeartbeatRearm(c.bRearm);
        // Nine of the ten seconds pass before the send. If the send re-arms the timer, the next
        // heartbeat is due at 19 seconds, otherwise at 10.
        m.ticks.Advance(9000);
        // The fake engine sends mode 1 as mode 2.
        if (c.uiType == 2)
            m.kernel.SendHeartbeat(5000);
        else
            m.kernel.SendUserStatus(3);
        // Discards the message just sent, so that only a heartbeat from the timer can show up
        // below.
        m.Take();
        m.Run(1000);
        // Ten seconds after the start: silence means that the heartbeat was moved.
        EXPECT_EQ(m.Take().sent.empty(), c.bMoved);
    }
}

// The failure is both returned and posted as a server error. The caller finds the machine already
// in NULL_STATE with a retry armed when the call comes back.
TEST_F(KernelConnectionTest, ARefusedSendPostsServerError)
{
    TMachine m;
    CKernelTesting::SetState(m.kernel, LOGGED_ON);
    m.services.bSendFails = true;
    EXPECT_FALSE(m.kernel.SendUserStatus(3));
    EXPECT_EQ(m.kernel.GetState(), NULL_STATE);
    EXPECT_TRUE(m.kernel.IsTimerSet(tmReConnect));
}

// The refused send happens while the log-on is being entered. If it went unnoticed, the machine
// would sit in LOGGING_ON waiting for the answer to a message that never left.
TEST_F(KernelConnectionTest, ALogOnThatCannotBeSentRetriesInsteadOfWaiting)
{
    TMachine m;
    CKernelTesting::SetState(m.kernel, CONNECTING);
    m.services.bSendFails = true;
    m.kernel.PostEvent(evCONNECT_OK);
    EXPECT_EQ(m.kernel.GetState(), NULL_STATE);
    EXPECT_TRUE(m.kernel.IsTimerSet(tmReConnect));
}

TEST_F(KernelConnectionTest, TheServerTimeoutReportOnlyUnderItsFourConditions)
{
    struct TCase
    {
        const char* pszName;
        bool bSuspended;
        int32_t iAttempts;
        uint32_t uiMethod;
        uint32_t uiSinceFailMs;
        bool bMail;
        bool bReport;
    };
    // The first case meets all conditions, and each of the others breaks just one. The window is
    // 20 seconds and exclusive: 19999 ms after the failure still reports, 20000 does not.
    const TCase cases[] = {
        {"all four", false, 1, kMethodUdp, 19999, true, true},
        {"suspended", true, 1, kMethodUdp, 1000, true, false},
        {"second attempt", false, 2, kMethodUdp, 1000, true, false},
        {"tcp", false, 1, kMethodTcp, 1000, true, false},
        {"too late", false, 1, kMethodUdp, 20000, true, false},
        {"not asked for", false, 1, kMethodUdp, 1000, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CRecordingErrorReportSink sink;
        TMachine m;
        m.Connection().uiMethod = c.uiMethod;
        m.Connection().bMailHeartbeatFail = c.bMail;
        CKernelTesting::SetState(m.kernel, LOGGED_ON);
        // Fixes the moment of the log-on and, as the answer has no interval, stores the default of
        // 20000, which is the interval the report must name.
        m.kernel.ApplyHeartbeatInterval(Answer(101));
        // The heartbeat is stopped and the response time-out started by hand, so that the leap in
        // time below leads to the time-out and not to further heartbeats.
        m.kernel.StopTimer(tmHeartbeat);
        m.kernel.StartTimer(tmHeartbeatResponseTimeout);
        // Together with the minute that follows, the log-on has lasted 3783000 ms, which is 1
        // hour, 3 minutes and 3 seconds, the 01:03:03 of the report.
        m.ticks.Advance(3723000);
        m.Run(60000);
        ASSERT_EQ(m.kernel.GetState(), NULL_STATE);
        m.ticks.Advance(c.uiSinceFailMs);
        // Set after the failure and before the reconnect, because the flag is read, and then
        // cleared, when the connection stands again.
        CKernel::SetSystemSuspended(c.bSuspended);
        CKernelTesting::SetState(m.kernel, CONNECTING);
        CKernelTesting::SetReconnectAttempts(m.kernel, c.iAttempts);
        // The check runs when the server can be reached again, since nothing could be reported at
        // the moment of the failure.
        m.kernel.PostEvent(evCONNECT_OK);
        const auto reports = sink.GetReports();
        ASSERT_EQ(reports.size(), c.bReport ? 1u : 0u);
        if (c.bReport) {
            EXPECT_EQ(reports[0].sSubject, "Server Timeout");
            EXPECT_EQ(reports[0].sText, "Heartbeat interval at failtime:20000 ms\r\nOnline time:0 days 01:03:03");
        }
        m.Take();
    }
}

// A call that counts as active for as long as it is registered and records how it was told to end.
// The kind can be changed to show which owners hold up the kernel.
class CActiveCall : public CP2PReference
{
public:
    explicit CActiveCall(int32_t iKind = kindCall)
        : CP2PReference(iKind)
    {
    }
    bool IsActive() const override { return true; }
    void OnHangupAll(uint32_t uiReason, bool bEndClick2Calls) override
    {
        ++iEnded;
        uiHangupReason = uiReason;
        bClick2CallsEnded = bEndClick2Calls;
    }
    void OnTimer(uintptr_t) override {}
    std::string GetTimerName(uintptr_t) const override { return {}; }
    int iEnded = 0;
    uint32_t uiHangupReason = 0;
    // Starts as true, so a false afterwards can only come from OnHangupAll.
    bool bClick2CallsEnded = true;
};

// While a call is active the kernel stays logged on over the old proxy and asks again every
// minute. The first expiry finds the call still there and arms the timer once more; the second
// finds it gone and moves on.
TEST_F(KernelConnectionTest, AProxyThatWantsToStopWaitsForTheCalls)
{
    TMachine m;
    m.Connection().uiMethod = kMethodVtp;
    CActiveCall call;
    m.services.owners[3] = &call;
    CKernelTesting::SetState(m.kernel, LOGGED_ON);
    m.kernel.ProxyWantsToStop();
    EXPECT_EQ(m.kernel.GetState(), LOGGED_ON);
    EXPECT_TRUE(m.Take().actions.empty());
    m.Run(60000);
    EXPECT_EQ(m.kernel.GetState(), LOGGED_ON);
    EXPECT_TRUE(m.kernel.IsTimerSet(tmVtpProxyWantsToStop));
    // Removing the owner does not move the machine by itself; the change is noticed when the timer
    // next expires.
    m.services.owners.clear();
    m.Run(60000);
    EXPECT_EQ(m.kernel.GetState(), CHECKING_INTERNET);
    const auto actions = m.Take().actions;
    // The old session and transport are gone before the new attempt starts, so that attempt has to
    // bring up a fresh transport.
    EXPECT_EQ(actions, (std::vector<std::string> {"CloseSession", "CancelVtp", "DisconnectP2P",
                           "RefreshAdapterAddress", "StartInternetTest"}));
}

// Being active is not enough to delay the change: owners of these two kinds are passed over, so
// the new attempt starts at once and no timer is armed.
TEST_F(KernelConnectionTest, AProxyThatWantsToStopWaitsForNoChatAndNoClickToCall)
{
    for (const int32_t iKind : {CP2PReference::kindSession, CP2PReference::kindClick2Call}) {
        SCOPED_TRACE(iKind);
        TMachine m;
        m.Connection().uiMethod = kMethodVtp;
        CActiveCall owner(iKind);
        m.services.owners[3] = &owner;
        CKernelTesting::SetState(m.kernel, LOGGED_ON);
        m.kernel.ProxyWantsToStop();
        EXPECT_EQ(m.kernel.GetState(), CHECKING_INTERNET);
        EXPECT_FALSE(m.kernel.IsTimerSet(tmVtpProxyWantsToStop));
    }
}

// The call is hung up once, with reason 22 and with click-to-call owners spared. Because the user
// asked for the log-off, no retry is armed.
TEST_F(KernelConnectionTest, LogoffEndsTheCallsThenLogsOff)
{
    TMachine m;
    CActiveCall call;
    m.services.owners[3] = &call;
    CKernelTesting::SetState(m.kernel, LOGGED_ON);
    m.kernel.Logoff(0, "Bye");
    EXPECT_EQ(call.iEnded, 1);
    EXPECT_EQ(call.uiHangupReason, 22u);
    EXPECT_FALSE(call.bClick2CallsEnded);
    EXPECT_EQ(m.kernel.GetState(), NULL_STATE);
    const auto seen = m.Take();
    EXPECT_EQ(seen.sent, (std::vector<uint32_t> {4}));
    EXPECT_EQ(seen.notes, (std::vector<std::string> {"k4:0", "s0"}));
    EXPECT_FALSE(m.kernel.IsTimerSet(tmReConnect));
}

// Compares the country of the answer with the one that needs VTP and stores the result for the
// next attempt. Country 49 sets the choice, 44 clears an earlier one, and an answer without a
// country leaves it as it was, which is why the third case starts from true.
TEST_F(KernelConnectionTest, LogonOkWithACountryRemembersWhetherItNeedsVtp)
{
    struct TCase
    {
        bool bCountry;
        uint16_t uiCountry;
        bool bBefore;
        bool bAfter;
    };
    for (const TCase& c : {TCase {true, 49, false, true}, TCase {true, 44, true, false}, TCase {false, 0, true, true}}) {
        SCOPED_TRACE(c.uiCountry);
        TMachine m;
        m.Connection().uiVtpCountry = 49;
        CKernelTesting::SetState(m.kernel, LOGGING_ON);
        GetSettingsZeriDarevo().SetNextTimeConnectViaVtp(c.bBefore);
        CVoipSignalingMessageV2 answer = Answer(101);
        answer.HasCountryV1 = c.bCountry;
        answer.CountryV1.uiCountry = c.uiCountry;
        m.kernel.PostEventWithMessage(evLOGON_OK, answer);
        EXPECT_EQ(GetSettingsZeriDarevo().GetNextTimeConnectViaVtp(), c.bAfter);
    }
}

// A log-off that precedes a registration goes through LOGGING_OFF instead of falling at once, and
// it must neither cut off an open session nor wait for ever.
TEST_F(KernelConnectionTest, LoggingOffIsBoundedAndARegistrationConnectsAfterwards)
{
    TMachine m;
    // One call is still open, so the log-off message is held back; the check after the event finds
    // nothing sent.
    m.services.connection.uiCallIds = 1;
    CKernelTesting::SetState(m.kernel, LOGGED_ON);
    m.kernel.SetRegistrationRequested(true);
    const TLogoffReason reason {7, "register"};
    m.kernel.PostEventWithData(evLOGOFF, &reason);
    EXPECT_EQ(m.kernel.GetState(), LOGGING_OFF);
    EXPECT_TRUE(m.Take().sent.empty());
    m.services.connection.uiCallIds = 0;
    // With the last call gone, the end of the session releases the message.
    m.kernel.PostEvent(evSESSION_ENDED);
    EXPECT_EQ(m.Take().sent, (std::vector<uint32_t> {4}));
    // The five seconds count from entering LOGGING_OFF. Their expiry is treated like a confirmed
    // log-off, and the requested registration then starts a new attempt.
    m.Run(4999);
    EXPECT_EQ(m.kernel.GetState(), LOGGING_OFF);
    m.Run(1);
    EXPECT_EQ(m.kernel.GetState(), CHECKING_INTERNET);
}

TEST_F(KernelConnectionTest, EnteringTheCurrentStateDoesNothing)
{
    TMachine m;
    CKernelTesting::SetState(m.kernel, CONNECTING);
    // CONFIG_LOADED with a server text enters CONNECTING again.
    SetCommandLine({"-server:127.0.0.10"});
    // ContinueConnecting sets CONNECTING although the machine is already in it. No "s2" may
    // appear, because the windows are told of changes only.
    m.kernel.PostEvent(evCONFIG_LOADED);
    const auto seen = m.Take();
    EXPECT_TRUE(seen.notes.empty());
}

} // namespace
} // namespace Zeq::Ng
