#pragma once
// The push service tells framework classes when configuration values they
// depend on change. A class subscribes to single values (IPushService of the
// framework core) or to keys whose sub-keys are sections of settings
// (IPushServiceSet). The management handler feeds every changed value in
// (ConfigurationChanged): value subscribers hear each change at once, key
// subscribers one old/new pair of settings records per changed section at
// the end of the batch. Subscriptions to keys outside this program's own
// tree are announced to the management service; those no link took wait in
// the unsent registrations. The service also keeps status subscriptions for
// the handler and owns the configuration cache.
//
// Framework-side operations take the framework lock themselves; the
// handler-side ones run under the caller's lock. Every callback runs with the
// framework lock held and may register and unregister again.
#include "framework/config/ConfigurationCache.h"
#include "framework/config/KeyPair.h"
#include "framework/config/PendingRegistrations.h"
#include "framework/config/PushServiceInterfaces.h"
#include "framework/core/PushService.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Zeq::Ng::Configuration {

class CPushService final : public IPushServiceRegistration
{
public:
    // Who registers: framework classes, the application, the management handler.
    enum ESource : uint32_t { eSourceFramework = 0, eSourceApplication = 1, eSourceManagement = 2 };

    static CPushService& GetInstance();

    CPushService() = default;
    CPushService(const CPushService&) = delete;
    CPushService& operator=(const CPushService&) = delete;

    // Framework side; the identity is the subscriber's address.
    void RegisterValue(std::string_view sKey, std::string_view sValueName, IPushService& subscriber,
        uintptr_t uiUserData) override;
    void UnregisterValue(
        std::string_view sKey, std::string_view sValueName, IPushService& subscriber) override;
    void Unregister(IPushService& subscriber) override;
    void RegisterKey(const std::string& sKey, IPushServiceSet* pSubscriber, uintptr_t uiIdentity);
    void Unregister(uintptr_t uiIdentity, bool bUseCache, const std::string& sSection);

    // Management-handler side (source 2). The three registration calls take
    // the framework lock; the others expect the caller to hold it.
    void RegisterRemoteValue(const std::string& sKey, const std::string& sValueName,
        IPushService* pSubscriber, uintptr_t uiIdentity);
    void UnregisterRemoteValue(const std::string& sKey, const std::string& sValueName, uintptr_t uiIdentity);
    void UnregisterRemote(uintptr_t uiIdentity, bool bUseCache, const std::string& sSection);
    // One changed value; the key is passed to subscribers as given.
    void ConfigurationChanged(const std::string& sKey, const std::string& sValueName, bool bHasOld,
        const CConfigurationValue& oldValue, const CConfigurationValue& newValue, bool bDeleted,
        bool bStartBatch, bool bEndBatch);
    void SendRegistrations(uintptr_t uiLink);
    // Modes 1 and 4 send every status pair, 2 and 3 those whose key begins with the text.
    void SendStatusRegistrations(uintptr_t uiLink, int32_t iMode, const std::string& sText);
    void RegisterStatus(const std::string& sKey, const std::string& sValueName,
        IPushServiceStatus* pSubscriber, uintptr_t uiIdentity);
    void UnregisterStatus(const std::string& sKey, const std::string& sValueName, uintptr_t uiIdentity);
    // Every status subscription of the identity, as when its link goes away.
    void UnregisterStatusSubscriber(uintptr_t uiIdentity);
    void StatusChanged(const std::string& sKey, const std::string& sValueName,
        const CConfigurationValue& value, bool bStartBatch, bool bEndBatch);
    bool GetFirstRegistration(std::string& sKey, std::string& sValueName);
    bool GetNextRegistration(std::string& sKey, std::string& sValueName);
    bool GetFirstPending(std::string& sKey, std::string& sValueName, bool& bUnregister);
    bool GetNextPending(std::string& sKey, std::string& sValueName, bool& bUnregister);
    void ClearPending();
    CConfigurationCache& GetCache() { return m_cache; }

    // Value writes to the management service are not made by this program:
    // the request is accepted and dropped, and the requester is never called.
    void WriteValue(const std::string& sKey, const std::string& sValueName, const CConfigurationValue& value,
        IPushServiceWriteResult* pRequester, uintptr_t uiContext);

    // The management links; none (nothing takes a message) until the handler sets them.
    void SetManagementLinks(IManagementLinks* pLinks) { m_pLinks = pLinks; }

    // False for keys of this program's own tree and the framework's,
    // applications' and tools' trees, which the management service never sends.
    static bool NeedsRemoteRegistration(const std::string& sKey);

private:
    friend class CConfigurationTesting;
    struct TSection
    {
        bool bChanged = false;
        CConfigItemList* pOld = nullptr;
        CConfigItemList* pNew = nullptr;
    };
    struct TSubscription
    {
        IPushService* pValueSubscriber = nullptr;
        IPushServiceSet* pKeySubscriber = nullptr;
        std::map<std::string, TSection> sections;
    };
    using TPairSet = std::set<TKeyPair, CKeyPairLess>;
    using TTouched = std::pair<TKeyPair, uintptr_t>;

    static bool Ignored(uint32_t uiSource);
    static TKeyPair StatusPair(const std::string& sKey, const std::string& sValueName);
    static TKeyPair Normalise(std::string sKey, std::string sValueName, uint32_t uiSource);
    void Register(const std::string& sKey, const std::string& sValueName, IPushService* pValueSubscriber,
        IPushServiceSet* pKeySubscriber, uintptr_t uiIdentity, uint32_t uiSource);
    void RemoveSubscription(const TKeyPair& pair, uintptr_t uiIdentity, bool bForget);
    void RemoveSubscriber(
        uintptr_t uiIdentity, bool bUseCache, const std::string& sSection, uint32_t uiSource);
    void SendRegistration(const TKeyPair& pair, bool bUnregister);
    void SendStatusRegistration(const TKeyPair& pair, bool bUnregister);
    void ClearBatch();
    void NoteChange(const TKeyPair& pair, uintptr_t uiIdentity, TSubscription& subscription, int32_t iLevel,
        const std::string& sChangedKey, const std::string& sValueName, bool bHasOld,
        const CConfigurationValue& oldValue, const CConfigurationValue& newValue, bool bDeleted,
        std::vector<std::pair<uintptr_t, IPushService*>>& valueCalls);
    void EndBatch();
    void FinishSection(uintptr_t uiIdentity, IPushServiceSet* pSubscriber, const std::string& sSectionKey,
        TSection& section);
    TSubscription* FindSubscription(const TKeyPair& pair, uintptr_t uiIdentity);

    CConfigurationCache m_cache;
    CPendingRegistrations m_pending;
    std::vector<TTouched> m_touched;
    std::map<uintptr_t, IPushServiceSet*> m_keyBatchEnd;
    std::map<uintptr_t, IPushService*> m_valueBatchEnd;
    std::map<TKeyPair, std::map<uintptr_t, TSubscription>, CKeyPairLess> m_subscriptions;
    std::map<uintptr_t, TPairSet> m_subscribers;
    std::map<TKeyPair, std::map<uintptr_t, IPushServiceStatus*>, CKeyPairLess> m_statusSubscriptions;
    std::map<uintptr_t, TPairSet> m_statusSubscribers;
    IManagementLinks* m_pLinks = nullptr;
};

} // namespace Zeq::Ng::Configuration
