#pragma once
// Tests only: a NAT detector on a real P2P UDP socket (127.0.0.23) against
// the V-Stun stand-in (127.0.0.11, free ports), the resolver answered by the
// DNS test library, timers driven by a test clock. Records are collected;
// Settle waits until every datagram has been handled on both sides.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "client/calls/p2p/NatDetector.h"
#include "client/calls/p2p/P2PUdpSocket.h"
#include "framework/core/FrameworkLock.h"
#include "framework/net/DnsQueryTestLibrary.h"
#include "framework/net/WebDns.h"
#include "platform/TestFolder.h"
#include "platform/TickSource.h"
#include "platform/net/AdapterList.h"
#include "testing/service/FakeVStunServer.h"
#include "util/FileVersion.h"

namespace Zeq::Ng::Testing {

using Synchronization::CFrameworkLock;
using Zeq::Testing::CFakeVStunServer;
using Zeq::Testing::TNatModel;

inline constexpr const char* kNatClient = "127.0.0.23";
inline constexpr const char* kNatServer = "127.0.0.11";
inline constexpr const char* kNatDomain = "zd.test";

// What a record said, in a form that compares.
struct TSeen
{
    uint32_t uiMessage;
    uint32_t uiType;
    std::string sDescription;
    bool operator==(const TSeen&) const = default;
};

// Lets a failed comparison of TSeen print readable records instead of raw bytes.
inline std::ostream& operator<<(std::ostream& out, const TSeen& seen)
{
    return out << P2PMessageName(seen.uiMessage) << "/" << seen.uiType << " " << seen.sDescription;
}

inline TSeen Info(const char* pszText)
{
    return {INFO, 0, pszText};
}

class CNatDetectorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The client address must be listed as one of the computer's own, because
        // EvaluateBasicTest reports NAT_TYPE_OPEN only for an own address.
        std::ofstream(m_folder / "ifaddrs") << "lo 127.0.0.1\neth0 " << kNatClient << "\n";
        WebDns::SetWebDnsBaseOverride("http://127.0.0.1:1/dnsserver.aspx");
        ASSERT_TRUE(m_server.StartOnFreePorts(kNatServer, m_uiBase, m_uiSip));
        m_dns.SetAnswer(std::string("vstun.") + kNatDomain, {0, {CDnsQueryTestLibrary::A(kNatServer)}});
        CFrameworkLock lock;
        m_socket.SetBindAddress(inet_addr(kNatClient));
        ASSERT_TRUE(m_socket.Start(this, &OnDatagram, nullptr, nullptr, 534, 4000, 4, 100));
        std::string sError;
        ASSERT_TRUE(m_socket.OpenMainPort(sError)) << sError;
        // The server took whatever ports were free, so the detector must learn them before a
        // detection starts.
        m_detector.SetServerPorts(m_uiBase, m_uiSip);
    }
    void TearDown() override
    {
        {
            // The lock covers both stops and is released before the members are destroyed. The
            // detector goes first because it was started on this socket.
            CFrameworkLock lock;
            m_detector.Stop();
            m_socket.Stop();
        }
        WebDns::SetWebDnsBaseOverride("");
    }

    void Start(const std::string& sDomain = kNatDomain)
    {
        CFrameworkLock lock;
        ASSERT_TRUE(m_detector.Start(sDomain, this, &OnRecord, m_socket));
        m_detector.StartDetection("alice");
    }

    static void OnDatagram(void* pOwner, uintptr_t uiLink, uint32_t, const TP2PAddress& source,
        const uint8_t* pData, uint32_t uiLength, bool)
    {
        auto& self = *static_cast<CNatDetectorFixture*>(pOwner);
        if (source.uiAddressNet != inet_addr(kNatServer))
            return;
        // Counted before the IsDiscoveryServer check: a datagram the detector does not take was
        // still sent as an answer, and without it the counts in Settle would not meet.
        ++self.m_uiFromServer;
        if (self.m_detector.IsDiscoveryServer(source))
            self.m_detector.Receive(uiLink, source, pData, uiLength);
    }
    static void OnRecord(void* pOwner, const P2PRecord& record)
    {
        auto& self = *static_cast<CNatDetectorFixture*>(pOwner);
        std::lock_guard lock(self.m_mutex);
        self.m_records.push_back(record);
    }

    // Returns a copy, so a test can iterate while OnRecord appends.
    std::vector<P2PRecord> Records()
    {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    // Drops records of other types, so an index into Records() fits here only while all records
    // are RT_NAT.
    std::vector<TSeen> Seen()
    {
        std::vector<TSeen> seen;
        for (const P2PRecord& record : Records()) {
            if (record.uiType == RT_NAT)
                seen.push_back({record.uiMessage, record.nat.uiNatType, record.nat.sDescription});
        }
        return seen;
    }
    bool WaitForRecords(size_t uiCount)
    {
        for (int i = 0; i < 2000 && Records().size() < uiCount; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Records().size() >= uiCount;
    }
    // Until every datagram between detector and stand-in has been handled on both sides.
    void Settle()
    {
        // One equal reading proves little, since a request may still be on its way and counted on
        // neither side. Three quiet rounds in a row, 2 ms apart, are required, and any unequal or
        // busy round starts again at 0.
        int iQuiet = 0;
        for (int i = 0; i < 4000 && iQuiet < 3; ++i) {
            bool bEqual = false;
            {
                CFrameworkLock lock;
                bEqual = m_uiFromServer == m_server.GetAnswers();
            }
            iQuiet = bEqual && m_server.IsIdle() ? iQuiet + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(iQuiet, 3) << "the exchange did not settle";
    }
    void Fire(uint64_t uiMs)
    {
        m_clock.Advance(uiMs);
        m_detector.OnTimersDue();
    }
    uint32_t State()
    {
        CFrameworkLock lock;
        return m_detector.GetState();
    }
    bool TimerSet(NatDetector::ETimer eKind)
    {
        CFrameworkLock lock;
        return m_detector.IsTimerSet(eKind);
    }
    // Runs one detection to its final report, letting each test wait run out.
    void RunToEnd()
    {
        // State 13 lasts until the server address is resolved. That takes real time, not test
        // clock time, hence the polling for up to about 10 s.
        for (int i = 0; i < 2000 && State() == 13; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_NE(State(), 13u) << "the address was not resolved";
        for (int i = 0; i < 20; ++i) {
            // Answers must be handled before the clock moves, or the wait would expire on replies
            // that had already been sent.
            Settle();
            if (State() == 0)
                return;
            Fire(NatDetector::kTestWaitMs);
        }
        FAIL() << "no final result, state " << State();
    }
    std::string ReportInformation()
    {
        for (int i = 0; i < 2000 && m_server.GetReports().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto reports = m_server.GetReports();
        return reports.empty() ? "" : reports.back().sInformation;
    }
    static std::string ProductInformation()
    {
        CFileVersion version;
        return version.GetProductNameText() + "(" + version.GetStringValue("ProductVersion") + ")";
    }

    // The order of the members matters: the clock is installed before the socket and detector are
    // built and removed after they are destroyed, and the folder exists before the adapter list
    // that takes its path.
    Platform::CTestTickSource m_clock {1000};
    Platform::CScopedTickSource m_scopedClock {m_clock};
    CDnsQueryTestLibrary m_dns;
    Platform::CTestFolder m_folder;
    Platform::Net::CAdapterList m_adapters {m_folder.Path()};
    CFakeVStunServer m_server;
    uint16_t m_uiBase = 0;
    uint16_t m_uiSip = 0;
    P2PUdpSocket m_socket {m_adapters};
    NatDetector m_detector;
    unsigned m_uiFromServer = 0; // under the framework lock
    std::mutex m_mutex;
    std::vector<P2PRecord> m_records;
};

const TSeen kRetrieving = Info("Retrieving V-Stun address.");
const TSeen kDetecting = Info("Detecting NAT type...");
const TSeen kDone {INFO_DONE, 0, "NAT detection done."};

} // namespace Zeq::Ng::Testing
