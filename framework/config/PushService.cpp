/*
 * Tells subscribers about changed configuration and status values, and tells the linked management
 * services which keys are wanted here. Subscriptions are held by pair of key and value name, with
 * a second index from each subscriber's identity to its pairs; both must change together. A
 * configuration change walks from the changed pair up through its parents: value subscribers are
 * called during the walk, while key subscribers get old and new records that are filled during a
 * batch and compared at its end. Callbacks may register or unregister, so the code works on copies
 * or looks entries up again after calling out. Status subscriptions have their own two maps and no
 * batches.
 */
#include "framework/config/PushService.h"

#include "framework/config/Configuration.h"
#include "framework/config/ConfigurationKeys.h"
#include "framework/config/ConfigurationStore.h"
#include "framework/config/ManagementServiceMessage.h"
#include "framework/core/FrameworkLock.h"

#include <algorithm>

namespace Zeq::Ng::Configuration {
namespace {

// The address of the interface serves as identity, so a subscriber must unregister through the
// same interface of the same object it registered with.
uintptr_t IdentityOf(const IPushService& subscriber)
{
    return reinterpret_cast<uintptr_t>(&subscriber);
}

// Sets the item of that name in the record by the value's own type.
void ApplyValue(CConfigItemList& record, const std::string& sName, const CConfigurationValue& value)
{
    // A value that is neither integer nor string leaves the item as it was, so it can still count
    // as missing in EndBatch.
    if (value.GetType() == CConfigurationValue::eInteger) {
        record.SetInteger(sName, value.GetInteger());
    } else if (value.GetType() == CConfigurationValue::eString) {
        record.SetString(sName, value.GetString());
    }
}

// Makes "\a\b\\" into "\a\b", so that both spellings find the same subscription. The size check
// keeps a lone backslash, the root key, from becoming empty.
void DropTrailingBackslashes(std::string& sKey)
{
    while (sKey.size() > 1 && sKey.back() == '\\') {
        sKey.pop_back();
    }
}

} // namespace

CPushService& CPushService::GetInstance()
{
    static CPushService pushService;
    return pushService;
}

// Keys under the tree's root or one of the three fixed branches are served locally; only for other
// keys are the links told about a registration.
bool CPushService::NeedsRemoteRegistration(const std::string& sKey)
{
    for (const std::string& sPrefix : {CConfigurationStore::GetInstance().GetRoot(),
             std::string("\\zeq.ng.framework"), std::string("\\applications"), std::string("\\tooling")}) {
        if (StartsWith(sKey, sPrefix)) {
            return false;
        }
    }
    return true;
}

// With the registry or DB2 as configuration source, framework and application subscriptions are
// dropped without a message to the caller. Those of the management source count whatever the
// configuration source is.
bool CPushService::Ignored(uint32_t uiSource)
{
    const uint32_t uiConfigurationSource = CConfiguration::GetInstance().GetSource();
    return uiSource != eSourceManagement
        && (uiConfigurationSource == eRegistry || uiConfigurationSource == eDb2
            || uiConfigurationSource == eDb2Alternate);
}

// Turns a caller's key and name into the form used as map key. Registering and unregistering must
// both pass through here with the same source, since the source decides in which tree a relative
// key is completed; with another source the pair would not be found.
TKeyPair CPushService::Normalise(std::string sKey, std::string sValueName, uint32_t uiSource)
{
    const uint32_t uiTree = uiSource == eSourceFramework ? CConfigurationStore::eTreeSystem
        : uiSource == eSourceApplication                 ? CConfigurationStore::eTreeApplication
                                                         : CConfigurationStore::eTreeRoot;
    CConfigurationStore::GetInstance().MakeAbsoluteKey(sKey, uiTree);
    DropTrailingBackslashes(sKey);
    LowerKey(sValueName);
    return TKeyPair {std::move(sKey), std::move(sValueName)};
}

void CPushService::RegisterValue(
    std::string_view sKey, std::string_view sValueName, IPushService& subscriber, uintptr_t)
{
    Synchronization::CFrameworkLock lock;
    Register(std::string(sKey), std::string(sValueName), &subscriber, nullptr, IdentityOf(subscriber),
        eSourceFramework);
}

void CPushService::UnregisterValue(
    std::string_view sKey, std::string_view sValueName, IPushService& subscriber)
{
    Synchronization::CFrameworkLock lock;
    // RemoveSubscription does not check the source itself, so the check that Register makes is
    // repeated here.
    if (!Ignored(eSourceFramework)) {
        RemoveSubscription(Normalise(std::string(sKey), std::string(sValueName), eSourceFramework),
            IdentityOf(subscriber), true);
    }
}

void CPushService::Unregister(IPushService& subscriber)
{
    // Takes no lock itself, as the overload does. The false flag means that the removed pairs are
    // not noted in the cache.
    Unregister(IdentityOf(subscriber), false, std::string());
}

// A key subscription is stored under an empty value name. The identity comes from the caller and
// is handed back in each callback, so one object can tell several registrations apart.
void CPushService::RegisterKey(const std::string& sKey, IPushServiceSet* pSubscriber, uintptr_t uiIdentity)
{
    Synchronization::CFrameworkLock lock;
    Register(sKey, std::string(), nullptr, pSubscriber, uiIdentity, eSourceFramework);
}

void CPushService::Unregister(uintptr_t uiIdentity, bool bUseCache, const std::string& sSection)
{
    Synchronization::CFrameworkLock lock;
    RemoveSubscriber(uiIdentity, bUseCache, sSection, eSourceFramework);
}

// The management source is never ignored, and its relative keys are completed from the root tree
// rather than the system tree.
void CPushService::RegisterRemoteValue(
    const std::string& sKey, const std::string& sValueName, IPushService* pSubscriber, uintptr_t uiIdentity)
{
    Synchronization::CFrameworkLock lock;
    Register(sKey, sValueName, pSubscriber, nullptr, uiIdentity, eSourceManagement);
}

void CPushService::UnregisterRemoteValue(
    const std::string& sKey, const std::string& sValueName, uintptr_t uiIdentity)
{
    Synchronization::CFrameworkLock lock;
    RemoveSubscription(Normalise(sKey, sValueName, eSourceManagement), uiIdentity, true);
}

void CPushService::UnregisterRemote(uintptr_t uiIdentity, bool bUseCache, const std::string& sSection)
{
    Synchronization::CFrameworkLock lock;
    RemoveSubscriber(uiIdentity, bUseCache, sSection, eSourceManagement);
}

// Exactly one of the two subscriber pointers is expected to be set; NoteChange chooses between
// record handling and a direct call by which one it is.
void CPushService::Register(const std::string& sKey, const std::string& sValueName,
    IPushService* pValueSubscriber, IPushServiceSet* pKeySubscriber, uintptr_t uiIdentity, uint32_t uiSource)
{
    if (Ignored(uiSource)) {
        return;
    }
    const TKeyPair pair = Normalise(sKey, sValueName, uiSource);
    TSubscription subscription;
    subscription.pValueSubscriber = pValueSubscriber;
    subscription.pKeySubscriber = pKeySubscriber;
    auto it = m_subscriptions.find(pair);
    if (it != m_subscriptions.end()) {
        // A second registration of the same identity for the same pair changes nothing:
        // try_emplace keeps the first subscription together with its records.
        it->second.try_emplace(uiIdentity, std::move(subscription));
    } else {
        m_subscriptions[pair].emplace(uiIdentity, std::move(subscription));
        // Only the first subscriber of a pair causes a message; later ones share the registration
        // until the last one leaves.
        if (NeedsRemoteRegistration(pair.sKey)) {
            SendRegistration(pair, false);
        }
    }
    // This index lets RemoveSubscriber find the pairs of an identity, and EndBatch uses it to see
    // who is still registered.
    m_subscribers[uiIdentity].insert(pair);
}

// The pointer leads into the map and is valid only until that subscription is removed, so callers
// ask again after each call to a subscriber.
CPushService::TSubscription* CPushService::FindSubscription(const TKeyPair& pair, uintptr_t uiIdentity)
{
    auto it = m_subscriptions.find(pair);
    if (it == m_subscriptions.end()) {
        return nullptr;
    }
    auto subscription = it->second.find(uiIdentity);
    return subscription == it->second.end() ? nullptr : &subscription->second;
}

// Removes one subscription, gives its records back and, when the pair has no subscriber left,
// withdraws the remote registration. bForget is false when RemoveSubscriber clears the identity's
// index entry as a whole afterwards.
void CPushService::RemoveSubscription(const TKeyPair& pair, uintptr_t uiIdentity, bool bForget)
{
    auto it = m_subscriptions.find(pair);
    if (it != m_subscriptions.end()) {
        auto found = it->second.find(uiIdentity);
        if (found != it->second.end()) {
            // Taken out before the records go back, as the subscriber may
            // register again from its release call.
            TSubscription removed = std::move(found->second);
            it->second.erase(found);
            // Only NoteChange adds sections, and only for key subscribers, so pKeySubscriber is
            // set whenever this loop has something to release.
            for (auto& [sSectionKey, section] : removed.sections) {
                removed.pKeySubscriber->IPushServiceSetRelease(uiIdentity, sSectionKey, section.pNew);
                removed.pKeySubscriber->IPushServiceSetRelease(uiIdentity, sSectionKey, section.pOld);
            }
        }
        // Looked up anew because the release calls may have changed the map. If the subscriber
        // registered again for this pair, the list is not empty and the remote registration stays.
        it = m_subscriptions.find(pair);
        if (it != m_subscriptions.end() && it->second.empty()) {
            m_subscriptions.erase(it);
            if (NeedsRemoteRegistration(pair.sKey)) {
                SendRegistration(pair, true);
            }
        }
    }
    if (bForget) {
        auto subscriber = m_subscribers.find(uiIdentity);
        if (subscriber != m_subscribers.end()) {
            subscriber->second.erase(pair);
            if (subscriber->second.empty()) {
                m_subscribers.erase(subscriber);
            }
        }
    }
    // Takes the pair out of the running batch as well, so that EndBatch does not look for a
    // subscription that has gone.
    std::erase(m_touched, TTouched {pair, uiIdentity});
}

void CPushService::RemoveSubscriber(
    uintptr_t uiIdentity, bool bUseCache, const std::string& sSection, uint32_t uiSource)
{
    if (Ignored(uiSource)) {
        return;
    }
    auto subscriber = m_subscribers.find(uiIdentity);
    if (subscriber == m_subscribers.end()) {
        return;
    }
    // A copy, because release calls made during the loop can register or unregister and so change
    // the set.
    const TPairSet pairs = subscriber->second;
    for (const TKeyPair& pair : pairs) {
        RemoveSubscription(pair, uiIdentity, false);
        if (bUseCache) {
            // Notes each removed pair in the cache under the caller's section;
            // ConfigurationChanged passes every change on to that cache.
            m_cache.AddSubscription(sSection, pair.sKey, pair.sValueName);
        }
    }
    // Erased by identity and not through the iterator found above, which a release call may have
    // made invalid.
    m_subscribers.erase(uiIdentity);
}

// Registering and unregistering use the same message type; the flag in the element tells them
// apart. Status registrations do it the other way round.
void CPushService::SendRegistration(const TKeyPair& pair, bool bUnregister)
{
    CManagementServiceMessage message;
    message.SetMessageType(CManagementServiceMessage::eMT_REGISTER_FOR_CONFIGURATION);
    message.AddRegistration(pair.sKey, pair.sValueName, bUnregister);
    const bool bTaken = m_pLinks != nullptr && m_pLinks->SendToAllLinks(message);
    if (!bTaken) {
        // Without links, or when the links do not take the message, the request is kept in the
        // pending list, which callers can walk and clear.
        m_pending.Add(pair.sKey, pair.sValueName, bUnregister);
    }
}

TKeyPair CPushService::StatusPair(const std::string& sKey, const std::string& sValueName)
{
    // Without trailing backslashes, as status values are reported and walked.
    TKeyPair pair;
    // Registering and unregistering a status both build their pair here, so differences in case or
    // trailing backslashes do not matter.
    TrimKeyBackslashes(pair.sKey, sKey);
    pair.sValueName = sValueName;
    LowerKeyPair(pair.sKey, pair.sValueName);
    return pair;
}

void CPushService::SendStatusRegistration(const TKeyPair& pair, bool bUnregister)
{
    // Nothing goes to the pending list here. Present subscriptions can still reach a link later
    // through SendStatusRegistrations, which reads them from the map.
    if (m_pLinks == nullptr) {
        return;
    }
    CManagementServiceMessage message;
    message.SetMessageType(bUnregister ? CManagementServiceMessage::eMT_UNREGISTER_FOR_STATUS
                                       : CManagementServiceMessage::eMT_REGISTER_FOR_STATUS);
    // The flag stays false even when unregistering, because the message type already says so.
    message.AddRegistration(pair.sKey, pair.sValueName, false);
    m_pLinks->SendToAllLinks(message);
}

// Brings a single link up to date with one message that holds all present subscriptions needing
// remote registration. If there are none, no message is sent.
void CPushService::SendRegistrations(uintptr_t uiLink)
{
    CManagementServiceMessage message;
    message.SetMessageType(CManagementServiceMessage::eMT_REGISTER_FOR_CONFIGURATION);
    for (const auto& entry : m_subscriptions) {
        if (NeedsRemoteRegistration(entry.first.sKey)) {
            message.AddRegistration(entry.first.sKey, entry.first.sValueName, false);
        }
    }
    if (m_pLinks != nullptr && message.registerElements.GetCount() > 0) {
        m_pLinks->SendToLink(uiLink, message);
    }
}

void CPushService::SendStatusRegistrations(uintptr_t uiLink, int32_t iMode, const std::string& sText)
{
    CManagementServiceMessage message;
    message.SetMessageType(CManagementServiceMessage::eMT_REGISTER_FOR_STATUS);
    for (const auto& entry : m_statusSubscriptions) {
        // Modes 1 and 4 select every status subscription, modes 2 and 3 those whose key starts
        // with sText. Any other mode selects none, so nothing is sent.
        const bool bAll = iMode == 1 || iMode == 4;
        const bool bPrefix = (iMode == 2 || iMode == 3) && StartsWith(entry.first.sKey, sText);
        if (bAll || bPrefix) {
            message.AddRegistration(entry.first.sKey, entry.first.sValueName, false);
        }
    }
    if (m_pLinks != nullptr && message.registerElements.GetCount() > 0) {
        m_pLinks->SendToLink(uiLink, message);
    }
}

// Forgets who was touched and who is owed an end call. The section records stay in their
// subscriptions, where later batches use them again.
void CPushService::ClearBatch()
{
    m_touched.clear();
    m_keyBatchEnd.clear();
    m_valueBatchEnd.clear();
}

// Enters one change into one subscription. A key subscriber has it stored in the records of the
// changed key, but only on walk levels below 2; a value subscriber is put on valueCalls at any
// level, so it also hears of changes below its own pair.
void CPushService::NoteChange(const TKeyPair& pair, uintptr_t uiIdentity, TSubscription& subscription,
    int32_t iLevel, const std::string& sChangedKey, const std::string& sValueName, bool bHasOld,
    const CConfigurationValue& oldValue, const CConfigurationValue& newValue, bool bDeleted,
    std::vector<std::pair<uintptr_t, IPushService*>>& valueCalls)
{
    if (subscription.pKeySubscriber != nullptr && iLevel < 2) {
        const TTouched touched {pair, uiIdentity};
        // Keeps the list free of duplicates: three changed values under one key leave one entry,
        // in the order of first touch.
        if (std::find(m_touched.begin(), m_touched.end(), touched) == m_touched.end()) {
            m_touched.push_back(touched);
        }
        // Sections are named after the changed key, not the subscribed one, so a subscription can
        // hold records for several keys.
        auto it = subscription.sections.find(sChangedKey);
        if (it == subscription.sections.end()) {
            TSection section;
            section.pOld = subscription.pKeySubscriber->IPushServiceSetCreate(uiIdentity, sChangedKey);
            section.pNew = subscription.pKeySubscriber->IPushServiceSetCreate(uiIdentity, sChangedKey);
            // Both records are needed for the comparison. If the subscriber supplies only one, it
            // gets that one back and this change is not recorded for it.
            if (section.pOld == nullptr || section.pNew == nullptr) {
                for (CConfigItemList* pRecord : {section.pOld, section.pNew}) {
                    if (pRecord != nullptr) {
                        subscription.pKeySubscriber->IPushServiceSetRelease(uiIdentity, sChangedKey, pRecord);
                    }
                }
                return;
            }
            section.pOld->Reset();
            section.pNew->Reset();
            it = subscription.sections.emplace(sChangedKey, section).first;
        }
        m_keyBatchEnd[uiIdentity] = subscription.pKeySubscriber;
        TSection& section = it->second;
        // A new value leaves its item unset in the old record, and a deleted one leaves it unset
        // in the new record. EndBatch tells creation, change and deletion apart by this.
        if (bHasOld) {
            ApplyValue(*section.pOld, sValueName, oldValue);
        }
        if (!bDeleted) {
            ApplyValue(*section.pNew, sValueName, newValue);
        }
        section.bChanged = true;
    } else if (subscription.pValueSubscriber != nullptr) {
        // Only collected here, since the caller is still looping over the subscriptions and a
        // subscriber may change them from its call.
        valueCalls.emplace_back(uiIdentity, subscription.pValueSubscriber);
    }
}

// Handles one changed value. A batch may span several calls: the first passes bStartBatch, the
// last bEndBatch, and a single change passes both. Key subscribers hear nothing before the end of
// the batch.
void CPushService::ConfigurationChanged(const std::string& sKey, const std::string& sValueName, bool bHasOld,
    const CConfigurationValue& oldValue, const CConfigurationValue& newValue, bool bDeleted, bool bStartBatch,
    bool bEndBatch)
{
    std::string sLowerKey = sKey;
    std::string sLowerName = sValueName;
    LowerKeyPair(sLowerKey, sLowerName);
    // Done before the walk, so the cache is already up to date when subscribers are called.
    m_cache.UpdateValue(sLowerKey, sLowerName, newValue, bDeleted);
    if (bStartBatch) {
        ClearBatch();
    }
    TKeyPair walk {sLowerKey, sLowerName};
    int32_t iLevel = 0;
    do {
        // Checked on every level, as a call on the level before may have removed the last
        // subscription.
        if (m_subscriptions.empty()) {
            break;
        }
        std::vector<std::pair<uintptr_t, IPushService*>> valueCalls;
        auto it = m_subscriptions.find(walk);
        if (it != m_subscriptions.end()) {
            for (auto& [uiIdentity, subscription] : it->second) {
                NoteChange(walk, uiIdentity, subscription, iLevel, sLowerKey, sLowerName, bHasOld, oldValue,
                    newValue, bDeleted, valueCalls);
            }
        }
        for (const auto& [uiIdentity, pSubscriber] : valueCalls) {
            // An earlier call of this step may have removed the subscription.
            const TSubscription* pSubscription = FindSubscription(walk, uiIdentity);
            // The pointer is compared too, because the identity may have been registered again
            // with another object in the meantime.
            if (pSubscription == nullptr || pSubscription->pValueSubscriber != pSubscriber) {
                continue;
            }
            m_valueBatchEnd[uiIdentity] = pSubscriber;
            // Subscribers get key and name as the change reported them; the lower-case forms serve
            // only for lookups and records.
            pSubscriber->OnPushValue(sKey, sValueName, newValue, bDeleted);
        }
    } while (ParentKey(walk.sKey, walk.sValueName, iLevel));
    if (bEndBatch) {
        EndBatch();
    }
}

// Compares the records of each touched section, reports the outcome to the key subscribers and
// then sends the end calls. It runs on copies and looks each subscription up again, because any
// callback may unregister.
void CPushService::EndBatch()
{
    const std::vector<TTouched> touched = m_touched;
    CConfigurationStore& store = CConfigurationStore::GetInstance();
    for (const auto& [pair, uiIdentity] : touched) {
        TSubscription* pSubscription = FindSubscription(pair, uiIdentity);
        if (pSubscription == nullptr) {
            continue;
        }
        // The section names are gathered first, since a callback in the next loop may alter the
        // sections themselves.
        std::vector<std::string> changedSections;
        for (const auto& [sSectionKey, section] : pSubscription->sections) {
            if (section.bChanged) {
                changedSections.push_back(sSectionKey);
            }
        }
        for (const std::string& sSectionKey : changedSections) {
            pSubscription = FindSubscription(pair, uiIdentity);
            if (pSubscription == nullptr) {
                break;
            }
            auto it = pSubscription->sections.find(sSectionKey);
            if (it == pSubscription->sections.end()) {
                continue;
            }
            IPushServiceSet* pSubscriber = pSubscription->pKeySubscriber;
            CConfigItemList& oldRecord = *it->second.pOld;
            CConfigItemList& newRecord = *it->second.pNew;
            // Items this batch did not touch come from the tree, unchanged in both.
            std::vector<std::string> missing;
            std::vector<uint8_t> hasDefault;
            // Suppose a record has the items host and port, and the batch changed port from 1 to
            // 2. Then host is missing here, is read from the tree into both records, and port
            // remains the only difference.
            newRecord.GetMissing(missing, hasDefault);
            for (const std::string& sName : missing) {
                CConfigurationValue value;
                if (store.GetValue(sSectionKey, sName, value)) {
                    ApplyValue(newRecord, sName, value);
                    ApplyValue(oldRecord, sName, value);
                }
            }
            if (newRecord.Finish(sSectionKey)) {
                // An incomplete old record means the section did not fully exist before; the
                // subscriber then gets a null pointer for it.
                const bool bOldComplete = oldRecord.Finish(sSectionKey);
                // Writing the same value again leaves both records equal and causes no call.
                if (oldRecord != newRecord) {
                    pSubscriber->IPushServiceSetChange(
                        uiIdentity, sSectionKey, bOldComplete ? &oldRecord : nullptr, newRecord);
                }
            } else if (oldRecord.Finish(sSectionKey)) {
                // The new record is incomplete but the old one was complete, so the section counts
                // as deleted. If neither is complete, the subscriber hears nothing.
                pSubscriber->IPushServiceSetDelete(uiIdentity, sSectionKey, oldRecord);
            }
            // The subscriber may have unregistered from its call, releasing the records.
            pSubscription = FindSubscription(pair, uiIdentity);
            if (pSubscription == nullptr) {
                break;
            }
            it = pSubscription->sections.find(sSectionKey);
            if (it != pSubscription->sections.end()) {
                // Emptied but not released: the next batch fills the same records, and
                // RemoveSubscription gives them back in the end.
                it->second.bChanged = false;
                it->second.pOld->Reset();
                it->second.pNew->Reset();
            }
        }
    }
    // Copied and cleared before the end calls, so that a change made from within one of them
    // starts with empty lists.
    const auto keyBatchEnd = m_keyBatchEnd;
    const auto valueBatchEnd = m_valueBatchEnd;
    ClearBatch();
    // A subscriber that left during the batch, or from an earlier end call,
    // hears nothing more: its owner may have freed it.
    for (const auto& [uiIdentity, pSubscriber] : keyBatchEnd) {
        if (m_subscribers.count(uiIdentity) != 0) {
            pSubscriber->IPushServiceSetEnd(uiIdentity);
        }
    }
    for (const auto& [uiIdentity, pSubscriber] : valueBatchEnd) {
        if (m_subscribers.count(uiIdentity) != 0) {
            pSubscriber->OnPushEnd();
        }
    }
}

void CPushService::RegisterStatus(const std::string& sKey, const std::string& sValueName,
    IPushServiceStatus* pSubscriber, uintptr_t uiIdentity)
{
    const TKeyPair pair = StatusPair(sKey, sValueName);
    auto it = m_statusSubscriptions.find(pair);
    if (it == m_statusSubscriptions.end()) {
        // Only the first subscriber of a pair is announced to the links, as with configuration
        // values.
        SendStatusRegistration(pair, false);
        it = m_statusSubscriptions.emplace(pair, std::map<uintptr_t, IPushServiceStatus*>()).first;
    }
    it->second.emplace(uiIdentity, pSubscriber);
    m_statusSubscribers[uiIdentity].insert(pair);
}

void CPushService::UnregisterStatus(
    const std::string& sKey, const std::string& sValueName, uintptr_t uiIdentity)
{
    const TKeyPair pair = StatusPair(sKey, sValueName);
    auto it = m_statusSubscriptions.find(pair);
    if (it != m_statusSubscriptions.end()) {
        it->second.erase(uiIdentity);
        // The links hear of it when the last subscriber of the pair has left; for an unknown pair
        // nothing is sent.
        if (it->second.empty()) {
            m_statusSubscriptions.erase(it);
            SendStatusRegistration(pair, true);
        }
    }
    auto subscriber = m_statusSubscribers.find(uiIdentity);
    if (subscriber != m_statusSubscribers.end()) {
        subscriber->second.erase(pair);
        if (subscriber->second.empty()) {
            m_statusSubscribers.erase(subscriber);
        }
    }
}

void CPushService::UnregisterStatusSubscriber(uintptr_t uiIdentity)
{
    auto subscriber = m_statusSubscribers.find(uiIdentity);
    if (subscriber == m_statusSubscribers.end()) {
        return;
    }
    // UnregisterStatus removes pairs from this very set and finally the whole entry, so the loop
    // needs its own copy.
    const TPairSet pairs = subscriber->second;
    for (const TKeyPair& pair : pairs) {
        UnregisterStatus(pair.sKey, pair.sValueName, uiIdentity);
    }
}

void CPushService::StatusChanged(
    const std::string& sKey, const std::string& sValueName, const CConfigurationValue& value, bool, bool)
{
    if (m_statusSubscriptions.empty()) {
        return;
    }
    TKeyPair walk {sKey, sValueName};
    LowerKeyPair(walk.sKey, walk.sValueName);
    std::string sAbsolute;
    // The reported key is made absolute, while the walk goes on with the key as it came, which is
    // the form StatusPair stores.
    AddRootPrefix(sAbsolute, walk.sKey);
    std::string sReported;
    TrimKeyBackslashes(sReported, sAbsolute);
    int32_t iLevel = 0;
    do {
        auto it = m_statusSubscriptions.find(walk);
        if (it == m_statusSubscriptions.end()) {
            // In a do-while loop this jumps to the condition, so ParentKey still moves the walk
            // one level up.
            continue;
        }
        // A copy, so that a subscriber can register or unregister from its call without upsetting
        // the loop.
        const auto subscribers = it->second;
        for (const auto& [uiIdentity, pSubscriber] : subscribers) {
            const CConfigurationValue copy = value;
            pSubscriber->IPushServiceStatusChange(uiIdentity, sReported, sValueName, copy, false);
        }
    } while (ParentKey(walk.sKey, walk.sValueName, iLevel));
}

bool CPushService::GetFirstRegistration(std::string& sKey, std::string& sValueName)
{
    if (m_subscriptions.empty()) {
        return false;
    }
    sKey = m_subscriptions.begin()->first.sKey;
    sValueName = m_subscriptions.begin()->first.sValueName;
    return true;
}

bool CPushService::GetNextRegistration(std::string& sKey, std::string& sValueName)
{
    // Continues from the pair itself and not from a stored position, so the walk goes on correctly
    // even if that pair has been removed since the last call.
    auto it = m_subscriptions.upper_bound(TKeyPair {sKey, sValueName});
    if (it == m_subscriptions.end()) {
        return false;
    }
    sKey = it->first.sKey;
    sValueName = it->first.sValueName;
    return true;
}

bool CPushService::GetFirstPending(std::string& sKey, std::string& sValueName, bool& bUnregister)
{
    return m_pending.GetFirst(sKey, sValueName, bUnregister);
}

bool CPushService::GetNextPending(std::string& sKey, std::string& sValueName, bool& bUnregister)
{
    return m_pending.GetNext(sKey, sValueName, bUnregister);
}

void CPushService::ClearPending()
{
    m_pending.Clear();
}

void CPushService::WriteValue(
    const std::string&, const std::string&, const CConfigurationValue&, IPushServiceWriteResult*, uintptr_t)
{
}

} // namespace Zeq::Ng::Configuration
