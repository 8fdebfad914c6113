/*
 * Exchanges configuration and status with peers over management links and passes changes on to the
 * links subscribed to them. OnLinkData decodes a message into m_incoming and calls a method by its
 * type; most answers are built in m_outgoing, and both are reused from message to message.
 * Received configuration goes to the network storage first and is applied to the configuration
 * store and published after that succeeds, at once or in INetworkStorageResult. Publishing leads
 * back through the push service into QueueChange, which fills the pending message of each
 * subscribed link and marks the link in m_dirtyLinks for sending.
 */
#include "framework/config/ManagementMsgHandler.h"

#include "framework/config/Configuration.h"
#include "framework/config/ConfigurationKeys.h"
#include "framework/config/ConfigurationStore.h"
#include "framework/config/PushService.h"
#include "framework/core/FrameworkLock.h"
#include "framework/messaging/StatusSink.h"

#include <cstdio>

namespace Zeq::Ng::Configuration {
namespace {

using EMessageType = CManagementServiceMessage::EMessageType;

// Says that the source has no upstream link, which SendOnKind treats as success.
constexpr int32_t kNoKind = -1;
constexpr int32_t kStatusTypeInfo = 4;
constexpr int32_t kStatusOldLayout = 1239;
constexpr uint32_t kStatusFieldText = 1043;

// Old peers know the framework's sections without the "system" level.
constexpr std::pair<const char*, const char*> kSystemSections[] = {
    {"\\connections\\", "\\system\\connections\\"},
    {"\\storage\\", "\\system\\storage\\"},
    {"\\rdc", "\\system\\rdc"},
    {"\\resourcecontroller", "\\system\\resourcecontroller"},
    {"\\itemoperator", "\\system\\itemoperator"},
};

// Replaces every occurrence; true when there was one.
bool ReplaceAll(std::string& sText, const std::string& sFrom, const std::string& sTo)
{
    bool bReplaced = false;
    // The search goes on behind the inserted text. This matters where the new text contains the
    // old one: "\system\connections\" contains "\connections\", so searching from the same place
    // would never end.
    for (size_t uiPos = sText.find(sFrom); uiPos != std::string::npos;
         uiPos = sText.find(sFrom, uiPos + sTo.size())) {
        sText.replace(uiPos, sFrom.size(), sTo);
        bReplaced = true;
    }
    return bReplaced;
}

uint32_t Source()
{
    return CConfiguration::GetInstance().GetSource();
}

int32_t ConfigurationUpstreamKind(uint32_t uiSource)
{
    // Chooses the link kind that configuration messages go up to. Sources not named here, eNone
    // among them, have no upstream for configuration.
    switch (uiSource) {
    case eNoneInstance:
        return 2;
    case eRegistry:
        return 3;
    case eDb2:
        return 4;
    default:
        return kNoKind;
    }
}

int32_t StatusUpstreamKind(uint32_t uiSource)
{
    // Status takes other kinds than configuration for the same source: with eRegistry status goes
    // to kind 0 and configuration to kind 3. Here eNoneInstance is the source without upstream,
    // and unlisted sources use kind 6.
    switch (uiSource) {
    case eNoneInstance:
        return kNoKind;
    case eNone:
        return 4;
    case eRegistry:
        return 0;
    case eDb2:
        return 2;
    case eDb2Alternate:
        return 3;
    default:
        return 6;
    }
}

CConfigurationValue ElementValue(const CManagementServiceMessage::CStringDataElement& element)
{
    CConfigurationValue value(element.sData.Get());
    // The flag travels beside the text in the message; without it ReadValues would see a
    // difference for each encrypted value that is stored unchanged.
    value.SetEncrypted(element.bEncrypt.Get() ? 1 : 0);
    return value;
}

std::vector<std::string> SplitKey(const std::string& sKey)
{
    std::vector<std::string> components;
    // One leading backslash is skipped, so "\machines\pc" gives "machines" and "pc" and not an
    // empty first part.
    size_t uiStart = !sKey.empty() && sKey[0] == '\\' ? 1 : 0;
    // The comparison includes the size, so a trailing backslash gives an empty last part, and an
    // empty key gives one empty part.
    while (uiStart <= sKey.size()) {
        const size_t uiEnd = sKey.find('\\', uiStart);
        components.push_back(
            sKey.substr(uiStart, uiEnd == std::string::npos ? std::string::npos : uiEnd - uiStart));
        if (uiEnd == std::string::npos) {
            break;
        }
        uiStart = uiEnd + 1;
    }
    return components;
}

} // namespace

CManagementMsgHandler::CManagementMsgHandler(
    IConfigurationServerConnection& owner, IManagementLinkSender& sender)
    : m_owner(owner)
    , m_sender(sender)
{
}

CManagementMsgHandler::~CManagementMsgHandler()
{
    // OnLinkClosed removes records from the table, so the loop runs over a copy of the handles.
    // Closing each link also ends its subscriptions, which would otherwise refer to destroyed
    // records.
    const std::vector<uint32_t> handles = m_links.GetHandles();
    if (handles.empty()) {
        return;
    }
    Synchronization::CFrameworkLock lock;
    for (const uint32_t uiHandle : handles) {
        OnLinkClosed(uiHandle, std::string());
    }
}

void CManagementMsgHandler::OnLinkAccepted(
    uint32_t uiHandle, const std::string& sFirstAddress, const std::string& sSecondAddress, uint32_t uiKind)
{
    // An accepted link is just recorded, and the peer speaks first. OnLinkConnected differs in
    // that it sends the registrations straight away.
    m_links.Add(*this, uiHandle, sFirstAddress, sSecondAddress, uiKind);
}

void CManagementMsgHandler::OnLinkConnected(
    uint32_t uiHandle, const std::string& sFirstAddress, const std::string& sSecondAddress, uint32_t uiKind)
{
    m_links.Add(*this, uiHandle, sFirstAddress, sSecondAddress, uiKind);
    SendLinkRegistration(uiHandle);
}

void CManagementMsgHandler::OnLinkClosed(uint32_t uiHandle, const std::string&)
{
    TManagementLink* pLink = m_links.Find(uiHandle);
    if (pLink == nullptr) {
        return;
    }
    CPushService& pushService = CPushService::GetInstance();
    // The identity and the address come from the record, so all subscriptions must end before
    // Remove destroys it.
    pushService.UnregisterRemote(pLink->GetIdentity(), true, pLink->sFirstAddress);
    // A later link may get the same record address: it must not inherit these.
    pushService.UnregisterStatusSubscriber(pLink->GetIdentity());
    // m_dirtyLinks holds plain pointers; a closed link left in it would be used by the next send.
    m_dirtyLinks.erase(pLink);
    m_links.Remove(uiHandle);
}

void CManagementMsgHandler::OnLinkData(const uint8_t* pData, uint32_t uiLength, uint32_t uiHandle)
{
    // A message that cannot be decoded is dropped without an answer, and the link's version stays
    // as it was.
    if (!m_incoming.Decode(pData, uiLength)) {
        return;
    }
    // Comes before the dispatch because the methods below choose the key layout by the peer's
    // version.
    ReadPeerVersion(uiHandle);
    const auto eType = m_incoming.messageType.eMessageType.Get();
    // Mode 1 is reached with the first configuration message. Until then status messages and
    // status registrations are ignored, while registrations for configuration and initial requests
    // are answered.
    const bool bRunning = m_uiMode == 1;
    switch (eType) {
    case CManagementServiceMessage::eMT_REGISTER_FOR_CONFIGURATION:
        OnRegisterForConfiguration(uiHandle);
        break;
    case CManagementServiceMessage::eMT_CONFIGURATION:
        if (bRunning) {
            OnConfiguration(uiHandle);
        } else {
            OnInitialConfiguration(uiHandle);
            // The mode changes even when the storage has not given its result yet, so a
            // configuration message that follows is read as a set of changes and not as a whole
            // tree. The timer is stopped because OnTimer would otherwise still report a failed
            // start.
            m_uiMode = 1;
            Timers::CTimers::GetInstance().KillTimer(GetTimerKey());
        }
        break;
    case CManagementServiceMessage::eMT_INITIAL_CONFIGURATION_REQUEST:
        OnInitialConfigurationRequest(uiHandle);
        break;
    case CManagementServiceMessage::eMT_STATUS:
        if (bRunning) {
            OnStatus();
        }
        break;
    case CManagementServiceMessage::eMT_REGISTER_FOR_STATUS:
    case CManagementServiceMessage::eMT_UNREGISTER_FOR_STATUS:
        if (bRunning) {
            OnRegisterForStatus(uiHandle, eType == CManagementServiceMessage::eMT_UNREGISTER_FOR_STATUS);
        }
        break;
    default:
        break;
    }
}

void CManagementMsgHandler::ReadPeerVersion(uint32_t uiHandle)
{
    // The version is set again with each message, so one that comes without the message info puts
    // the peer back to 0.
    if (TManagementLink* pLink = m_links.Find(uiHandle)) {
        pLink->iPeerVersion
            = m_incoming.messageInfo.IsPresent() ? m_incoming.messageInfo.eVersion.GetValue() : 0;
    }
}

bool CManagementMsgHandler::SendOnKind(CManagementServiceMessage& message, int32_t iKind)
{
    // Having no upstream is not a failure, so callers see false just when a kind is wanted and no
    // link of it exists.
    if (iKind == kNoKind) {
        return true;
    }
    std::set<uint32_t> handles;
    if (!m_links.GetLinksOfKind(static_cast<uint32_t>(iKind), handles)) {
        return false;
    }
    // One link is enough: the lowest handle of the kind gets the message. The set cannot be empty
    // here, as the table drops kinds without links.
    SendOnLink(message, *handles.begin());
    return true;
}

bool CManagementMsgHandler::SendConfigurationUpstream(CManagementServiceMessage& message)
{
    return SendOnKind(message, ConfigurationUpstreamKind(Source()));
}

bool CManagementMsgHandler::SendStatusUpstream(CManagementServiceMessage& message)
{
    return SendOnKind(message, StatusUpstreamKind(Source()));
}

bool CManagementMsgHandler::SendToAllLinks(CManagementServiceMessage& message)
{
    // The message goes to one upstream link at most, not to each link. Registering and
    // unregistering for status take the status upstream, and other types, eMT_STATUS included,
    // take the configuration upstream.
    const auto eType = message.messageType.eMessageType.Get();
    const bool bStatus = eType == CManagementServiceMessage::eMT_REGISTER_FOR_STATUS
        || eType == CManagementServiceMessage::eMT_UNREGISTER_FOR_STATUS;
    return bStatus ? SendStatusUpstream(message) : SendConfigurationUpstream(message);
}

void CManagementMsgHandler::SendToLink(uintptr_t uiLink, CManagementServiceMessage& message)
{
    // Here uiLink is a link handle and not the record address that GetIdentity returns.
    SendOnLink(message, static_cast<uint32_t>(uiLink));
}

void CManagementMsgHandler::SendEncoded(CManagementServiceMessage& message, uint32_t uiHandle)
{
    message.Encode();
    // The encoded bytes stand at the end of the buffer. With a total length of 1000 and an encoded
    // length of 120 the data starts at offset 880.
    const uint8_t* pData = message.GetEncodedData() + (message.GetTotalLength() - message.GetEncodedLength());
    m_sender.SendOnConnection(uiHandle, pData, message.GetEncodedLength());
}

void CManagementMsgHandler::SendOnLink(CManagementServiceMessage& message, uint32_t uiHandle)
{
    TManagementLink* pLink = m_links.Find(uiHandle);
    // A link may have closed between the request and the answer, for example while the storage was
    // busy; the message is then dropped.
    if (pLink == nullptr) {
        return;
    }
    message.messageInfo.SetPresent(true);
    message.messageInfo.eVersion.Set(CManagementServiceMessage::kVersion);
    // Old keys go just to kind 0 peers without a version. A new record starts with version 0, so a
    // kind 0 link counts as old until its first message with a version arrives. The conversion
    // changes the keys in the caller's message.
    if (pLink->iPeerVersion == 0 && pLink->uiKind == 0) {
        ConvertMessageToOldLayout(message);
    }
    SendEncoded(message, uiHandle);
}

void CManagementMsgHandler::QueueChange(uintptr_t uiIdentity, const std::string& sKey,
    const std::string& sValueName, const CConfigurationValue& value, bool bDeleted, bool bStatus)
{
    // The identity must be checked before the cast below, since it may belong to a link that has
    // closed meanwhile.
    if (!m_links.Contains(uiIdentity)) {
        return;
    }
    auto* pLink = reinterpret_cast<TManagementLink*>(uiIdentity);
    // Links of kind 1 get no configuration changes, but status changes still reach them.
    if (!bStatus && pLink->uiKind == 1) {
        return;
    }
    CManagementServiceMessage& pending = pLink->pending;
    pending.SetMessageType(
        bStatus ? CManagementServiceMessage::eMT_STATUS : CManagementServiceMessage::eMT_CONFIGURATION);
    const auto eOperation
        = bDeleted ? CManagementServiceMessage::eO_DELETE : CManagementServiceMessage::eO_INSERT;
    // A change of the pair that is still the last one queued replaces it, so the link gets the latest data.
    const auto sameAsLast = [&](const auto& elements) -> bool {
        if (elements.GetCount() == 0) {
            return false;
        }
        const auto& last = elements.GetElement(elements.GetCount() - 1);
        return last.sKey.Get() == sKey && last.sValueName.Get() == sValueName
            && last.eOperation.Get() == eOperation;
    };
    if (value.GetType() == CConfigurationValue::eInteger) {
        auto& elements = pending.intDataElements;
        // Integers and strings are compared with the last element of their own list. A=1 and A=2
        // in a row leave one element with 2, while A=1, B=5, A=2 leave three, which keeps the
        // order. The early return needs no marking, as the link was marked when the element was
        // added.
        if (sameAsLast(elements)) {
            elements.GetElement(elements.GetCount() - 1).iData.Set(value.GetInteger());
            return;
        }
        CManagementServiceMessage::CIntDataElement element;
        element.eOperation.Set(eOperation);
        element.sKey.Set(sKey);
        element.sValueName.Set(sValueName);
        element.iData.Set(value.GetInteger());
        elements.Add(element);
    } else if (value.GetType() == CConfigurationValue::eString) {
        auto& elements = pending.stringDataElements;
        const bool bReplace = sameAsLast(elements);
        CManagementServiceMessage::CStringDataElement element;
        element.eOperation.Set(eOperation);
        element.sKey.Set(sKey);
        element.sValueName.Set(sValueName);
        // Status text is sent as it is. For configuration, kind 1 has already returned above, so
        // MaskStringValue yields the string itself together with its encryption flag.
        if (bStatus) {
            element.sData.Set(value.GetString());
        } else {
            const auto [sData, bEncrypt] = MaskStringValue(value, pLink->uiKind);
            element.bHideFromTrace.Set(value.IsEncrypted());
            element.sData.Set(sData);
            element.bEncrypt.Set(bEncrypt);
        }
        if (bReplace) {
            // The whole element is replaced, since the encryption flags may have changed with the
            // text.
            elements.GetElement(elements.GetCount() - 1) = element;
            return;
        }
        elements.Add(element);
    }
    // Nothing is sent here. PublishRequest and OnStatus send to the marked links once a whole
    // message has been worked through, so a link gets one message for many changes.
    m_dirtyLinks.insert(pLink);
}

void CManagementMsgHandler::IPushServiceStatusChange(uintptr_t uiIdentity, const std::string& sKey,
    const std::string& sValueName, const CConfigurationValue& value, bool bDeleted)
{
    // The push service calls this on the handler and not on the record, because
    // OnRegisterForStatus registers the handler as receiver; the identity tells which link is
    // meant.
    QueueChange(uiIdentity, sKey, sValueName, value, bDeleted, true);
}

std::pair<std::string, bool> CManagementMsgHandler::MaskStringValue(
    const CConfigurationValue& value, uint32_t uiKind)
{
    // A kind 1 peer learns that an encrypted value exists but gets kMaskedValue in its place.
    // Other kinds receive the string with its flag.
    if (value.IsEncrypted() && uiKind == 1) {
        return {kMaskedValue, true};
    }
    return {value.GetString(), value.IsEncrypted()};
}

void CManagementMsgHandler::AddValueElement(CManagementServiceMessage& message, const std::string& sKey,
    const std::string& sValueName, const CConfigurationValue& value, uint32_t uiKind, bool bDeleted) const
{
    const auto eOperation
        = bDeleted ? CManagementServiceMessage::eO_DELETE : CManagementServiceMessage::eO_INSERT;
    // Works like QueueChange but appends without looking at earlier elements, for answers that
    // list stored values. A value that is neither integer nor string adds nothing.
    if (value.GetType() == CConfigurationValue::eInteger) {
        CManagementServiceMessage::CIntDataElement element;
        element.eOperation.Set(eOperation);
        element.sKey.Set(sKey);
        element.sValueName.Set(sValueName);
        element.iData.Set(value.GetInteger());
        message.intDataElements.Add(element);
    } else if (value.GetType() == CConfigurationValue::eString) {
        CManagementServiceMessage::CStringDataElement element;
        element.eOperation.Set(eOperation);
        element.sKey.Set(sKey);
        element.sValueName.Set(sValueName);
        const auto [sData, bEncrypt] = MaskStringValue(value, uiKind);
        element.bHideFromTrace.Set(value.IsEncrypted());
        element.sData.Set(sData);
        element.bEncrypt.Set(bEncrypt);
        message.stringDataElements.Add(element);
    }
}

void CManagementMsgHandler::AddCachedValues(CManagementServiceMessage& message, const TManagementLink& link)
{
    CConfigurationCache& cache = CPushService::GetInstance().GetCache();
    std::string sKey;
    std::string sValueName;
    CConfigurationValue value;
    bool bDeleted = false;
    // Adds the changes that the cache holds for this link, deletions included. Callers do this
    // after adding the stored values, so the cached changes come later in each of the message's
    // element lists.
    for (bool bFound = cache.GetFirstValue(link.sFirstAddress, sKey, sValueName, value, bDeleted); bFound;
         bFound = cache.GetNextValue(sKey, sValueName, value, bDeleted)) {
        AddValueElement(message, sKey, sValueName, value, link.uiKind, bDeleted);
    }
    // The section is dropped after the loop has read it, so the same changes are not delivered
    // again with the next answer.
    cache.RemoveSubscriber(link.sFirstAddress);
}

void CManagementMsgHandler::SetApplicationInfo(CManagementServiceMessage& message, bool bWithInstance) const
{
    message.applicationInfo.SetPresent(true);
    // With the name App and the instance text 2 the peer sees "App[2]"; answers to requests carry
    // the name alone.
    message.applicationInfo.sApplicationName.Set(bWithInstance
            ? m_identity.sApplicationName + "[" + m_identity.sInstanceText + "]"
            : m_identity.sApplicationName);
    message.applicationInfo.sApplicationVersion.Set(m_identity.sVersionText);
}

void CManagementMsgHandler::SendLinkRegistration(uint32_t uiHandle)
{
    CPushService& pushService = CPushService::GetInstance();
    m_outgoing.Clear();
    m_outgoing.SetMessageType(CManagementServiceMessage::eMT_REGISTER_FOR_CONFIGURATION);
    SetApplicationInfo(m_outgoing, true);
    std::string sRoot = CConfigurationStore::GetInstance().GetRoot();
    // A root that is a single backslash is left alone, as trimming would leave nothing of it. The
    // copy in the call keeps the input apart from the output, which is the same string.
    if (sRoot.size() > 1) {
        TrimKeyBackslashes(sRoot, std::string(sRoot));
    }
    // These four keys are asked for on each new outgoing link, with an empty value name, which
    // stands for the whole section below the key.
    for (const std::string& sKey :
        {sRoot, std::string(kFrameworkKey), std::string("\\applications"), std::string("\\tooling")}) {
        m_outgoing.AddRegistration(sKey, std::string(), false);
    }
    std::string sKey;
    std::string sValueName;
    bool bUnregister = false;
    for (bool bFound = pushService.GetFirstPending(sKey, sValueName, bUnregister); bFound;
         bFound = pushService.GetNextPending(sKey, sValueName, bUnregister)) {
        m_outgoing.AddRegistration(sKey, sValueName, bUnregister);
    }
    // The pending entries are now part of the message, so they are dropped here and not sent again
    // on the next link.
    pushService.ClearPending();
    SendOnLink(m_outgoing, uiHandle);
    pushService.SendRegistrations(uiHandle);
}

std::string CManagementMsgHandler::ConvertFromOldLayout(std::string sKey) const
{
    // The tree's keys are lower-case, and so is the prefix that the other direction removes.
    std::string sComputer = m_identity.sComputerName;
    LowerKey(sComputer);
    // Old keys are relative to the computer: with the computer PC, "app\1\connections\tcp" becomes
    // "\machines\pc\app\1\connections\tcp".
    sKey = "\\machines\\" + sComputer + "\\" + sKey;
    for (const auto& [pszOld, pszNew] : kSystemSections) {
        // The first section that matches ends the conversion, so the example becomes
        // "\machines\pc\app\1\system\connections\tcp" and gets no "application" level.
        if (ReplaceAll(sKey, pszOld, pszNew)) {
            return sKey;
        }
    }
    // Below machine and application, the old layout leaves out the "application" level.
    size_t uiPos = 10 + m_identity.sComputerName.size();
    int iBackslashes = 0;
    // The start is the backslash behind the computer name, as "\machines\" has 10 characters. In
    // "\machines\pc\app\1\foo" the backslashes at 12, 16 and 18 are counted, and the level goes in
    // at 18: "\machines\pc\app\1\application\foo".
    for (; uiPos < sKey.size(); ++uiPos) {
        if (sKey[uiPos] == '\\' && ++iBackslashes == 3) {
            break;
        }
    }
    // Two backslashes mean that application and instance are there but nothing follows, so the
    // level is appended at the end. With the application alone the key stays as it is.
    if (iBackslashes >= 2) {
        sKey.insert(std::min(uiPos, sKey.size()), "\\application");
    }
    return sKey;
}

std::string CManagementMsgHandler::ConvertToOldLayout(std::string sKey) const
{
    std::string sPrefix = "\\machines\\" + m_identity.sComputerName + "\\";
    LowerKey(sPrefix);
    // A key of another computer or outside "\machines" keeps its full path.
    if (StartsWith(sKey, sPrefix)) {
        sKey.erase(0, sPrefix.size());
    }
    for (const auto& [pszOld, pszNew] : kSystemSections) {
        ReplaceAll(sKey, pszNew, pszOld);
    }
    // Turns "app\1\application\foo" into "app\1\foo". Keys that begin with "\application" are left
    // out because "\applications\x" would shrink to "s\x"; keys with a storage section keep the
    // level too.
    if (!StartsWith(sKey, "\\application") && sKey.find("\\storage\\") == std::string::npos) {
        ReplaceAll(sKey, "\\application", "");
    }
    return sKey;
}

void CManagementMsgHandler::ConvertMessageToOldLayout(CManagementServiceMessage& message)
{
    // Just the keys of data elements are converted; registration elements in the same message keep
    // theirs.
    for (uint32_t i = 0; i < message.intDataElements.GetCount(); ++i) {
        auto& element = message.intDataElements.GetElement(i);
        element.sKey.Set(ConvertToOldLayout(element.sKey.Get()));
    }
    for (uint32_t i = 0; i < message.stringDataElements.GetCount(); ++i) {
        auto& element = message.stringDataElements.GetElement(i);
        element.sKey.Set(ConvertToOldLayout(element.sKey.Get()));
    }
    // The report goes out for each converted message, whether or not a key changed, and is skipped
    // when no sink is registered.
    if (Messaging::IStatusSink* pSink = Messaging::GetStatusSink()) {
        Messaging::TStatusReport report;
        report.iStatusType = kStatusTypeInfo;
        report.iStatusNumber = kStatusOldLayout;
        report.fields.push_back({kStatusFieldText, std::string()});
        pSink->SendStatusMessage(report);
    }
}

void CManagementMsgHandler::OnRegisterForConfiguration(uint32_t uiHandle)
{
    TManagementLink* pLink = m_links.Find(uiHandle);
    if (pLink == nullptr) {
        return;
    }
    CPushService& pushService = CPushService::GetInstance();
    CConfigurationStore& store = CConfigurationStore::GetInstance();
    m_outgoing.Clear();
    // The registrations are returned in the answer with the keys as the peer wrote them, before
    // any conversion.
    m_outgoing.registerElements = m_incoming.registerElements;
    SetApplicationInfo(m_outgoing, false);
    for (uint32_t i = 0; i < m_incoming.registerElements.GetCount(); ++i) {
        const auto& element = m_incoming.registerElements.GetElement(i);
        std::string sKey = element.sKey.Get();
        const std::string& sValueName = element.sValueName.Get();
        // Both conditions are needed: even an old peer may send an absolute key, which must not
        // get the computer's prefix a second time.
        if (pLink->iPeerVersion == 0 && !StartsWith(sKey, "\\")) {
            sKey = ConvertFromOldLayout(sKey);
        }
        if (element.bUnregister.Get()) {
            // Giving up a registration adds no values to the answer.
            pushService.UnregisterRemoteValue(sKey, sValueName, pLink->GetIdentity());
            continue;
        }
        pushService.RegisterRemoteValue(sKey, sValueName, pLink, pLink->GetIdentity());
        CConfigurationValue value;
        // A named value is answered with one element, or with none when it is not stored; the
        // registration stays, so the peer hears of it once it is set.
        if (!sValueName.empty()) {
            if (store.GetValue(sKey, sValueName, value)) {
                AddValueElement(m_outgoing, sKey, sValueName, value, pLink->uiKind, false);
            }
            continue;
        }
        std::string sSubKey;
        std::string sName;
        std::string sAbsoluteKey;
        for (bool bFound = store.FindFirstValue(
                 sKey, sSubKey, sName, value, CConfigurationStore::eTreeSystem, &sAbsoluteKey);
             bFound; bFound = store.FindNextValue(sSubKey, sName, value, &sAbsoluteKey)) {
            // An empty value name asks for everything below the key. The elements carry absolute
            // keys, while sSubKey serves to continue the search.
            AddValueElement(m_outgoing, sAbsoluteKey, sName, value, pLink->uiKind, false);
        }
    }
    m_outgoing.SetMessageType(CManagementServiceMessage::eMT_CONFIGURATION);
    // The cached changes follow the stored values. The message is sent even when neither gave an
    // element, so the peer gets an answer in any case.
    AddCachedValues(m_outgoing, *pLink);
    SendOnLink(m_outgoing, uiHandle);
}

void CManagementMsgHandler::OnInitialConfigurationRequest(uint32_t uiHandle)
{
    TManagementLink* pLink = m_links.Find(uiHandle);
    if (pLink == nullptr) {
        return;
    }
    CPushService& pushService = CPushService::GetInstance();
    CConfigurationStore& store = CConfigurationStore::GetInstance();
    pLink->iPeerVersion = m_incoming.messageInfo.IsPresent() ? m_incoming.messageInfo.eVersion.GetValue() : 0;
    m_outgoing.Clear();
    m_outgoing.SetMessageType(CManagementServiceMessage::eMT_INITIAL_CONFIGURATION_ANSWER);
    SetApplicationInfo(m_outgoing, false);

    const std::string sRequested = m_incoming.initial.sKey.Get();
    // A key without a leading backslash is relative to this computer: "App" on PC is looked up as
    // "\machines\pc\app".
    std::string sKey = StartsWith(sRequested, "\\")
        ? sRequested
        : "\\machines\\" + m_identity.sComputerName + "\\" + sRequested;
    LowerKey(sKey);
    // Searches with the absolute key but answers with the prefix the peer used, so a request for
    // "App" gets keys that begin with "App\". The check for a trailing backslash avoids a double
    // one.
    const auto addBelow = [&](const std::string& sSearch, const std::string& sAnswerKey) {
        const std::string sBase
            = !sAnswerKey.empty() && sAnswerKey.back() == '\\' ? sAnswerKey : sAnswerKey + "\\";
        std::string sSubKey;
        std::string sName;
        CConfigurationValue value;
        for (bool bFound
             = store.FindFirstValue(sSearch, sSubKey, sName, value, CConfigurationStore::eTreeRoot);
             bFound; bFound = store.FindNextValue(sSubKey, sName, value)) {
            AddValueElement(m_outgoing, sBase + sSubKey, sName, value, pLink->uiKind, false);
        }
    };
    addBelow(sKey, sRequested);
    const std::string sFramework = kFrameworkKey;
    // The framework's section is added to the answer unless it was requested itself, when it would
    // be sent twice, or the request was empty or the root.
    if (!sRequested.empty() && sRequested != "\\" && sRequested != sFramework
        && sRequested != sFramework + "\\") {
        addBelow(sFramework + "\\", sFramework + "\\");
    }
    AddCachedValues(m_outgoing, *pLink);
    SendOnLink(m_outgoing, uiHandle);

    // The subscriptions are made after the answer has been sent, so the peer has the starting
    // values before the first change. m_incoming must still hold the request at this point.
    for (uint32_t i = 0; i < m_incoming.registerElements.GetCount(); ++i) {
        const auto& element = m_incoming.registerElements.GetElement(i);
        if (element.bUnregister.Get()) {
            pushService.UnregisterRemoteValue(
                element.sKey.Get(), element.sValueName.Get(), pLink->GetIdentity());
        } else {
            pushService.RegisterRemoteValue(
                element.sKey.Get(), element.sValueName.Get(), pLink, pLink->GetIdentity());
        }
    }
    m_outgoing.Clear();
    // Kind 1 links get no standing subscription here, which fits QueueChange, where their
    // configuration changes are dropped.
    if (pLink->uiKind != 1) {
        pushService.RegisterRemoteValue(sRequested, std::string(), pLink, pLink->GetIdentity());
        pushService.RegisterRemoteValue(sFramework, std::string(), pLink, pLink->GetIdentity());
    }
}

TValuesMap CManagementMsgHandler::ReadValues(bool bOnlyChanges) const
{
    CConfigurationStore& store = CConfigurationStore::GetInstance();
    TValuesMap values;
    const auto add = [&](const auto& element, const CConfigurationValue& newValue, bool bText) {
        const auto eOperation = element.eOperation.Get();
        TKeyPair pair {element.sKey.Get(), element.sValueName.Get()};
        // Keys are made absolute and value names lower-case, so the pairs can be compared with the
        // entries of the store.
        store.MakeAbsoluteKey(pair.sKey, CConfigurationStore::eTreeSystem);
        LowerKey(pair.sValueName);
        // Keeps what would really change something: an insert when the value is missing or
        // different, a delete when it exists. For text the encryption flag counts as well, so the
        // same text with another flag is a change. Other operations are left out.
        if (bOnlyChanges) {
            CConfigurationValue stored;
            const bool bPresent = store.GetValue(pair.sKey, pair.sValueName, stored);
            bool bChanges = false;
            if (eOperation == CManagementServiceMessage::eO_INSERT) {
                bChanges = !bPresent
                    || (bText ? stored.GetType() != CConfigurationValue::eString
                                || stored.GetString() != newValue.GetString()
                                || stored.IsEncrypted() != newValue.IsEncrypted()
                              : stored != newValue);
            } else if (eOperation == CManagementServiceMessage::eO_DELETE) {
                bChanges = bPresent;
            }
            if (!bChanges) {
                return;
            }
        }
        TValueChange change;
        change.newValue = newValue;
        change.bDeleted = eOperation == CManagementServiceMessage::eO_DELETE;
        // The first element of a pair wins and later ones are ignored. Integers are read before
        // strings, so an integer wins over a string with the same key and name. The old value is
        // filled in later by ApplyRequest.
        values.try_emplace(std::move(pair), std::move(change));
    };
    for (uint32_t i = 0; i < m_incoming.intDataElements.GetCount(); ++i) {
        const auto& element = m_incoming.intDataElements.GetElement(i);
        add(element, CConfigurationValue(element.iData.Get()), false);
    }
    for (uint32_t i = 0; i < m_incoming.stringDataElements.GetCount(); ++i) {
        const auto& element = m_incoming.stringDataElements.GetElement(i);
        add(element, ElementValue(element), true);
    }
    return values;
}

void CManagementMsgHandler::OnInitialConfiguration(uint32_t uiHandle)
{
    TValuesMap values = ReadValues(false);
    // The initial configuration is the whole tree: what it leaves out goes,
    // what it repeats unchanged is not written again.
    CConfigurationStore& store = CConfigurationStore::GetInstance();
    TKeyPair pair;
    CConfigurationValue stored;
    // With A=1, B=2, C=3 in the store and A=1, B=5 in the message, A is dropped, B stays with 5
    // and C is added as a deletion. The store is just read in this loop; the changes wait for
    // ApplyRequest.
    for (bool bFound = store.GetFirstEntry(pair.sKey, pair.sValueName, stored); bFound;
         bFound = store.GetNextEntry(pair.sKey, pair.sValueName, stored)) {
        auto it = values.find(pair);
        if (it == values.end()) {
            TValueChange change;
            change.newValue = stored;
            change.bDeleted = true;
            values.emplace(pair, std::move(change));
        } else if (it->second.newValue == stored) {
            values.erase(it);
        }
    }
    StoreRequest(uiHandle, std::move(values), eInitialConfiguration);
}

void CManagementMsgHandler::OnConfiguration(uint32_t uiHandle)
{
    if (m_links.Find(uiHandle) == nullptr) {
        return;
    }
    // Values that are already stored are filtered out here, so they cause neither writing nor
    // notifications.
    StoreRequest(uiHandle, ReadValues(true), eChangeSet);
}

void CManagementMsgHandler::StoreRequest(uint32_t uiHandle, TValuesMap values, EResultKind eKind)
{
    const uint32_t uiRequestId = m_uiNextRequestId++;
    // The request stays in m_requests until ReleaseRequest, because a late result brings nothing
    // but the id to find the values again.
    TManagementRequest& request = m_requests[uiRequestId];
    request.uiHandle = uiHandle;
    request.values = std::move(values);
    const uint32_t uiResult = CNetworkStorage::GetInstance().Store(request.values, uiRequestId);
    if (uiResult == CNetworkStorage::eStored) {
        // The order is fixed: applying records the old values that publishing reports, and
        // releasing destroys both. The initial configuration is completed last, when the store
        // already has the new values.
        ApplyRequest(uiRequestId);
        PublishRequest(uiRequestId);
        ReleaseRequest(uiRequestId);
        if (eKind == eInitialConfiguration) {
            CompleteInitialConfiguration(uiHandle);
        }
    } else if (uiResult == CNetworkStorage::eRefused) {
        // Refused values are not applied, and the store keeps what it had.
        ReleaseRequest(uiRequestId);
        if (eKind == eInitialConfiguration) {
            m_owner.InitialConfigurationResult(false);
        }
    } else {
        // The storage answers later; the kind and the handle are kept so that
        // INetworkStorageResult can finish the work.
        m_pendingResults[uiRequestId] = TPendingResult {eKind, uiHandle};
    }
}

void CManagementMsgHandler::CompleteInitialConfiguration(uint32_t uiHandle)
{
    TManagementLink* pLink = m_links.Find(uiHandle);
    // With the source eNone there is no configuration upstream, so SendRegistrationsUpstream sends
    // nothing. The link that delivered the configuration is subscribed to the root and the
    // framework's section instead, unless it has closed meanwhile.
    if (Source() == eNone && pLink != nullptr) {
        CPushService& pushService = CPushService::GetInstance();
        pushService.RegisterRemoteValue(
            CConfigurationStore::GetInstance().GetRoot(), std::string(), pLink, pLink->GetIdentity());
        pushService.RegisterRemoteValue(kFrameworkKey, std::string(), pLink, pLink->GetIdentity());
    }
    SendRegistrationsUpstream();
    // The owner is told last, after the registrations have gone out.
    m_owner.InitialConfigurationResult(true);
}

void CManagementMsgHandler::INetworkStorageResult(uint32_t uiRequestId, bool bSuccess)
{
    auto it = m_pendingResults.find(uiRequestId);
    if (it != m_pendingResults.end()) {
        // Copied because the entry is erased before the result is used further down.
        const TPendingResult result = it->second;
        m_pendingResults.erase(it);
        if (bSuccess) {
            ApplyRequest(uiRequestId);
            PublishRequest(uiRequestId);
            if (result.uiKind == eInitialConfiguration) {
                CompleteInitialConfiguration(result.uiHandle);
            }
        }
    }
    // Runs for success, failure and unknown ids alike, so the values of a request do not outlive
    // its result.
    ReleaseRequest(uiRequestId);
}

void CManagementMsgHandler::ApplyRequest(uint32_t uiRequestId)
{
    auto it = m_requests.find(uiRequestId);
    if (it == m_requests.end()) {
        return;
    }
    CConfigurationStore& store = CConfigurationStore::GetInstance();
    for (auto& [pair, change] : it->second.values) {
        // The old value must be read before the store is changed; PublishRequest passes it to the
        // subscribers.
        change.bExisted = store.GetValue(pair.sKey, pair.sValueName, change.oldValue);
        if (change.bDeleted) {
            store.RemoveValue(pair.sKey, pair.sValueName);
        } else {
            store.SetValue(pair.sKey, pair.sValueName, change.newValue);
        }
        // Comes after the change, so that the port lists are built from the new state of the
        // store. Deletions are checked as well.
        CheckPortValue(pair.sKey, pair.sValueName);
    }
}

void CManagementMsgHandler::PublishRequest(uint32_t uiRequestId)
{
    auto it = m_requests.find(uiRequestId);
    if (it == m_requests.end()) {
        return;
    }
    const uint32_t uiSender = it->second.uiHandle;
    // Copied: subscribers may cause new requests while they hear this one.
    const TValuesMap values = it->second.values;
    CPushService& pushService = CPushService::GetInstance();
    size_t uiIndex = 0;
    // The last two arguments mark the first and the last change of the request: with three values
    // they are true at index 1 and at index 3, with a single value both are true at once.
    for (const auto& [pair, change] : values) {
        ++uiIndex;
        pushService.ConfigurationChanged(pair.sKey, pair.sValueName, change.bExisted, change.oldValue,
            change.newValue, change.bDeleted, uiIndex == 1, uiIndex == values.size());
    }
    // The set is taken out of the member before sending, so links marked meanwhile are gathered
    // for a later round. A moved-from set has no defined content, hence the clear.
    const std::set<TManagementLink*> dirty = std::move(m_dirtyLinks);
    m_dirtyLinks.clear();
    for (TManagementLink* pLink : dirty) {
        // The link that sent the change does not get it back.
        if (pLink->uiHandle != uiSender) {
            SendOnLink(pLink->pending, pLink->uiHandle);
        }
        // The sender's pending message is cleared too, or its own change would go back to it with
        // the next one.
        pLink->pending.Clear();
    }
}

void CManagementMsgHandler::ReleaseRequest(uint32_t uiRequestId)
{
    m_requests.erase(uiRequestId);
}

void CManagementMsgHandler::OnStatus()
{
    // Marks from earlier work are dropped, so the loop at the end reaches just the links that this
    // message concerns.
    m_dirtyLinks.clear();
    CPushService& pushService = CPushService::GetInstance();
    const uint32_t uiIntegers = m_incoming.intDataElements.GetCount();
    const uint32_t uiTotal = uiIntegers + m_incoming.stringDataElements.GetCount();
    // Integers and strings are walked as one row so that the first and last flags frame the whole
    // message. With two integers and one string, index 2 reads string 0 and is the last.
    for (uint32_t i = 0; i < uiTotal; ++i) {
        std::string sKey;
        std::string sValueName;
        CConfigurationValue value;
        if (i < uiIntegers) {
            const auto& element = m_incoming.intDataElements.GetElement(i);
            sKey = element.sKey.Get();
            sValueName = element.sValueName.Get();
            value.SetInteger(element.iData.Get());
        } else {
            const auto& element = m_incoming.stringDataElements.GetElement(i - uiIntegers);
            sKey = element.sKey.Get();
            sValueName = element.sValueName.Get();
            value.SetString(element.sData.Get());
        }
        pushService.StatusChanged(sKey, sValueName, value, i == 0, i + 1 == uiTotal);
    }
    const std::set<TManagementLink*> dirty = std::move(m_dirtyLinks);
    m_dirtyLinks.clear();
    for (TManagementLink* pLink : dirty) {
        // Sends without the steps of SendOnLink, so neither the version is set nor are keys
        // converted here. Unlike in PublishRequest, the link that the status came from is not left
        // out.
        SendEncoded(pLink->pending, pLink->uiHandle);
        pLink->pending.Clear();
    }
}

void CManagementMsgHandler::OnRegisterForStatus(uint32_t uiHandle, bool bUnregister)
{
    TManagementLink* pLink = m_links.Find(uiHandle);
    if (pLink == nullptr) {
        return;
    }
    CPushService& pushService = CPushService::GetInstance();
    for (uint32_t i = 0; i < m_incoming.registerElements.GetCount(); ++i) {
        const auto& element = m_incoming.registerElements.GetElement(i);
        std::string sKey;
        // Status subscriptions are kept without the root prefix, so registering and unregistering
        // must both strip it to meet the same entry.
        RemoveRootPrefix(sKey, element.sKey.Get());
        if (bUnregister) {
            pushService.UnregisterStatus(sKey, element.sValueName.Get(), pLink->GetIdentity());
        } else {
            // The handler is the receiver and the record's address the identity; OnLinkClosed uses
            // that identity to remove the subscriptions.
            pushService.RegisterStatus(sKey, element.sValueName.Get(), this, pLink->GetIdentity());
        }
    }
}

void CManagementMsgHandler::SendRegistrationsUpstream()
{
    CPushService& pushService = CPushService::GetInstance();
    // A message of its own leaves m_outgoing untouched.
    CManagementServiceMessage message;
    message.SetMessageType(CManagementServiceMessage::eMT_REGISTER_FOR_CONFIGURATION);
    std::string sKey;
    std::string sValueName;
    for (bool bFound = pushService.GetFirstRegistration(sKey, sValueName); bFound;
         bFound = pushService.GetNextRegistration(sKey, sValueName)) {
        message.AddRegistration(sKey, sValueName, false);
    }
    // Without registrations nothing is sent upstream.
    if (message.registerElements.GetCount() > 0) {
        SendConfigurationUpstream(message);
    }
}

void CManagementMsgHandler::CheckPortValue(const std::string& sKey, const std::string& sValueName)
{
    // Matches lower-case names, which is how ReadValues delivers value names. The value written
    // below is called "ports", so it does not meet this condition itself.
    if (Source() != eRegistry || sValueName != "portnr"
        || sKey.find("system\\connections\\tcp\\server") == std::string::npos) {
        return;
    }
    // One changed port rebuilds the lists of all instances of this computer, not just that of the
    // changed key.
    for (const auto& [sPortsKey, sPorts] : BuildPortLists()) {
        CPushService::GetInstance().WriteValue(sPortsKey, "ports", CConfigurationValue(sPorts), nullptr, 0);
    }
}

std::vector<std::pair<std::string, std::string>> CManagementMsgHandler::BuildPortLists() const
{
    std::vector<std::pair<std::string, std::string>> lists;
    std::string sComputer = m_identity.sComputerName;
    LowerKey(sComputer);
    std::string sGroupApplication;
    std::string sGroupInstance;
    std::string sPorts;
    std::string sApplication;
    std::string sInstance;
    const auto write = [&]() {
        // Uses the group's names and not those of the current key, so it has to run before the
        // group is switched.
        std::string sKey
            = "\\tooling\\machines\\" + sComputer + "\\" + sGroupApplication + "\\" + sGroupInstance;
        LowerKey(sKey);
        lists.emplace_back(std::move(sKey), sPorts);
    };
    CConfigurationStore& store = CConfigurationStore::GetInstance();
    std::string sKey;
    std::string sValueName;
    CConfigurationValue value;
    // Walks the store once and relies on its order, in which the keys of one application and
    // instance stand together. The ports 5000 and 5001 of app, instance 1, on pc give the key
    // "\tooling\machines\pc\app\1" with the text "5000;5001".
    for (bool bFound = store.GetFirstEntry(sKey, sValueName, value); bFound;
         bFound = store.GetNextEntry(sKey, sValueName, value)) {
        const std::vector<std::string> c = SplitKey(sKey);
        bool bMatches = false;
        // Keys of other computers or sections change neither application nor instance, so they do
        // not end the current group.
        if (c.size() > 1 && c[0] == "machines" && c[1] == sComputer) {
            if (c.size() > 2) {
                sApplication = c[2];
            }
            if (c.size() > 3) {
                sInstance = c[3];
                // The first instance found opens the first group, so no change of group is seen
                // for it.
                if (sGroupApplication.empty() && sGroupInstance.empty()) {
                    sGroupApplication = sApplication;
                    sGroupInstance = sInstance;
                }
            }
            // Nine parts are needed: the eight fixed levels down to "server" and the name of the
            // server entry below it.
            bMatches = c.size() > 8 && c[4] == "system" && c[5] == "connections" && c[6] == "tcp"
                && c[7] == "server" && sValueName == "portnr"
                && value.GetType() == CConfigurationValue::eInteger;
        }
        // A key that ends at the application keeps the previous instance and may open a group that
        // mixes the two. It collects no ports, because a match sets both names, and so it is not
        // written.
        if (sApplication != sGroupApplication || sInstance != sGroupInstance) {
            if (!sPorts.empty()) {
                write();
            }
            sGroupApplication = sApplication;
            sGroupInstance = sInstance;
            sPorts.clear();
        }
        // Comes after the change of group, so the first port of a new instance goes into its own
        // list.
        if (bMatches) {
            char szNumber[16];
            // The value is printed as unsigned: -1 would appear as 4294967295, whose ten digits
            // fit the buffer.
            std::snprintf(szNumber, sizeof(szNumber), "%u", static_cast<uint32_t>(value.GetInteger()));
            sPorts += (sPorts.empty() ? "" : ";") + std::string(szNumber);
        }
    }
    // The last group is not followed by a change, so it is written here.
    if (!sPorts.empty()) {
        write();
    }
    return lists;
}

void CManagementMsgHandler::OnTimer(uintptr_t uiKey)
{
    // The timer runs out when no configuration has arrived in time, as OnLinkData stops it with
    // the first one. Other keys are ignored.
    if (uiKey == GetTimerKey()) {
        m_owner.InitialConfigurationResult(false);
    }
}

} // namespace Zeq::Ng::Configuration
