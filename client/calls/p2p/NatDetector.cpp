// Lifecycle, the V-Stun address, the machine, receiving and the result.
#include "client/calls/p2p/NatDetector.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "client/calls/p2p/P2PUdpSocket.h"
#include "client/calls/p2p/VStunMessage.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "platform/net/AdapterList.h"
#include "platform/net/Ipv4.h"

namespace Zeq::Ng {

namespace {

using Synchronization::CFrameworkLock;
using Synchronization::CFrameworkLockRelease;

// Longest host name and information text put into the result report; longer ones are cut to this
// many characters.
constexpr size_t kMaxVStunText = 255;

void TimersDue(uintptr_t uiDetector)
{
    reinterpret_cast<NatDetector*>(uiDetector)->OnTimersDue();
}

void HeartbeatTimersDue(uintptr_t uiDetector)
{
    reinterpret_cast<NatDetector*>(uiDetector)->OnHeartbeatTimersDue();
}

// The address text and port as a socket address; false when either is not one.
bool ConvertAddress(const std::string& sAddress, int64_t iPort, TP2PAddress& address)
{
    uint32_t uiAddress = 0;
    // The port arrives as a signed 64-bit value so that the range check comes before the cast:
    // 65536 is refused here instead of wrapping to 0. Port 0 itself passes.
    if (iPort < 0 || iPort > 0xFFFF || !Platform::Net::ParseIpv4(sAddress, uiAddress))
        return false;
    address = MakeP2PAddress(uiAddress, static_cast<uint16_t>(iPort));
    return true;
}

} // namespace

NatDetector& NatDetector::GetInstance()
{
    static NatDetector detector;
    return detector;
}

NatDetector::NatDetector() = default;

NatDetector::~NatDetector()
{
    // Stop expects the lock to be held and gives it up for a moment around the resolver's
    // shutdown, so it has to be taken here first.
    CFrameworkLock lock;
    Stop();
}

// Replies are classified and evaluated against these two ports, so set them before a detection
// starts, not while one is waiting for answers.
void NatDetector::SetServerPorts(uint16_t uiBasePort, uint16_t uiSipPort)
{
    m_uiBasePort = uiBasePort;
    m_uiSipPort = uiSipPort;
}

// Stores the owner and socket, then starts the resolver and both timer queues, but sends nothing:
// the tests begin with StartDetection. An empty domain still lets Start succeed, yet leaves the
// detector disabled, so StartDetection and RunMachine return at once. The socket is only borrowed
// and must stay valid until Stop.
bool NatDetector::Start(const std::string& sDomain, void* pOwner, TRecordEntry onRecord, P2PUdpSocket& socket)
{
    m_sDomain = sDomain;
    m_pOwner = pOwner;
    m_onRecord = onRecord;
    m_pSocket = &socket;
    m_bEnabled = !sDomain.empty();
    if (!StartResolver())
        return false;
    if (!m_bTimersStarted) {
        if (!m_timers.Start(&TimersDue, reinterpret_cast<uintptr_t>(this)))
            return false;
        // The two queues run as a pair under one flag. If the second cannot start, the first is
        // stopped again, so a later Start can begin with both.
        if (!m_heartbeatTimers.Start(&HeartbeatTimersDue, reinterpret_cast<uintptr_t>(this))) {
            m_timers.Stop();
            return false;
        }
        m_bTimersStarted = true;
    }
    return true;
}

bool NatDetector::StartResolver()
{
    // The domain is handed over only when the resolver is not yet running, so a changed domain
    // takes effect after a Stop. StartDetection calls this again and so gets another try when an
    // earlier start failed.
    if (!m_bResolverStarted)
        m_bResolverStarted = m_resolver.Start(m_sDomain, &OnResolved, this);
    return m_bResolverStarted;
}

// The order matters: both tests are ended while the socket pointer is still set, because
// StopDetection closes its links through it. The flags make a second call harmless to the queues
// and the resolver.
void NatDetector::Stop()
{
    StopDetection();
    StopNatHeartbeatTest();
    if (m_bTimersStarted) {
        m_bTimersStarted = false;
        m_timers.Stop();
        m_heartbeatTimers.Stop();
    }
    if (m_bResolverStarted) {
        // Cleared before the lock is released, so that code entering meanwhile no longer sees a
        // running resolver and does not stop it twice.
        m_bResolverStarted = false;
        CFrameworkLockRelease release; // the resolver's worker reports under the lock
        m_resolver.Stop();
    }
    // The socket belongs to the connection, which may go before the detector.
    m_pSocket = nullptr;
}

// Begins from nothing: old timers, the old transaction and the published result are dropped. The
// machine then starts in state 13, which goes straight to the Basic test when the server address
// is known and otherwise waits for the resolver.
void NatDetector::StartDetection(const std::string& sUser)
{
    if (!m_bEnabled)
        return;
    m_sUser = sUser;
    KillDetectionTimers();
    // Zero means that no test is open. OnReceive ignores replies with id 0, so a late answer to
    // the earlier detection cannot enter the new results.
    m_uiTransactionId = 0;
    m_bReportPending = false;
    // Forces the next valid result to be announced, even if it equals the one the owner already
    // has.
    m_bNotifyPending = true;
    if (!StartResolver())
        return;
    ResetResults(true);
    RunMachine(false);
}

void NatDetector::StopDetection()
{
    KillDetectionTimers();
    m_uiTransactionId = 0;
    if (m_bResolverStarted)
        m_resolver.Cancel();
    if (m_pSocket == nullptr)
        return;
    // The three sockets the detection opened are closed and their handles zeroed, so no later step
    // uses or closes them again. The main socket stays open because it belongs to the connection.
    for (uintptr_t* pLink : {&m_uiSipSocket, &m_uiSecondSocket, &m_uiReportSocket}) {
        m_pSocket->CloseLink(*pLink, false);
        *pLink = 0;
    }
}

void NatDetector::KillDetectionTimers()
{
    // Empties the whole detection queue, including the per-call probe timers and the address
    // retry. The heartbeat timers are in their own queue and keep running.
    m_timers.KillAllTimers();
}

void NatDetector::SwitchSocket()
{
    if (m_uiSecondSocket == 0 || m_pSocket == nullptr)
        return;
    // The second socket changes owner here. Zeroing the handle afterwards keeps StopDetection and
    // ReportResult from closing what is now the main socket.
    m_pSocket->AdoptMainSocket(m_uiSecondSocket, m_uiSecondSocketPort);
    m_uiSecondSocket = 0;
    m_uiSecondSocketPort = 0;
}

bool NatDetector::IsExpectedPort(uint16_t uiPort) const
{
    // Unused entries are 0, so port 0 would match. Callers must rule it out first, as
    // IsDiscoveryServer does.
    return std::find(std::begin(m_expected), std::end(m_expected), uiPort) != std::end(m_expected);
}

bool NatDetector::IsDiscoveryServer(const TP2PAddress& source) const
{
    // Without a resolved address no datagram counts as the server's. With one, the address must
    // match and the port must be the base port, the SIP port or a port in m_expected, which the
    // final result clears.
    if (!m_bAddressKnown || source.uiAddressNet != m_vstunAddress.uiAddressNet)
        return false;
    const uint16_t uiPort = PortOf(source);
    return uiPort != 0 && (uiPort == m_uiBasePort || uiPort == m_uiSipPort || IsExpectedPort(uiPort));
}

void NatDetector::Receive(uintptr_t, const TP2PAddress& source, const uint8_t* pData, uint32_t uiLength)
{
    const uint16_t uiPort = PortOf(source);
    // The source port alone decides the format: text from the SIP port, binary V-Stun messages
    // from the others.
    OnReceive(pData, uiLength, uiPort, uiPort != m_uiSipPort);
}

void NatDetector::OnTimersDue()
{
    CFrameworkLock lock;
    uint32_t uiKind = 0;
    uint32_t k1 = 0;
    uint32_t k2 = 0;
    uint32_t k3 = 0;
    // Drains the queue, since several timers may be due in one call. For the two call probes k1
    // holds the call id, and expiry is reported as not found with port 0.
    while (m_timers.GetExpiredTimer(uiKind, k1, k2, k3)) {
        switch (uiKind) {
        case tmRedetect:
            // The published result is kept, so ReportResult can compare against it and stay silent
            // when the new detection finds the same.
            ResetResults(false);
            RunMachine(false);
            break;
        case tmTestWait:
            // False tells the machine that the wait ran out, so it stops hoping for further
            // replies and retries or moves on.
            RunMachine(false);
            break;
        case tmAddressRetry:
            RetrieveVStunAddress(true);
            break;
        case tmCallSipProbe:
            ReportCallSipResult(static_cast<int32_t>(k1), false, 0);
            break;
        case tmCallVStunProbe:
            ReportCallVStunResult(static_cast<int32_t>(k1), false, 0);
            break;
        default:
            break;
        }
    }
}

void NatDetector::RetrieveVStunAddress(bool bRetry)
{
    // While the address is unknown, RunMachine falls back to state 13 and no datagram is accepted
    // as the server's.
    m_bAddressKnown = false;
    Raise(bRetry ? ERROR : INFO, "Retrieving V-Stun address.");
    if (m_bResolverStarted) {
        sockaddr_in unused {};
        // The request is queued, so the outcome arrives through OnResolved and not through the
        // address argument.
        m_resolver.Resolve(kHostLabel, CDnsResolver::kQueued, m_uiBasePort, unused, false, false);
    }
}

void NatDetector::OnResolved(void* pContext, const char*, int iFailed, const sockaddr_in& address)
{
    static_cast<NatDetector*>(pContext)->OnVStunAddressResolved(iFailed != 0, address);
}

void NatDetector::OnVStunAddressResolved(bool bFailed, const sockaddr_in& address)
{
    CFrameworkLock lock;
    if (bFailed) {
        m_bAddressKnown = false;
        // A failed lookup leaves the machine parked in state 13; this timer asks again after 2.5
        // seconds, and each further failure sets it anew.
        m_timers.SetTimer(tmAddressRetry, 0, 0, 0, kAddressRetryMs, false);
        return;
    }
    m_bAddressKnown = true;
    m_timers.KillTimer(tmAddressRetry, 0, 0, 0);
    // The address stays in network byte order while the port is converted to host order, the form
    // PortOf comparisons use. Both are stored before the machine runs, because its first test
    // sends to them.
    m_vstunAddress = MakeP2PAddress(address.sin_addr.s_addr, ntohs(address.sin_port));
    m_sVStunAddress = Platform::Net::FormatIpv4(address.sin_addr.s_addr);
    RunMachine(false);
    // A heartbeat probe that was waiting for the address can go out now.
    if (m_bHeartbeatPending)
        SendHeartbeatProbe(m_uiHeartbeatStart);
}

// State 13 is the entry point of every detection. With bWithPublished false the last announced
// result survives, as a scheduled redetection needs.
void NatDetector::ResetResults(bool bWithPublished)
{
    m_uiState = 13;
    if (bWithPublished)
        ClearPublished();
    m_current.Clear();
    m_previous.Clear();
    m_sSipAddress.clear();
    m_iSipPort = 0;
}

void NatDetector::ClearPublished()
{
    m_published.Clear();
    m_bPublishedValid = false;
}

// Runs the tests as a state machine. bReply is true when a server answer caused the call, false
// for a start or an expired wait. A step that sets bContinue leads into the next state at once;
// otherwise the machine returns and waits for a reply or timer. The shortest path is 13, 1, 2, 3,
// 14, 0; a SIP-mapped verdict adds 4 to 9, and a filtered second socket adds 10 to 12.
void NatDetector::RunMachine(bool bReply)
{
    // The owner's callback runs inside this loop and may call back into the detector. m_bRunning
    // turns such a nested run into a no-op, so the state is not advanced twice.
    if (m_bRunning || !m_bEnabled || m_pSocket == nullptr)
        return;
    m_bRunning = true;
    if (!m_bAddressKnown)
        m_uiState = 13;
    bool bContinue = false;
    do {
        bContinue = false;
        switch (m_uiState) {
        case 0:
            // Reached after the final result: closing the transaction makes late replies look like
            // those of a heartbeat or call probe, not of a test.
            m_uiTransactionId = 0;
            break;
        case 1:
            m_bDecided = false;
            m_uiAttempts = 0;
            m_sError.clear();
            Raise(INFO, "Detecting NAT type...");
            m_uiState = 2;
            SendBasicTest();
            ++m_uiAttempts;
            break;
        case 2:
            // Assumes the round is over and state 3 comes next; the verdict below may choose
            // another state or go back to waiting.
            m_uiState = 3;
            bContinue = true;
            EvaluateBasic();
            switch (m_current.eType) {
            case NAT_TYPE_OPEN:
            case NAT_TYPE_UNFILTERED:
            case NAT_TYPE_PORT_PRESERVED:
                break;
            case NAT_TYPE_FILTERED:
                // A filtered verdict from a reply is only provisional, as further replies may
                // improve it. It is announced early and the machine stays in state 2; when the
                // wait expires, bReply is false and state 3 follows.
                if (bReply) {
                    MergePrevious();
                    ReportResult(false);
                    m_uiState = 2;
                    bContinue = false;
                }
                break;
            case NAT_TYPE_SIP_MAPPED:
                // A SIP-mapped verdict is not a final type. It is erased and only selects the
                // longer path through the SIP-like probe and Buckshot.
                m_current.eType = NAT_TYPE_NONE;
                m_uiState = 4;
                break;
            case NAT_TYPE_ADDRESS_CHANGES:
                m_uiState = 14;
                break;
            default:
                // The replies so far decide nothing, so keep waiting for more; only the expired
                // wait ends the round.
                if (bReply) {
                    m_uiState = 2;
                    bContinue = false;
                }
                break;
            }
            break;
        case 3:
            MergePrevious();
            // The first send already made the count 1. With kAttempts at 3, the rounds after sends
            // 1 and 2 send again, and the round after send 3 gives up.
            if (m_bDecided || m_uiAttempts >= kAttempts) {
                // The evaluation's text becomes the error only if no type was found and no
                // earlier, more direct error is stored.
                if (m_current.eType == NAT_TYPE_NONE && m_sError.empty() && !m_sEvaluationText.empty())
                    SetError("P2PDet(%d) ERR(%s)", 1198, m_sEvaluationText.c_str());
                m_uiState = 14;
                bContinue = true;
            } else {
                m_uiState = 2;
                SendBasicTest();
                ++m_uiAttempts;
            }
            break;
        case 4:
            m_sSipAddress.clear();
            m_iSipPort = 0;
            m_uiAttempts = 0;
            // State 6 waits for the SIP answer. OnReceive moves the machine to 5 when it comes; an
            // expired wait re-enters 6, which sends again or, after three sends, goes on to
            // Buckshot without a SIP address.
            m_uiState = 6;
            SendSipProbe();
            ++m_uiAttempts;
            break;
        case 5:
            m_uiState = 7;
            bContinue = true;
            ParseSipProbeReply(m_sSipAnswer, m_sSipAddress, m_iSipPort);
            break;
        case 6:
            if (m_uiAttempts < kAttempts) {
                SendSipProbe();
                ++m_uiAttempts;
            } else {
                m_uiState = 7;
                bContinue = true;
            }
            break;
        case 7:
            m_uiAttempts = 0;
            m_uiState = 8;
            SendBuckshotTest();
            ++m_uiAttempts;
            break;
        case 8:
            m_uiState = 9;
            bContinue = true;
            EvaluateBuckshot();
            // Announced before the re-test, so the owner has a usable result while states 10 to 12
            // find out whether the second socket is unfiltered.
            if (m_current.eType == NAT_TYPE_FILTERED_SECOND_SOCKET) {
                MergePrevious();
                ReportResult(false);
                m_uiState = 10;
            }
            break;
        case 9:
            MergePrevious();
            if (m_bDecided || m_uiAttempts >= kAttempts) {
                m_uiState = 14;
                bContinue = true;
            } else {
                // The evaluation asked for a fresh second socket. If it cannot be opened the
                // handle is 0 and the error is kept, but the attempt still counts, so the loop
                // ends after three.
                if (m_bNewSocket) {
                    std::string sError;
                    if (!m_pSocket->OpenExtraSocket(m_uiSecondSocket, m_uiSecondSocketPort, sError)) {
                        m_uiSecondSocket = 0;
                        m_sError = sError;
                    }
                }
                m_uiState = 8;
                SendBuckshotTest();
                ++m_uiAttempts;
            }
            break;
        case 10:
            m_uiAttempts = 0;
            m_uiState = 11;
            SendBasicTest();
            ++m_uiAttempts;
            break;
        case 11:
            m_uiState = 12;
            bContinue = true;
            CheckRetest();
            // Only the improvement to unfiltered ends the wait early. Any other reply leaves the
            // machine in 11 until the timer expires.
            if (m_current.eType != NAT_TYPE_UNFILTERED_SECOND_SOCKET && bReply) {
                m_uiState = 11;
                bContinue = false;
            }
            break;
        case 12:
            MergePrevious();
            if (m_bDecided || m_uiAttempts >= kAttempts) {
                m_uiState = 14;
                bContinue = true;
            } else {
                m_uiState = 11;
                SendBasicTest();
                ++m_uiAttempts;
            }
            break;
        case 13:
            // With no address the lookup is started and the machine stops here;
            // OnVStunAddressResolved runs it again.
            if (m_bAddressKnown) {
                m_uiState = 1;
                bContinue = true;
            } else {
                RetrieveVStunAddress(false);
            }
            break;
        case 14:
            ReportResult(true);
            m_uiState = 0;
            bContinue = true;
            break;
        default:
            break;
        }
    } while (bContinue);
    m_bRunning = false;
}

void NatDetector::EvaluateBasic()
{
    std::vector<std::string> own;
    // The adapters' own addresses go into the evaluation together with the main socket's port, for
    // comparison with what the server saw.
    for (const Platform::Net::TAdapter& adapter : m_pSocket->GetAdapterList().Read())
        own.push_back(adapter.sAddress);
    const TNatVerdict verdict = EvaluateBasicTest(m_replies, m_uiBasePort, m_pSocket->GetPort(), own, m_current);
    if (verdict.bKillWaitTimer)
        m_timers.KillTimer(tmTestWait, 0, 0, 0);
    // Once decided, a detection stays decided: later evaluations can set the flag but not clear
    // it. State 1 resets it.
    m_bDecided = m_bDecided || verdict.bDecided;
    m_sEvaluationText = verdict.sText;
}

void NatDetector::EvaluateBuckshot()
{
    const TNatVerdict verdict = EvaluateBuckshotTest(m_replies, m_uiBasePort, m_sSipAddress, m_iSipPort, m_current);
    // Killed whatever the verdict, because state 8 is left either way and an old timer would cut
    // the next round short.
    m_timers.KillTimer(tmTestWait, 0, 0, 0);
    m_bDecided = m_bDecided || verdict.bDecided;
    m_bNewSocket = verdict.bNewSocket;
    if (!verdict.sText.empty())
        SetError("P2PDet(%d) ERR(%s)", m_replies.count(m_uiBasePort) == 0 ? 1995 : 2015, verdict.sText.c_str());
}

void NatDetector::CheckRetest()
{
    // If the re-test answer is not accepted, the timer keeps running and the machine can wait or
    // send again.
    if (!CheckRetestAnswer(m_replies, m_uiBasePort, m_previous, m_current))
        return;
    m_timers.KillTimer(tmTestWait, 0, 0, 0);
    m_bDecided = true;
}

// Sorts an answer by its transaction id: to the running test, to the heartbeat test or to a call's
// probe. Malformed messages and other message types are dropped without a trace.
void NatDetector::OnReceive(const uint8_t* pData, uint32_t uiLength, uint16_t uiSourcePort, bool bBinary)
{
    if (!bBinary) {
        std::string sText(reinterpret_cast<const char*>(pData), uiLength);
        // Upper case makes the key search independent of the sender's spelling; the stored SIP
        // answer is the converted text too.
        std::transform(sText.begin(), sText.end(), sText.begin(), [](unsigned char c) { return std::toupper(c); });
        if (sText.find("SIP") == std::string::npos)
            return;
        uint32_t uiCallNumber = 0;
        // The Call-ID carries the transaction number of the detection's own probe. Zero is
        // excluded because m_uiTransactionId is 0 when no test is open; other texts are offered to
        // the call probes.
        if (ParseNumberAfterKey(sText, "CALL-ID:", uiCallNumber) && uiCallNumber != 0
            && uiCallNumber == m_uiTransactionId) {
            m_timers.KillTimer(tmTestWait, 0, 0, 0);
            m_sSipAnswer = sText;
            m_uiState = 5;
            RunMachine(true);
        } else {
            ReceiveCallSipAnswer(sText);
        }
        return;
    }
    CVStunMessage message;
    if (message.Decode(pData, uiLength) != RV_OK || message.uiMessageType != MT_REPLY_INTERNETIPADDRESS_AND_PORT
        || !message.bHasReply)
        return;
    const uint32_t uiId = message.uiReplyTransactionId;
    if (uiId == 0)
        return;
    // A decided test accepts no more replies, even with its own id, so the result cannot change
    // after the decision.
    if (uiId != m_uiTransactionId || m_bDecided) {
        if (!ReceiveHeartbeatReply(uiId, message.uiReplyPort)) {
            const int32_t iCallId = FindCallByTransaction(uiId);
            if (iCallId >= 0) {
                m_timers.KillTimer(tmCallVStunProbe, static_cast<uint32_t>(iCallId), 0, 0);
                ReportCallVStunResult(iCallId, true, message.uiReplyPort);
            }
        }
        return;
    }
    // Keyed by the server port that answered, so a duplicate replaces the earlier entry and does
    // not raise the count that Buckshot waits for.
    m_replies[uiSourcePort] = {message.sReplyAddress, static_cast<int32_t>(message.uiReplyPort)};
    switch (m_uiState) {
    case 2:
    case 11:
        RunMachine(true);
        break;
    case 8: {
        // Buckshot is evaluated when every port has answered, or every port except P+1. With the
        // default base port 6901, a silent 6902 is therefore not waited for; any other gap waits
        // for the timer.
        const bool bSecond = m_replies.count(static_cast<uint16_t>(m_uiBasePort + 1)) != 0;
        if ((m_replies.size() == kBuckshotPorts - 1 && !bSecond) || m_replies.size() == kBuckshotPorts)
            RunMachine(true);
        break;
    }
    default:
        break;
    }
}

// Publishes m_current, tells the owner and, if bFinal, reports to the server, tidies up and plans
// the next detection. An interim call only does the publishing and the telling.
void NatDetector::ReportResult(bool bFinal)
{
    P2PRecord record;
    record.pSource = this;
    record.uiType = RT_NAT;
    record.uiMessage = OK;
    if (m_current.eType != NAT_TYPE_NONE) {
        if (m_current.eType == NAT_TYPE_PORT_PRESERVED) {
            std::string sError;
            // The port is read from the socket after the open attempt and replaces the observed
            // one before the comparison below, so a changed main port counts as a new result.
            if (!m_pSocket->OpenMainPort(sError))
                m_sError = sError;
            m_current.iPort = m_pSocket->GetPort();
        } else if (m_previous.eType != NAT_TYPE_FILTERED_SECOND_SOCKET
            && (m_current.eType == NAT_TYPE_UNFILTERED_SECOND_SOCKET
                || m_current.eType == NAT_TYPE_FILTERED_SECOND_SOCKET)) {
            record.uiMessage = OK_SWITCH_SOCKET;
        }
        // Only a changed result asks for a new announcement and a new server report.
        if (!(m_current == m_published)) {
            m_published = m_current;
            m_bPublishedValid = true;
            m_bNeverReported = false;
            m_bReportPending = true;
            m_bNotifyPending = true;
        }
        TP2PAddress address;
        if (ConvertAddress(m_published.sAddress, m_published.iPort, address)) {
            char szText[256];
            std::snprintf(szText, sizeof szText, "NAT detected: Public address [%s:%d] Type [%s] Prophecy [%hd]",
                m_published.sAddress.c_str(), m_published.iPort, "Unknown", m_published.iProphecy);
            record.nat.sDescription = szText;
            record.nat.publicAddress = address;
            record.nat.uiNatType = m_published.eType;
            record.nat.iPortProphecy = m_published.iProphecy;
        } else {
            record.uiMessage = ERROR;
            SetError("P2PDet(%d) ConvertAddress(%s:%d) failed. ERR(%s)", 2243, m_published.sAddress.c_str(),
                m_published.iPort, "not an IPv4 address and port");
            // Sends the final step down the short retry path, as for a detection without any
            // reply.
            m_bSendsOk = false;
            ClearPublished();
            record.nat.sDescription
                = "NAT detection failed, because public address could not be converted. Try another V-Stun server.";
        }
    } else {
        record.uiMessage = ERROR;
        // Of failed detections only the first is reported to the server, and none once a result
        // has been published; the owner hears of each one.
        if (m_bNeverReported) {
            m_bNeverReported = false;
            m_bReportPending = true;
        }
        m_bSendsOk = false;
        ClearPublished();
        record.nat.sDescription = "NAT detection failed, because of no respond. Try another V-Stun server.";
    }
    // An unchanged valid result is announced once.
    if (!m_bPublishedValid || m_bNotifyPending) {
        if (m_bPublishedValid)
            m_bNotifyPending = false;
        if (m_onRecord != nullptr)
            m_onRecord(m_pOwner, record);
    }
    if (!bFinal)
        return;
    // Must precede the closing below, because the report names the second socket's port while that
    // socket is open.
    if (m_bReportPending)
        SendResultReport();
    std::fill(std::begin(m_expected), std::end(m_expected), 0u);
    // For the two second-socket types the socket holds the mapping just found and must stay open
    // until SwitchSocket adopts it. For other types it is no longer needed.
    if (m_published.eType != NAT_TYPE_UNFILTERED_SECOND_SOCKET && m_published.eType != NAT_TYPE_FILTERED_SECOND_SOCKET) {
        m_pSocket->CloseLink(m_uiSecondSocket, false);
        m_uiSecondSocket = 0;
        m_uiSecondSocketPort = 0;
    }
    // A usable type settles the matter and no redetection is planned. Unpredictable and
    // address-changing results go on, unless the evaluation already decided.
    if (m_bPublishedValid && m_published.eType != NAT_TYPE_NONE && m_published.eType != NAT_TYPE_UNPREDICTABLE
        && m_published.eType != NAT_TYPE_ADDRESS_CHANGES) {
        Raise(INFO_DONE, "NAT detection done.");
        m_bDecided = true;
    }
    if (m_bDecided)
        return;
    if (m_bSendsOk) {
        // Sending worked, so the next try waits the full 30 minutes and the short delay starts
        // over.
        m_uiRetryDelayMs = 0;
        m_timers.SetTimer(tmRedetect, 0, 0, 0, kRedetectionMs, false);
    } else {
        // The server may have moved: look it up again, waiting a little longer each time.
        m_bAddressKnown = false;
        // The delay grows by 5 seconds per failure: 5, 10, 15 and so on up to 180 seconds, a tenth
        // of the normal interval.
        m_uiRetryDelayMs = std::min(m_uiRetryDelayMs + kRetryStepMs, kRetryCapMs);
        m_timers.SetTimer(tmRedetect, 0, 0, 0, m_uiRetryDelayMs, false);
    }
}

void NatDetector::SendResultReport()
{
    // Opened on first use and kept for later reports until StopDetection closes it. If opening
    // fails the report stays pending, so the next final result tries again.
    if (m_uiReportSocket == 0) {
        std::string sError;
        if (!m_pSocket->OpenExtraSocket(m_uiReportSocket, m_uiReportSocketPort, sError)) {
            m_uiReportSocket = 0;
            return;
        }
    }
    CVStunMessage report;
    report.bHasMessageType = true;
    report.uiMessageType = MT_RESULT_INTERNETIPADDRESS_AND_PORT;
    report.bHasResult = true;
    report.sResultAddress = m_published.sAddress;
    report.uiResultPort = static_cast<uint32_t>(m_published.iPort);
    report.uiNatType = m_published.eType;
    report.uiPortProphecy = static_cast<uint16_t>(m_published.iProphecy);
    report.sHostName = P2PUdpSocket::GetLocalText().substr(0, kMaxVStunText);
    // Names the socket the result applies to: the second one while it is open, otherwise the main
    // one.
    report.uiLocalPort = m_uiSecondSocket != 0 ? m_uiSecondSocketPort : m_pSocket->GetPort();
    std::string sInformation = ProductNameAndVersion("(") + ")";
    if (!m_sUser.empty())
        sInformation += "|Usr:" + m_sUser;
    if (m_published.eType == NAT_TYPE_NONE && !m_sError.empty())
        sInformation += "|Err:" + m_sError;
    // Cleared whether or not it was included, so an old error does not appear in a later report.
    m_sError.clear();
    // A text the message cannot carry would keep the whole report back.
    report.sInformation = sInformation.substr(0, kMaxVStunText);
    uint8_t buffer[1024];
    uint32_t uiLength = 0;
    if (report.Encode(buffer, sizeof buffer, uiLength) == RV_OK) {
        std::string sError;
        m_pSocket->Send(m_uiReportSocket, m_vstunAddress, buffer, uiLength, sError, false, 0, -1);
    }
    // Sent once without waiting for an answer: a failed encode or send also ends the report.
    m_bReportPending = false;
}

// Passes a progress text to the owner as a NAT record without a result. Before Start has set a
// callback it does nothing.
void NatDetector::Raise(uint32_t uiMessage, const std::string& sDescription)
{
    P2PRecord record;
    record.pSource = this;
    record.uiType = RT_NAT;
    record.uiMessage = uiMessage;
    record.nat.sDescription = sDescription;
    if (m_onRecord != nullptr)
        m_onRecord(m_pOwner, record);
}

void NatDetector::SetError(const char* pszFormat, ...)
{
    char szText[512];
    va_list arguments;
    va_start(arguments, pszFormat);
    // Bounded by the buffer, so a longer text is cut to 511 characters.
    std::vsnprintf(szText, sizeof szText, pszFormat, arguments);
    va_end(arguments);
    m_sError = szText;
    // The text is passed as an argument, not as the format, because it may contain percent signs.
    CZeqBase::GetInstance().Trace("%s", szText);
}

} // namespace Zeq::Ng
