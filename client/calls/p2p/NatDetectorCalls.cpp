// Per-call probes: the public port the NAT gives a fresh socket of one call
// id, learnt through the SIP-like probe (NAT type 7) or a V-Stun request
// (NAT type 8) and reported as an RT_CALLSETUP record.
#include <cstdlib>

#include "client/calls/p2p/NatDetector.h"
#include "client/calls/p2p/P2PEngine.h"
#include "client/calls/p2p/P2PUdpSocket.h"
#include "client/calls/p2p/VStunMessage.h"
#include "platform/net/Ipv4.h"

namespace Zeq::Ng {

namespace {

// Or-ed into the call id to form the StreamId, so call id 5 is reported as 0x45.
constexpr uint32_t kStreamIdFlag = 0x40;
// A NAT that moves 3 ports per new mapping gives the peer 3 * 20 = 60 ports to try.
constexpr uint32_t kPortsPerProphecyStep = 20;

} // namespace

// Returns a pointer into the call table itself, so what the probes write stays in the caller's
// entry. The result is null for an id outside 0..MAX_CALLID-1 and as long as no table is set, so
// callers have to test it.
CallIdEntry* NatDetector::CallEntry(int32_t iCallId) const
{
    if (m_pCalls == nullptr || iCallId < 0 || iCallId >= MAX_CALLID)
        return nullptr;
    return &m_pCalls[iCallId];
}

// Both kinds of probe overwrite uiSipCallNumber, so a call is found only by the id of its latest
// probe. Entries not in use are skipped even if their number still matches.
int32_t NatDetector::FindCallByTransaction(uint32_t uiTransactionId) const
{
    for (int32_t i = 0; i < MAX_CALLID; ++i) {
        const CallIdEntry* pEntry = CallEntry(i);
        if (pEntry != nullptr && pEntry->bInUse && pEntry->uiSipCallNumber == uiTransactionId)
            return i;
    }
    return -1;
}

// Stops the waits of both probe kinds, so no timeout of this call is reported later. The table
// entry and its probe socket are left as they are.
void NatDetector::ReleaseCall(int32_t iCallId)
{
    if (iCallId < 0 || iCallId >= MAX_CALLID)
        return;
    m_timers.KillTimer(tmCallSipProbe, static_cast<uint32_t>(iCallId), 0, 0);
    m_timers.KillTimer(tmCallVStunProbe, static_cast<uint32_t>(iCallId), 0, 0);
}

// Asks about the entry's probe port in a setup text that leaves through the shared SIP socket. The
// outcome comes later, from ReceiveCallSipAnswer or from the timer set at the end.
void NatDetector::ProbeForCall(int32_t iCallId)
{
    CallIdEntry* pEntry = CallEntry(iCallId);
    if (pEntry == nullptr || m_pSocket == nullptr)
        return;
    std::string sLocal;
    // Sets m_bSendsOk to true before its own checks, so the flag tested below speaks of this probe
    // alone.
    PrepareSipProbe(sLocal);
    uintptr_t uiLink = pEntry->uiProbeSocket;
    std::string sError;
    if (!m_pSocket->OpenExtraSocket(uiLink, pEntry->uiProbePort, sError)) {
        uiLink = 0;
        m_bSendsOk = false;
    }
    pEntry->uiProbeSocket = static_cast<uint32_t>(uiLink);
    if (m_bSendsOk) {
        // Stored before the text goes out because ReceiveCallSipAnswer compares the CALL-ID of the
        // answer with it. The call id itself comes back as the CSEQ number.
        pEntry->uiSipCallNumber = NextTransactionId();
        SendSipText(P2PEngine::BuildSetupText(sLocal, pEntry->uiProbePort, m_sVStunAddress,
            pEntry->uiSipCallNumber, iCallId, ProductNameAndVersion(" ")));
    }
    // The timer is set even if nothing was sent: a failure is then reported through the same timer
    // path, only after the shorter wait.
    m_timers.SetTimer(
        tmCallSipProbe, static_cast<uint32_t>(iCallId), 0, 0, m_bSendsOk ? kTestWaitMs : kShortWaitMs, false);
}

void NatDetector::ReceiveCallSipAnswer(const std::string& sUpperText)
{
    uint32_t uiCallNumber = 0;
    uint32_t uiCallId = 0;
    if (!ParseNumberAfterKey(sUpperText, "CALL-ID:", uiCallNumber) || !ParseNumberAfterKey(sUpperText, "CSEQ:", uiCallId)
        || uiCallId >= static_cast<uint32_t>(MAX_CALLID))
        return;
    const CallIdEntry* pEntry = CallEntry(static_cast<int32_t>(uiCallId));
    // Call id and call number must both fit, which drops a late answer to an earlier probe of the
    // same call. A number of 0 is refused even if the entry holds 0.
    if (pEntry == nullptr || !pEntry->bInUse || uiCallNumber == 0 || pEntry->uiSipCallNumber != uiCallNumber)
        return;
    // Stopped before the report, so an answered probe does not also report its timeout.
    m_timers.KillTimer(tmCallSipProbe, uiCallId, 0, 0);
    uint32_t uiPort = 0;
    ParseNumberAfterKey(sUpperText, "M=AUDIO", uiPort);
    ReportCallSipResult(static_cast<int32_t>(uiCallId), true, uiPort);
}

// Sends the request from the probe socket itself, so the server sees the mapping of exactly that
// socket. Unlike ProbeForCall, a failure is raised at once and not through the timer.
void NatDetector::RequestProbePort(int32_t iCallId, uint32_t uiWaitMs)
{
    CallIdEntry* pEntry = CallEntry(iCallId);
    if (pEntry == nullptr || m_pSocket == nullptr)
        return;
    pEntry->uiSipCallNumber = NextTransactionId();
    CVStunMessage request;
    request.bHasMessageType = true;
    request.uiMessageType = MT_REQUEST_INTERNETIPADDRESS_AND_PORT;
    request.bHasRequest = true;
    request.uiTransactionId = pEntry->uiSipCallNumber;
    uintptr_t uiLink = pEntry->uiProbeSocket;
    std::string sError;
    const bool bOpen = m_pSocket->OpenExtraSocket(uiLink, pEntry->uiProbePort, sError);
    pEntry->uiProbeSocket = bOpen ? static_cast<uint32_t>(uiLink) : 0;
    if (bOpen) {
        uint8_t buffer[64];
        uint32_t uiLength = 0;
        if (request.Encode(buffer, sizeof buffer, uiLength) == RV_OK
            && m_pSocket->Send(uiLink, m_vstunAddress, buffer, uiLength, sError, false, 0, -1)) {
            // Set only after a successful send, so a request that ended in ERROR is not followed
            // by a TIMEOUT of its own.
            m_timers.SetTimer(tmCallVStunProbe, static_cast<uint32_t>(iCallId), 0, 0, uiWaitMs, false);
            return;
        }
    }
    // A send refused without a reason (an own address) reports nothing.
    if (!sError.empty())
        RaiseCallSetup(ERROR, iCallId, MediaInfo());
}

// Needs a call id for which CallEntry is not null, since the entry is dereferenced unchecked; both
// callers test that first.
MediaInfo NatDetector::FoundMedia(int32_t iCallId, uint32_t uiPort) const
{
    const CallIdEntry& entry = *CallEntry(iCallId);
    MediaInfo media;
    uint32_t uiAddress = 0;
    Platform::Net::ParseIpv4(m_published.sAddress, uiAddress);
    media.InternetConnectionType = m_published.eType;
    media.PrivateAddress = {0, entry.uiProbePort, 0};
    media.PublicAddress = {uiAddress, static_cast<uint16_t>(uiPort), 0};
    media.PublicPortInfoType = pptExact;
    media.NrOfPublicPorts = 1;
    media.StreamId = static_cast<uint32_t>(iCallId) | kStreamIdFlag;
    // An incoming call answers in the peer's encapsulation.
    media.ZeqCustom1 = entry.bIncoming ? entry.peerMedia.ZeqCustom1 : 1;
    media.ZeqCustom2 = entry.bIncoming ? entry.peerMedia.ZeqCustom2 : 1;
    media.ZeqCustom3 = entry.bIncoming ? entry.peerMedia.ZeqCustom3 : 1;
    media.Rtp = entry.bIncoming ? entry.peerMedia.Rtp : 0;
    return media;
}

// A probe without an answer still reports OK, with an empty MediaInfo; the V-Stun variant reports
// TIMEOUT instead.
void NatDetector::ReportCallSipResult(int32_t iCallId, bool bFound, uint32_t uiPort)
{
    RaiseCallSetup(OK, iCallId, bFound && CallEntry(iCallId) != nullptr ? FoundMedia(iCallId, uiPort) : MediaInfo());
}

void NatDetector::ReportCallVStunResult(int32_t iCallId, bool bFound, uint32_t uiPort)
{
    if (!bFound || CallEntry(iCallId) == nullptr) {
        RaiseCallSetup(TIMEOUT, iCallId, MediaInfo());
        return;
    }
    // The peer tries the ports beyond this one in the direction the NAT counts.
    MediaInfo media = FoundMedia(iCallId, uiPort);
    media.PublicPortInfoType = pptPredicted;
    // Replaces the single exact port set by FoundMedia. An iProphecy of -3 gives 60 ports.
    media.NrOfPublicPorts = static_cast<uint32_t>(std::abs(m_published.iProphecy)) * kPortsPerProphecyStep;
    // Yields the sign alone: -3 becomes 0 - 1 = -1, and 0 stays 0.
    media.PublicPortStep = (m_published.iProphecy > 0) - (m_published.iProphecy < 0);
    RaiseCallSetup(OK, iCallId, media);
}

// Calls the owner directly, so a record is delivered before the raising method returns. Without a
// callback it is dropped.
void NatDetector::RaiseCallSetup(uint32_t uiMessage, int32_t iCallId, const MediaInfo& media)
{
    P2PRecord record;
    record.pSource = this;
    record.uiType = RT_CALLSETUP;
    record.uiMessage = uiMessage;
    record.callSetup.iCallId = iCallId;
    record.callSetup.media = media;
    if (m_onRecord != nullptr)
        m_onRecord(m_pOwner, record);
}

} // namespace Zeq::Ng
