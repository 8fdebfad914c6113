#pragma once
// The version-server client: asks the version server whether this build may
// run. It resolves the configured host, connects to its port (1084 unless
// configured; "versionserver" values "host" and "port"), sends one version
// request describing the application and reads one answer; until the first
// answer every failure is logged and the check tried again after 10 s. The
// framework start asks for the check and may wait for the answer, which
// refuses the start with 1, 2 or a value outside 1 to 5.
//
// Only a server on a loopback address is asked: the framework's TCP engine
// carries no TLS layer for this link, so an answer from elsewhere could not
// be trusted to stop the program.
//
// Callbacks arrive from the engine, the resolver job and the timer with the
// framework lock held; Request and Exit are called with it, WaitForResult
// without it.
#include "framework/core/ApplicationInfo.h"
#include "framework/core/ConfigurationStore.h"
#include "framework/core/FrameworkServices.h"
#include "framework/core/ThreadPool.h"
#include "framework/core/TimersV2.h"
#include "framework/messaging/EnumField.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/ScalarFields.h"
#include "framework/messaging/StringField.h"
#include "framework/net/AsyncTcp64.h"
#include "framework/services/StatusMessageSender.h"
#include "platform/Event.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zeq::Ng::VersionServer {

class CResponse
{
public:
    enum EResponse : int32_t {
        eVersionNotConfigured = 1,
        eVersionLessThanRequired = 2,
        eVersionBelowCurrent = 3,
        eVersionIsCurrent = 4,
        eVersionAboveCurrent = 5,
    };
    static const char* GetName(EResponse eResponse);
};

namespace _Private {

class CVersionServerMessage : public Messaging::CMessage
{
public:
    enum EMessageType : int32_t { mtVersionRequest = 1, mtVersionResponse = 2 };
    static const char* MessageTypeName(EMessageType eType);

    class CIEMessageType : public Messaging::CIE
    {
    public:
        CIEMessageType();
        const char* GetName() const override { return "MessageType"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CEnumField<EMessageType> eMessageType;
    };
    class CVersionInfo : public Messaging::CIE
    {
    public:
        CVersionInfo();
        const char* GetName() const override { return "VersionInfo"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CStringField sApplicationName;
        Messaging::CStringField sSpecifier;
        Messaging::CStringField sHostname;
        Messaging::CIntField iMajorVersion;
        Messaging::CIntField iMinorVersion;
        Messaging::CIntField iBuildVersion;
        Messaging::CIntField iFrameworkVersion;
        Messaging::CStringField sAppLanguage;
        Messaging::CStringField sOsType;
        Messaging::CStringField sOsSpecificInfo;
        Messaging::CStringField sAppSpecificInfo;
    };
    class CVersionResponse : public Messaging::CIE
    {
    public:
        CVersionResponse();
        const char* GetName() const override { return "VersionResponse"; }
        size_t GetSize() const override { return sizeof(*this); }
        Messaging::CEnumField<CResponse::EResponse> eResponse;
    };

    CIEMessageType messageType;
    CVersionInfo versionInfo;
    CVersionResponse versionResponse;
};

// Where the server is and what the request says. With a store, Start reads
// "versionserver" "host" and "port" from it, over these.
struct TVersionServerSettings
{
    Configuration::IConfigurationStore* pStore = nullptr;
    std::string sHost;
    uint32_t uiPort = 1084;
    std::string sAppSpecificInfo;
    uint32_t uiMajor = 0;
    uint32_t uiMinor = 0;
    uint32_t uiBuild = 0;
    // How long WaitForResult waits before it gives up with 0.
    uint32_t uiWaitMs = 120000;
};

class CVersionServer final : public Connections::IAsyncTcp64ClientOutbound,
                             public TimersV2::ITimers,
                             public IVersionServerService
{
public:
    static constexpr uint32_t kRetryMs = 10000;
    static constexpr int32_t kFrameworkVersion = 224;
    static constexpr int32_t kWaitStatus = 1239;

    CVersionServer(Connections::CAsyncTcp64& engine, TimersV2::Timers& timers, IStatusMessageSender& status,
        CThreadPool& pool, const TApplicationInfo& application, TVersionServerSettings settings);
    ~CVersionServer() override;
    CVersionServer(const CVersionServer&) = delete;
    CVersionServer& operator=(const CVersionServer&) = delete;

    void Start();
    void Stop();
    // The answer, or 0 when none came within the settings' wait.
    uint32_t WaitForResponse();

    // The framework start's names for the same steps.
    void Request() override { Start(); }
    uint32_t WaitForResult() override { return WaitForResponse(); }
    void Exit() override { Stop(); }

    // The resolver job's outcome.
    void OnResolved(const std::vector<std::string>& addresses, const std::string& sError);

    void IAsyncTcp64ClientClosed(uint32_t, uint32_t uiConnection, const char*, uint32_t,
        const Connections::CAsyncTcp64Error&) override;
    void IAsyncTcp64ClientSendBufferNotification(uint32_t, uint32_t, uint32_t, uint32_t) override { }
    void IAsyncTcp64ClientData(uint32_t, uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength) override;
    void IAsyncTcp64ClientOutboundConnected(uint32_t, uint32_t uiConnection) override;
    void IAsyncTcp64ClientOutboundConnectFailed(uint32_t, uint32_t uiConnection, const char* pszText,
        uint32_t uiTextSize, const Connections::CAsyncTcp64Error&) override;
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t uiUserData) override;

    bool IsAnswered() const { return m_bAnswered; }
    int32_t GetAnswer() const { return m_iAnswer; }
    bool IsRetryPending() const { return m_retryTimer != 0; }
    const std::vector<std::string>& GetFailures() const { return m_failures; }

private:
    struct TResolveJob;
    static void ResolveJob(void* pArgument);
    void Resolve();
    void Fail(const std::string& sText);
    void SendWaitStatus(int32_t iStatusType);

    Connections::CAsyncTcp64& m_engine;
    TimersV2::Timers& m_timers;
    IStatusMessageSender& m_status;
    CThreadPool& m_pool;
    const TApplicationInfo& m_application;
    TVersionServerSettings m_settings;
    CVersionServerMessage m_message;
    Platform::CEvent m_answerEvent {Platform::EEventReset::Manual};
    int32_t m_iAnswer = 0;
    bool m_bAnswered = false;
    // The running resolution, shared with its job so a stop can orphan it.
    std::shared_ptr<bool> m_pResolving;
    uint32_t m_uiConnection = 0;
    TimersV2::TimerHandle m_retryTimer = 0;
    std::vector<std::string> m_failures;
};

} // namespace _Private
} // namespace Zeq::Ng::VersionServer
