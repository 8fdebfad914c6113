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

    // Detection timer kinds.
    enum ETimer : uint32_t {
        tmRedetect = 0,
        tmTestWait = 1,
        tmAddressRetry = 4,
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
    void ProbeForCall(int32_t iCallId) override;
    void RequestProbePort(int32_t iCallId, uint32_t uiProbeArgument) override;
    uint32_t NextSipCallNumber() override { return NextTransactionId(); }
    bool IsDiscoveryServer(const TP2PAddress& source) const override;
    void Receive(uintptr_t uiLink, const TP2PAddress& source, const uint8_t* pData, uint32_t uiLength) override;
    void SwitchToProbeSocket() override { SwitchSocket(); }
    bool StartNatHeartbeatTest(uint32_t uiIntervalMs) override;
    bool IsNatHeartbeatTestRunning() const override;
    bool HasNatHeartbeatResult() const override;
    void StopNatHeartbeatTest() override;

    // Datagrams from the server's address: binary from its V-Stun ports, text from its SIP port.
    void OnReceive(const uint8_t* pData, uint32_t uiLength, uint16_t uiSourcePort, bool bBinary);
    // Makes the second socket the main socket when it is open.
    void SwitchSocket();
    uint32_t NextTransactionId() { return ++m_uiTransactionCounter; }
    TP2PAddress GetVStunAddress() const { return m_vstunAddress; }
    uint32_t GetProbePort(uint32_t uiIndex) const { return uiIndex < kBuckshotPorts ? m_expected[uiIndex] : 0; }

    // The detection queue's entry. Takes the framework lock.
    void OnTimersDue();
    // The resolver's entry, under the framework lock.
    void OnVStunAddressResolved(bool bFailed, const sockaddr_in& address);

    uint32_t GetState() const { return m_uiState; }
    uint32_t GetTransactionId() const { return m_uiTransactionId; }
    bool IsTimerSet(ETimer eKind) { return m_timers.IsTimerSet(eKind, 0, 0, 0); }
    TNatResult GetPublishedResult() const { return m_published; }

private:
    void RunMachine(bool bReply);
    void RetrieveVStunAddress(bool bRetry);
    bool StartResolver();
    void ResetResults(bool bWithPublished);
    void SendBasicTest();
    void SendSipProbe();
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
    bool m_bTimersStarted = false;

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

    bool m_bNeverReported = true;
    bool m_bReportPending = false;
    bool m_bNotifyPending = false;
};

} // namespace Zeq::Ng
