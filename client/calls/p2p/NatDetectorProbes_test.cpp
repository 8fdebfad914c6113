// Per-call probes and the mapping lifetime test of the NAT detector.
#include <array>

#include "client/calls/p2p/NatDetectorTesting.h"
#include "client/calls/p2p/P2PEngine.h"

namespace Zeq::Ng {
namespace {

using namespace Testing;

// Runs the detector against a model server and a clock the test moves by hand. Detect comes first
// in each test, since the probes need the published address and the call table.
class NatProbeTest : public CNatDetectorFixture
{
protected:
    // A detection against the model, to its published result.
    void Detect(const TNatModel& model)
    {
        m_server.SetModel(model);
        Start();
        RunToEnd();
        CFrameworkLock lock;
        // Until the table is set CallEntry returns null, and a per-call probe would return without
        // doing anything.
        m_detector.SetCallTable(m_calls.data());
    }
    // Gives the records of one type in the order they were raised. Tests take the size before an
    // action and look only at what was added.
    std::vector<P2PRecord> Of(uint32_t uiType)
    {
        std::vector<P2PRecord> out;
        for (const P2PRecord& record : Records()) {
            if (record.uiType == uiType)
                out.push_back(record);
        }
        return out;
    }
    // The heartbeat timers are a set of their own, with OnHeartbeatTimersDue as their entry point.
    // It takes the framework lock itself.
    void FireHeartbeat(uint32_t uiMs)
    {
        m_clock.Advance(uiMs);
        m_detector.OnHeartbeatTimersDue();
    }
    bool HeartbeatTimer(NatDetector::ETimer eKind)
    {
        CFrameworkLock lock;
        return m_detector.IsTimerSet(eKind);
    }
    // Lets each heartbeat wait run out in turn; the idle intervals waited and the probes unanswered.
    void RunHeartbeat(size_t uiMaxIdle, std::vector<uint32_t>& idle, uint32_t& uiTimeouts)
    {
        // The bound turns a search that never ends into a test failure instead of a hang.
        for (int i = 0; i < 200; ++i) {
            Settle();
            uint32_t uiInterval = 0;
            {
                CFrameworkLock lock;
                if (!m_detector.IsNatHeartbeatTestRunning())
                    return;
                // Read before the timer fires, since the answer to the next probe changes the
                // current interval.
                uiInterval = m_detector.GetHeartbeatInterval();
            }
            // A probe timer still set after Settle means that no answer came, so letting it run
            // out counts as one timeout.
            if (HeartbeatTimer(NatDetector::tmHeartbeatProbe)) {
                ++uiTimeouts;
                FireHeartbeat(NatDetector::kHeartbeatWaitMs);
            } else if (HeartbeatTimer(NatDetector::tmRegistration)) {
                FireHeartbeat(NatDetector::kHeartbeatWaitMs);
            } else if (HeartbeatTimer(NatDetector::tmIdle)) {
                // Checked before the push, so at most uiMaxIdle intervals are recorded. This is
                // the way out for a case that keeps restarting.
                if (idle.size() == uiMaxIdle)
                    return;
                idle.push_back(uiInterval);
                FireHeartbeat(uiInterval);
            } else {
                // FAIL returns from this helper only; the comparisons in the calling test still
                // run.
                FAIL() << "the test waits for nothing";
            }
        }
        FAIL() << "the test did not end";
    }

    std::array<CallIdEntry, kP2PCallIds> m_calls;
};

// Each case runs a whole search and compares the intervals waited, the number of unanswered probes
// and the records raised.
TEST_F(NatProbeTest, MappingLifetimeSearch)
{
    struct TCase
    {
        const char* pszName;
        uint32_t uiLifetimeMs; // 0: for ever
        bool bRegistrationsUnanswered;
        uint32_t uiStart;
        size_t uiMaxIdle;
        std::vector<uint32_t> idle;
        // Three for each interval that fails, as the same sockets get three probes before it
        // counts as too long.
        uint32_t uiTimeouts;
        // Message and milliseconds of each heartbeat record; the values are one 5000 step below
        // the interval that worked.
        std::vector<std::pair<uint32_t, uint32_t>> records;
        bool bStillRunning;
    };
    // In the first case 105000, 85000 and 75000 fail with three probes each, hence 9, and raise no
    // record. Without a lifetime the steps double until 170000 + 160000 is capped at 305000, which
    // is reported as 300000. In the fourth case 30000 fails, then 15000 twice; the fourth idle
    // wait ends the loop with the test still running.
    const TCase cases[] = {
        {"lifetime 72 s", 72000, false, 20000, 20, {30000, 35000, 45000, 65000, 105000, 85000, 75000, 70000}, 9,
            {{HEARTBEAT_TIME, 25000}, {HEARTBEAT_TIME, 30000}, {HEARTBEAT_TIME, 40000}, {HEARTBEAT_TIME, 60000},
                {HEARTBEAT_RESULT, 65000}},
            false},
        {"no lifetime, start 0", 0, false, 0, 20, {15000, 20000, 30000, 50000, 90000, 170000, 305000}, 0,
            {{HEARTBEAT_TIME, 10000}, {HEARTBEAT_TIME, 15000}, {HEARTBEAT_TIME, 25000}, {HEARTBEAT_TIME, 45000},
                {HEARTBEAT_TIME, 85000}, {HEARTBEAT_TIME, 165000}, {HEARTBEAT_RESULT, 300000}},
            false},
        {"lifetime 32 s", 32000, false, 20000, 20, {30000, 35000}, 3,
            {{HEARTBEAT_TIME, 25000}, {HEARTBEAT_RESULT, 25000}}, false},
        {"every probe fails: silent restarts with 15000", 10000, false, 20000, 3, {30000, 15000, 15000}, 9, {},
            true},
        {"three registrations unanswered", 0, true, 20000, 20, {}, 0, {{ERROR, 0}}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        TNatModel model {TNatModel::eUnfiltered};
        model.uiLifetimeMs = c.uiLifetimeMs;
        Detect(model);
        if (c.bRegistrationsUnanswered) {
            // The server falls silent only after Detect, so the detection itself is answered and
            // the test starts with a known address. Both registrations then stay open for three
            // rounds.
            model.silentOffsets = {0};
            m_server.SetModel(model);
        }
        // The record list keeps growing over the cases, so only what comes after this index
        // belongs to the current one.
        const size_t uiBefore = Of(RT_HEARTBEAT).size();
        {
            CFrameworkLock lock;
            EXPECT_TRUE(m_detector.StartNatHeartbeatTest(c.uiStart));
        }
        std::vector<uint32_t> idle;
        uint32_t uiTimeouts = 0;
        RunHeartbeat(c.uiMaxIdle, idle, uiTimeouts);
        EXPECT_EQ(idle, c.idle);
        EXPECT_EQ(uiTimeouts, c.uiTimeouts);
        std::vector<std::pair<uint32_t, uint32_t>> records;
        const std::vector<P2PRecord> heartbeats = Of(RT_HEARTBEAT);
        for (size_t i = uiBefore; i < heartbeats.size(); ++i)
            records.emplace_back(heartbeats[i].uiMessage, heartbeats[i].heartbeat.uiHeartbeatMs);
        EXPECT_EQ(records, c.records);
        CFrameworkLock lock;
        EXPECT_EQ(m_detector.IsNatHeartbeatTestRunning(), c.bStillRunning);
        // Needed for the case that is still running; for the others it has to be harmless on a
        // test that has already ended.
        m_detector.StopNatHeartbeatTest();
        EXPECT_FALSE(m_detector.IsTimerSet(NatDetector::tmIdle));
        m_detector.StopDetection();
    }
}

// Covers the three ends of a V-Stun probe in turn: answered, timed out and failed to open. Each
// adds exactly one record, so the total count is checked along the way.
TEST_F(NatProbeTest, VStunProbeOfACallId)
{
    TNatModel model {TNatModel::eSymmetric};
    model.iStep = -3;
    // If the SIP probe were answered, the symmetric model would end as NAT_TYPE_SIP_MAPPED, as in
    // SipProbeOfACallId, and not as the predictable type wanted here.
    model.bSipSilent = true;
    Detect(model);
    ASSERT_EQ(m_detector.GetPublishedResult().iProphecy, -3);
    // FindCallByTransaction passes over entries that are not in use.
    m_calls[5].bInUse = true;
    {
        CFrameworkLock lock;
        m_detector.RequestProbePort(5, 3000);
    }
    Settle();
    ASSERT_EQ(Of(RT_CALLSETUP).size(), 1u);
    const P2PRecord found = Of(RT_CALLSETUP)[0];
    EXPECT_EQ(found.uiMessage, static_cast<uint32_t>(OK));
    EXPECT_EQ(found.callSetup.iCallId, 5);
    MediaInfo expected;
    expected.InternetConnectionType = NAT_TYPE_PREDICTABLE;
    // The probe fills in the entry's local port, so it can be read only after the request.
    expected.PrivateAddress = {0, m_calls[5].uiProbePort, 0};
    expected.PublicAddress = {inet_addr("127.0.0.99"), 20000, 0}; // the probe socket's first mapping
    expected.PublicPortInfoType = pptPredicted;
    // |-3| * 20 = 60 ports, counted downwards as the step of -1 says.
    expected.NrOfPublicPorts = 60;
    expected.PublicPortStep = -1;
    expected.StreamId = 0x45;
    expected.ZeqCustom1 = expected.ZeqCustom2 = expected.ZeqCustom3 = 1;
    EXPECT_EQ(found.callSetup.media, expected);
    EXPECT_NE(m_calls[5].uiProbeSocket, 0u);

    // Unanswered: TIMEOUT after the wait; a released id's timer reports nothing.
    model.silentOffsets = {0};
    m_server.SetModel(model);
    m_calls[6].bInUse = true;
    {
        CFrameworkLock lock;
        m_detector.RequestProbePort(5, 3000);
        m_detector.RequestProbePort(6, 3000);
        // Released while its request is still open, so that only call 5 may report when the wait
        // runs out.
        m_detector.ReleaseCall(6);
    }
    Settle();
    // One millisecond short of the 3000 given to RequestProbePort; the next Fire(1) reaches it
    // exactly.
    Fire(2999);
    EXPECT_EQ(Of(RT_CALLSETUP).size(), 1u);
    Fire(1);
    ASSERT_EQ(Of(RT_CALLSETUP).size(), 2u);
    EXPECT_EQ(Of(RT_CALLSETUP)[1].uiMessage, static_cast<uint32_t>(TIMEOUT));
    EXPECT_EQ(Of(RT_CALLSETUP)[1].callSetup.iCallId, 5);
    EXPECT_EQ(Of(RT_CALLSETUP)[1].callSetup.media, MediaInfo());

    // A socket that cannot be opened: ERROR at once.
    CFrameworkLock lock;
    m_socket.Stop();
    m_detector.RequestProbePort(5, 3000);
    // No timer has been fired since the request, so the record must come from within
    // RequestProbePort.
    ASSERT_EQ(Of(RT_CALLSETUP).size(), 3u);
    EXPECT_EQ(Of(RT_CALLSETUP)[2].uiMessage, static_cast<uint32_t>(ERROR));
    EXPECT_EQ(Of(RT_CALLSETUP)[2].callSetup.media, MediaInfo());
    EXPECT_FALSE(m_detector.IsTimerSet(NatDetector::tmCallVStunProbe, 5));
}

// Checks that an outgoing and an incoming call report the same mapped port but differ in their
// encapsulation, then that a silent server and a failed send both end in OK with an empty
// description.
TEST_F(NatProbeTest, SipProbeOfACallId)
{
    TNatModel model {TNatModel::eSymmetric};
    Detect(model);
    ASSERT_EQ(m_detector.GetPublishedResult().eType, static_cast<uint32_t>(NAT_TYPE_SIP_MAPPED));
    // Per-call probes reuse the SIP socket opened by the detection, so its last sender port is
    // also the one they will send from.
    const uint16_t uiSipSocket = m_server.GetSenderPorts(m_uiSip).back();
    // The expected port comes from the model's own mapping of that socket and is therefore the
    // same for both calls.
    const uint16_t uiMapped = m_server.Map(inet_addr(kNatClient), uiSipSocket, m_uiSip).second;
    struct TCase
    {
        int32_t iCallId;
        bool bIncoming;
        uint8_t encapsulation[4]; // ZeqCustom1..3, Rtp
    };
    // Call 7 is outgoing and gets the fixed values 1, 1, 1, 0. Call 8 is incoming and takes over
    // the peer's values, of which only ZeqCustom2 is set.
    const TCase cases[] = {
        {7, false, {1, 1, 1, 0}},
        {8, true, {0, 1, 0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.iCallId);
        CallIdEntry& entry = m_calls[c.iCallId];
        entry.bInUse = true;
        entry.bIncoming = c.bIncoming;
        // Set for both calls, but FoundMedia reads peerMedia only for the incoming one.
        entry.peerMedia.ZeqCustom2 = 1;
        const size_t uiBefore = Of(RT_CALLSETUP).size();
        {
            CFrameworkLock lock;
            m_detector.ProbeForCall(c.iCallId);
        }
        Settle();
        ASSERT_EQ(Of(RT_CALLSETUP).size(), uiBefore + 1);
        const P2PRecord record = Of(RT_CALLSETUP).back();
        EXPECT_EQ(record.uiMessage, static_cast<uint32_t>(OK));
        EXPECT_EQ(record.callSetup.iCallId, c.iCallId);
        MediaInfo expected;
        expected.InternetConnectionType = NAT_TYPE_SIP_MAPPED;
        expected.PrivateAddress = {0, entry.uiProbePort, 0};
        expected.PublicAddress = {inet_addr("127.0.0.99"), uiMapped, 0};
        expected.PublicPortInfoType = pptExact;
        expected.NrOfPublicPorts = 1;
        expected.StreamId = static_cast<uint32_t>(c.iCallId) | 0x40;
        expected.ZeqCustom1 = c.encapsulation[0];
        expected.ZeqCustom2 = c.encapsulation[1];
        expected.ZeqCustom3 = c.encapsulation[2];
        expected.Rtp = c.encapsulation[3];
        EXPECT_EQ(record.callSetup.media, expected);
        // Guards the PrivateAddress comparison above, which would also hold if both ports were 0.
        EXPECT_NE(entry.uiProbePort, 0);
    }

    // Not answered: OK with an empty description after the wait.
    model.bSipSilent = true;
    m_server.SetModel(model);
    {
        CFrameworkLock lock;
        m_detector.ProbeForCall(7);
    }
    Settle();
    // Taken after Settle, so the check below proves that the record comes from the timer and not
    // from an answer.
    const size_t uiBefore = Of(RT_CALLSETUP).size();
    Fire(NatDetector::kTestWaitMs);
    ASSERT_EQ(Of(RT_CALLSETUP).size(), uiBefore + 1);
    EXPECT_EQ(Of(RT_CALLSETUP).back().uiMessage, static_cast<uint32_t>(OK));
    EXPECT_EQ(Of(RT_CALLSETUP).back().callSetup.media, MediaInfo());

    // Sends that failed report after the short wait.
    CFrameworkLock lock;
    m_socket.Stop();
    m_detector.ProbeForCall(7);
    // One millisecond before the short wait ends nothing may be reported, which shows that the
    // failure goes through the timer and not straight out of ProbeForCall.
    Fire(NatDetector::kShortWaitMs - 1);
    EXPECT_EQ(Of(RT_CALLSETUP).size(), uiBefore + 1);
    Fire(1);
    ASSERT_EQ(Of(RT_CALLSETUP).size(), uiBefore + 2);
    EXPECT_EQ(Of(RT_CALLSETUP).back().callSetup.media, MediaInfo());
}

} // namespace
} // namespace Zeq::Ng
