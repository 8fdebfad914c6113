#pragma once
// The framework's client of the RDC servers, reached over configured links:
// it greets each server with a set-up message, sends queries wrapped in
// mtQuery messages to the servers in turn (SendQuery), matches answers to
// pending queries by message id and times queries out with a status report.
// Listeners hear servers come and go. Only links on loopback or through a
// checked TLS layer are used.
//
// Every entry point runs with the framework lock held.
#include "framework/core/ConfigurationStore.h"
#include "framework/core/ConfiguredLinks.h"
#include "framework/core/FrameworkServices.h"
#include "framework/core/PushService.h"
#include "framework/core/TimersV2.h"
#include "framework/messaging/BinaryField.h"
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

namespace Zeq::Ng::Rdc {

class CRdcNgMessage : public Messaging::CMessage
{
public:
    enum EMessageType : int32_t { mtSetup = 1, mtQuery = 2, mtResponse = 3, mtClose = 4 };
    static const char* MessageTypeName(EMessageType eType);

    class CMessageType : public Messaging::CIE
    {
    public:
        CMessageType();
        const char* GetName() const override { return "MessageType"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CEnumField<EMessageType> eMessageType;
    };
    class CProcessName : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "ProcessName"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sProcessName;
    };
    class CMessageId : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "MessageId"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CUnsignedIntField uiMessageId;
    };
    class CEndPointMessage : public Messaging::CIE
    {
    public:
        const char* GetName() const override { return "EndPointMessage"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CBinaryField cEndPointMessage;
    };

    CMessageType messageType;
    CProcessName processName;
    CMessageId messageId;
    CEndPointMessage endPointMessage;
};

class IRdcQueryCallback
{
public:
    enum EOutcome : uint32_t { eAnswer = 0, eTimeout = 1 };
    // The message is valid during the call only.
    virtual void OnResult(uint32_t uiOutcome, CRdcNgMessage& message, uintptr_t uiContext) = 0;

protected:
    ~IRdcQueryCallback() = default;
};

class IRdcListener
{
public:
    virtual void OnServerConnected(Connections::TLinkHandle link, const std::string& sLinkName,
        const std::string& sRemoteName, uint32_t uiLinkNumber)
        = 0;
    virtual void OnServerGone(Connections::TLinkHandle link, const std::string& sLinkName,
        const std::string& sRemoteName, uint32_t uiLinkNumber)
        = 0;

protected:
    ~IRdcListener() = default;
};

struct TRdcServices
{
    Connections::IConfiguredLinks* pLinks = nullptr;
    Configuration::IConfigurationStore* pStore = nullptr;
    Configuration::IPushServiceRegistration* pPush = nullptr;
    TimersV2::Timers* pTimers = nullptr;
    IStatusMessageSender* pStatus = nullptr;
    std::string sApplicationName;
};

class CRdc final : public Configuration::IPushService,
                   public Connections::IConfigurationConnection,
                   public TimersV2::ITimers,
                   public IStartStopService
{
public:
    static constexpr const char* kSection = "Rdc";
    static constexpr uint32_t kTimeoutValue = 10642187;

    struct TConnection
    {
        std::string sRemoteName;
        uint32_t uiLinkNumber = 0;
        Connections::TLinkHandle link = 0;
        std::string sLinkName;
        uint32_t uiAnswers = 0;
        uint32_t uiTimeouts = 0;
    };

    explicit CRdc(const TRdcServices& services);
    ~CRdc() override;
    CRdc(const CRdc&) = delete;
    CRdc& operator=(const CRdc&) = delete;

    // False when already initialised.
    bool Init() override;
    // Cancels every query without a call and ends every registration.
    void Exit() override;

    // Sends the end point message as an mtQuery to the next server in turn
    // and waits uiTimeoutMs for its answer. The delivered message carries the
    // requester's own message id (or none). False when no server is there or
    // the send failed.
    bool SendQuery(const uint8_t* pEndPoint, uint32_t uiLength, IRdcQueryCallback* pCallback, uintptr_t uiContext,
        bool bHasRequesterId, uint32_t uiRequesterId, uint32_t uiTimeoutMs);
    // Both null: every query; otherwise those of the callback and/or context.
    void CancelQueries(IRdcQueryCallback* pCallback, const uintptr_t* puiContext);

    void AddListener(IRdcListener& listener) { m_listeners.push_back(&listener); }
    void RemoveListener(IRdcListener& listener);

    const std::vector<TConnection>& GetConnections() const { return m_connections; }
    size_t GetQueryCount() const { return m_queries.size(); }
    int32_t GetLoadBalance() const { return m_iLoadBalance; }

    void OnPushValue(std::string_view sKey, std::string_view sValueName,
        const Configuration::CConfigurationValue& value, bool bDeleted) override;
    void OnLinkUp(Connections::TLinkHandle link, const std::string& sConnectionName, const std::string& sAddress,
        uint32_t uiPort) override;
    void OnLinkDown(Connections::TLinkHandle link, const std::string& sConnectionName) override;
    void OnLinkData(Connections::TLinkHandle link, const uint8_t* pData, uint32_t uiLength) override;
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t uiMessageId) override;

private:
    struct TQuery
    {
        IRdcQueryCallback* pCallback = nullptr;
        uintptr_t uiContext = 0;
        uint32_t uiMessageId = 0;
        bool bHasRequesterId = false;
        uint32_t uiRequesterId = 0;
        // The server's link, not its place in the array, which shifts.
        Connections::TLinkHandle link = 0;
        TimersV2::TimerHandle timer = 0;
    };

    TConnection* FindConnection(Connections::TLinkHandle link);
    void Deliver(TQuery& query, uint32_t uiOutcome);
    TRdcServices m_services;
    CLinkNameFollower m_name;
    bool m_bInitialised = false;
    int32_t m_iLoadBalance = 1;
    CRdcNgMessage m_message;
    std::vector<TConnection> m_connections;
    std::vector<IRdcListener*> m_listeners;
    std::map<uint32_t, std::unique_ptr<TQuery>> m_queries;
    uint32_t m_uiNextMessageId = 1;
    uint32_t m_uiRoundRobin = 0;
};

} // namespace Zeq::Ng::Rdc
