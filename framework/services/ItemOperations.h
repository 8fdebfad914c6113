#pragma once
// The framework's client of the item operators: back-end processes that hold
// items (a text id and a 32-bit value). Items are spread over the operators
// by a distribution number computed from the id; each operator announces at
// log-on which number it serves, and the client sends each request to one of
// the operators of the item's number in turn. Subscriptions made while no
// operator of their number is there wait and are sent when one logs on;
// other requests time out after 4 s with a status report and the failure
// "Query Timeout". Only links on loopback or through a checked TLS layer are
// used. Inert while the framework's management-service connection is off.
//
// Every entry point runs with the framework lock held (link, timer and push
// notifications arrive with it).
#include "framework/core/ConfigurationStore.h"
#include "framework/core/ConfiguredLinks.h"
#include "framework/core/FrameworkServices.h"
#include "framework/core/PushService.h"
#include "framework/core/TimersV2.h"
#include "framework/messaging/EnumField.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/ScalarFields.h"
#include "framework/messaging/StringField.h"
#include "framework/services/LinkNameFollower.h"
#include "framework/services/StatusMessageSender.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Zeq::Ng::ItemOperations {

class CItemOperatorMessage : public Messaging::CMessage
{
public:
    enum EOperation : int32_t {
        oLogon = 1,
        oLogonResponse = 2,
        oAccumulate = 3,
        oGet = 4,
        oAccumulateAndGet = 5,
        oGetResponse = 6,
        oSubscribe = 7,
        oUnSubscribe = 8,
        oSubscribeResponse = 9,
    };
    enum ESubscribeType : int32_t { eSubscribeOnChange = 1, eSubscribePeriodic = 2 };
    static const char* OperationName(EOperation eOperation);

    class COperation : public Messaging::CIE
    {
    public:
        COperation();
        const char* GetName() const override { return "Operation"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CEnumField<EOperation> eOperation;
    };
    class CProcessName : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "ProcessName"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sProcessName;
    };
    class CDistributionNr : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "DistributionNr"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CUnsignedIntField uiDistributionNr;
    };
    class CQueryId : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "QueryId"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CUnsignedIntField uiQueryId;
    };
    class CItemId : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "ItemId"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sItemId;
    };
    class CItemData : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "ItemData"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CUnsignedIntField uiItemData;
    };
    class CSubscribe : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "Subscribe"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CEnumField<ESubscribeType> eSubscribeType;
        Messaging::CUnsignedIntField uiPeriod;
    };

    COperation operation;
    CProcessName processName;
    CDistributionNr distributionNr;
    CQueryId queryId;
    CItemId itemId;
    CItemData itemData;
    CSubscribe subscribe;
};

class IItemOperationsCallback
{
public:
    virtual void OnResult(int32_t iExpected, const std::string& sItemId, uintptr_t uiContext, uint32_t uiData) = 0;
    virtual void OnResultWithoutData(int32_t iExpected, const std::string& sItemId, uintptr_t uiContext) = 0;
    virtual void OnFailure(
        int32_t iOperation, const std::string& sItemId, uintptr_t uiContext, const std::string& sText)
        = 0;

protected:
    ~IItemOperationsCallback() = default;
};

struct TItemOperationsServices
{
    Connections::IConfiguredLinks* pLinks = nullptr;
    Configuration::IConfigurationStore* pStore = nullptr;
    Configuration::IPushServiceRegistration* pPush = nullptr;
    TimersV2::Timers* pTimers = nullptr;
    IStatusMessageSender* pStatus = nullptr;
    std::string sApplicationName;
    // The framework's management-service connection; off makes the client inert.
    bool bManagementService = false;
};

class CItemOperations final : public Connections::IConfigurationConnection,
                              public Configuration::IPushService,
                              public TimersV2::ITimers,
                              public IStartStopService
{
public:
    static constexpr const char* kSection = "itemoperator";
    static constexpr uint32_t kQueryTimeoutMs = 4000;
    static constexpr uint32_t kTimeoutValue = 10642188;
    static constexpr uint32_t kMaxAnnouncedNr = 65535;

    explicit CItemOperations(const TItemOperationsServices& services);
    ~CItemOperations() override;
    CItemOperations(const CItemOperations&) = delete;
    CItemOperations& operator=(const CItemOperations&) = delete;

    bool Init() override;
    // Drops every query and subscription without a call and ends every
    // registration (links and pushed values).
    void Exit() override;

    // The outgoing message, for the requester to fill before SendRequest.
    CItemOperatorMessage& GetMessage() { return m_message; }
    // Sends the filled message (oSubscribe or oUnSubscribe with "ItemId",
    // "QueryId" and for a subscription "Subscribe"). False when inert, for a
    // second subscription of an item, for a query id already waiting, or
    // when a send failed.
    bool SendRequest(const std::string& sItemId, IItemOperationsCallback* pCallback, uintptr_t uiContext);
    bool Unsubscribe(const std::string& sItemId);

    uint32_t GetDistributionNr(const std::string& sItemId) const;
    size_t GetSlotCount() const { return m_slots.size(); }
    size_t GetConnectionCount(size_t uiSlot) const { return m_slots[uiSlot].connections.size(); }
    size_t GetQueryCount() const { return m_queries.size(); }
    size_t GetSubscriptionLinkCount(const std::string& sItemId) const;
    bool HasSubscription(const std::string& sItemId) const { return m_subscriptions.count(sItemId) != 0; }
    uint32_t GetMaxDistributionNr() const { return m_uiMaxDistributionNr; }

    void OnLinkUp(Connections::TLinkHandle link, const std::string& sConnectionName, const std::string& sAddress,
        uint32_t uiPort) override;
    void OnLinkDown(Connections::TLinkHandle link, const std::string& sConnectionName) override;
    void OnLinkData(Connections::TLinkHandle link, const uint8_t* pData, uint32_t uiLength) override;
    void OnPushValue(std::string_view sKey, std::string_view sValueName,
        const Configuration::CConfigurationValue& value, bool bDeleted) override;
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t uiQueryId) override;

private:
    struct TConnection
    {
        Connections::TLinkHandle link = 0;
        std::string sRemoteName;
        uint32_t uiLinkNumber = 0;
    };
    struct TSlot
    {
        std::vector<TConnection> connections;
        uint32_t uiRoundRobin = 0;
    };
    struct TQuery
    {
        int32_t iOperation = 0;
        int32_t iExpected = 0;
        uint32_t uiQueryId = 0;
        std::string sItemId;
        uintptr_t uiContext = 0;
        IItemOperationsCallback* pCallback = nullptr;
        std::string sRemoteName;
        uint32_t uiLinkNumber = 0;
        TimersV2::TimerHandle timer = 0;
    };
    struct TSubscription
    {
        uint32_t uiQueryId = 0;
        bool bPeriodic = false;
        uint32_t uiPeriod = 0;
        std::vector<Connections::TLinkHandle> links;
    };

    static bool IsWildcard(const std::string& sItemId) { return !sItemId.empty() && sItemId.back() == '%'; }
    TSlot* FindSlot(const std::string& sItemId);
    const TConnection& Pick(TSlot& slot);
    bool SendOn(Connections::TLinkHandle link);
    void CreateQuery(const std::string& sItemId, const TConnection* pConnection, IItemOperationsCallback* pCallback,
        uintptr_t uiContext);
    void RemoveQuery(uint32_t uiQueryId);
    void RemoveSubscription(const std::string& sItemId);
    void BuildSubscribe(const TQuery& query, const TSubscription& subscription);
    void ResendSubscriptions(uint32_t uiDistribution);
    TItemOperationsServices m_services;
    CLinkNameFollower m_name;
    uint32_t m_uiMaxDistributionNr = 0;
    bool m_bInitialised = false;
    CItemOperatorMessage m_message;
    std::vector<TSlot> m_slots;
    std::map<uint32_t, std::unique_ptr<TQuery>> m_queries;
    // Keyed by the whole item id.
    std::map<std::string, TSubscription> m_subscriptions;
    // The port of each link as it came up: the link number of reports.
    std::map<Connections::TLinkHandle, uint32_t> m_linkPorts;
};

} // namespace Zeq::Ng::ItemOperations
