#pragma once
// Finds how the client is seen from the internet before direct media is
// tried: the public address and port the V-Stun server observes, the NAT
// type and, for NATs that give every destination a new port, the step
// between public ports. A machine of up to four tests (Basic, a SIP-like
// probe, Buckshot and a re-test of the second socket) runs against the
// server's ports P..P+15 and its SIP port; progress and results go to the
// owner as RT_NAT records, the final result back to the server as a report,
// and a detection without a usable result is tried again later.
//
// Start, Stop, StartDetection, StopDetection and the receive entry are
// called with the framework lock held; the timer and resolver entries take
// it themselves.
#include <cstdint>
#include <netinet/in.h>
#include <string>
#include <vector>

#include "client/calls/p2p/NatEvaluation.h"
#include "client/calls/p2p/P2PConnectionItf.h"
#include "framework/core/TimerQueue.h"
#include "framework/net/DnsResolver.h"

namespace Zeq::Ng {

class NatDetector final : public INatDetector
{
public:
    static constexpr const char* kHostLabel = "VStun";
    static constexpr uint16_t kVStunPort = 6901;
    static constexpr uint16_t kSipPort = 5060;
    static constexpr uint32_t kTestWaitMs = 2000;
    static constexpr uint32_t kShortWaitMs = 100;
    static constexpr uint16_t kAttempts = 3;
    static constexpr uint32_t kRedetectionMs = 1800000;
    static constexpr uint32_t kRetryStepMs = 5000;
    static constexpr uint32_t kRetryCapMs = kRedetectionMs / 10;
    static constexpr uint32_t kAddressRetryMs = 2500;

    static constexpr uint32_t kHeartbeatWaitMs = 2000;
    static constexpr uint32_t kHeartbeatStepMs = 5000;
    static constexpr uint32_t kHeartbeatMaxMs = 305000;
    static constexpr uint16_t kHeartbeatLimit = 3;

    // Timer kinds: 0 to 4 in the detection queue (2 and 3 per call id), 5 to 7 in the heartbeat queue.
    enum ETimer : uint32_t {
        tmRedetect = 0,
        tmTestWait = 1,
        tmCallSipProbe = 2,
        tmCallVStunProbe = 3,
        tmAddressRetry = 4,
        tmIdle = 5,
        tmRegistration = 6,
        tmHeartbeatProbe = 7,
    };

    static NatDetector& GetInstance();
    NatDetector();
    ~NatDetector();
    NatDetector(const NatDetector&) = delete;
    NatDetector& operator=(const NatDetector&) = delete;

    // The server's first port and its SIP port (settings; loopback runs move them).
    void SetServerPorts(uint16_t uiBasePort, uint16_t uiSipPort);

    // INatDetector
    bool Start(const std::string& sDomain, void* pOwner, TRecordEntry onRecord, P2PUdpSocket& socket) override;
    void Stop() override;
    void StartDetection(const std::string& sUser) override;
    void StopDetection() override;
    void SetCallTable(CallIdEntry* pEntries) override { m_pCalls = pEntries; }
    void ReleaseCall(int32_t iCallId) override;
    // The SIP-like probe of one call id (own NAT type 7).
    void ProbeForCall(int32_t iCallId) override;
    // The V-Stun probe of one call id (own NAT type 8); the answer is awaited uiWaitMs.
    void RequestProbePort(int32_t iCallId, uint32_t uiWaitMs) override;
    uint32_t NextSipCallNumber() override { return NextTransactionId(); }
    bool IsDiscoveryServer(const TP2PAddress& source) const override;
    void Receive(uintptr_t uiLink, const TP2PAddress& source, const uint8_t* pData, uint32_t uiLength) override;
    void SwitchToProbeSocket() override { SwitchSocket(); }
    // The mapping lifetime test: how long the NAT keeps an idle mapping, 5 to 305 s.
    bool StartNatHeartbeatTest(uint32_t uiIntervalMs) override;
    bool IsNatHeartbeatTestRunning() const override { return m_bHeartbeatRunning; }
    // A HEARTBEAT_TIME record was raised.
    bool HasNatHeartbeatResult() const override { return m_bHeartbeatTimeReported; }
    void StopNatHeartbeatTest() override;

    // Datagrams from the server's address: binary from its V-Stun ports, text from its SIP port.
    void OnReceive(const uint8_t* pData, uint32_t uiLength, uint16_t uiSourcePort, bool bBinary);
    // Makes the second socket the main socket when it is open.
    void SwitchSocket();
    uint32_t NextTransactionId() { return ++m_uiTransactionCounter; }
    TP2PAddress GetVStunAddress() const { return m_vstunAddress; }
    uint32_t GetProbePort(uint32_t uiIndex) const { return uiIndex < kBuckshotPorts ? m_expected[uiIndex] : 0; }

    // The queues' entries. Take the framework lock.
    void OnTimersDue();
    void OnHeartbeatTimersDue();
    // The resolver's entry, under the framework lock.
    void OnVStunAddressResolved(bool bFailed, const sockaddr_in& address);

    uint32_t GetState() const { return m_uiState; }
    uint32_t GetTransactionId() const { return m_uiTransactionId; }
    bool IsTimerSet(ETimer eKind, int32_t iCallId = 0)
    {
        return (eKind >= tmIdle ? m_heartbeatTimers : m_timers).IsTimerSet(eKind, uint32_t(iCallId), 0, 0);
    }
    // The idle interval under test.
    uint32_t GetHeartbeatInterval() const { return m_uiHeartbeatCurrent; }
    TNatResult GetPublishedResult() const { return m_published; }

private:
    void RunMachine(bool bReply);
    void RetrieveVStunAddress(bool bRetry);
    bool StartResolver();
    void ResetResults(bool bWithPublished);
    void SendBasicTest();
    void SendSipProbe();
    // The local address and the SIP socket, steps both probe forms share.
    bool PrepareSipProbe(std::string& sLocal);
    bool SendSipText(const std::string& sText);
    static std::string ProductNameAndVersion(const char* pszSeparator);
    CallIdEntry* CallEntry(int32_t iCallId) const;
    int32_t FindCallByTransaction(uint32_t uiTransactionId) const;
    MediaInfo FoundMedia(int32_t iCallId, uint32_t uiPort) const;
    void ReportCallSipResult(int32_t iCallId, bool bFound, uint32_t uiPort);
    void ReportCallVStunResult(int32_t iCallId, bool bFound, uint32_t uiPort);
    void RaiseCallSetup(uint32_t uiMessage, int32_t iCallId, const MediaInfo& media);
    void ReceiveCallSipAnswer(const std::string& sUpperText);
    bool ReceiveHeartbeatReply(uint32_t uiTransactionId, uint32_t uiPort);
    void SendHeartbeatProbe(uint32_t uiIntervalMs);
    void RegisterHeartbeatSockets();
    void CloseHeartbeatSockets();
    void SendHeartbeat(uintptr_t uiLink, uint32_t uiTransactionId, uint32_t uiPort, bool bRegister);
    void OnHeartbeatAnswer(uint32_t uiPort, bool bTimedOut);
    void RaiseHeartbeat(uint32_t uiMessage, uint32_t uiMs);
    void SendBuckshotTest();
    // One V-Stun request from the link to the server's port P + uiOffset; false (error text set) on failure.
    bool SendRequest(uintptr_t uiLink, uint16_t uiOffset, bool bNextPort, int iSendSite, int iConvertSite);
    void EvaluateBasic();
    void EvaluateBuckshot();
    void CheckRetest();
    void MergePrevious() { MergePreviousResult(m_current, m_previous); }
    void ReportResult(bool bFinal);
    void SendResultReport();
    void ClearPublished();
    void Raise(uint32_t uiMessage, const std::string& sDescription);
    void SetError(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void KillDetectionTimers();
    uintptr_t SendingSocket() const;
    bool IsExpectedPort(uint16_t uiPort) const;

    static void OnResolved(void* pContext, const char* pszName, int iFailed, const sockaddr_in& address);

    void* m_pOwner = nullptr;
    TRecordEntry m_onRecord = nullptr;
    P2PUdpSocket* m_pSocket = nullptr;
    std::string m_sDomain;
    bool m_bEnabled = false;
    std::string m_sUser;

    CDnsResolver m_resolver;
    bool m_bResolverStarted = false;
    CTimerQueue m_timers;
    CTimerQueue m_heartbeatTimers;
    bool m_bTimersStarted = false;
    CallIdEntry* m_pCalls = nullptr;

    uint16_t m_uiBasePort = kVStunPort;
    uint16_t m_uiSipPort = kSipPort;
    TP2PAddress m_vstunAddress;
    std::string m_sVStunAddress;
    bool m_bAddressKnown = false;
    uint32_t m_expected[kBuckshotPorts] = {};

    uint32_t m_uiTransactionCounter = 0;
    uint32_t m_uiTransactionId = 0;
    TNatReplies m_replies;

    uintptr_t m_uiSipSocket = 0;
    uint16_t m_uiSipSocketPort = 0;
    uintptr_t m_uiSecondSocket = 0;
    uint16_t m_uiSecondSocketPort = 0;
    uintptr_t m_uiReportSocket = 0;
    uint16_t m_uiReportSocketPort = 0;

    uint32_t m_uiState = 0;
    uint16_t m_uiAttempts = 0;
    bool m_bRunning = false;
    bool m_bDecided = false;
    bool m_bSendsOk = true;
    bool m_bNewSocket = false;

    TNatResult m_published;
    TNatResult m_current;
    TNatResult m_previous;
    bool m_bPublishedValid = false;
    std::string m_sSipAddress;
    int32_t m_iSipPort = 0;
    std::string m_sSipAnswer;
    uint32_t m_uiRetryDelayMs = 0;
    std::string m_sEvaluationText;
    std::string m_sError;

    // The mapping lifetime test: socket A registers and probes, B's mapping is tested.
    uintptr_t m_uiHeartbeatA = 0;
    uint16_t m_uiHeartbeatPortA = 0;
    uintptr_t m_uiHeartbeatB = 0;
    uint16_t m_uiHeartbeatPortB = 0;
    uint32_t m_uiPublicPortA = 0;
    uint32_t m_uiPublicPortB = 0;
    uint32_t m_uiRegistrationA = 0;
    uint32_t m_uiRegistrationB = 0;
    uint32_t m_uiHeartbeatProbeId = 0;
    bool m_bHeartbeatRunning = false;
    bool m_bHeartbeatTimeReported = false;
    bool m_bGrowing = false;
    bool m_bHeartbeatFinished = false;
    bool m_bHeartbeatPending = false;
    uint16_t m_uiRestarts = 0;
    uint16_t m_uiTimeouts = 0;
    uint32_t m_uiStep = 0;
    uint32_t m_uiLastGood = 0;
    uint32_t m_uiHeartbeatCurrent = 0;
    uint32_t m_uiHeartbeatStart = 0;

    bool m_bNeverReported = true;
    bool m_bReportPending = false;
    bool m_bNotifyPending = false;
};

} // namespace Zeq::Ng
