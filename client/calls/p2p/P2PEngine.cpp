/*
 * Hands out call ids from a fixed table and keeps, per id, how the peer is reached: through a
 * relay, directly, or through a proxy. An id is taken from a ring of free ids, given its media
 * path, then released, either at once or in two steps where the link closes first and the id is
 * freed later. The direct path depends on the NAT type found: it decides whether a call can
 * advertise the known public port, needs a probe, or gets a socket of its own. Sockets, links and
 * probing are left to the connection layer and the NAT detector, and the detector also holds a
 * pointer into the call table.
 */
#include "client/calls/p2p/P2PEngine.h"

#include "client/calls/p2p/NatDetector.h"
#include "client/calls/p2p/P2PConnection.h"

#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/calls/p2p/NatDetector.h"
#include "client/calls/p2p/P2PConnection.h"
#include "client/calls/p2p/P2PReference.h"
#include "client/calls/p2p/RtpHeader.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "platform/net/Ipv4.h"
#include "util/CryptoSession.h"

namespace Zeq::Ng {

namespace {

using Synchronization::CFrameworkLock;

// Set in the StreamId of media descriptions on top of the call id. Ids stay below 64, so the bits
// never overlap: id 5 becomes 0x45.
constexpr uint32_t kP2PEngineStreamIdFlag = 0x40;
constexpr uint32_t kKeepAliveIntervalMs = 1000;

// NAT types that select the engine's strategies.
constexpr uint32_t kNatProbeBySetupText = 7;
constexpr uint32_t kNatProbePort = 8;
constexpr uint32_t kNatProbeSocket = 11;

bool IsOneOf(uint32_t uiValue, std::initializer_list<uint32_t> values)
{
    for (uint32_t uiCandidate : values) {
        if (uiValue == uiCandidate)
            return true;
    }
    return false;
}

// The layers the process-wide engine runs on, given by the program before first use.
IP2PConnection* g_pConnection = nullptr;
INatDetector* g_pDetector = nullptr;

// The timer queue hands back a plain integer, so Start passes the engine's address through it and
// this function turns it back into the object.
void P2PEngineTimersDue(uintptr_t uiEngine)
{
    reinterpret_cast<P2PEngine*>(uiEngine)->OnTimersDue();
}

} // namespace

// The members have no initializers of their own: the constructor relies on this function, and so
// do TakeCallId and FreeCallId when an id changes hands. A new field has to be set here too, or
// the next call with the same id starts with the previous call's value.
void CallIdEntry::Reset()
{
    bInUse = false;
    pOwner = nullptr;
    bPeerReachable = false;
    peerAddress = TP2PAddress();
    uiProbeSocket = 0;
    uiProbePort = 0;
    uiSipCallNumber = 0;
    bSingleProbe = false;
    bDirect = false;
    peerMedia = MediaInfo();
    bKeySet = false;
    // -1 alone does not mark a missing key; FindCallId looks at bKeySet first.
    iKey = -1;
    auiPeerIdentity[0] = auiPeerIdentity[1] = 0;
    bSendSetupText = false;
    bProbingTimer = false;
    bKeepAliveTimer = false;
    pMediaCipher = nullptr;
    bIncoming = false;
    bMediaSeen = false;
    uiFrameCounter = 0;
    uiPeerTcpLink = 0;
    bViaProxy = false;
    uiProxyId = 0;
    uiProxyChannel = 0;
    uiConfirmedTransport = trUdp;
    uiKeepAliveValue = 0;
    iGiveUpMs = -1;
    bRelayPrefix = false;
    relayAddress = TP2PAddress();
    pSrtpSession = nullptr;
    uiCipherKind = 0;
    bLinkReleased = false;
}

// Takes effect only before the first GetInstance, because the engine binds its references to the
// layers once, when it is constructed.
void P2PEngine::SetInstanceLayers(IP2PConnection* pConnection, INatDetector* pDetector)
{
    g_pConnection = pConnection;
    g_pDetector = pDetector;
}

P2PEngine& P2PEngine::GetInstance()
{
    // One missing layer replaces both, so a given layer is never paired with a process-wide one.
    if (g_pConnection == nullptr || g_pDetector == nullptr) {
        g_pDetector = &NatDetector::GetInstance();
        g_pConnection = &CP2PConnection::GetInstance();
    }
    static P2PEngine engine(*g_pConnection, *g_pDetector);
    return engine;
}

P2PEngine::P2PEngine(IP2PConnection& connection, INatDetector& detector)
    : m_connection(connection)
    , m_detector(detector)
{
    // The ring starts full, holding each id once in ascending order, with the take and put
    // positions both at slot 0.
    for (uint32_t i = 0; i < kP2PCallIds; ++i)
        m_freeRing[i] = static_cast<uint8_t>(i);
    // -1 means no call on that line; EntryInUse rejects negative ids, so lookups need no separate
    // test.
    m_lineMap.fill(-1);
    // The detector gets the raw address of the table, not a copy, so the destructor has to take it
    // back before the entries go away.
    m_detector.SetCallTable(m_entries.data());
}

P2PEngine::~P2PEngine()
{
    Stop();
    m_detector.SetCallTable(nullptr);
}

bool P2PEngine::Start(const std::string& sHost, TOnCallEvent onCallEvent, TOnUserNotification onUserNotification,
    TOnCallData onCallData, TOnNetworkState onNetworkState, TOnHeartbeatIntervalChanged onHeartbeat, void* pUser,
    uint32_t uiMethod, bool bFlag)
{
    // A second Start while running reports success but keeps the callbacks, user pointer and host
    // of the first one.
    if (m_bRunning)
        return true;
    // The callbacks are stored before the connection starts, so they are in place for whatever it
    // reports from then on.
    m_onCallEvent = onCallEvent;
    m_onUserNotification = onUserNotification;
    m_onCallData = onCallData;
    m_onNetworkState = onNetworkState;
    m_onHeartbeat = onHeartbeat;
    m_pUser = pUser;
    if (m_connection.Start(*this, sHost, uiMethod, bFlag) && m_timers.Start(&P2PEngineTimersDue, reinterpret_cast<uintptr_t>(this)))
        m_bRunning = true;
    return m_bRunning;
}

void P2PEngine::Stop()
{
    if (!m_bRunning)
        return;
    // Cleared before the lock is given up below: a thread that gets in meanwhile finds the engine
    // stopped, and ConnectToServer or SetUdpPort refuse.
    m_bRunning = false;
    {
        Synchronization::CFrameworkLockRelease release; // the timer thread may wait for the lock
        m_timers.Stop();
    }
    m_connection.Stop();
}

bool P2PEngine::ConnectToServer(const TP2PAddress& server, std::string& sError, const std::string& sUser,
    const std::string& sProxyUser, const std::string& sProxyPassword)
{
    if (!m_bRunning)
        return false;
    m_server = server;
    // A new connection starts without a server cipher, so SetCipher has to be called after this,
    // not before.
    m_pServerCipher = nullptr;
    return m_connection.ConnectToServer(server, sUser, sProxyUser, sProxyPassword, sError);
}

bool P2PEngine::GetUdpPort(uint16_t& uiPort)
{
    return m_bRunning && m_connection.GetUdpPort(uiPort);
}

bool P2PEngine::SetUdpPort(uint32_t uiPort)
{
    // -1 (any value above 65535) gives up the own port: the socket then
    // opens on a free one.
    if (!m_bRunning)
        return false;
    m_connection.SetUdpPort(uiPort);
    return true;
}

// The common guard of the per-id operations: a negative, too large or free id gives null, which
// the callers turn into a failure or a silent return.
CallIdEntry* P2PEngine::EntryInUse(int32_t iCallId)
{
    if (iCallId < 0 || iCallId >= MAX_CALLID || !m_entries[iCallId].bInUse)
        return nullptr;
    return &m_entries[iCallId];
}

// Takes the id at the ring's take position and starts it from a clean entry. When it fails,
// iCallId keeps its old value and the ring does not move.
bool P2PEngine::TakeCallId(CP2PReference* pOwner, int32_t& iCallId)
{
    if (m_uiInUse >= kP2PCallIds)
        return false;
    const uint8_t uiId = m_freeRing[m_uiTake];
    if (m_entries[uiId].bInUse)
        return false;
    m_uiTake = (m_uiTake + 1) % kP2PCallIds;
    ++m_uiInUse;
    CallIdEntry& entry = m_entries[uiId];
    entry.Reset();
    entry.bInUse = true;
    entry.pOwner = pOwner;
    iCallId = uiId;
    return true;
}

// Puts the id at the end of the ring, so a freed id is reused as late as possible: on a fresh
// engine, taking and freeing 0 makes the next id 1, and 0 returns after 63. A second free of the
// same id stops at EntryInUse, so the ring cannot hold an id twice.
void P2PEngine::FreeCallId(int32_t iCallId)
{
    CallIdEntry* pEntry = EntryInUse(iCallId);
    if (pEntry == nullptr)
        return;
    m_freeRing[m_uiPut] = static_cast<uint8_t>(iCallId);
    m_uiPut = (m_uiPut + 1) % kP2PCallIds;
    m_detector.ReleaseCall(iCallId);
    // A call with its own probe socket has that closed instead of its link. This must precede
    // Reset, which clears the socket number.
    if (pEntry->uiProbeSocket != 0)
        m_connection.CloseProbeSocket(pEntry->uiProbeSocket);
    else
        m_connection.CloseLink(iCallId, false);
    pEntry->Reset();
    --m_uiInUse;
}

// Offers three framings at once and leaves the choice to the answering side, where AcceptP2PCall
// keeps just one. Fields other than these five stay as the caller left them.
void P2PEngine::FillOffer(int32_t iCallId, MediaInfo& media) const
{
    media.StreamId = static_cast<uint32_t>(iCallId) | kP2PEngineStreamIdFlag;
    media.ZeqCustom1 = 1;
    media.ZeqCustom2 = 1;
    media.ZeqCustom3 = 1;
    media.Rtp = 0;
}

bool P2PEngine::AllocateServerCallId(CP2PReference* pOwner, int32_t& iCallId, MediaInfo& media)
{
    if (!TakeCallId(pOwner, iCallId))
        return false;
    FillOffer(iCallId, media);
    return true;
}

bool P2PEngine::AllocateServerLineCallId(CP2PReference* pOwner, uint32_t uiLine, int32_t& iCallId, MediaInfo& media)
{
    // The line is checked before an id is taken, so a bad line number costs no id.
    if (uiLine >= kP2PCallIds || !AllocateServerCallId(pOwner, iCallId, media))
        return false;
    m_entries[iCallId].bIncoming = true;
    m_lineMap[uiLine] = static_cast<int8_t>(iCallId);
    return true;
}

bool P2PEngine::AllocateClick2CallId(CP2PReference* pOwner, int32_t& iCallId)
{
    return TakeCallId(pOwner, iCallId);
}

int32_t P2PEngine::GetCallIdForServerLine(uint32_t uiLine)
{
    CFrameworkLock lock;
    if (uiLine >= kP2PCallIds)
        return -1;
    const CallIdEntry* pEntry = EntryInUse(m_lineMap[uiLine]);
    return pEntry != nullptr && pEntry->bIncoming && !pEntry->bDirect ? m_lineMap[uiLine] : -1;
}

// Finds the call by the peer's identity and the peer's own call id, not ours. AcceptP2PCall stores
// both.
int32_t P2PEngine::FindCallId(const uint32_t* puiPeerIdentity, int32_t iPeerCallId)
{
    CFrameworkLock lock;
    for (int32_t i = 0; i < MAX_CALLID; ++i) {
        const CallIdEntry& entry = m_entries[i];
        if (entry.bInUse && entry.bKeySet && entry.iKey == iPeerCallId
            && entry.auiPeerIdentity[0] == puiPeerIdentity[0] && entry.auiPeerIdentity[1] == puiPeerIdentity[1])
            return i;
    }
    return -1;
}

CP2PReference* P2PEngine::GetReference(int32_t iCallId)
{
    CFrameworkLock lock;
    const CallIdEntry* pEntry = EntryInUse(iCallId);
    return pEntry != nullptr ? pEntry->pOwner : nullptr;
}

uint32_t P2PEngine::GetCallIdCount()
{
    CFrameworkLock lock;
    return m_uiInUse;
}

bool P2PEngine::GetPublicAddress(std::string& sAddress, uint16_t& uiPort) const
{
    CFrameworkLock lock;
    if (!m_bPublicAddressKnown)
        return false;
    sAddress = m_sPublicAddress;
    uiPort = m_uiPublicPort;
    return true;
}

// Indexes the table unchecked, so callers check the range first. Both timer numbers are stopped
// whichever of them is running, and both flags are cleared so that timers can be armed again.
void P2PEngine::KillTimers(int32_t iCallId)
{
    m_timers.KillTimer(1, static_cast<uint32_t>(iCallId), 0, 0);
    m_timers.KillTimer(0, static_cast<uint32_t>(iCallId), 0, 0);
    m_entries[iCallId].bProbingTimer = false;
    m_entries[iCallId].bKeepAliveTimer = false;
}

void P2PEngine::ReleaseCallId(int32_t iCallId, bool bTerminate, bool bKeepId)
{
    // This value lies one past the last table index: it has a link in the connection layer but no
    // entry, timers or id to free.
    if (iCallId == MAX_CALLID) {
        m_connection.CloseLink(MAX_CALLID, bTerminate);
        return;
    }
    if (iCallId < 0 || iCallId >= MAX_CALLID)
        return;
    KillTimers(iCallId);
    // Freeing the id goes through FreeCallId, which closes the link with its own argument, so
    // bTerminate matters only when the id is kept.
    if (!bKeepId) {
        FreeCallId(iCallId);
        return;
    }
    // The entry stays in use, so its owner can still be looked up and no new call gets the id
    // until a later release without bKeepId.
    CallIdEntry& entry = m_entries[iCallId];
    entry.bLinkReleased = true;
    if (entry.uiProbeSocket != 0) {
        m_connection.CloseProbeSocket(entry.uiProbeSocket);
        // Zeroed so that the later FreeCallId does not close the same socket again.
        entry.uiProbeSocket = 0;
        entry.uiProbePort = 0;
        return;
    }
    m_connection.CloseLink(iCallId, bTerminate);
}

// The ZeqCustom3 framing needs a codec with an RTP payload type, and -1 means it has none. The
// other framings take any codec. Only the first codec in the list counts.
bool P2PEngine::CodecFitsEncapsulation(const MediaInfo& media) const
{
    return media.ZeqCustom3 == 0 || CodecToRtpPayloadType(media.Codec[0]) != -1;
}

bool P2PEngine::SetRelayMedia(int32_t iCallId, const MediaInfo& peerMedia, const TP2PAddress* pRelay,
    uint32_t uiCipherKind, CCryptoSession* pMediaCipher, CSrtpSession* pSrtpSession)
{
    CallIdEntry* pEntry = EntryInUse(iCallId);
    if (pEntry == nullptr || !CodecFitsEncapsulation(peerMedia))
        return false;
    pEntry->peerMedia = peerMedia;
    pEntry->bPeerReachable = true;
    // An id whose link was released earlier becomes live again with its new path.
    pEntry->bLinkReleased = false;
    pEntry->uiCipherKind = uiCipherKind;
    pEntry->pMediaCipher = pMediaCipher;
    pEntry->pSrtpSession = pSrtpSession;
    // With a relay given, media goes there and the address is also kept for the prefix; otherwise
    // the public address in the peer's media is the destination.
    if (pRelay != nullptr) {
        pEntry->peerAddress = *pRelay;
        pEntry->bRelayPrefix = true;
        pEntry->relayAddress = *pRelay;
    } else {
        pEntry->peerAddress = MakeP2PAddress(peerMedia.PublicAddress.uiAddressNet, peerMedia.PublicAddress.uiPort);
    }
    if (pMediaCipher != nullptr)
        pMediaCipher->ResetStreams();
    // With the TCP method the link goes to port 443 of the media address, whatever port the media
    // itself names: an address with port 9000 is still linked at 443.
    if (m_connection.GetConnectionMethod() == cmTcp)
        m_connection.OpenPeerTcpLink(iCallId, MakeP2PAddress(pEntry->peerAddress.uiAddressNet, 443));
    return true;
}

// Changes a path that already exists; an entry whose peer is not yet reachable is refused, so
// SetRelayMedia normally comes first.
bool P2PEngine::UpdateRelayMedia(int32_t iCallId, const MediaInfo& peerMedia, uint32_t uiCipherKind,
    CCryptoSession* pMediaCipher, CSrtpSession* pSrtpSession)
{
    CallIdEntry* pEntry = EntryInUse(iCallId);
    if (pEntry == nullptr || !pEntry->bPeerReachable || !CodecFitsEncapsulation(peerMedia))
        return false;
    // Compared with the previous media description, not with peerAddress, which may be a relay. An
    // unchanged public address therefore leaves the relay and the frame counter alone.
    if (!(peerMedia.PublicAddress == pEntry->peerMedia.PublicAddress)) {
        pEntry->peerAddress = MakeP2PAddress(peerMedia.PublicAddress.uiAddressNet, peerMedia.PublicAddress.uiPort);
        pEntry->bPeerReachable = true;
        pEntry->bMediaSeen = false;
        pEntry->uiFrameCounter = 0;
    }
    // The cipher arguments are looked at only when EncryptionEnabled changes; with an equal value
    // the entry keeps the ciphers it has.
    if (peerMedia.EncryptionEnabled != pEntry->peerMedia.EncryptionEnabled) {
        if (peerMedia.EncryptionEnabled != 0 && uiCipherKind == 1) {
            pEntry->pSrtpSession = pSrtpSession;
            pEntry->uiCipherKind = 1;
        } else if (peerMedia.EncryptionEnabled != 0 && uiCipherKind == 3) {
            if (pMediaCipher == nullptr)
                return false;
            pEntry->pMediaCipher = pMediaCipher;
            pEntry->uiCipherKind = 3;
        } else {
            pEntry->pMediaCipher = nullptr;
            pEntry->pSrtpSession = nullptr;
            pEntry->uiCipherKind = 0;
        }
    }
    // Stored last, because both comparisons above need the old description.
    pEntry->peerMedia = peerMedia;
    return true;
}

bool P2PEngine::GetPeerAddress(int32_t iCallId, TP2PAddress& address)
{
    const CallIdEntry* pEntry = EntryInUse(iCallId);
    if (pEntry == nullptr || !pEntry->bPeerReachable)
        return false;
    address = pEntry->peerAddress;
    return true;
}

void P2PEngine::FillPublicAddress(const CallIdEntry& entry, MediaInfo& media) const
{
    uint32_t uiAddress = 0;
    Platform::Net::ParseIpv4(m_sPublicAddress, uiAddress);
    // A call with its own probe socket advertises that socket's port: with public port 30000 and
    // probe port 40001, the peer is told 40001. Port 0 is passed on as unknown.
    const uint16_t uiPort = entry.uiProbeSocket != 0 ? entry.uiProbePort : m_uiPublicPort;
    media.PublicAddress.uiAddressNet = uiAddress;
    media.PublicAddress.uiPort = uiPort;
    media.PublicPortInfoType = uiPort != 0 ? pptExact : pptUnknown;
    media.NrOfPublicPorts = 1;
    media.PublicPortStep = m_iPortProphecy;
    media.InternetConnectionType = m_uiNatType;
}

// Once an id is taken, it stays taken for the other results too, including orNoPublicAddress,
// where media still carries the stream id and framings. The caller can go on with the id, for
// example through SwitchToRelay, or release it.
int32_t P2PEngine::OfferP2PCall(CP2PReference* pOwner, int32_t& iCallId, MediaInfo& media, uint32_t uiProbeArgument,
    int32_t iGiveUpMs)
{
    if (!TakeCallId(pOwner, iCallId))
        return orNoFreeCallId;
    CallIdEntry& entry = m_entries[iCallId];
    entry.bDirect = true;
    entry.iGiveUpMs = iGiveUpMs;
    FillOffer(iCallId, media);
    if (!m_bPublicAddressKnown) {
        media.InternetConnectionType = 0;
        media.PublicPortInfoType = pptUnknown;
        media.NrOfPublicPorts = 0;
        media.PublicPortStep = 0;
        return orNoPublicAddress;
    }
    int32_t iResult = orReady;
    // Types 7 and 8 ask the detector for a port and fill in the currently known one for now; type
    // 11 opens a socket and is ready at once.
    if (m_uiNatType == kNatProbeBySetupText) {
        m_detector.ProbeForCall(iCallId);
        entry.bSendSetupText = true;
        iResult = orPortLater;
    } else if (m_uiNatType == kNatProbePort) {
        m_detector.RequestProbePort(iCallId, uiProbeArgument);
        iResult = orPortLater;
    } else if (m_uiNatType == kNatProbeSocket) {
        m_connection.OpenProbeSocket(iCallId, entry.uiProbeSocket, entry.uiProbePort);
    }
    // Has to follow OpenProbeSocket, whose socket and port in the entry decide which port is
    // advertised.
    FillPublicAddress(entry, media);
    return iResult;
}

// Media goes to the address in the peer's description. For kinds other than 3 the reachable flag
// is left as it was.
void P2PEngine::TakeProxy(CallIdEntry& entry, const MediaInfo& peerMedia, uint32_t uiProxyId, uint32_t uiKind)
{
    entry.uiProxyId = uiProxyId;
    entry.bViaProxy = true;
    entry.peerAddress = MakeP2PAddress(peerMedia.PublicAddress.uiAddressNet, peerMedia.PublicAddress.uiPort);
    if (uiKind == 3)
        entry.bPeerReachable = true; // the path through the proxy counts as confirmed
}

int32_t P2PEngine::AcceptP2PCall(CP2PReference* pOwner, const MediaInfo& peerMedia, const uint32_t* puiPeerIdentity,
    int32_t iPeerCallId, int32_t& iCallId, MediaInfo& media, uint32_t uiKind, const uint32_t* puiProxyId,
    uint32_t uiProbeArgument, int32_t iGiveUpMs)
{
    if (!TakeCallId(pOwner, iCallId))
        return orNoFreeCallId;
    CallIdEntry& entry = m_entries[iCallId];
    if (puiProxyId != nullptr)
        TakeProxy(entry, peerMedia, *puiProxyId, uiKind);
    entry.peerMedia = peerMedia;
    // All four framing marks are cleared, then the first one the peer set is restored, in the
    // order ZeqCustom1, ZeqCustom2, ZeqCustom3, Rtp. An offer made by FillOffer sets the first
    // three, so it is answered with ZeqCustom1.
    entry.peerMedia.ZeqCustom1 = entry.peerMedia.ZeqCustom2 = entry.peerMedia.ZeqCustom3 = entry.peerMedia.Rtp = 0;
    entry.iGiveUpMs = iGiveUpMs;
    if (peerMedia.ZeqCustom1 != 0)
        entry.peerMedia.ZeqCustom1 = 1;
    else if (peerMedia.ZeqCustom2 != 0)
        entry.peerMedia.ZeqCustom2 = 1;
    else if (peerMedia.ZeqCustom3 != 0)
        entry.peerMedia.ZeqCustom3 = 1;
    else if (peerMedia.Rtp != 0)
        entry.peerMedia.Rtp = 1;
    else
        return orNoPublicAddress;
    // Stored ahead of the probing returns below, so FindCallId finds the call while its port is
    // still awaited.
    entry.auiPeerIdentity[0] = puiPeerIdentity[0];
    entry.auiPeerIdentity[1] = puiPeerIdentity[1];
    entry.iKey = iPeerCallId;
    entry.bKeySet = true;
    entry.bDirect = true;
    entry.bIncoming = true;
    // Probing depends on both NAT types and is skipped behind a proxy. Own type 8 with peer type 6
    // requests a port; own type 8 with peer type 11 does not and answers with the known public
    // port. On the orPortLater returns media is not filled in.
    if (m_bPublicAddressKnown && puiProxyId == nullptr) {
        const uint32_t uiPeerType = peerMedia.InternetConnectionType;
        if (m_uiNatType == kNatProbeBySetupText && IsOneOf(uiPeerType, {3, 6, 7, 8, 11})) {
            m_detector.ProbeForCall(iCallId);
            entry.bSendSetupText = true;
            return orPortLater;
        }
        if (m_uiNatType == kNatProbePort && IsOneOf(uiPeerType, {3, 6, 7, 8})) {
            // True only when both sides have type 8; SetPeerMedia applies the same rule on the
            // offering side.
            entry.bSingleProbe = uiPeerType == kNatProbePort;
            m_detector.RequestProbePort(iCallId, uiProbeArgument);
            return orPortLater;
        }
        if (m_uiNatType == kNatProbeSocket && IsOneOf(uiPeerType, {3, 6, 7, 8, 11}))
            m_connection.OpenProbeSocket(iCallId, entry.uiProbeSocket, entry.uiProbePort);
    }
    media.StreamId = static_cast<uint32_t>(iCallId) | kP2PEngineStreamIdFlag;
    media.NrOfPublicPorts = 1;
    // The answer names just the chosen framing, so both sides use the same one.
    media.ZeqCustom1 = entry.peerMedia.ZeqCustom1;
    media.ZeqCustom2 = entry.peerMedia.ZeqCustom2;
    media.ZeqCustom3 = entry.peerMedia.ZeqCustom3;
    media.Rtp = entry.peerMedia.Rtp;
    if (!m_bPublicAddressKnown) {
        media.InternetConnectionType = 0;
        media.PublicAddress = TMediaAddress();
        media.PublicPortInfoType = pptUnknown;
        media.PublicPortStep = 0;
        return orNoPublicAddress;
    }
    FillPublicAddress(entry, media);
    return orReady;
}

// The mark is set for NAT type 7 when a call is offered or accepted, and is not cleared here.
// Callers have already checked the id.
void P2PEngine::SendSetupTextIfMarked(int32_t iCallId)
{
    if (m_entries[iCallId].bSendSetupText)
        SendSetupText(iCallId);
}

bool P2PEngine::SetPeerMedia(int32_t iCallId, const MediaInfo& peerMedia, CCryptoSession* pMediaCipher,
    uint32_t uiKind, const uint32_t* puiProxyId)
{
    CallIdEntry* pEntry = EntryInUse(iCallId);
    if (pEntry == nullptr)
        return false;
    if (puiProxyId != nullptr) {
        TakeProxy(*pEntry, peerMedia, *puiProxyId, uiKind);
        if (m_connection.GetConnectionMethod() == cmTcp)
            m_connection.OpenPeerTcpLink(iCallId, pEntry->peerAddress);
    }
    // Without codecs in the description the first codec says nothing, so the check is skipped.
    if (peerMedia.NumberOfCodecs != 0 && !CodecFitsEncapsulation(peerMedia))
        return false;
    pEntry->peerMedia = peerMedia;
    pEntry->pMediaCipher = pMediaCipher;
    if (puiProxyId == nullptr) {
        pEntry->bSingleProbe = m_uiNatType == kNatProbePort && peerMedia.InternetConnectionType == kNatProbePort;
        // The set-up text goes out before the first keep-alive round, and not at all when a proxy
        // was given.
        SendSetupTextIfMarked(iCallId);
    }
    SendKeepAlives(iCallId);
    return true;
}

// Unlike SetPeerMedia it keeps the stored peer description, which suits an accepted call, where
// AcceptP2PCall has already stored it. AcceptP2PCall does not open the proxy's TCP link itself, so
// that happens here.
bool P2PEngine::SetMediaCipher(int32_t iCallId, CCryptoSession* pMediaCipher)
{
    CallIdEntry* pEntry = EntryInUse(iCallId);
    if (pEntry == nullptr)
        return false;
    pEntry->pMediaCipher = pMediaCipher;
    if (pEntry->bViaProxy) {
        if (m_connection.GetConnectionMethod() == cmTcp)
            m_connection.OpenPeerTcpLink(iCallId, pEntry->peerAddress);
    } else {
        SendSetupTextIfMarked(iCallId);
    }
    SendKeepAlives(iCallId);
    return true;
}

// Turns a direct call into a relayed one under the same id, with a fresh offer of the three
// framings. It works once per call, since bDirect is then cleared and a repeat returns false.
bool P2PEngine::SwitchToRelay(int32_t iCallId, MediaInfo& media)
{
    CallIdEntry* pEntry = EntryInUse(iCallId);
    if (pEntry == nullptr || !pEntry->bDirect)
        return false;
    pEntry->bDirect = false;
    FillOffer(iCallId, media);
    return true;
}

bool P2PEngine::SetCodec(int32_t iCallId, uint32_t uiCodec)
{
    CallIdEntry* pEntry = EntryInUse(iCallId);
    // The same rule as CodecFitsEncapsulation, applied to the new codec before it replaces the old
    // one.
    if (pEntry == nullptr || (pEntry->peerMedia.ZeqCustom3 != 0 && CodecToRtpPayloadType(uiCodec) == -1))
        return false;
    pEntry->peerMedia.Codec[0] = uiCodec;
    return true;
}

// Moves an id from probing to the steady one-second keep-alive. Calling it again while that timer
// runs changes nothing.
void P2PEngine::StartKeepAlive(int32_t iCallId)
{
    CallIdEntry* pEntry = EntryInUse(iCallId);
    if (pEntry == nullptr)
        return;
    // Probing may hold timer 0 of this id, the one set below, so it has to be stopped first.
    if (pEntry->bProbingTimer) {
        pEntry->bProbingTimer = false;
        m_timers.KillTimer(1, static_cast<uint32_t>(iCallId), 0, 0);
        m_timers.KillTimer(0, static_cast<uint32_t>(iCallId), 0, 0);
    }
    if (!pEntry->bKeepAliveTimer) {
        pEntry->uiKeepAliveValue = 3;
        pEntry->bKeepAliveTimer = true;
        m_timers.SetTimer(0, static_cast<uint32_t>(iCallId), 0, 0, kKeepAliveIntervalMs, true);
    }
}

void P2PEngine::StopKeepAlive(int32_t iCallId)
{
    if (EntryInUse(iCallId) != nullptr)
        KillTimers(iCallId);
}

void P2PEngine::CloseTcpLink(int32_t iCallId)
{
    if (m_connection.GetConnectionMethod() == cmTcp)
        m_connection.ClosePeerTcpLink(iCallId);
}

// A report for an id that has been freed meanwhile is dropped.
void P2PEngine::SetPeerTcpLink(int32_t iCallId, uintptr_t uiLink)
{
    if (CallIdEntry* pEntry = EntryInUse(iCallId))
        pEntry->uiPeerTcpLink = uiLink;
}

void P2PEngine::SetProxyChannel(int32_t iCallId, uint16_t uiChannel)
{
    if (CallIdEntry* pEntry = EntryInUse(iCallId))
        pEntry->uiProxyChannel = uiChannel;
}

} // namespace Zeq::Ng
