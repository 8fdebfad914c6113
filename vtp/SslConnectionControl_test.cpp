#include "vtp/SslConnectionControl.h"

#include "framework/messaging/ByteOrder.h"
#include "vtp/ConnectionStates.h"
#include "vtp/TestConfiguration.h"
#include "vtp/VtpSslTransport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace Zav {
namespace {

using C = CSslConnectionControl;
using Zeq::Ng::Connections::Zav::CPASClientMessage;
using TBytes = std::vector<uint8_t>;

constexpr int kHandle = 9;

class CFakeTimers : public IOs_ApplicationTimers
{
public:
    void SetTimer(int iTimerId, unsigned uiIntervalMs, IApplicationTimers*) override { armed[iTimerId] = uiIntervalMs; }
    void KillTimer(int iTimerId, IApplicationTimers*) override { armed.erase(iTimerId); }
    bool IsArmed(int iTimerId) const { return armed.count(iTimerId) != 0; }
    std::map<int, unsigned> armed;
};

class CFakeConnector : public IOs_SslConnector
{
public:
    bool Connect(const std::string& sHost, int iPort, const std::string& sServiceName, int, int* piHandle,
        std::string* psError, ISslConnector*) override
    {
        connects.push_back(sHost + ":" + std::to_string(iPort) + " " + sServiceName);
        if (!bAccept) {
            *psError = "refused here";
            return false;
        }
        *piHandle = kHandle;
        return true;
    }
    bool Write(int, const void* pData, int iLength, std::string*) override
    {
        const auto* p = static_cast<const uint8_t*>(pData);
        writes.emplace_back(p, p + iLength);
        return true;
    }
    // Writes go out at once here.
    size_t GetUnsentBytes(int) override { return 0; }
    bool Disconnect(int, std::string* psText) override
    {
        disconnects.push_back(*psText);
        return true;
    }
    bool bAccept = true;
    std::vector<std::string> connects;
    std::vector<TBytes> writes;
    std::vector<std::string> disconnects;
};

class CFakePortTest : public IUdpPortTestContext
{
public:
    void SetListener(IUdpPortTest*) override { }
    void Start(const std::string&, bool bFirstAttempt) override
    {
        iAttempts = bFirstAttempt ? 1 : iAttempts + 1;
        ++iStarts;
    }
    void Stop() override { ++iStops; }
    int GetAttempts() const override { return iAttempts; }
    int GetResultPort() const override { return 443; }
    int iAttempts = 0;
    int iStarts = 0;
    int iStops = 0;
};

class CFakeRateTest : public IUdpRateTestContext
{
public:
    void SetListener(IUdpRateTest*) override { }
    bool Start(const std::string&, int iPort) override
    {
        iStartedPort = iPort;
        return bStarts;
    }
    void Stop() override { }
    int GetPort() const override { return iStartedPort; }
    bool bStarts = true;
    int iStartedPort = 0;
};

// The control's owner and log, as text lines.
class CRecorder : public ISslConnectionControl, public ISslConnectionControlLog
{
public:
    void ProxyOperational(int iDelay) override { lines.push_back("operational " + std::to_string(iDelay)); }
    void ConnectFailed(int iCode, const std::string& sReason) override
    {
        lines.push_back("connect failed " + std::to_string(iCode) + " " + sReason);
    }
    void ConnectionLost(int iCode, const std::string& sReason) override
    {
        lines.push_back("lost " + std::to_string(iCode) + " " + sReason);
    }
    void PreferredWan(int iWan) override { lines.push_back("wan " + std::to_string(iWan)); }
    void ProxyWantsToStop() override { lines.push_back("wants to stop"); }
    void Log(const std::string& sLine) override { logs.push_back(sLine); }
    std::vector<std::string> lines;
    std::vector<std::string> logs;
};

// The frame of a control message as the proxy sends it.
TBytes ControlFrame(CVTPClientMessage::EMessageType eType, int iSession)
{
    CVTPClientMessage message;
    message.SetMessageType(eType);
    message.SetSessionNumber(iSession);
    message.Encode();
    TBytes frame(5);
    Zeq::Ng::Messaging::WriteUInt32(frame.data() + 1, message.GetEncodedLength());
    const uint8_t* pEncoded = message.GetEncodedData() + message.GetTotalLength() - message.GetEncodedLength();
    frame.insert(frame.end(), pEncoded, pEncoded + message.GetEncodedLength());
    return frame;
}

using TEvent = std::function<void(C::Sm&, C&)>;

// Every event, raised on a state for a control with fixed arguments: codes
// 1 and reason texts "r" ("Disconnected0" with code 0).
const std::map<std::string, TEvent>& Events()
{
    static const std::map<std::string, TEvent> events = {
        {"Start", [](C::Sm& s, C& c) { s.Start(c); }},
        {"EchoResponse", [](C::Sm& s, C& c) { const uint8_t d[5] = {}; s.EchoResponse(c, d, 5); }},
        {"EchoTimerFired", [](C::Sm& s, C& c) { s.EchoTimerFired(c); }},
        {"LastPacketOutEchoTimerFired", [](C::Sm& s, C& c) { s.LastPacketOutEchoTimerFired(c); }},
        {"PasResponseTimerFired", [](C::Sm& s, C& c) { s.PasResponseTimerFired(c); }},
        {"PasConnected", [](C::Sm& s, C& c) { s.PasConnected(c); }},
        {"PasConnectError", [](C::Sm& s, C& c) { s.PasConnectError(c, "r"); }},
        {"PasConnectRefused", [](C::Sm& s, C& c) { s.PasConnectRefused(c); }},
        {"IdleReportTimerFired", [](C::Sm& s, C& c) { s.IdleReportTimerFired(c, "t"); }},
        {"SessionRetryTimerFired", [](C::Sm& s, C& c) { s.SessionRetryTimerFired(c); }},
        {"ConnectTimerFired", [](C::Sm& s, C& c) { s.ConnectTimerFired(c); }},
        {"ConnectError", [](C::Sm& s, C& c) { s.ConnectError(c, 1, "r"); }},
        {"Connected", [](C::Sm& s, C& c) { s.Connected(c); }},
        {"Disconnected", [](C::Sm& s, C& c) { s.Disconnected(c, 1, "r"); }},
        {"PasResponse", [](C::Sm& s, C& c) { s.PasResponse(c); }},
        {"PasReject", [](C::Sm& s, C& c) { s.PasReject(c, "r"); }},
        {"PasSessionEnded", [](C::Sm& s, C& c) { s.PasSessionEnded(c); }},
        {"ShutdownReqFromProxy", [](C::Sm& s, C& c) { s.ShutdownReqFromProxy(c); }},
        {"Stop", [](C::Sm& s, C& c) { s.Stop(c); }},
        {"Cancel", [](C::Sm& s, C& c) { s.Cancel(c); }},
        {"NoMoreActiveSessions", [](C::Sm& s, C& c) { s.NoMoreActiveSessions(c); }},
        {"UdpPortTestFailed", [](C::Sm& s, C& c) { s.UdpPortTestFailed(c); }},
        {"UdpPortTestSuccess", [](C::Sm& s, C& c) { s.UdpPortTestSuccess(c); }},
        {"UdpRateTestFailed", [](C::Sm& s, C& c) { s.UdpRateTestFailed(c, "r"); }},
        {"UdpRateTestSuccess", [](C::Sm& s, C& c) { s.UdpRateTestSuccess(c); }},
        {"Disconnected0", [](C::Sm& s, C& c) { s.Disconnected(c, 0, "r"); }},
    };
    return events;
}

// The 30 states by their name texts.
C::Sm& StateNamed(const std::string& sName)
{
    static const std::map<std::string, C::Sm*> states = {
        {"Idle", &statemachine::Sm_Idle::GetInstance()},
        {"IdleWaitReportTimer", &statemachine::Sm_IdleWaitReportTimer::GetInstance()},
        {"ProxyConnecting", &statemachine::Sm_ProxyConnecting::GetInstance()},
        {"Sm_UdpProxyPortTest", &statemachine::Sm_UdpProxyPortTest::GetInstance()},
        {"Sm_UdpProxyRateTest", &statemachine::Sm_UdpProxyRateTest::GetInstance()},
        {"Sm_ProxyProbing", &statemachine::Sm_ProxyProbing::GetInstance()},
        {"Sm_ProxyPasConnecting", &statemachine::Sm_ProxyPasConnecting::GetInstance()},
        {"Sm_ProxyWaitingOnPas", &statemachine::Sm_ProxyWaitingOnPas::GetInstance()},
        {"Sm_ProxyWaitRetryPas", &statemachine::Sm_ProxyWaitRetryPas::GetInstance()},
        {"Sm_PasDisconnecting", &statemachine::Sm_PasDisconnecting::GetInstance()},
        {"Sm_ProxyOperational", &statemachine::Sm_ProxyOperational::GetInstance()},
        {"Sm_ProxyWaitForSessionsToClear", &statemachine::Sm_ProxyWaitForSessionsToClear::GetInstance()},
        {"Sm_ProxyStoppingOperational", &statemachine::Sm_ProxyStoppingOperational::GetInstance()},
        {"Sm_ProxyStoppingNotOperational", &statemachine::Sm_ProxyStoppingNotOperational::GetInstance()},
        {"ProxyDisconnecting", &statemachine::Sm_ProxyDisconnecting::GetInstance()},
        {"Sm_ProxyDisconnectingRejected", &statemachine::Sm_ProxyDisconnectingRejected::GetInstance()},
        {"EmergencyConnecting", &statemachine::Sm_EmergencyConnecting::GetInstance()},
        {"Sm_EmergencyPasConnecting", &statemachine::Sm_EmergencyPasConnecting::GetInstance()},
        {"Sm_EmergencyWaitingOnPas", &statemachine::Sm_EmergencyWaitingOnPas::GetInstance()},
        {"Sm_EmergencyWaitRetryPas", &statemachine::Sm_EmergencyWaitRetryPas::GetInstance()},
        {"Sm_EmergencyPasDisconnecting", &statemachine::Sm_EmergencyPasDisconnecting::GetInstance()},
        {"Sm_EmergencyDisconnecting", &statemachine::Sm_EmergencyDisconnecting::GetInstance()},
        {"Sm_EmergencyDisconnectingRejected", &statemachine::Sm_EmergencyDisconnectingRejected::GetInstance()},
        {"Sm_EnforcedConnecting", &statemachine::Sm_EnforcedConnecting::GetInstance()},
        {"Sm_EnforcedPasConnecting", &statemachine::Sm_EnforcedPasConnecting::GetInstance()},
        {"Sm_EnforcedWaitingOnPas", &statemachine::Sm_EnforcedWaitingOnPas::GetInstance()},
        {"Sm_EnforceWaitRetryPas", &statemachine::Sm_EnforcedWaitRetryPas::GetInstance()},
        {"Sm_EnforcedPasDisconnecting", &statemachine::Sm_EnforcedPasDisconnecting::GetInstance()},
        {"Sm_EnforcedDisconnecting", &statemachine::Sm_EnforcedDisconnecting::GetInstance()},
        {"Sm_EnforcedDisconnectingRejected", &statemachine::Sm_EnforcedDisconnectingRejected::GetInstance()},
    };
    return *states.at(sName);
}

class ConnectionControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        configuration.proxies = {{"127.0.0.2", "proxy.test"}, {"127.0.0.3", "proxy.test"}};
        configuration.emergencyProxies = {{"127.0.0.9", "emergency.test"}};
        Init(control);
    }
    C::TLinks Links()
    {
        C::TLinks links;
        links.pConfiguration = &configuration;
        links.pUtcTime = &clock;
        links.pTimers = &timers;
        links.pConnector = &connector;
        links.pPortTest = &portTest;
        links.pRateTest = &rateTest;
        return links;
    }
    void Init(C& target) { target.Init(Links(), &recorder, &recorder, {5, 1, 23, "ZeriDarevo"}); }
    void Fire(C::ETimer eTimer)
    {
        ASSERT_TRUE(timers.IsArmed(eTimer)) << eTimer;
        timers.armed.erase(eTimer);
        control.OnTimer(eTimer);
    }
    void Feed(const TBytes& bytes) { control.DataReceived(kHandle, nullptr, bytes.data(), static_cast<unsigned>(bytes.size())); }
    // The echo data of the last frame written, when it is an echo request.
    TBytes LastProbe()
    {
        const TBytes& frame = connector.writes.back();
        CVTPClientMessage message;
        EXPECT_TRUE(message.Decode(frame.data() + 5, static_cast<uint32_t>(frame.size() - 5)));
        EXPECT_EQ(message.messageType.eMessageType.Get(), CVTPClientMessage::EchoDataRequest);
        const auto& data = message.echoData.cData;
        return TBytes(data.GetData(), data.GetData() + data.GetLength());
    }
    // From Start to the beginning of probing.
    void ReachProbing()
    {
        control.Start();
        ASSERT_STREQ(control.GetStateName(), "ProxyConnecting");
        control.Connected(kHandle, nullptr);
        control.UdpPortTestSuccess(443);
        control.UdpRateTestSuccess(20, 0, 0, 30);
        ASSERT_STREQ(control.GetStateName(), "Sm_ProxyProbing");
    }
    // Answers every probe after iRoundtripMs; true when the run passed.
    void AnswerProbes(uint32_t uiRoundtripMs)
    {
        for (int i = 0; i < control.GetProbePackets(); ++i) {
            const TBytes probe = LastProbe();
            configuration.uiMilliseconds += uiRoundtripMs;
            control.EchoResponse(kHandle, probe.data(), static_cast<unsigned>(probe.size()));
            if (i + 1 < control.GetProbePackets()) {
                Fire(C::EchoTimer);
            }
        }
    }
    // The PAS channel's number once its session was requested.
    int PasChannel() const { return control.m_iPasChannel; }
    void PasSessionEndsByProxy() { Feed(ControlFrame(CVTPClientMessage::EndSession, PasChannel())); }

    Testing::CTestConfiguration configuration;
    Testing::CTestClock clock;
    CFakeTimers timers;
    CFakeConnector connector;
    CFakePortTest portTest;
    CFakeRateTest rateTest;
    CRecorder recorder;
    C control;
};

TEST_F(ConnectionControlTest, AStartReachesOperationThroughProbingAndThePasExchange)
{
    ReachProbing();
    EXPECT_EQ(connector.connects, std::vector<std::string> {"127.0.0.2:443 proxy.test"});
    EXPECT_EQ(control.GetProbePackets(), 50);
    EXPECT_EQ(LastProbe().size(), 42u);
    EXPECT_EQ(timers.armed.at(C::EchoTimer), 20u);
    AnswerProbes(90);
    ASSERT_STREQ(control.GetStateName(), "Sm_ProxyPasConnecting");
    const TProxyFailedInfo* pRecord = control.GetFailures().Find("127.0.0.2");
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->iConnectStatus, 1);
    EXPECT_EQ(pRecord->iMeasuredDelay, 4500);
    EXPECT_EQ(pRecord->iMaxDelay, 5000);
    EXPECT_EQ(pRecord->iUdpRateTestAvgRttMs, 30);

    control.OnConnected(&control.GetProtocol().GetChannel(static_cast<unsigned>(PasChannel())), nullptr);
    ASSERT_STREQ(control.GetStateName(), "Sm_ProxyWaitingOnPas");
    EXPECT_EQ(timers.armed.at(C::PasResponseTimer), 5000u);
    CPASClientMessage response;
    response.SetMessageType(CPASClientMessage::CMessageType::PasInfoResponse);
    response.options.GetElement(0u).sName.Set("Proxy_GroupSize");
    response.options.GetElement(0u).sValue.Set("4");
    response.Encode();
    const uint8_t* pEncoded = response.GetEncodedData() + response.GetTotalLength() - response.GetEncodedLength();
    control.OnData(nullptr, nullptr, pEncoded, response.GetEncodedLength());
    ASSERT_STREQ(control.GetStateName(), "Sm_PasDisconnecting");
    EXPECT_EQ(configuration.settings["Proxy_GroupSize"], "4");
    control.PreferredWanUpdate(2);
    PasSessionEndsByProxy();
    ASSERT_STREQ(control.GetStateName(), "Sm_ProxyOperational");
    EXPECT_EQ(recorder.lines, (std::vector<std::string> {"operational 90", "wan 2"}));
    EXPECT_TRUE(recorder.logs.empty());
}

TEST_F(ConnectionControlTest, ProbeRunsPassOnTheSumAndTheLargestRoundTrip)
{
    const struct {
        uint32_t uiRoundtrip;
        const char* pszMaxDelaySetting;
        bool bPassed;
        int iMaxDelay;
    } cases[] = {
        {90, nullptr, true, 5000},
        {110, nullptr, false, 5000},
        {90, "5", false, 20},
        {90, "99999", true, 20000},
    };
    for (const auto& c : cases) {
        SetUp();
        configuration.settings.clear();
        if (c.pszMaxDelaySetting != nullptr) {
            configuration.settings["Proxy_ProbeMaxAllowedDelayMs"] = c.pszMaxDelaySetting;
        }
        ReachProbing();
        AnswerProbes(c.uiRoundtrip);
        EXPECT_STREQ(control.GetStateName(), c.bPassed ? "Sm_ProxyPasConnecting" : "ProxyDisconnecting");
        EXPECT_EQ(connector.disconnects.empty(), c.bPassed);
        const TProxyFailedInfo* pRecord = control.GetFailures().Find("127.0.0.2");
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(pRecord->iConnectStatus, c.bPassed ? 1 : 2) << c.uiRoundtrip;
        EXPECT_EQ(pRecord->iMaxDelay, c.iMaxDelay);
        connector.disconnects.clear();
        control.Disconnected(kHandle, nullptr, 0, "closed");
    }
}

TEST_F(ConnectionControlTest, ProbeSettingsAreClamped)
{
    const struct {
        const char* pszPackets;
        const char* pszPayload;
        int iPackets;
        int iPayload;
    } cases[] = {
        {nullptr, nullptr, 50, 42},
        {"0", "1000", 1, 256},
        {"5000", "4", 3000, 5},
        {"300", "-7", 300, 5},
    };
    for (const auto& c : cases) {
        configuration.settings.clear();
        if (c.pszPackets != nullptr) {
            configuration.settings["Proxy_NrOfProbePackets"] = c.pszPackets;
            configuration.settings["Proxy_ProbePayloadBytes"] = c.pszPayload;
        }
        control.SetupProbing();
        EXPECT_EQ(control.GetProbePackets(), c.iPackets);
        EXPECT_EQ(control.GetProbePayloadBytes(), c.iPayload);
    }
}

TEST_F(ConnectionControlTest, MoreThan255ProbesEndOnTheLastAnswer)
{
    configuration.settings["Proxy_NrOfProbePackets"] = "300";
    ReachProbing();
    // An answer shorter than a probe's content is dropped.
    const uint8_t shortAnswer[] = {1, 2};
    control.EchoResponse(kHandle, shortAnswer, 2);
    AnswerProbes(1);
    EXPECT_STREQ(control.GetStateName(), "Sm_ProxyPasConnecting");
    EXPECT_EQ(control.GetFailures().Find("127.0.0.2")->iMeasuredDelay, 300);
    EXPECT_TRUE(recorder.logs.empty());
}

TEST_F(ConnectionControlTest, ThePortTestFailingTwiceLeadsToProbing)
{
    control.Start();
    control.Connected(kHandle, nullptr);
    EXPECT_EQ(portTest.iStarts, 1);
    control.UdpPortTestFailed("Test Timer Fired");
    EXPECT_EQ(portTest.iStarts, 2);
    EXPECT_STREQ(control.GetStateName(), "Sm_UdpProxyPortTest");
    control.UdpPortTestFailed("Test Timer Fired");
    EXPECT_STREQ(control.GetStateName(), "Sm_ProxyProbing");
    EXPECT_EQ(control.GetFailures().Find("127.0.0.2")->iUdpPortTestResult, 1);
}

TEST_F(ConnectionControlTest, ASilentPasServerThreeTimesStillGivesOperation)
{
    ReachProbing();
    AnswerProbes(10);
    for (int iAttempt = 0; iAttempt < 3; ++iAttempt) {
        ASSERT_STREQ(control.GetStateName(), "Sm_ProxyPasConnecting") << iAttempt;
        control.OnConnected(&control.GetProtocol().GetChannel(static_cast<unsigned>(PasChannel())), nullptr);
        Fire(C::PasResponseTimer);
        // The client's close is confirmed by the proxy; the session count drops to zero.
        PasSessionEndsByProxy();
        ASSERT_STREQ(control.GetStateName(), "Sm_ProxyWaitRetryPas");
        EXPECT_EQ(timers.armed.at(C::SessionRetryTimer), 5000u);
        Fire(C::SessionRetryTimer);
    }
    EXPECT_STREQ(control.GetStateName(), "Sm_ProxyOperational");
    EXPECT_EQ(recorder.lines, std::vector<std::string> {"operational 10"});
}

TEST_F(ConnectionControlTest, StopWithVoiceSessionsWaitsForThemToEnd)
{
    ReachProbing();
    AnswerProbes(10);
    control.OnConnected(&control.GetProtocol().GetChannel(static_cast<unsigned>(PasChannel())), nullptr);
    Fire(C::PasResponseTimer);
    PasSessionEndsByProxy();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            control.OnConnected(&control.GetProtocol().GetChannel(static_cast<unsigned>(PasChannel())), nullptr);
            Fire(C::PasResponseTimer);
            PasSessionEndsByProxy();
        }
        Fire(C::SessionRetryTimer);
    }
    ASSERT_STREQ(control.GetStateName(), "Sm_ProxyOperational");

    class CVoice : public IVtpClientProtocolRxRtp
    {
    public:
        void OnRxRtpClosed(TVtpChannel*, void*, int, const std::string&) override { ++iClosed; }
        void OnRxRtpData(TVtpChannel*, void*, uint16_t, uint32_t, const uint8_t*, unsigned) override { }
        int iClosed = 0;
    } voice;
    TVtpChannel* pFirst = nullptr;
    TVtpChannel* pSecond = nullptr;
    std::string sError;
    ASSERT_TRUE(control.OpenRtpSession(nullptr, "127.0.0.12", 5004, 8, 160, 33, &voice, &pFirst, sError));
    ASSERT_TRUE(control.OpenRtpSession(nullptr, "127.0.0.12", 5006, 8, 160, 33, &voice, &pSecond, sError));
    control.Stop();
    EXPECT_STREQ(control.GetStateName(), "Sm_ProxyWaitForSessionsToClear");
    EXPECT_TRUE(connector.disconnects.empty());
    Feed(ControlFrame(CVTPClientMessage::EndSession, pFirst->btChannel));
    EXPECT_TRUE(connector.disconnects.empty());
    Feed(ControlFrame(CVTPClientMessage::EndSession, pSecond->btChannel));
    EXPECT_EQ(connector.disconnects, std::vector<std::string> {"Normal stop procedure"});
    EXPECT_EQ(voice.iClosed, 2);
    control.Disconnected(kHandle, nullptr, 0, "closed");
    EXPECT_STREQ(control.GetStateName(), "Idle");
    EXPECT_EQ(recorder.lines.back(), "lost 0 closed");
    EXPECT_FALSE(control.OpenRtpSession(nullptr, "127.0.0.12", 5004, 8, 160, 33, &voice, &pFirst, sError));
    EXPECT_EQ(sError, "No proxy operational");
}

TEST_F(ConnectionControlTest, ProxySelectionFailuresAreReportedByTheIdleTimer)
{
    // Enforced first, once.
    configuration.SetEnforcedProxy("127.0.0.5", "enforced.test");
    connector.bAccept = false;
    control.Start();
    EXPECT_STREQ(control.GetStateName(), "IdleWaitReportTimer");
    EXPECT_TRUE(recorder.lines.empty());
    control.Start();
    EXPECT_EQ(recorder.logs, std::vector<std::string> {
        "Zav::CSslConnectionControl::Sm::Start event not handled in state IdleWaitReportTimer"});
    EXPECT_EQ(timers.armed.at(C::IdleReportTimer), 10u);
    Fire(C::IdleReportTimer);
    EXPECT_EQ(recorder.lines, std::vector<std::string> {
        "connect failed -1 Could not create a connection to enforced proxy 127.0.0.5 reason refused here"});
    EXPECT_EQ(connector.connects.front(), "127.0.0.5:443 enforced.test");

    // Then the normal list; an empty one leads to the emergency list.
    connector.bAccept = true;
    configuration.proxies.clear();
    C empty;
    Init(empty);
    empty.Start();
    EXPECT_STREQ(empty.GetStateName(), "EmergencyConnecting");
    EXPECT_EQ(connector.connects.back(), "127.0.0.9:443 emergency.test");
    empty.ConnectError(0, nullptr, 10061, "refused");
    EXPECT_STREQ(empty.GetStateName(), "EmergencyConnecting"); // the one entry is always available
}

TEST_F(ConnectionControlTest, EmergencyProxiesAreTriedInTurnUntilTheLastIsHeldBack)
{
    configuration.proxies.clear();
    configuration.emergencyProxies = {{"127.0.0.7", "a"}, {"127.0.0.8", "b"}, {"127.0.0.9", "c"}};
    C emergency;
    Init(emergency);
    emergency.Start();
    EXPECT_STREQ(emergency.GetStateName(), "EmergencyConnecting");
    emergency.ConnectError(0, nullptr, 10061, "refused");
    EXPECT_EQ(connector.connects, (std::vector<std::string> {"127.0.0.7:443 a", "127.0.0.8:443 b"}));
    emergency.ConnectError(0, nullptr, 10061, "refused");
    EXPECT_STREQ(emergency.GetStateName(), "Idle");
    EXPECT_EQ(recorder.lines, std::vector<std::string> {"connect failed -1 No emergency proxies left to connect to"});
}

TEST_F(ConnectionControlTest, AnEnforcedProxy)
{
    // A failed connection ends the attempt with the connector's code.
    configuration.SetEnforcedProxy("127.0.0.5", "enforced.test");
    control.Start();
    EXPECT_STREQ(control.GetStateName(), "Sm_EnforcedConnecting");
    control.ConnectError(0, nullptr, 10061, "refused");
    EXPECT_EQ(recorder.lines, std::vector<std::string> {
        "connect failed 10061 Could not connect to the specified enforced proxy [reason 10061:refused]"});

    // Without any PAS answer it still becomes operational.
    recorder.lines.clear();
    configuration.SetEnforcedProxy("127.0.0.5", "enforced.test");
    control.Start();
    control.Connected(kHandle, nullptr);
    ASSERT_STREQ(control.GetStateName(), "Sm_EnforcedPasConnecting");
    control.OnConnected(&control.GetProtocol().GetChannel(static_cast<unsigned>(PasChannel())), nullptr);
    Fire(C::PasResponseTimer);
    EXPECT_STREQ(control.GetStateName(), "Sm_EnforcedPasDisconnecting");
    PasSessionEndsByProxy();
    EXPECT_STREQ(control.GetStateName(), "Sm_ProxyOperational");
    EXPECT_EQ(recorder.lines, std::vector<std::string> {"operational 0"});
}

TEST_F(ConnectionControlTest, AConnectionLostWhileClosingThePasSessionNeverReportsOperation)
{
    ReachProbing();
    AnswerProbes(10);
    control.OnConnected(&control.GetProtocol().GetChannel(static_cast<unsigned>(PasChannel())), nullptr);
    CPASClientMessage response;
    response.SetMessageType(CPASClientMessage::CMessageType::PasInfoResponse);
    response.Encode();
    const uint8_t* pEncoded = response.GetEncodedData() + response.GetTotalLength() - response.GetEncodedLength();
    control.OnData(nullptr, nullptr, pEncoded, response.GetEncodedLength());
    ASSERT_STREQ(control.GetStateName(), "Sm_PasDisconnecting");
    control.Disconnected(kHandle, nullptr, 10054, "reset");
    EXPECT_TRUE(recorder.lines.empty());
    // The search goes on, from the good proxy's group.
    EXPECT_STREQ(control.GetStateName(), "ProxyConnecting");
    EXPECT_EQ(connector.connects.size(), 2u);
}

TEST_F(ConnectionControlTest, EveryStateAndEventIsHandledIgnoredOrTraced)
{
    // The events each state handles or ignores on purpose.
    const struct {
        const char* pszName;
        const char* pszHandled;
    } states[] = {
        {"Idle", "Start Stop Cancel"},
        {"IdleWaitReportTimer", "IdleReportTimerFired Stop Cancel"},
        {"ProxyConnecting", "Connected ConnectError Disconnected ConnectTimerFired Stop Cancel"},
        {"Sm_UdpProxyPortTest", "Start UdpPortTestFailed UdpPortTestSuccess Disconnected ShutdownReqFromProxy Stop Cancel"},
        {"Sm_UdpProxyRateTest", "Start UdpRateTestFailed UdpRateTestSuccess Disconnected ShutdownReqFromProxy Stop Cancel"},
        {"Sm_ProxyProbing", "EchoResponse EchoTimerFired LastPacketOutEchoTimerFired Disconnected ShutdownReqFromProxy Stop Cancel"},
        {"Sm_ProxyPasConnecting", "PasConnected NoMoreActiveSessions ShutdownReqFromProxy Stop Cancel PasConnectError PasConnectRefused PasSessionEnded"},
        {"Sm_ProxyWaitingOnPas", "PasResponse PasReject PasResponseTimerFired PasSessionEnded NoMoreActiveSessions ShutdownReqFromProxy Stop Cancel"},
        {"Sm_ProxyWaitRetryPas", "SessionRetryTimerFired Disconnected Stop Cancel ShutdownReqFromProxy"},
        {"Sm_PasDisconnecting", "NoMoreActiveSessions Disconnected ShutdownReqFromProxy Stop Cancel PasSessionEnded"},
        {"Sm_ProxyOperational", "Disconnected ShutdownReqFromProxy Stop Cancel NoMoreActiveSessions"},
        {"Sm_ProxyWaitForSessionsToClear", "NoMoreActiveSessions Cancel Disconnected ShutdownReqFromProxy Stop"},
        {"Sm_ProxyStoppingOperational", "Disconnected PasResponse PasSessionEnded NoMoreActiveSessions"},
        {"Sm_ProxyStoppingNotOperational", "Disconnected ConnectError PasResponse PasSessionEnded NoMoreActiveSessions"},
        {"ProxyDisconnecting", "Disconnected Stop Cancel PasSessionEnded NoMoreActiveSessions"},
        {"Sm_ProxyDisconnectingRejected", "Disconnected Stop Cancel PasSessionEnded NoMoreActiveSessions"},
        {"EmergencyConnecting", "Connected ConnectError Disconnected ConnectTimerFired Stop Cancel"},
        {"Sm_EmergencyPasConnecting", "PasConnected NoMoreActiveSessions Stop Cancel PasConnectError PasConnectRefused PasSessionEnded ShutdownReqFromProxy"},
        {"Sm_EmergencyWaitingOnPas", "PasResponse PasReject PasResponseTimerFired PasSessionEnded NoMoreActiveSessions Stop Cancel ShutdownReqFromProxy"},
        {"Sm_EmergencyWaitRetryPas", "SessionRetryTimerFired Disconnected Stop Cancel ShutdownReqFromProxy"},
        {"Sm_EmergencyPasDisconnecting", "NoMoreActiveSessions Disconnected Stop Cancel PasSessionEnded ShutdownReqFromProxy"},
        {"Sm_EmergencyDisconnecting", "Disconnected Stop Cancel"},
        {"Sm_EmergencyDisconnectingRejected", "Disconnected Stop Cancel PasSessionEnded NoMoreActiveSessions"},
        {"Sm_EnforcedConnecting", "Connected ConnectError Disconnected ConnectTimerFired Stop Cancel"},
        {"Sm_EnforcedPasConnecting", "PasConnected NoMoreActiveSessions Stop Cancel PasConnectError PasConnectRefused PasSessionEnded ShutdownReqFromProxy"},
        {"Sm_EnforcedWaitingOnPas", "PasResponse PasReject PasResponseTimerFired PasSessionEnded NoMoreActiveSessions Stop Cancel ShutdownReqFromProxy"},
        {"Sm_EnforceWaitRetryPas", "SessionRetryTimerFired Disconnected Stop Cancel ShutdownReqFromProxy"},
        {"Sm_EnforcedPasDisconnecting", "NoMoreActiveSessions Disconnected Stop Cancel PasSessionEnded ShutdownReqFromProxy"},
        {"Sm_EnforcedDisconnecting", "Disconnected Stop Cancel"},
        {"Sm_EnforcedDisconnectingRejected", "Disconnected Stop Cancel PasSessionEnded NoMoreActiveSessions"},
    };
    ASSERT_EQ(std::size(states), 30u);
    for (const auto& state : states) {
        C::Sm& sm = StateNamed(state.pszName);
        EXPECT_STREQ(sm.GetName(), state.pszName);
        std::set<std::string> handled;
        std::istringstream words(state.pszHandled);
        for (std::string sWord; words >> sWord;) {
            handled.insert(sWord);
        }
        for (const auto& [sEvent, raise] : Events()) {
            if (sEvent == "Disconnected0") {
                continue;
            }
            recorder.logs.clear();
            C target;
            Init(target);
            target.GoTo(sm);
            raise(sm, target);
            const std::string sLine = "Zav::CSslConnectionControl::Sm::" + sEvent + " event not handled in state "
                + state.pszName;
            if (handled.count(sEvent) != 0) {
                for (const std::string& sLog : recorder.logs) {
                    EXPECT_NE(sLog, sLine);
                }
            } else {
                EXPECT_EQ(recorder.logs, std::vector<std::string> {sLine});
            }
        }
    }
}

// The transitions the state tables give, one row each: from a state with a
// connection and the given PAS session retries, after the event, the next
// state, the reports to the transport ("|" between them), the disconnect
// text, the timers armed (+) or cancelled (-) of those that all ran before,
// and the PAS session retries afterwards (0 after a connection reset). A
// row that ends in "then Start" shows the start of the next proxy.
TEST_F(ConnectionControlTest, TransitionsOfTheStateTables)
{
    const struct {
        const char* pszState;
        const char* pszEvent;
        int iRetries;
        const char* pszNext;
        const char* pszReports;
        const char* pszDisconnect;
        const char* pszTimers;
        int iRetriesAfter;
    } rows[] = {
        // Normal proxies.
        {"IdleWaitReportTimer", "IdleReportTimerFired", 2, "Idle", "connect failed -1 t", "", "", 0},
        {"ProxyConnecting", "Connected", 2, "Sm_UdpProxyPortTest", "", "", "-ConnectTimer", 2},
        {"ProxyConnecting", "ConnectError", 2, "ProxyConnecting", "", "", "+ConnectTimer", 2},
        {"ProxyConnecting", "Disconnected", 2, "ProxyConnecting", "", "", "+ConnectTimer", 2},
        {"ProxyConnecting", "ConnectTimerFired", 2, "ProxyConnecting", "", "Connect timeout", "", 2},
        {"ProxyConnecting", "Stop", 2, "Sm_ProxyStoppingNotOperational", "", "Stop requested", "-ConnectTimer", 2},
        {"ProxyConnecting", "Cancel", 2, "Sm_ProxyStoppingNotOperational", "", "Cancel requested", "-ConnectTimer",
            2},
        {"Sm_UdpProxyPortTest", "UdpPortTestSuccess", 2, "Sm_UdpProxyRateTest", "", "", "", 2},
        {"Sm_UdpProxyPortTest", "UdpPortTestFailed", 2, "Sm_UdpProxyPortTest", "", "", "", 2},
        {"Sm_UdpProxyPortTest", "Disconnected", 2, "ProxyConnecting", "", "", "+ConnectTimer", 2},
        {"Sm_UdpProxyPortTest", "ShutdownReqFromProxy", 2, "ProxyDisconnecting", "", "Proxy is shuttingdown", "",
            2},
        {"Sm_UdpProxyPortTest", "Stop", 2, "Sm_ProxyStoppingNotOperational", "", "Stop requested", "", 2},
        {"Sm_UdpProxyRateTest", "UdpRateTestFailed", 2, "Sm_ProxyProbing", "", "", "+EchoTimer", 2},
        {"Sm_UdpProxyRateTest", "UdpRateTestSuccess", 2, "Sm_ProxyProbing", "", "", "+EchoTimer", 2},
        {"Sm_UdpProxyRateTest", "Disconnected", 2, "ProxyConnecting", "", "", "+ConnectTimer", 2},
        {"Sm_UdpProxyRateTest", "ShutdownReqFromProxy", 2, "ProxyDisconnecting", "", "Proxy is shuttingdown", "",
            2},
        {"Sm_ProxyProbing", "LastPacketOutEchoTimerFired", 2, "ProxyDisconnecting", "",
            "Proxy probe response timeout", "", 2},
        {"Sm_ProxyProbing", "Disconnected", 2, "ProxyConnecting", "", "",
            "-EchoTimer +ConnectTimer -LastPacketOutEchoTimer", 2},
        {"Sm_ProxyProbing", "ShutdownReqFromProxy", 2, "ProxyDisconnecting", "", "Proxy is shuttingdown",
            "-EchoTimer -LastPacketOutEchoTimer", 2},
        {"Sm_ProxyProbing", "Stop", 2, "Sm_ProxyStoppingNotOperational", "", "Stop requested",
            "-EchoTimer -LastPacketOutEchoTimer", 2},
        {"Sm_ProxyPasConnecting", "PasConnected", 2, "Sm_ProxyWaitingOnPas", "", "", "+PasResponseTimer", 2},
        {"Sm_ProxyPasConnecting", "NoMoreActiveSessions", 2, "Sm_ProxyWaitRetryPas", "", "", "+SessionRetryTimer",
            2},
        {"Sm_ProxyPasConnecting", "ShutdownReqFromProxy", 2, "ProxyDisconnecting", "", "Proxy is shuttingdown", "",
            2},
        {"Sm_ProxyPasConnecting", "Cancel", 2, "Sm_ProxyStoppingNotOperational", "", "Cancel requested", "", 2},
        {"Sm_ProxyWaitingOnPas", "PasReject", 2, "Sm_ProxyDisconnectingRejected", "", "r", "-PasResponseTimer", 2},
        {"Sm_ProxyWaitingOnPas", "PasResponseTimerFired", 2, "Sm_ProxyWaitingOnPas", "", "", "", 2},
        {"Sm_ProxyWaitingOnPas", "PasSessionEnded", 2, "Sm_ProxyWaitingOnPas", "", "", "-PasResponseTimer", 2},
        {"Sm_ProxyWaitingOnPas", "NoMoreActiveSessions", 2, "Sm_ProxyWaitRetryPas", "", "", "+SessionRetryTimer", 2},
        {"Sm_ProxyWaitingOnPas", "ShutdownReqFromProxy", 2, "ProxyDisconnecting", "", "Proxy is shuttingdown",
            "-PasResponseTimer", 2},
        {"Sm_ProxyWaitingOnPas", "Stop", 2, "Sm_ProxyStoppingNotOperational", "", "Stop requested",
            "-PasResponseTimer", 2},
        {"Sm_ProxyWaitRetryPas", "SessionRetryTimerFired", 1, "Sm_ProxyPasConnecting", "", "", "", 2},
        {"Sm_ProxyWaitRetryPas", "SessionRetryTimerFired", 2, "Sm_ProxyOperational", "operational 0", "", "", 3},
        {"Sm_ProxyWaitRetryPas", "Disconnected", 2, "ProxyConnecting", "", "", "-SessionRetryTimer +ConnectTimer",
            2},
        {"Sm_ProxyWaitRetryPas", "ShutdownReqFromProxy", 2, "Sm_ProxyWaitRetryPas", "", "", "", 2},
        {"Sm_ProxyWaitRetryPas", "Stop", 2, "Sm_ProxyStoppingNotOperational", "", "Stop requested",
            "-SessionRetryTimer", 2},
        {"Sm_PasDisconnecting", "NoMoreActiveSessions", 2, "Sm_ProxyOperational", "operational 0", "", "", 2},
        {"Sm_PasDisconnecting", "PasSessionEnded", 2, "Sm_PasDisconnecting", "", "", "", 2},
        {"Sm_PasDisconnecting", "ShutdownReqFromProxy", 2, "ProxyDisconnecting", "", "Proxy is shuttingdown", "", 2},
        {"Sm_ProxyOperational", "Disconnected", 2, "Idle", "lost 1 r", "", "", 0},
        {"Sm_ProxyOperational", "ShutdownReqFromProxy", 2, "Sm_ProxyOperational", "wants to stop", "", "", 2},
        {"Sm_ProxyOperational", "Stop", 2, "Sm_ProxyStoppingOperational", "", "Stop requested", "", 2},
        {"Sm_ProxyOperational", "Cancel", 2, "Sm_ProxyStoppingOperational", "", "Cancel requested", "", 2},
        {"Sm_ProxyOperational", "NoMoreActiveSessions", 2, "Sm_ProxyOperational", "", "", "", 2},
        {"Sm_ProxyWaitForSessionsToClear", "Stop", 2, "Sm_ProxyWaitForSessionsToClear", "", "", "", 2},
        {"Sm_ProxyWaitForSessionsToClear", "NoMoreActiveSessions", 2, "Sm_ProxyOperational", "",
            "Normal stop procedure", "", 2},
        {"Sm_ProxyWaitForSessionsToClear", "Cancel", 2, "Sm_ProxyOperational", "", "Canceled", "", 2},
        {"Sm_ProxyWaitForSessionsToClear", "Disconnected", 2, "Idle", "lost 1 r", "", "", 0},
        {"Sm_ProxyWaitForSessionsToClear", "ShutdownReqFromProxy", 2, "Sm_ProxyWaitForSessionsToClear",
            "wants to stop", "", "", 2},
        {"Sm_ProxyStoppingOperational", "Disconnected", 2, "Idle", "lost 1 r", "", "", 0},
        {"Sm_ProxyStoppingNotOperational", "Disconnected", 2, "Idle", "connect failed 1 r", "", "", 0},
        {"Sm_ProxyStoppingNotOperational", "ConnectError", 2, "Idle", "connect failed 1 r", "", "", 0},
        {"ProxyDisconnecting", "Disconnected", 2, "ProxyConnecting", "", "", "+ConnectTimer", 2},
        {"ProxyDisconnecting", "Stop", 2, "Sm_ProxyStoppingNotOperational", "", "", "", 2},
        {"Sm_ProxyDisconnectingRejected", "Disconnected", 2, "Idle", "lost -1 PAS rejected", "", "", 0},
        {"Sm_ProxyDisconnectingRejected", "Cancel", 2, "Sm_ProxyStoppingNotOperational", "", "", "", 2},
        // Emergency proxies.
        {"EmergencyConnecting", "Connected", 2, "Sm_EmergencyPasConnecting", "", "", "-ConnectTimer", 2},
        {"EmergencyConnecting", "ConnectError", 2, "EmergencyConnecting", "", "", "+ConnectTimer", 2},
        {"EmergencyConnecting", "Disconnected", 2, "EmergencyConnecting", "", "", "+ConnectTimer", 2},
        {"EmergencyConnecting", "ConnectTimerFired", 2, "EmergencyConnecting", "", "Connect timeout", "", 2},
        {"EmergencyConnecting", "Stop", 2, "Sm_ProxyStoppingNotOperational", "", "Stop requested", "-ConnectTimer",
            2},
        {"Sm_EmergencyPasConnecting", "PasConnected", 2, "Sm_EmergencyWaitingOnPas", "", "", "+PasResponseTimer", 2},
        {"Sm_EmergencyPasConnecting", "NoMoreActiveSessions", 2, "Sm_EmergencyWaitRetryPas", "", "",
            "+SessionRetryTimer", 2},
        {"Sm_EmergencyPasConnecting", "ShutdownReqFromProxy", 2, "Sm_EmergencyPasConnecting", "", "", "", 2},
        {"Sm_EmergencyWaitingOnPas", "PasReject", 2, "Sm_EmergencyDisconnectingRejected", "", "r",
            "-PasResponseTimer", 2},
        {"Sm_EmergencyWaitingOnPas", "PasResponseTimerFired", 2, "Sm_EmergencyWaitingOnPas", "", "", "", 2},
        {"Sm_EmergencyWaitingOnPas", "ShutdownReqFromProxy", 2, "Sm_EmergencyWaitingOnPas", "", "", "", 2},
        {"Sm_EmergencyWaitingOnPas", "Stop", 2, "Sm_ProxyStoppingNotOperational", "", "Stop requested",
            "-PasResponseTimer", 2},
        {"Sm_EmergencyWaitingOnPas", "PasSessionEnded", 2, "Sm_EmergencyWaitingOnPas", "", "", "-PasResponseTimer",
            2},
        {"Sm_EmergencyWaitingOnPas", "NoMoreActiveSessions", 2, "Sm_EmergencyWaitRetryPas", "", "",
            "+SessionRetryTimer", 2},
        {"Sm_EmergencyWaitRetryPas", "SessionRetryTimerFired", 1, "Sm_EmergencyPasConnecting", "", "", "", 2},
        {"Sm_EmergencyWaitRetryPas", "SessionRetryTimerFired", 2, "Sm_EmergencyDisconnecting", "",
            "Max PasSession retries reached", "", 3},
        {"Sm_EmergencyWaitRetryPas", "Disconnected", 2, "ProxyConnecting", "", "",
            "-SessionRetryTimer +ConnectTimer", 2},
        {"Sm_EmergencyPasDisconnecting", "NoMoreActiveSessions", 2, "Sm_EmergencyDisconnecting", "", "Normal", "",
            2},
        {"Sm_EmergencyDisconnecting", "Disconnected", 2, "ProxyConnecting", "", "", "+ConnectTimer", 2},
        {"Sm_EmergencyDisconnecting", "Stop", 2, "Sm_ProxyStoppingNotOperational", "", "", "", 2},
        {"Sm_EmergencyDisconnectingRejected", "Disconnected", 2, "Idle", "lost -1 PAS has rejected", "", "", 0},
        // The enforced proxy.
        {"Sm_EnforcedConnecting", "Connected", 2, "Sm_EnforcedPasConnecting", "", "", "-ConnectTimer", 2},
        {"Sm_EnforcedConnecting", "ConnectError", 2, "Idle",
            "connect failed 1 Could not connect to the specified enforced proxy [reason 1:r]", "", "-ConnectTimer",
            0},
        {"Sm_EnforcedConnecting", "Disconnected", 2, "Idle",
            "connect failed 1 Could not connect to the specified enforced proxy [reason 1:r]", "", "-ConnectTimer",
            0},
        {"Sm_EnforcedConnecting", "ConnectTimerFired", 2, "Sm_EnforcedConnecting", "", "Connect timeout", "", 2},
        {"Sm_EnforcedPasConnecting", "PasConnected", 2, "Sm_EnforcedWaitingOnPas", "", "", "+PasResponseTimer", 2},
        {"Sm_EnforcedPasConnecting", "NoMoreActiveSessions", 2, "Sm_EnforceWaitRetryPas", "", "",
            "+SessionRetryTimer", 2},
        {"Sm_EnforcedWaitingOnPas", "NoMoreActiveSessions", 2, "Sm_EnforceWaitRetryPas", "", "",
            "+SessionRetryTimer", 2},
        {"Sm_EnforcedWaitingOnPas", "PasSessionEnded", 2, "Sm_EnforcedWaitingOnPas", "", "", "-PasResponseTimer", 2},
        {"Sm_EnforcedWaitingOnPas", "PasResponseTimerFired", 2, "Sm_EnforcedPasDisconnecting", "", "", "", 2},
        {"Sm_EnforcedWaitingOnPas", "PasReject", 2, "Sm_EnforcedDisconnectingRejected", "", "r", "-PasResponseTimer",
            2},
        {"Sm_EnforceWaitRetryPas", "Disconnected", 2, "ProxyConnecting", "", "", "-SessionRetryTimer +ConnectTimer",
            2},
        {"Sm_EnforceWaitRetryPas", "Stop", 2, "Sm_ProxyStoppingNotOperational", "", "Stop requested",
            "-SessionRetryTimer", 2},
        {"Sm_EnforceWaitRetryPas", "SessionRetryTimerFired", 1, "Sm_EnforcedPasConnecting", "", "", "", 2},
        {"Sm_EnforceWaitRetryPas", "SessionRetryTimerFired", 2, "Sm_EnforcedDisconnecting", "",
            "Max PasSession retries reached", "", 3},
        {"Sm_EnforcedPasDisconnecting", "NoMoreActiveSessions", 2, "Sm_ProxyOperational", "operational 0", "", "", 2},
        {"Sm_EnforcedDisconnecting", "Disconnected0", 2, "Idle",
            "connect failed 0 Enforced proxy - PAS session max retries exceeded", "", "", 0},
        {"Sm_EnforcedDisconnecting", "Disconnected", 2, "Idle", "connect failed 1 r", "", "", 0},
        {"Sm_EnforcedDisconnectingRejected", "Disconnected", 2, "Idle", "connect failed -1 PAS rejected", "", "", 0},
        {"Sm_EnforcedDisconnectingRejected", "Stop", 2, "Sm_ProxyStoppingNotOperational", "", "", "", 2},
    };
    static constexpr const char* kTimerNames[C::kTimerCount] = {"EchoTimer", "PasResponseTimer", "IdleReportTimer",
        "SessionRetryTimer", "ConnectTimer", "LastPacketOutEchoTimer"};
    constexpr unsigned kRunning = 1;
    for (const auto& row : rows) {
        const std::string sWhat = std::string(row.pszState) + " " + row.pszEvent + " " + std::to_string(row.iRetries);
        C target;
        Init(target);
        // A TLS connection to the first proxy, then the state of the row.
        target.GoTo(StateNamed("ProxyConnecting"));
        target.Connected(kHandle, nullptr);
        recorder.lines.clear();
        connector.disconnects.clear();
        for (int iTimer = 0; iTimer < C::kTimerCount; ++iTimer) {
            timers.armed[iTimer] = kRunning;
        }
        target.m_iPasSessionRetries = row.iRetries;
        C::Sm& state = StateNamed(row.pszState);
        target.GoTo(state);
        Events().at(row.pszEvent)(state, target);

        EXPECT_STREQ(target.GetStateName(), row.pszNext) << sWhat;
        std::string sReports;
        for (const std::string& sLine : recorder.lines) {
            sReports += (sReports.empty() ? "" : "|") + sLine;
        }
        EXPECT_EQ(sReports, row.pszReports) << sWhat;
        EXPECT_EQ(connector.disconnects.empty() ? "" : connector.disconnects.back(), row.pszDisconnect) << sWhat;
        EXPECT_LE(connector.disconnects.size(), 1u) << sWhat;
        std::string sTimers;
        for (int iTimer = 0; iTimer < C::kTimerCount; ++iTimer) {
            const auto found = timers.armed.find(iTimer);
            if (found == timers.armed.end() || found->second != kRunning) {
                sTimers += std::string(sTimers.empty() ? "" : " ") + (found == timers.armed.end() ? "-" : "+")
                    + kTimerNames[iTimer];
            }
        }
        EXPECT_EQ(sTimers, row.pszTimers) << sWhat;
        EXPECT_EQ(target.m_iPasSessionRetries, row.iRetriesAfter) << sWhat;
    }
}

// ---- the transport front

class CRecordingControl : public CSslConnectionControl
{
public:
    void Start() override { events.push_back("Start"); }
    void Stop() override { events.push_back("Stop"); }
    void Cancel() override { events.push_back("Cancel"); }
    std::vector<std::string> events;
};

class CFrontListener : public IVtpSslTransport
{
public:
    void VtpUp(int iDelay) override { lines.push_back("up " + std::to_string(iDelay)); }
    void VtpDown() override { lines.push_back("down"); }
    void VtpDown(const std::string& sReason) override { lines.push_back("down " + sReason); }
    void PreferredWan(int iWan) override { lines.push_back("wan " + std::to_string(iWan)); }
    void ProxyWantsToStop() override { lines.push_back("wants to stop"); }
    void VtpReport(const std::string& sText) override { lines.push_back("report " + sText); }
    std::vector<std::string> lines;
};

using S = CVtpSslTransport::EState;

class VtpSslTransportTest : public ConnectionControlTest
{
protected:
    void Reach(S eState)
    {
        ASSERT_TRUE(front.Start(recording, Links(), &listener, {5, 1, 23, "ZeriDarevo"}));
        const std::map<S, std::function<void()>> paths = {
            {S::Idle, [] {}},
            {S::Starting, [&] { front.StartRequest(); }},
            {S::Up, [&] { front.StartRequest(); front.ProxyOperational(1); }},
            {S::Stopping, [&] { front.StartRequest(); front.StopRequest(); }},
            {S::StoppingThenStart, [&] { front.StartRequest(); front.StopRequest(); front.StartRequest(); }},
            {S::Cancelling, [&] { front.StartRequest(); front.CancelRequest(); }},
            {S::CancellingThenStart, [&] { front.StartRequest(); front.CancelRequest(); front.StartRequest(); }},
        };
        paths.at(eState)();
        ASSERT_EQ(front.GetState(), eState);
        recording.events.clear();
        listener.lines.clear();
    }

    CRecordingControl recording;
    CFrontListener listener;
    CVtpSslTransport front;
};

TEST_F(VtpSslTransportTest, RequestsOfTheFacade)
{
    const struct {
        const char* pszRequest;
        S eFrom;
        S eTo;
        const char* pszControl;
    } cases[] = {
        {"Start", S::Idle, S::Starting, "Start"},
        {"Start", S::Stopping, S::StoppingThenStart, ""},
        {"Start", S::Cancelling, S::CancellingThenStart, ""},
        {"Start", S::Up, S::Up, ""},
        {"Start", S::Starting, S::Starting, ""},
        {"Start", S::StoppingThenStart, S::StoppingThenStart, ""},
        {"Start", S::CancellingThenStart, S::CancellingThenStart, ""},
        {"Stop", S::Up, S::Stopping, "Stop"},
        {"Stop", S::Starting, S::Stopping, "Stop"},
        {"Stop", S::StoppingThenStart, S::Stopping, ""},
        {"Stop", S::Cancelling, S::Stopping, ""},
        {"Stop", S::CancellingThenStart, S::Stopping, ""},
        {"Stop", S::Idle, S::Idle, ""},
        {"Stop", S::Stopping, S::Stopping, ""},
        {"Cancel", S::Up, S::Cancelling, "Cancel"},
        {"Cancel", S::Starting, S::Cancelling, "Cancel"},
        {"Cancel", S::Stopping, S::Cancelling, "Cancel"},
        {"Cancel", S::StoppingThenStart, S::Cancelling, "Cancel"},
        {"Cancel", S::CancellingThenStart, S::Cancelling, ""},
        {"Cancel", S::Idle, S::Idle, ""},
        {"Cancel", S::Cancelling, S::Cancelling, ""},
    };
    for (const auto& c : cases) {
        Reach(c.eFrom);
        const std::string sRequest = c.pszRequest;
        if (sRequest == "Start") {
            front.StartRequest();
        } else if (sRequest == "Stop") {
            front.StopRequest();
        } else {
            front.CancelRequest();
        }
        EXPECT_EQ(front.GetState(), c.eTo) << sRequest << " from " << c.eFrom;
        const std::vector<std::string> expected
            = *c.pszControl ? std::vector<std::string> {c.pszControl} : std::vector<std::string> {};
        EXPECT_EQ(recording.events, expected) << sRequest << " from " << c.eFrom;
        EXPECT_TRUE(listener.lines.empty());
    }
}

TEST_F(VtpSslTransportTest, ReportsOfTheControl)
{
    const struct {
        const char* pszReport;
        S eFrom;
        S eTo;
        const char* pszListener;
        const char* pszControl;
    } cases[] = {
        {"ProxyOperational", S::Starting, S::Up, "up 7", ""},
        {"ProxyOperational", S::Stopping, S::Stopping, "", "Stop"},
        {"ProxyOperational", S::StoppingThenStart, S::StoppingThenStart, "", "Stop"},
        {"ProxyOperational", S::Cancelling, S::Cancelling, "", "Cancel"},
        {"ProxyOperational", S::CancellingThenStart, S::CancellingThenStart, "", "Cancel"},
        {"ProxyOperational", S::Idle, S::Idle, "", ""},
        {"ProxyOperational", S::Up, S::Up, "", ""},
        {"ConnectFailed", S::Starting, S::Idle, "down why", ""},
        {"ConnectFailed", S::Stopping, S::Idle, "down why", ""},
        {"ConnectFailed", S::Cancelling, S::Idle, "", ""},
        {"ConnectFailed", S::StoppingThenStart, S::Starting, "", "Start"},
        {"ConnectFailed", S::CancellingThenStart, S::Starting, "", "Start"},
        {"ConnectFailed", S::Idle, S::Idle, "", ""},
        {"ConnectFailed", S::Up, S::Up, "", ""},
        {"ConnectionLost", S::Up, S::Idle, "down", ""},
        {"ConnectionLost", S::Stopping, S::Idle, "down", ""},
        {"ConnectionLost", S::Starting, S::Idle, "down why", ""},
        {"ConnectionLost", S::Cancelling, S::Idle, "", ""},
        {"ConnectionLost", S::StoppingThenStart, S::Starting, "", "Start"},
        {"ConnectionLost", S::CancellingThenStart, S::Starting, "", "Start"},
        {"ConnectionLost", S::Idle, S::Idle, "", ""},
        {"PreferredWan", S::Up, S::Up, "wan 3", ""},
        {"PreferredWan", S::Starting, S::Starting, "", ""},
        {"ProxyWantsToStop", S::Up, S::Up, "wants to stop", ""},
        {"ProxyWantsToStop", S::Stopping, S::Stopping, "", ""},
        {"ReportText", S::Idle, S::Idle, "report text", ""},
        {"ReportText", S::Up, S::Up, "report text", ""},
    };
    for (const auto& c : cases) {
        Reach(c.eFrom);
        const std::string sReport = c.pszReport;
        if (sReport == "ProxyOperational") {
            front.ProxyOperational(7);
        } else if (sReport == "ConnectFailed") {
            front.ConnectFailed(5, "why");
        } else if (sReport == "ConnectionLost") {
            front.ConnectionLost(5, "why");
        } else if (sReport == "PreferredWan") {
            front.PreferredWan(3);
        } else if (sReport == "ProxyWantsToStop") {
            front.ProxyWantsToStop();
        } else {
            front.ReportText("text");
        }
        const std::string sWhere = sReport + " in " + std::to_string(c.eFrom);
        EXPECT_EQ(front.GetState(), c.eTo) << sWhere;
        EXPECT_EQ(listener.lines,
            *c.pszListener ? std::vector<std::string> {c.pszListener} : std::vector<std::string> {})
            << sWhere;
        EXPECT_EQ(recording.events,
            *c.pszControl ? std::vector<std::string> {c.pszControl} : std::vector<std::string> {})
            << sWhere;
    }
}

TEST_F(VtpSslTransportTest, SessionsNeedAStartedTransport)
{
    CVtpSslTransport idle;
    TVtpChannel* pChannel = nullptr;
    std::string sError;
    EXPECT_FALSE(idle.StartTcpServerSession(nullptr, "127.0.0.10", 443, nullptr, &pChannel, sError));
    EXPECT_EQ(sError, "Transport not up");
    idle.StartRequest();
    EXPECT_EQ(idle.GetState(), S::Idle);
    Reach(S::Up);
    EXPECT_FALSE(front.StartTcpServerSession(nullptr, "127.0.0.10", 443, nullptr, &pChannel, sError));
    EXPECT_EQ(sError, "No proxy operational");
    front.Shutdown();
    EXPECT_FALSE(recording.GetProtocol().IsActive());
}

} // namespace
} // namespace Zav
