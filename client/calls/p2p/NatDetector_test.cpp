#include "client/calls/p2p/NatDetector.h"

#include <set>

#include "client/calls/p2p/NatDetectorTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Testing;
using NatDetectorTest = CNatDetectorFixture;

constexpr const char* kClient = kNatClient;

// Runs the cases one after another on the same detector, so state such as the resolved address and
// the main port carries over. A failed ASSERT ends the whole test, not just its case.
TEST_F(NatDetectorTest, NatModelsToTypeAddressPortAndProphecy)
{
    // Where the expected port comes from: uiPort for ePublic, the main socket's port after the run
    // for eMain, and 0 for eNone, as types without a usable fixed port report none.
    enum EPort { ePublic, eMain, eNone };
    struct TCase
    {
        const char* pszName;
        TNatModel model;
        uint32_t uiMessage;
        uint32_t uiType;
        const char* pszAddress;
        EPort ePort;
        uint16_t uiPort;
        int16_t iProphecy;
        bool bDone;
    };
    TNatModel filtered {TNatModel::eFiltered};
    TNatModel rising {TNatModel::eSymmetric};
    // With an answered SIP probe the Buckshot evaluation could end at NAT_TYPE_SIP_MAPPED, which
    // it checks before the prophecy. Silence leads it on to the port steps.
    rising.bSipSilent = true;
    TNatModel falling = rising;
    // Ports now fall by 2 per answer, so the smallest gap is still 2 but the factor becomes -2.
    falling.iStep = -2;
    TNatModel sipMapped {TNatModel::eSymmetric};
    TNatModel jumping {TNatModel::eRandom};
    jumping.randomPorts = {1000, 1050};
    jumping.bSipSilent = true;
    // Silencing offsets 5 to 15 leaves five answers, exactly kBuckshotMinimum. Their ports 1000
    // and 1050 lie 50 apart, beyond kProphecyBound, which makes the type unpredictable.
    for (uint16_t i = 5; i < 16; ++i)
        jumping.silentOffsets.insert(i);
    TNatModel shared {TNatModel::eRandom};
    shared.randomPorts = {1000, 1050};
    shared.bSharedPorts = true;
    shared.bSipSilent = true;
    TNatModel sharedFiltered = shared;
    // Without the answer from P+1 the equal Buckshot ports give the filtered second socket type
    // instead of the unfiltered one.
    sharedFiltered.silentOffsets = {1};
    const TCase cases[] = {
        {"open", TNatModel {TNatModel::eOpen}, OK, NAT_TYPE_OPEN, kClient, eMain, 0, 0, true},
        {"unfiltered", TNatModel {TNatModel::eUnfiltered}, OK, NAT_TYPE_UNFILTERED, "127.0.0.99", ePublic, 20000,
            0, true},
        {"filtered", filtered, OK, NAT_TYPE_FILTERED, "127.0.0.99", ePublic, 20000, 0, true},
        {"port preserved", TNatModel {TNatModel::ePortPreserved}, OK, NAT_TYPE_PORT_PRESERVED, "127.0.0.99", eMain,
            0, 0, true},
        {"symmetric +2", rising, OK, NAT_TYPE_PREDICTABLE, "127.0.0.99", eNone, 0, 2, true},
        {"symmetric -2", falling, OK, NAT_TYPE_PREDICTABLE, "127.0.0.99", eNone, 0, -2, true},
        {"symmetric, SIP answered", sipMapped, OK, NAT_TYPE_SIP_MAPPED, "127.0.0.99", eNone, 0, 0, true},
        {"1000, 1050, 1050, 1050, 1050", jumping, OK, NAT_TYPE_UNPREDICTABLE, "127.0.0.99", eNone, 0, 0, false},
        {"address changing", TNatModel {TNatModel::eAddressChanging}, OK, NAT_TYPE_ADDRESS_CHANGES, "127.0.0.99",
            eNone, 0, 0, false},
        {"second socket unfiltered", shared, OK_SWITCH_SOCKET, NAT_TYPE_UNFILTERED_SECOND_SOCKET, "127.0.0.99",
            ePublic, 1050, 0, true},
        {"second socket filtered", sharedFiltered, OK_SWITCH_SOCKET, NAT_TYPE_FILTERED_SECOND_SOCKET, "127.0.0.99",
            ePublic, 1050, 0, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_server.SetModel(c.model);
        {
            // The previous case's records must go, since the checks below expect exactly one
            // result and a fixed start of the list.
            std::lock_guard lock(m_mutex);
            m_records.clear();
        }
        const uint16_t uiMainBefore = m_socket.GetPort();
        Start();
        RunToEnd();
        const std::vector<P2PRecord> records = Records();
        std::vector<TSeen> results;
        const P2PRecord* pResult = nullptr;
        for (const P2PRecord& record : records) {
            if (record.uiMessage == OK || record.uiMessage == OK_SWITCH_SOCKET || record.uiMessage == ERROR) {
                // The description is left blank here because it holds the port, which is known
                // only after the run and is checked separately below.
                results.push_back({record.uiMessage, record.nat.uiNatType, ""});
                // Points into the local copy, which is not changed afterwards, so the pointer
                // stays valid for the checks below.
                pResult = &record;
            }
        }
        // One announcement per detection.
        ASSERT_EQ(results, std::vector<TSeen>({{c.uiMessage, c.uiType, ""}}));
        // The address is looked up once; later detections start at once.
        const std::vector<TSeen> seen = Seen();
        // Compares addresses to recognise the first element of the array. The expectation hangs on
        // position, so whichever case stands first gets the extra record.
        const std::vector<TSeen> start = &c == cases ? std::vector<TSeen> {kRetrieving, kDetecting}
                                                     : std::vector<TSeen> {kDetecting};
        ASSERT_GT(seen.size(), start.size());
        EXPECT_EQ(std::vector<TSeen>(seen.begin(), seen.begin() + long(start.size())), start);
        EXPECT_EQ(Seen().back() == kDone, c.bDone);
        // Read after the run, because the port preserved case reopens the main socket and changes
        // its port.
        const uint16_t uiPort = c.ePort == eMain ? m_socket.GetPort() : c.ePort == ePublic ? c.uiPort : 0;
        EXPECT_EQ(FormatP2PAddress(pResult->nat.publicAddress), c.pszAddress + (":" + std::to_string(uiPort)));
        EXPECT_EQ(pResult->nat.iPortProphecy, c.iProphecy);
        EXPECT_EQ(pResult->nat.sDescription,
            "NAT detected: Public address [" + std::string(c.pszAddress) + ":" + std::to_string(uiPort)
                + "] Type [Unknown] Prophecy [" + std::to_string(c.iProphecy) + "]");
        if (c.model.eKind == TNatModel::eFiltered) {
            // Three passes waited in vain for P+1; the interim result is the final one.
            EXPECT_EQ(m_server.GetRequests(static_cast<uint16_t>(m_uiBase + 2)), 3u);
        }
        if (c.model.eKind == TNatModel::ePortPreserved) {
            EXPECT_NE(m_socket.GetPort(), uiMainBefore); // the main socket was opened again
        }
        if (c.model.eKind == TNatModel::eRandom && !c.model.bSharedPorts) {
            // Each Buckshot pass after the first starts on a new second socket.
            const std::vector<uint16_t> senders = m_server.GetSenderPorts(static_cast<uint16_t>(m_uiBase + 3));
            ASSERT_EQ(senders.size(), 3u);
            EXPECT_EQ(std::set<uint16_t>(senders.begin(), senders.end()).size(), 3u);
        }
        if (c.uiMessage == OK_SWITCH_SOCKET) {
            // The second socket becomes the main socket.
            const std::vector<uint16_t> senders = m_server.GetSenderPorts(static_cast<uint16_t>(m_uiBase + 3));
            ASSERT_FALSE(senders.empty());
            CFrameworkLock lock;
            m_detector.SwitchSocket();
            // The last sender is the second socket of the final pass, so its port must now be the
            // main socket's.
            EXPECT_EQ(m_socket.GetPort(), senders.back());
        }
        CFrameworkLock lock;
        // Ends this detection so that the next case can start one; the resolved address survives
        // it, as the next case's expected start shows.
        m_detector.StopDetection();
    }
}

// With P+1 and P+2 silent, EvaluateBasicTest has a port for P but none for P+2, so it chooses no
// type and lists the ports that did answer. It numbers them from 1, which turns P into [1].
TEST_F(NatDetectorTest, OnlyPAnswersFailsAndRetriesWithGrowingDelays)
{
    TNatModel model {TNatModel::eUnfiltered};
    model.silentOffsets = {1, 2};
    m_server.SetModel(model);
    Start();
    RunToEnd();
    const TSeen kFailed {ERROR, 0, "NAT detection failed, because of no respond. Try another V-Stun server."};
    EXPECT_EQ(Seen(), std::vector<TSeen>({kRetrieving, kDetecting, kFailed}));
    EXPECT_EQ(m_server.GetRequests(static_cast<uint16_t>(m_uiBase + 2)), 3u);
    EXPECT_EQ(ReportInformation(),
        ProductInformation() + "|Usr:alice|Err:P2PDet(1198) ERR(Basic: Message received on port [1] only)");
    // The address is looked up again after 5000, 10000, ... ms, at most 180000 ms.
    std::vector<uint32_t> delays;
    for (uint32_t uiDelay = 5000; uiDelay <= 180000; uiDelay += 5000)
        delays.push_back(uiDelay);
    // The loop yields 36 delays, the last of them 180000. The extra entry proves that the delay
    // stays at the limit instead of growing to 185000.
    delays.push_back(180000);
    for (const uint32_t uiDelay : delays) {
        SCOPED_TRACE(uiDelay);
        const size_t uiAsked = m_dns.GetAsked().size();
        const size_t uiBefore = Records().size();
        // One millisecond early the timer must still be pending and no record may have been added;
        // the next Fire reaches the due time.
        Fire(uiDelay - 1);
        EXPECT_TRUE(TimerSet(NatDetector::tmRedetect));
        EXPECT_EQ(Records().size(), uiBefore);
        Fire(1);
        RunToEnd();
        EXPECT_GT(m_dns.GetAsked().size(), uiAsked);
        const std::vector<TSeen> seen = Seen();
        // Compares only what this round added. The offset from Records() fits Seen() because the
        // detector's records here are all of type RT_NAT.
        EXPECT_EQ(std::vector<TSeen>(seen.begin() + long(uiBefore), seen.end()),
            std::vector<TSeen>({kRetrieving, kDetecting, kFailed}));
    }
    // Reported on the first failure only.
    EXPECT_EQ(m_server.GetReports().size(), 1u);
}

// Checks the edge just below kBuckshotMinimum. Offsets 4 to 15 are silent, so P to P+3 answer: P
// is present, which passes the first check, and the size check then rejects 4 as less than 5.
TEST_F(NatDetectorTest, FourBuckshotAnswersAreTooFew)
{
    TNatModel model {TNatModel::eSymmetric};
    model.bSipSilent = true;
    for (uint16_t i = 4; i < 16; ++i)
        model.silentOffsets.insert(i);
    m_server.SetModel(model);
    Start();
    RunToEnd();
    ASSERT_FALSE(Records().empty());
    EXPECT_EQ(Records().back().uiMessage, static_cast<uint32_t>(ERROR));
    EXPECT_EQ(ReportInformation(),
        ProductInformation()
            + "|Usr:alice|Err:P2PDet(2015) ERR(Buckshot: Received only 4 messages which is less than required 5)");
}

// An address change is a result without a decision, so a redetection is scheduled. The second run
// finds the same result and adds only the record of its start, with neither a result nor another
// report.
TEST_F(NatDetectorTest, UnchangedResultIsNotAnnouncedAgainAndRedetectsAfterHalfAnHour)
{
    m_server.SetModel(TNatModel {TNatModel::eAddressChanging});
    Start();
    RunToEnd();
    const size_t uiBefore = Records().size();
    ASSERT_EQ(Records().back().nat.uiNatType, static_cast<uint32_t>(NAT_TYPE_ADDRESS_CHANGES));
    ASSERT_EQ(m_server.GetReports().size(), 1u);
    Fire(NatDetector::kRedetectionMs - 1);
    EXPECT_TRUE(TimerSet(NatDetector::tmRedetect));
    Fire(1);
    RunToEnd();
    // The address stayed known: the new detection starts at once and ends as before, silently.
    const std::vector<TSeen> seen = Seen();
    EXPECT_EQ(std::vector<TSeen>(seen.begin() + long(uiBefore), seen.end()), std::vector<TSeen>({kDetecting}));
    EXPECT_TRUE(TimerSet(NatDetector::tmRedetect));
    EXPECT_EQ(m_server.GetReports().size(), 1u);
}

// The DNS library was given no answer for this domain, so the lookup fails. The error record
// appears when the retry timer expires, not at the failure itself.
TEST_F(NatDetectorTest, ResolutionFailureIsRetriedEvery2500Ms)
{
    Start("nowhere.test");
    ASSERT_TRUE(WaitForRecords(1));
    // The clock must stand still until the failed lookup has armed the timer, or the due time
    // would be counted from a later moment.
    for (int i = 0; i < 2000 && !TimerSet(NatDetector::tmAddressRetry); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(TimerSet(NatDetector::tmAddressRetry));
    const size_t uiAsked = m_dns.GetAsked().size();
    Fire(NatDetector::kAddressRetryMs - 1);
    EXPECT_EQ(Seen(), std::vector<TSeen>({kRetrieving}));
    Fire(1);
    EXPECT_EQ(Seen(), std::vector<TSeen>({kRetrieving, {ERROR, 0, "Retrieving V-Stun address."}}));
    m_dns.WaitForQueries(uiAsked + 1);
    // Queries are kept in order, so the old count is the index of the first query made by the
    // retry.
    EXPECT_EQ(m_dns.GetAsked()[uiAsked].sName, "vstun.nowhere.test");
}

// Starting with an empty domain still succeeds, since Start asserts it, but must cause neither a
// record nor a query.
TEST_F(NatDetectorTest, EmptyDomainDetectsNothing)
{
    Start("");
    Fire(NatDetector::kRedetectionMs);
    // Leaves real time for a stray lookup on another thread to show up before its absence is
    // checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Records().empty());
    EXPECT_TRUE(m_dns.GetAsked().empty());
}

} // namespace
} // namespace Zeq::Ng
