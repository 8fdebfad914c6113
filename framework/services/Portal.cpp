/*
 * Runs message sessions between this process and its peers, over configured links or over
 * connections accepted by a TCP server. A new connection starts as an instance in the portal's own
 * list, and the peer's identification moves it into the distribution whose number it reports.
 * Incoming data is decoded into one shared message that the handlers read; outgoing messages are
 * built in a second shared one, which has to be cleared before it is filled. Up and down states
 * pass from instance to distribution to portal and are signalled when they change.
 */
#include "framework/services/Portal.h"

#include "framework/core/LogTrace.h"
#include "framework/core/SystemReferences.h"
#include "framework/services/LoopbackAddress.h"
#include "framework/services/PortalSignaling.h"
#include "util/md5/MD5Checksum.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <ctime>
#include <set>

namespace Zeq::Ng::PortalV2::_Private {
namespace {

using TMsg = CPortalMsg;

constexpr const char* kInstanceDown = "instance is down";
constexpr const char* kIdInUse = "session id in use";
constexpr const char* kConnectionClosed = "Connection closed";
constexpr int32_t kDistributionStatus = 1388;

// Local time. The format gives 19 characters, so the buffer has room for them and the terminator.
std::string NowText()
{
    const time_t now = time(nullptr);
    tm local {};
    localtime_r(&now, &local);
    char szText[32] = {};
    strftime(szText, sizeof(szText), "%Y-%m-%d %H:%M:%S", &local);
    return szText;
}


// Gives iDefault in three cases: no store, no such value, or a value that is not an integer. A
// value of another type is not converted but treated like a missing one.
int32_t ReadInteger(Configuration::IConfigurationStore* pStore, const std::string& sKey, const char* pszValueName,
    int32_t iDefault)
{
    Configuration::CConfigurationValue value;
    if (pStore != nullptr && pStore->GetValue(sKey, pszValueName, value)
        && value.GetType() == Configuration::CConfigurationValue::eInteger) {
        return value.GetInteger();
    }
    return iDefault;
}

// SendIdentification reads and CreatePortal subscribes with the key built here, so the value
// watched is the value read. For an application "App" it is
// "\applications\App\system\Distribution".
std::string DistributionSizeKey(const TApplicationInfo& application)
{
    return "\\applications\\" + application.sName + "\\system\\Distribution";
}

// Sessions alive, so that a handle of something else is never taken for one.
std::set<CSession*>& LiveSessions()
{
    static std::set<CSession*> sessions;
    return sessions;
}

} // namespace

// ---- sessions

CSession::CSession(bool bCreatedByUsIn, uint64_t uiIdIn, CInstance& instance, ISession* pCallbackIn,
    uintptr_t uiContextIn)
    : uiHandle(CreateSystemReference(this))
    , bCreatedByUs(bCreatedByUsIn)
    , uiId(uiIdIn)
    , pInstance(&instance)
    , pCallback(pCallbackIn)
    , uiContext(uiContextIn)
    , sCreated(NowText())
    , statistics(instance.portal.statistics)
{
    // From here until the destructor the address counts as live. StartPeerSession looks it up to
    // learn whether a callback has deleted the session.
    LiveSessions().insert(this);
    if (bCreatedByUs) {
        // The open count is raised first and then compared: with 3 open and a peak of 3 both
        // become 4, with 3 open and a peak of 7 the peak stays 7.
        statistics.uiOwnSessionsPeak = std::max(statistics.uiOwnSessionsPeak, ++statistics.uiOwnSessionsOpen);
    } else {
        statistics.uiPeerSessionsPeak = std::max(statistics.uiPeerSessionsPeak, ++statistics.uiPeerSessionsOpen);
    }
}

// Undoes the constructor by the same bCreatedByUs, so that flag must not change while the session
// lives. The maps of the instance are left alone: whoever deletes a registered session has to
// remove its entry too.
CSession::~CSession()
{
    LiveSessions().erase(this);
    if (bCreatedByUs) {
        --statistics.uiOwnSessionsOpen;
        ++statistics.uiOwnSessionsEnded;
    } else {
        --statistics.uiPeerSessionsOpen;
        ++statistics.uiPeerSessionsEnded;
    }
    DestroySystemReference(uiHandle);
}

uint64_t CSession::NextOwnId()
{
    return CPortalList::GetInstance().NextOwnId();
}

// ---- instances

CInstance::CInstance(CPortal& portalIn, uint32_t uiConnectionIn, bool bConfiguredIn)
    : portal(portalIn)
    , uiConnection(uiConnectionIn)
    , bConfigured(bConfiguredIn)
    , sCreated(NowText())
    , bAcceptsSessions(portalIn.settings.bAcceptsSessions)
{
}

// Deletes the sessions still registered without calling anyone; the callbacks for a lost
// connection are made in OnConnectionClosed.
CInstance::~CInstance()
{
    for (auto* pSessions : {&ownSessions, &peerSessions}) {
        for (auto& [uiId, pSession] : *pSessions) {
            delete pSession;
        }
        pSessions->clear();
    }
}

// Silent toward an identified peer of version 4 or later, since SendIdentification tells such a
// peer the new values whatever they are. Before the identification only the address is known, so
// the message names that and is worded less firmly.
void CInstance::ReportSettingChange(const char* pszWhat)
{
    if (portal.services.pStatus == nullptr || (bIdentified && iPeerVersion >= 4)) {
        return;
    }
    CStatusMessage message(kDistributionStatus, CStatusMessage::eUnattended);
    if (bIdentified) {
        message.AddString(1498, sComputerName);
        message.AddString(1559, sName);
        message.AddString(1045, sInstanceString);
        message.AddStringFormat(
            1043, "The %s changed, the other party does not support this and needs to be restarted", pszWhat);
    } else {
        message.AddString(1003, sRemoteAddress);
        message.AddStringFormat(
            1043, "The %s changed, the other party might not support this and needs to be restarted", pszWhat);
    }
    portal.services.pStatus->SendStatusMessage(message);
}

// Reads the settings afresh on every call, so it serves both the first greeting on a connection
// and the update after a change of the settings.
void CInstance::SendIdentification(const std::string& sSpecifierText)
{
    const TPortalServices& services = portal.services;
    const int32_t iDistribution = ReadInteger(services.pStore, "Distribution", "Distribution", 0);
    const int32_t iPriorityNow = ReadInteger(services.pStore, "Distribution", "Priority", 0);
    const int32_t iSize
        = ReadInteger(services.pStore, DistributionSizeKey(services.application), "DistributionSize", 1);
    // -1 means that nothing has been recorded for this instance yet, so the first call reports no
    // change.
    if (iSentDistributionSize != -1 && iSentDistributionSize != iSize) {
        ReportSettingChange("distributionsize");
    }
    if (iSentDistribution != -1 && iSentDistribution != iDistribution) {
        ReportSettingChange("distributionnumber");
    }
    // Recorded even when the check below sends nothing; otherwise the same change would be
    // reported again at every later call.
    iSentDistributionSize = iSize;
    iSentDistribution = iDistribution;
    // With a size of 2, the numbers 0 and 1 go to every peer, but number 2 only to one that has
    // identified itself with version 4 or later. On a new connection the peer is not identified
    // yet, so number 2 sends nothing there.
    if (!((bIdentified && iPeerVersion > 3) || iDistribution < iSize)) {
        return;
    }
    TMsg& message = TMsg::ToSend();
    message.Clear();
    message.messageType.SetPresent(true);
    message.messageType.eValue.Set(TMsg::CIEMessageType::eIdentification);
    TMsg::CIEProcessInfo& info = message.processInfo;
    info.SetPresent(true);
    info.sName.Set(services.application.sName);
    info.iInstanceNumber.Set(services.application.iInstanceNumber);
    info.iDistribution.Set(iDistribution);
    info.sVersion.Set(services.application.sVersionText);
    info.iDistributionSize.Set(iSize);
    info.sInstanceString.Set(services.application.sInstanceText);
    info.sComputerName.Set(services.application.sComputerName);
    info.iPriority.Set(iPriorityNow);
    if (!sSpecifierText.empty()) {
        message.instanceSpecifier.SetPresent(true);
        message.instanceSpecifier.sText.Set(sSpecifierText);
    }
    // The state travels with the identification, so a peer that handles it as OnIdentification
    // does marks this side up without a separate state change.
    if (bAcceptsSessions) {
        message.state.SetPresent(true);
        message.state.eValue.Set(TMsg::CIEState::eUp);
    }
    Send();
}

// Adds the version to the message the caller has filled, encodes it and hands it to the portal.
// False means that the instance is not connected or that the transport did not take the data.
bool CInstance::Send()
{
    TMsg& message = TMsg::ToSend();
    message.portalVersion.SetPresent(true);
    message.portalVersion.iVersion.Set(TMsg::kPortalVersion);
    message.portalVersion.eLanguage.Set(TMsg::CIEPortalVersion::eCpp);
    message.Encode();
    return bConnected && portal.SendOn(*this);
}

// RetrySession also comes here, so the session may have belonged to another instance, which must
// have dropped it from its map before.
void CInstance::SendStartSession(CSession& session, const uint8_t* pRequest, uint32_t uiLength)
{
    TMsg& message = TMsg::ToSend();
    message.Clear();
    message.messageType.SetPresent(true);
    message.messageType.eValue.Set(TMsg::CIEMessageType::eMessageFromClient);
    // The message carries both type fields. A receiver like OnData goes by this one; one that
    // knows only the first sees a client message with an unknown id, which starts a session as
    // well.
    message.messageTypeV2.SetPresent(true);
    message.messageTypeV2.eValue.Set(TMsg::CIEMessageTypeV2::eStartSession);
    message.query.SetPresent(true);
    message.query.uiId.Set(session.uiId);
    message.query.bIdCreatedBySender.Set(true);
    message.endPointMsg.SetPresent(true);
    message.endPointMsg.cMessage.SetData(pRequest, uiLength, true);
    // Registered before the send, so that an answer or a closed connection finds the session in
    // the map.
    ownSessions[session.uiId] = &session;
    session.pInstance = this;
    portal.statistics.uiOwnSessionsPeak
        = std::max<uint32_t>(portal.statistics.uiOwnSessionsPeak, static_cast<uint32_t>(ownSessions.size()));
    Send();
}

void CInstance::OnIdentification()
{
    const TMsg& message = TMsg::Received();
    bIdentified = true;
    const TMsg::CIEProcessInfo& info = message.processInfo;
    sComputerName = info.sComputerName.Get();
    sName = info.sName.Get();
    sVersion = info.sVersion.Get();
    iInstanceNumber = info.iInstanceNumber.Get();
    iPriority = info.iPriority.Get();
    // Without an instance text the number stands in for it: 3 gives "3".
    sInstanceString
        = info.sInstanceString.Get().empty() ? std::to_string(iInstanceNumber) : info.sInstanceString.Get();
    if (message.instanceSpecifier.IsPresent()) {
        sSpecifier = message.instanceSpecifier.sText.Get();
        uiSpecifierHash = Md5Hash64OfString(sSpecifier);
    }
    if (pDistribution != nullptr) {
        if (!pDistribution->Contains(*this)) {
            pDistribution->Add(*this);
        } else {
            // The priority read above may differ from the one the list was last sorted by, and it
            // decides whether PickInstance may use this instance.
            pDistribution->Resort();
        }
    }
    if (message.portalVersion.IsPresent()) {
        iPeerVersion = message.portalVersion.iVersion.Get();
    }
    // Has to follow the setting of bIdentified, since SetUp ignores an unidentified instance. An
    // identification without the up state does not take an instance down.
    if (message.state.IsPresent() && message.state.eValue.Get() == TMsg::CIEState::eUp) {
        SetUp();
    }
    CSignalingImplementation::GetInstance().InstanceIdentified(uiConnection, sName, sInstanceString);
}

void CInstance::OnStateChange()
{
    const TMsg& message = TMsg::Received();
    if (!message.state.IsPresent()) {
        return;
    }
    switch (message.state.eValue.Get()) {
    case TMsg::CIEState::eUp:
        SetUp();
        break;
    case TMsg::CIEState::eDown:
    // A request to go down is treated like being down: the instance is no longer picked for new
    // sessions, while those already running on it are left alone.
    case TMsg::CIEState::eRequestDown:
        SetDown();
        break;
    default:
        break;
    }
}

// A second call does nothing, so upInstances holds the instance only once. bUp must be set before
// OnInstanceUp, which sorts by it.
void CInstance::SetUp()
{
    if (!bIdentified || bUp) {
        return;
    }
    bUp = true;
    portal.upInstances.push_back(this);
    if (pDistribution != nullptr) {
        pDistribution->OnInstanceUp();
    }
}

void CInstance::SetDown()
{
    if (!bUp) {
        return;
    }
    // Peers below version 3 get an acknowledgement. After a lost connection bConnected is already
    // false and nothing is sent.
    if (iPeerVersion < 3 && bConnected) {
        TMsg& message = TMsg::ToSend();
        message.Clear();
        message.messageType.SetPresent(true);
        message.messageType.eValue.Set(TMsg::CIEMessageType::eStateChange);
        message.state.SetPresent(true);
        message.state.eValue.Set(TMsg::CIEState::eAckDown);
        Send();
    }
    std::erase(portal.upInstances, this);
    // Cleared before OnInstanceDown, which looks for members that are still up; with the old value
    // the distribution would stay up after losing its last one.
    bUp = false;
    if (pDistribution != nullptr) {
        pDistribution->OnInstanceDown();
    }
}

void CInstance::OnConnectionClosed()
{
    // Cleared before the callbacks run: from now on PickInstance passes over this instance and
    // Send returns false.
    bConnected = false;
    // The callbacks may start or close other sessions: the maps are emptied first.
    for (auto* pSessions : {&ownSessions, &peerSessions}) {
        std::map<uint64_t, CSession*> sessions;
        sessions.swap(*pSessions);
        for (auto& [uiId, pSession] : sessions) {
            pSession->pInstance = nullptr;
            if (pSession->pCallback == nullptr) {
                if (pSession->bCreatedByUs) {
                    delete pSession;
                }
                continue; // a peer session without callback stays for CloseSession
            }
            pSession->bEnding = true;
            pSession->pCallback->OnFailSession(pSession->uiHandle, pSession->uiContext, kConnectionClosed);
            delete pSession;
        }
    }
    // Needs pDistribution still set to pass the change on, so the instance leaves its distribution
    // only afterwards.
    SetDown();
    if (pDistribution != nullptr) {
        pDistribution->Remove(*this);
        pDistribution = nullptr;
    }
}

// Each side numbers the sessions it starts, so the same id may be live in both maps. Id 5 created
// by the sender is looked up in peerSessions, id 5 created here in ownSessions.
CSession* CInstance::FindSession(bool bCreatedBySender, uint64_t uiId)
{
    std::map<uint64_t, CSession*>& sessions = bCreatedBySender ? peerSessions : ownSessions;
    const auto it = sessions.find(uiId);
    return it == sessions.end() ? nullptr : it->second;
}

// ---- distributions

CDistribution::CDistribution(CPortal& portalIn, int32_t iNumberIn)
    : uiRoundRobin(static_cast<uint32_t>(rand() % 10000))
    , sCreated(NowText())
    , portal(portalIn)
    , iNumber(iNumberIn)
{
}

// Members still listed are not deleted but handed back to the portal as unidentified connections.
// The destructor of CPortal relies on this; AssignDistribution deletes a distribution only when it
// has no members.
CDistribution::~CDistribution()
{
    for (CInstance* pInstance : instances) {
        pInstance->pDistribution = nullptr;
        pInstance->bIdentified = false;
        portal.connections.push_back(pInstance);
    }
}

// Neither Add nor Remove touches pDistribution of the instance; that is left to the callers. Add
// does not look for duplicates, so callers make sure that the instance is not listed yet.
void CDistribution::Add(CInstance& instance)
{
    instances.push_back(&instance);
    Resort();
}

void CDistribution::Remove(CInstance& instance)
{
    std::erase(instances, &instance);
    Resort();
}

bool CDistribution::Contains(const CInstance& instance) const
{
    return std::find(instances.begin(), instances.end(), &instance) != instances.end();
}

// Puts the up instances first, higher priorities before lower, and counts the leading group that
// PickInstance may use. Up with 5, down with 9, up with 5 and up with 1 become 5, 5, 1, 9 with a
// count of 2. Equal ones keep their order; with none up the count stays 0.
void CDistribution::Resort()
{
    m_iUpInstanceCountWithHighestPriority = 0;
    if (instances.empty()) {
        return;
    }
    std::stable_sort(instances.begin(), instances.end(), [](const CInstance* a, const CInstance* b) {
        if (a->bUp != b->bUp) {
            return a->bUp;
        }
        return a->iPriority > b->iPriority;
    });
    if (!instances[0]->bUp) {
        return;
    }
    const int32_t iHighest = instances[0]->iPriority;
    m_iUpInstanceCountWithHighestPriority = 1;
    for (size_t i = 1; i < instances.size(); ++i) {
        if (instances[i]->bUp && instances[i]->iPriority == iHighest) {
            ++m_iUpInstanceCountWithHighestPriority;
        }
    }
}

CInstance* CDistribution::PickInstance()
{
    // The count bounds the index into instances below, so it must not exceed the size of the list.
    if (instances.size() < static_cast<size_t>(m_iUpInstanceCountWithHighestPriority)) {
        Resort();
        if (instances.size() < static_cast<size_t>(m_iUpInstanceCountWithHighestPriority)) {
            m_iUpInstanceCountWithHighestPriority = static_cast<int32_t>(instances.size());
            LogTrace::CLogTrace::GetInstance().Log(
                "m_iUpInstanceCountWithHighestPriority is now be set to %d", m_iUpInstanceCountWithHighestPriority);
        }
    }
    const auto uiCount = static_cast<uint32_t>(m_iUpInstanceCountWithHighestPriority);
    // The counter runs on between calls: with a count of 3 and the counter at 7, the indexes tried
    // are 1, 2 and 0. A count of 0 skips the loop, so there is no remainder by zero.
    for (uint32_t i = 0; i < uiCount; ++i) {
        CInstance* pInstance = instances[uiRoundRobin++ % uiCount];
        // While a connection is being closed bConnected is cleared earlier than bUp, so both are
        // asked.
        if (pInstance->bConnected && pInstance->bUp) {
            return pInstance;
        }
    }
    return nullptr;
}

// Each new up instance may change the leading group, but only the first one raises the
// distribution. The portal is checked before the signal, so its own up signal comes ahead of the
// distribution's.
void CDistribution::OnInstanceUp()
{
    Resort();
    if (!bUp) {
        bUp = true;
        portal.CheckUp();
        CSignalingImplementation::GetInstance().DistributionUp(portal.uiHandle, iNumber);
    }
}

void CDistribution::OnInstanceDown()
{
    Resort();
    const bool bAnyUp = std::any_of(instances.begin(), instances.end(), [](const CInstance* p) { return p->bUp; });
    // Only the loss of the last up member counts. One distribution down is enough to take the
    // portal down, because CheckUp asks for all of them.
    if (bUp && !bAnyUp) {
        bUp = false;
        portal.SetDown();
        CSignalingImplementation::GetInstance().DistributionDown(portal.uiHandle, iNumber);
    }
}

// ---- portals

CPortal::CPortal(TPortalServices& servicesIn, const TPortalSettings& settingsIn)
    : services(servicesIn)
    , settings(settingsIn)
{
}

CPortal::~CPortal()
{
    if (bRegistered && services.pLinks != nullptr) {
        services.pLinks->Unregister(settings.sConnectionName, true, true, false);
    }
    // No event of a connection may reach the portal once it is gone.
    std::vector<CInstance*> all = connections;
    // An identified instance is listed in its distribution and no longer in connections, so both
    // places are collected.
    for (auto& [iNumber, pDistribution] : distributions) {
        all.insert(all.end(), pDistribution->instances.begin(), pDistribution->instances.end());
    }
    for (CInstance* pInstance : all) {
        if (!pInstance->bConnected) {
            continue;
        }
        // A connection is ended by the service it came from: configured links by pLinks, accepted
        // ones by the engine.
        if (pInstance->bConfigured) {
            services.pLinks->AbortConnection(pInstance->uiConnection);
        } else if (services.pEngine != nullptr) {
            services.pEngine->AbortConnection(pInstance->uiConnection, nullptr);
        }
    }
    // The distributions go first: their destructors push the remaining instances into connections,
    // where the next loop deletes them. In the other order those instances would never be deleted.
    for (auto& [iNumber, pDistribution] : distributions) {
        delete pDistribution;
    }
    distributions.clear();
    for (CInstance* pInstance : connections) {
        delete pInstance;
    }
    connections.clear();
    if (uiServer != 0) {
        services.pEngine->StopServer(uiServer, nullptr);
    }
    if (retryTimer != 0 && services.pTimers != nullptr) {
        services.pTimers->KillTimer(retryTimer);
    }
    if (uiHandle != 0) {
        DestroySystemReference(uiHandle);
    }
}

// With a connection name the portal waits for links of that name; otherwise it listens itself. A
// port that cannot be opened is no error as long as there are timers: the call succeeds and the
// server is tried again later. When the result is false, sError holds the reason.
bool CPortal::Start(std::string& sError)
{
    CheckUp(); // a portal without distributions counts as up
    if (!settings.sConnectionName.empty()) {
        if (services.pLinks == nullptr) {
            sError = "No configured links";
            return false;
        }
        // Links of the name that come up later are reported as they come.
        services.pLinks->Register(settings.sConnectionName, *this);
        bRegistered = true;
        return true;
    }
    in_addr address {};
    // inet_pton takes only a numeric dotted address, so a host name ends here. StartServer parses
    // the same text without checking and relies on this test.
    if (services.pEngine == nullptr || inet_pton(AF_INET, settings.sBindAddress.c_str(), &address) != 1) {
        sError = "No TCP engine or no IPv4 address to listen on: " + settings.sBindAddress;
        return false;
    }
    if (!StartServer()) {
        if (services.pTimers == nullptr) {
            sError = "Unable to listen on port " + std::to_string(settings.uiPort);
            return false;
        }
        services.pTimers->SetTimer(kServerRetryMs, *this, 0, retryTimer);
    }
    return true;
}

bool CPortal::StartServer()
{
    in_addr address {};
    inet_pton(AF_INET, settings.sBindAddress.c_str(), &address);
    // s_addr is in network byte order and is passed on unchanged.
    const uint32_t uiBind = address.s_addr;
    uint32_t uiActualPort = 0;
    Connections::CAsyncTcp64Error error;
    if (!services.pEngine->StartServer(this, 0, settings.uiPort, uiServer, Connections::CAsyncTcp64::eCT_TYPED,
            false, &uiBind, &uiActualPort, &error, 15, 10)) {
        // 0 stands for no server; the destructor stops a server for any other value.
        uiServer = 0;
        return false;
    }
    // The port reported by the engine wins; with 0 the configured one is kept.
    uiListeningPort = uiActualPort != 0 ? uiActualPort : settings.uiPort;
    return true;
}

void CPortal::OnTimer(TimersV2::TimerHandle, uintptr_t)
{
    // This timer has fired, so its handle is dropped first; if the start fails again, SetTimer
    // stores a new one.
    retryTimer = 0;
    if (!StartServer()) {
        services.pTimers->SetTimer(kServerRetryMs, *this, 0, retryTimer);
    }
}

// The list is compared as text, so an entry matches only when it is spelled exactly like the
// address of the connection.
bool CPortal::IsAllowedPeer(const std::string& sAddress) const
{
    return IsLoopbackAddress(sAddress)
        || std::find(settings.allowedPeers.begin(), settings.allowedPeers.end(), sAddress)
        != settings.allowedPeers.end();
}

// Null for a connection the portal has refused or already dropped; the event handlers then do
// nothing. A portal uses either links or its own server, so ids of the two kinds do not meet in
// this search.
CInstance* CPortal::FindByConnection(uint32_t uiConnection)
{
    for (CInstance* pInstance : connections) {
        if (pInstance->uiConnection == uiConnection) {
            return pInstance;
        }
    }
    for (auto& [iNumber, pDistribution] : distributions) {
        for (CInstance* pInstance : pDistribution->instances) {
            if (pInstance->uiConnection == uiConnection) {
                return pInstance;
            }
        }
    }
    return nullptr;
}

CInstance* CPortal::OnConnection(uint32_t uiConnection, bool bConfigured)
{
    auto* pInstance = new CInstance(*this, uiConnection, bConfigured);
    connections.push_back(pInstance);
    return pInstance;
}

// After a failed send the connection is closed but the instance stays; OnConnectionClosed removes
// it once the close is reported.
bool CPortal::SendOn(CInstance& instance)
{
    const TMsg& message = TMsg::ToSend();
    if (instance.bConfigured) {
        if (services.pLinks->Send(instance.uiConnection, message.GetEncodedData(), message.GetEncodedLength())
            != Connections::ESendResult::eSent) {
            services.pLinks->CloseConnection(instance.uiConnection);
            return false;
        }
        return true;
    }
    if (!services.pEngine->Send(
            instance.uiConnection, message.GetEncodedData(), message.GetEncodedLength(), nullptr, nullptr)) {
        services.pEngine->CloseConnection(instance.uiConnection, nullptr);
        return false;
    }
    return true;
}

void CPortal::OnLinkUp(
    Connections::TLinkHandle link, const std::string&, const std::string& sAddress, uint32_t uiPort)
{
    Connections::TLinkPeer peer;
    const bool bKnown = services.pLinks->GetLinkPeer(link, peer);
    // The decision rests on the peer data of the link; sAddress is only logged and stored. Either
    // TLS with a verified peer or a loopback or listed address is enough. TLS without verification
    // from an unlisted address is refused, and so is a link without peer data.
    if (!bKnown || !((peer.bTls && peer.bPeerVerified) || IsAllowedPeer(peer.sPeerAddress))) {
        LogTrace::CLogTrace::GetInstance().Log(
            "PortalV2: link %u to %s:%u refused: neither loopback, allowed nor verified TLS", link,
            sAddress.c_str(), uiPort);
        services.pLinks->AbortConnection(link);
        return;
    }
    CInstance* pInstance = OnConnection(link, true);
    pInstance->sRemoteAddress = sAddress;
    pInstance->uiRemotePort = uiPort;
    pInstance->SendIdentification(settings.sSpecifier);
}

void CPortal::OnLinkDown(Connections::TLinkHandle link, const std::string&)
{
    OnConnectionClosed(FindByConnection(link));
}

void CPortal::OnLinkData(Connections::TLinkHandle link, const uint8_t* pData, uint32_t uiLength)
{
    if (CInstance* pInstance = FindByConnection(link)) {
        OnData(*pInstance, pData, uiLength);
    }
}

void CPortal::IAsyncTcp64ServerAccepted(uint32_t, uint32_t, uint32_t uiConnection)
{
    const std::string sAddress = services.pEngine->GetRemoteAddress(uiConnection);
    // Accepted connections pass by address alone. The test comes before the attach, so a refused
    // connection never gets an instance.
    if (!IsAllowedPeer(sAddress)) {
        LogTrace::CLogTrace::GetInstance().Log(
            "PortalV2: connection from %s refused: neither loopback nor allowed", sAddress.c_str());
        services.pEngine->AbortConnection(uiConnection, nullptr);
        return;
    }
    services.pEngine->AttachClient(uiConnection, this, 0, nullptr);
    CInstance* pInstance = OnConnection(uiConnection, false);
    pInstance->sRemoteAddress = sAddress;
    pInstance->uiRemotePort = services.pEngine->GetRemotePort(uiConnection);
    pInstance->SendIdentification(settings.sSpecifier);
}

void CPortal::IAsyncTcp64ClientClosed(
    uint32_t, uint32_t uiConnection, const char*, uint32_t, const Connections::CAsyncTcp64Error&)
{
    OnConnectionClosed(FindByConnection(uiConnection));
}

void CPortal::IAsyncTcp64ClientData(uint32_t, uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength)
{
    if (CInstance* pInstance = FindByConnection(uiConnection)) {
        OnData(*pInstance, pData, uiLength);
    }
}

void CPortal::OnConnectionClosed(CInstance* pInstance)
{
    if (pInstance == nullptr) {
        return;
    }
    pInstance->bConnected = false;
    if (pInstance->bIdentified) {
        // The session callbacks run while the instance still exists. After them it is taken out of
        // every list that may hold it, and only then deleted.
        pInstance->OnConnectionClosed();
    }
    std::erase(connections, pInstance);
    if (pInstance->pDistribution != nullptr) {
        pInstance->pDistribution->Remove(*pInstance);
    }
    std::erase(upInstances, pInstance);
    delete pInstance;
}

// Puts the instance into the distribution named by the received identification. When the number
// changes from 1 to 2, it leaves 1, which is deleted if it is now empty, and joins 2, which is
// created if needed.
void CPortal::AssignDistribution(CInstance& instance)
{
    const TMsg& message = TMsg::Received();
    iDistributionSize = message.processInfo.iDistributionSize.Get();
    const int32_t iNumber = message.processInfo.iDistribution.Get();
    if (instance.pDistribution != nullptr && instance.pDistribution->iNumber != iNumber) {
        CDistribution* pOld = instance.pDistribution;
        pOld->Remove(instance);
        instance.pDistribution = nullptr;
        if (pOld->instances.empty()) {
            // The entry is erased before the delete because the number is read from the object.
            distributions.erase(pOld->iNumber);
            delete pOld;
        }
    }
    // For a new number this adds an empty entry, and the reference lets the lines below fill it.
    CDistribution*& pDistribution = distributions[iNumber];
    if (pDistribution == nullptr) {
        pDistribution = new CDistribution(*this, iNumber);
    }
    if (instance.pDistribution == nullptr) {
        pDistribution->Add(instance);
        instance.pDistribution = pDistribution;
    }
    // Now listed in the distribution, the instance must leave this list, or the destructor of the
    // portal would meet it twice.
    std::erase(connections, &instance);
}

CDistribution* CPortal::PickDistribution(std::optional<int32_t> number, bool bRequireUp)
{
    // The size comes from the last identification received. The test also keeps the remainder
    // below from dividing by zero.
    if (iDistributionSize <= 0) {
        return nullptr;
    }
    // A fixed number is not replaced by another and is returned even when that distribution is
    // down, whatever bRequireUp says; PickInstance then finds no member to use.
    if (number) {
        const auto it = distributions.find(*number);
        return it == distributions.end() ? nullptr : it->second;
    }
    const auto uiSize = static_cast<uint32_t>(iDistributionSize);
    for (uint32_t i = 0; i < uiSize; ++i) {
        // Numbers run from 0 to the size minus 1, and those without a distribution are passed
        // over. With a size of 3 and the counter at 4, the numbers tried are 1, 2 and 0.
        const auto it = distributions.find(static_cast<int32_t>(uiRoundRobin++ % uiSize));
        if (it != distributions.end() && (!bRequireUp || it->second->bUp)) {
            return it->second;
        }
    }
    return nullptr;
}

void CPortal::CheckUp()
{
    if (bUp) {
        return;
    }
    // True for an empty list too, which is what Start relies on.
    if (std::all_of(distributions.begin(), distributions.end(), [](const auto& entry) { return entry.second->bUp; })) {
        bUp = true;
        CSignalingImplementation::GetInstance().PortalUp(uiHandle);
    }
}

void CPortal::SetDown()
{
    if (bUp) {
        bUp = false;
        CSignalingImplementation::GetInstance().PortalDown(uiHandle);
    }
}

void CPortal::SendIdentifications()
{
    // Walks a copy, because a failed send closes its connection and that may change the list
    // during the loop.
    for (CInstance* pInstance : std::vector<CInstance*>(connections)) {
        pInstance->SendIdentification(settings.sSpecifier);
    }
    for (auto& [iNumber, pDistribution] : distributions) {
        for (CInstance* pInstance : std::vector<CInstance*>(pDistribution->instances)) {
            pInstance->SendIdentification(settings.sSpecifier);
        }
    }
}

void CPortal::OnData(CInstance& instance, const uint8_t* pData, uint32_t uiLength)
{
    TMsg& message = TMsg::Received();
    // Data that cannot be decoded is dropped; the connection stays open.
    if (!message.Decode(pData, uiLength)) {
        return;
    }
    const int32_t iV2 = message.messageTypeV2.IsPresent() ? message.messageTypeV2.eValue.GetValue() : 0;
    // The V2 type is tried first, so a message with both types, as SendStartSession builds it, is
    // handled once. The test needs the values from eStartSession to eSessionMessage to lie side by
    // side; any other value falls through to the first type.
    if (iV2 >= TMsg::CIEMessageTypeV2::eStartSession && iV2 <= TMsg::CIEMessageTypeV2::eSessionMessage) {
        HandleSessionMessage(instance, iV2, 0);
        return;
    }
    if (!message.messageType.IsPresent()) {
        return;
    }
    const int32_t iV1 = message.messageType.eValue.GetValue();
    switch (iV1) {
    case TMsg::CIEMessageType::eIdentification:
        // Comes first, so that OnIdentification finds pDistribution set and can pass the up state
        // on to it.
        AssignDistribution(instance);
        instance.OnIdentification();
        break;
    case TMsg::CIEMessageType::eStateChange:
        instance.OnStateChange();
        break;
    case TMsg::CIEMessageType::eMessageFromClient:
    case TMsg::CIEMessageType::eSessionFailedAtServer:
    case TMsg::CIEMessageType::eMessageFromServer:
    case TMsg::CIEMessageType::eNotificationForClient:
    case TMsg::CIEMessageType::eSessionFailedAtClient:
        HandleSessionMessage(instance, 0, iV1);
        break;
    default:
        break;
    }
}

void CPortal::StartPeerSession(CInstance& instance)
{
    const TMsg& received = TMsg::Received();
    const uint64_t uiId = received.query.uiId.Get();
    const bool bInUse = instance.peerSessions.count(uiId) != 0;
    if (!instance.bAcceptsSessions || bInUse) {
        // A start with an id in use is refused; the running session stays.
        TMsg& message = TMsg::ToSend();
        message.Clear();
        message.messageType.SetPresent(true);
        // The receiver looks this type up among its own sessions, so the query does not have to
        // say who created the id.
        message.messageType.eValue.Set(TMsg::CIEMessageType::eSessionFailedAtServer);
        message.query.SetPresent(true);
        message.query.uiId.Set(uiId);
        message.reason.SetPresent(true);
        message.reason.sText.Set(bInUse ? kIdInUse : kInstanceDown);
        // The down state invites the sender to try another instance, as RetrySession does. For an
        // id in use it is left out, so the session simply fails there.
        if (!bInUse) {
            message.state.SetPresent(true);
            message.state.eValue.Set(TMsg::CIEState::eDown);
        }
        instance.Send();
        return;
    }
    auto* pSession = new CSession(false, uiId, instance, nullptr, 0);
    // Registered before the acceptor is called, so the session can already be found by its id
    // during that call.
    instance.peerSessions[uiId] = pSession;
    if (settings.pAcceptor != nullptr) {
        ISession* pCallback = nullptr;
        uintptr_t uiContext = 0;
        settings.pAcceptor->OnNewSession(uiHandle, settings.uiContext, pSession->uiHandle,
            received.endPointMsg.IsPresent() ? &received.endPointMsg.cMessage : nullptr, pCallback, uiContext);
        // The acceptor may have closed the session during the call. Only the address is compared
        // here; the object is touched only if it is still live.
        if (LiveSessions().count(pSession) != 0) {
            pSession->pCallback = pCallback;
            pSession->uiContext = uiContext;
        }
    }
}

// Takes the session out of its map before any callback, so a later message with the same id no
// longer finds it. With a callback the session is deleted as soon as that returns, and its handle
// is of no use afterwards.
void CPortal::EndSession(CInstance& instance, CSession& session, bool bStop, bool bDeleteWithoutCallback)
{
    const TMsg& received = TMsg::Received();
    (session.bCreatedByUs ? instance.ownSessions : instance.peerSessions).erase(session.uiId);
    session.pInstance = nullptr;
    if (session.pCallback == nullptr) {
        if (bDeleteWithoutCallback) {
            delete &session;
        }
        return; // otherwise it stays for its owner's CloseSession
    }
    session.bEnding = true;
    if (bStop) {
        session.pCallback->OnStopSession(session.uiHandle, session.uiContext,
            received.endPointMsg.IsPresent() ? &received.endPointMsg.cMessage : nullptr);
    } else {
        session.pCallback->OnFailSession(session.uiHandle, session.uiContext, received.reason.sText.Get());
    }
    delete &session;
}

void CPortal::HandleSessionMessage(CInstance& instance, int32_t iV2Type, int32_t iV1Type)
{
    const TMsg& received = TMsg::Received();
    if (!received.query.IsPresent()) {
        return;
    }
    const uint64_t uiId = received.query.uiId.Get();
    // Used by the V2 types only; for the older types the creator follows from the type itself.
    const bool bCreatedBySender = received.query.bIdCreatedBySender.Get();
    switch (iV2Type) {
    case TMsg::CIEMessageTypeV2::eStartSession:
        StartPeerSession(instance);
        return;
    case TMsg::CIEMessageTypeV2::eStopSession:
    case TMsg::CIEMessageTypeV2::eFailSession:
        if (CSession* pSession = instance.FindSession(bCreatedBySender, uiId)) {
            EndSession(instance, *pSession, iV2Type == TMsg::CIEMessageTypeV2::eStopSession, false);
        }
        return;
    case TMsg::CIEMessageTypeV2::eSessionMessage: {
        CSession* pSession = instance.FindSession(bCreatedBySender, uiId);
        // Without a callback or without content the message is dropped and the session goes on.
        if (pSession != nullptr && received.endPointMsg.IsPresent() && pSession->pCallback != nullptr) {
            pSession->pCallback->OnSessionMessage(
                pSession->uiHandle, pSession->uiContext, received.endPointMsg.cMessage);
        }
        return;
    }
    default:
        break;
    }
    // Only the presence of the field counts. Without it, a message for a known session is its last
    // one.
    const bool bMore = received.notTheLastResponse.IsPresent();
    switch (iV1Type) {
    case TMsg::CIEMessageType::eNotificationForClient:
        StartPeerSession(instance);
        break;
    case TMsg::CIEMessageType::eMessageFromClient:
    case TMsg::CIEMessageType::eMessageFromServer: {
        const bool bFromServer = iV1Type == TMsg::CIEMessageType::eMessageFromServer;
        // A message from the server answers a session of ours, one from the client belongs to a
        // session of the peer.
        CSession* pSession = instance.FindSession(!bFromServer, uiId);
        if (pSession == nullptr) {
            // The first client message with an unknown id opens a session, even when it is not
            // marked as having more to follow. The next one with that id and no such mark ends it.
            // An answer for an unknown session is ignored.
            if (!bFromServer) {
                StartPeerSession(instance);
            }
            break;
        }
        if (bMore) {
            if (pSession->pCallback != nullptr && received.endPointMsg.IsPresent()) {
                pSession->pCallback->OnSessionMessage(
                    pSession->uiHandle, pSession->uiContext, received.endPointMsg.cMessage);
            }
            break;
        }
        // An own session without a callback is deleted with its last answer; a peer session
        // without one stays.
        EndSession(instance, *pSession, true, bFromServer);
        break;
    }
    case TMsg::CIEMessageType::eSessionFailedAtServer:
    case TMsg::CIEMessageType::eSessionFailedAtClient: {
        const bool bOwn = iV1Type == TMsg::CIEMessageType::eSessionFailedAtServer;
        CSession* pSession = instance.FindSession(!bOwn, uiId);
        if (pSession != nullptr) {
            (bOwn ? instance.ownSessions : instance.peerSessions).erase(uiId);
            pSession->pInstance = nullptr;
            // The session has left its old map by now, because a retry enters it into the map of
            // another instance.
            RetrySession(*pSession, &instance);
        }
        break;
    }
    default:
        break;
    }
}

// Takes over the session: it is either sent to another instance or reported as failed and deleted,
// so the caller must not use it afterwards.
void CPortal::RetrySession(CSession& session, CInstance* pFailed)
{
    const TMsg& received = TMsg::Received();
    // Only a refusal that says the instance is down leads to a retry. Any other failure, and any
    // failure of a peer session, goes straight to the callback.
    if (session.bCreatedByUs && received.state.IsPresent() && received.state.eValue.Get() == TMsg::CIEState::eDown) {
        // Another instance than the one that refused, when there is one.
        for (size_t uiAttempt = 0; uiAttempt <= upInstances.size(); ++uiAttempt) {
            CDistribution* pDistribution = PickDistribution(session.distributionNumber, true);
            CInstance* pInstance = pDistribution != nullptr ? pDistribution->PickInstance() : nullptr;
            if (pInstance == nullptr) {
                break;
            }
            // The rotation may return the failed instance again, hence one try more than there are
            // up instances: with 2 of them, up to 3 picks. If no other one turns up, the session
            // fails.
            if (pInstance != pFailed) {
                pInstance->SendStartSession(session, session.request.data(),
                    static_cast<uint32_t>(session.request.size()));
                return;
            }
        }
    }
    if (session.pCallback != nullptr) {
        session.bEnding = true;
        session.pCallback->OnFailSession(session.uiHandle, session.uiContext, received.reason.sText.Get());
    }
    delete &session;
}

// ---- the portal list

CPortalList& CPortalList::GetInstance()
{
    static CPortalList list;
    return list;
}

CPortalList::CPortalList() = default;

// Deletes the portals that are still listed; after Exit there are none.
CPortalList::~CPortalList()
{
    for (CPortal* pPortal : m_portals) {
        delete pPortal;
    }
}

void CPortalList::SetServices(const TPortalServices& services)
{
    m_services = services;
}

uint32_t CPortalList::CreatePortal(const TPortalSettings& settings, std::string& sError)
{
    auto* pPortal = new CPortal(m_services, settings);
    // The handle must exist before Start, which may already signal the portal as up under it.
    // After a failed Start the destructor gives the handle back.
    pPortal->uiHandle = CreateSystemReference(pPortal);
    if (!pPortal->Start(sError)) {
        delete pPortal;
        return 0;
    }
    m_portals.push_back(pPortal);
    // One subscription serves all portals and is made with the first one that starts. It covers
    // the three values that SendIdentification reads.
    if (!m_bSubscribed && m_services.pPush != nullptr) {
        m_services.pPush->RegisterValue(DistributionSizeKey(m_services.application), "DistributionSize", *this, 0);
        m_services.pPush->RegisterValue("Distribution", "Distribution", *this, 0);
        m_services.pPush->RegisterValue("Distribution", "Priority", *this, 0);
        m_bSubscribed = true;
    }
    return pPortal->uiHandle;
}

// Compares the handle with the listed portals instead of resolving it, so a handle of anything
// else gives null.
CPortal* CPortalList::FindPortal(uint32_t uiHandle) const
{
    for (CPortal* pPortal : m_portals) {
        if (pPortal->uiHandle == uiHandle) {
            return pPortal;
        }
    }
    return nullptr;
}

// Looks up the address without reading the object, so a pointer to a deleted session may be
// passed.
bool CPortalList::IsLiveSession(CSession* pSession)
{
    return LiveSessions().count(pSession) != 0;
}

void CPortalList::Exit()
{
    if (m_bSubscribed) {
        m_services.pPush->Unregister(*this);
        m_bSubscribed = false;
    }
    std::vector<CPortal*> portals;
    // The member list is emptied before the deletes, so FindPortal no longer returns a portal that
    // is being destroyed.
    portals.swap(m_portals);
    for (CPortal* pPortal : portals) {
        delete pPortal;
    }
    // No session is left; a new start of the framework counts from 0 again.
    m_uiNextOwnId = 0;
}

// Identifies this side anew on every portal, also when a value has not changed; SendIdentification
// compares with what it recorded last and decides what to report and send.
void CPortalList::OnPushEnd()
{
    for (CPortal* pPortal : m_portals) {
        pPortal->SendIdentifications();
    }
}

} // namespace Zeq::Ng::PortalV2::_Private
