#pragma once
// The protocol engine of the framework's management links: TCP links on
// which management-service messages travel between this process, an upstream
// management service and downstream applications and tools. It keeps one
// record per link, decodes what arrives and dispatches it by message type:
// registrations and initial-configuration requests are answered from the
// configuration tree, configuration that arrives is written through the
// network storage, applied to the tree and announced through the push
// service, and changes and status values are relayed to the links that
// subscribed to them. It is also the push service's way to the links.
//
// Every entry point runs with the framework lock held; no lock of its own,
// no thread.
#include "framework/config/ManagementLinkTable.h"
#include "framework/config/ManagementServiceMessage.h"
#include "framework/config/NetworkStorage.h"
#include "framework/config/PushServiceInterfaces.h"
#include "framework/core/Timers.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Zeq::Ng::Configuration {

// The owner of the handler, told the outcome of the initial configuration.
class IConfigurationServerConnection
{
public:
    virtual ~IConfigurationServerConnection() = default;
    virtual void InitialConfigurationResult(bool bSuccess) = 0;
};

// The sending side of the TCP engine as the handler uses it.
class IManagementLinkSender
{
public:
    virtual ~IManagementLinkSender() = default;
    virtual bool SendOnConnection(uint32_t uiHandle, const uint8_t* pData, uint32_t uiLength) = 0;
};

// Who this process is, as the handler tells its peers.
struct TManagementIdentity
{
    std::string sComputerName;
    std::string sApplicationName;
    std::string sInstanceText;
    std::string sVersionText;
};

class CManagementMsgHandler final : public IPushServiceStatus,
                                    public INetworkStorage,
                                    public Timers::ITimers,
                                    public IManagementLinks
{
public:
    // Text that replaces an encrypted value on a tool's link (kind 1).
    static constexpr const char* kMaskedValue = "******";
    static constexpr const char* kFrameworkKey = "\\zeq.ng.framework";

    CManagementMsgHandler(IConfigurationServerConnection& owner, IManagementLinkSender& sender);
    // Ends every link as if it closed: the push service outlives the
    // handler and must not keep its links' subscriptions.
    ~CManagementMsgHandler() override;
    CManagementMsgHandler(const CManagementMsgHandler&) = delete;
    CManagementMsgHandler& operator=(const CManagementMsgHandler&) = delete;

    // The Data text and Encrypt flag of a text value sent on a link of the
    // kind: tools see an encrypted value masked; every other link gets it as
    // the tree holds it, marked Encrypt, since peers store what they receive.
    static std::pair<std::string, bool> MaskStringValue(const CConfigurationValue& value, uint32_t uiKind);

    void SetIdentity(TManagementIdentity identity) { m_identity = std::move(identity); }

    // From the configuration server connection's TCP callbacks.
    void OnLinkAccepted(uint32_t uiHandle, const std::string& sFirstAddress,
        const std::string& sSecondAddress, uint32_t uiKind);
    void OnLinkConnected(uint32_t uiHandle, const std::string& sFirstAddress,
        const std::string& sSecondAddress, uint32_t uiKind);
    void OnLinkClosed(uint32_t uiHandle, const std::string& sReason);
    void OnLinkData(const uint8_t* pData, uint32_t uiLength, uint32_t uiHandle);

    // Sending. Upstream: the link kind that leads to the management service
    // depends on the configuration source; true without sending where none
    // does, false when no link of the kind exists.
    bool SendConfigurationUpstream(CManagementServiceMessage& message);
    bool SendStatusUpstream(CManagementServiceMessage& message);
    void SendOnLink(CManagementServiceMessage& message, uint32_t uiHandle);

    // The push service's way to the links.
    bool SendToAllLinks(CManagementServiceMessage& message) override;
    void SendToLink(uintptr_t uiLink, CManagementServiceMessage& message) override;

    // A configuration or status change for the link of the identity.
    void QueueChange(uintptr_t uiIdentity, const std::string& sKey, const std::string& sValueName,
        const CConfigurationValue& value, bool bDeleted, bool bStatus);
    void IPushServiceStatusChange(uintptr_t uiIdentity, const std::string& sKey,
        const std::string& sValueName, const CConfigurationValue& value, bool bDeleted) override;
    void INetworkStorageResult(uint32_t uiRequestId, bool bSuccess) override;
    // The initial configuration did not arrive in time.
    void OnTimer(uintptr_t uiKey) override;

    // Keys between the layout of old peers and the tree's.
    std::string ConvertFromOldLayout(std::string sKey) const;
    std::string ConvertToOldLayout(std::string sKey) const;
    // Per application and instance of this machine, the "ports" key below
    // "\tooling\machines" and the list of its TCP server port numbers.
    std::vector<std::pair<std::string, std::string>> BuildPortLists() const;

    uint32_t GetMode() const { return m_uiMode; }
    const CManagementLinkTable& GetLinks() const { return m_links; }

private:
    enum EResultKind : uint32_t { eChangeSet = 0, eInitialConfiguration = 1 };
    struct TManagementRequest
    {
        uint32_t uiHandle = 0;
        TValuesMap values;
    };
    struct TPendingResult
    {
        uint32_t uiKind = eChangeSet;
        uint32_t uiHandle = 0;
    };

    void AddValueElement(CManagementServiceMessage& message, const std::string& sKey,
        const std::string& sValueName, const CConfigurationValue& value, uint32_t uiLinkKind,
        bool bDeleted) const;
    void AddCachedValues(CManagementServiceMessage& message, const TManagementLink& link);
    void SetApplicationInfo(CManagementServiceMessage& message, bool bWithInstance) const;
    void ReadPeerVersion(uint32_t uiHandle);
    void SendLinkRegistration(uint32_t uiHandle);
    void OnRegisterForConfiguration(uint32_t uiHandle);
    void OnInitialConfigurationRequest(uint32_t uiHandle);
    void OnInitialConfiguration(uint32_t uiHandle);
    void OnConfiguration(uint32_t uiHandle);
    void OnStatus();
    void OnRegisterForStatus(uint32_t uiHandle, bool bUnregister);
    TValuesMap ReadValues(bool bOnlyChanges) const;
    void StoreRequest(uint32_t uiHandle, TValuesMap values, EResultKind eKind);
    void CompleteInitialConfiguration(uint32_t uiHandle);
    void ApplyRequest(uint32_t uiRequestId);
    void PublishRequest(uint32_t uiRequestId);
    void ReleaseRequest(uint32_t uiRequestId);
    void SendRegistrationsUpstream();
    void ConvertMessageToOldLayout(CManagementServiceMessage& message);
    void CheckPortValue(const std::string& sKey, const std::string& sValueName);
    bool SendOnKind(CManagementServiceMessage& message, int32_t iKind);
    void SendEncoded(CManagementServiceMessage& message, uint32_t uiHandle);
    uintptr_t GetTimerKey() const { return reinterpret_cast<uintptr_t>(this); }

    IConfigurationServerConnection& m_owner;
    IManagementLinkSender& m_sender;
    TManagementIdentity m_identity;
    std::map<uint32_t, TManagementRequest> m_requests;
    CManagementServiceMessage m_outgoing;
    CManagementServiceMessage m_incoming;
    uint32_t m_uiMode = 0;
    std::map<uint32_t, TPendingResult> m_pendingResults;
    CManagementLinkTable m_links;
    std::set<TManagementLink*> m_dirtyLinks;
    uint32_t m_uiNextRequestId = 0;
};

} // namespace Zeq::Ng::Configuration
