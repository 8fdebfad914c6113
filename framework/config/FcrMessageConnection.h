#pragma once
// The framework's status-message connection: framework services report
// their problems here, and when status messages are switched on in the
// framework options the sender delivers them to the status server on this
// machine (127.0.0.1:10300) over a typed link of its own TCP engine, which
// reports each tracked packet's transmission. CFcrMessageInterfaceBase keeps
// that link: it connects, retries every 30 seconds while down, and turns the
// engine's callbacks into calls on the sender.
//
// The engine and the timers call in with the framework lock held.
// SendStatusMessage may be called from any thread. Exit waits for the
// sender's thread with the framework lock released; the owner calls it
// before the process ends.
#include "framework/config/StatusMessageInterface.h"
#include "framework/core/ApplicationInfo.h"
#include "framework/core/FrameworkServices.h"
#include "framework/core/Timers.h"
#include "framework/messaging/StatusSink.h"
#include "framework/net/AsyncTcp64.h"

#include <cstdint>
#include <string>

namespace Zeq::Ng::Fcr {

class CFcrMessageInterfaceBase final : public Connections::IAsyncTcp64ClientOutbound,
                                       public Timers::ITimers,
                                       public IStatusLink
{
public:
    static constexpr uint32_t kReconnectMs = 30000;

    explicit CFcrMessageInterfaceBase(Connections::CAsyncTcp64& engine)
        : m_engine(engine)
    {
    }

    // Arms the reconnect timer and asks for the link.
    void Init(CStatusMessageInterface& owner, const std::string& sServerAddress, uint32_t uiServerPort);
    // Ends the link and the reconnect timer.
    void Disconnect();

    bool IsConnected() const override { return m_bConnected; }
    bool Send(const uint8_t* pData, uint32_t uiLength, uint32_t uiSendId) override;

    void IAsyncTcp64ClientClosed(uint32_t uiUser, uint32_t uiConnection, const char* pszText,
        uint32_t uiTextSize, const Connections::CAsyncTcp64Error& result) override;
    void IAsyncTcp64ClientSendBufferNotification(
        uint32_t uiUser, uint32_t uiConnection, uint32_t uiBytes, uint32_t uiSendId) override;
    void IAsyncTcp64ClientData(
        uint32_t uiUser, uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength) override;
    void IAsyncTcp64ClientOutboundConnected(uint32_t uiUser, uint32_t uiConnection) override;
    void IAsyncTcp64ClientOutboundConnectFailed(uint32_t uiUser, uint32_t uiConnection, const char* pszText,
        uint32_t uiTextSize, const Connections::CAsyncTcp64Error& result) override;
    // The 30-second tick: connects again while there is no link.
    void OnTimer(uintptr_t uiKey) override;
    uintptr_t GetTimerKey() const { return reinterpret_cast<uintptr_t>(this); }

private:
    void Connect();

    Connections::CAsyncTcp64& m_engine;
    CStatusMessageInterface* m_pOwner = nullptr;
    std::string m_sServerAddress;
    uint32_t m_uiServerPort = 0;
    uint32_t m_uiHandle = 0;
    bool m_bConnected = false;
};

class CFcrMessageConnection final : public CStatusMessageInterface,
                                    public IStatusMessageService,
                                    public Messaging::IStatusSink
{
public:
    // The process number used when the application name maps to none.
    static constexpr int32_t kDefaultProcess = 174;

    static CFcrMessageConnection& GetInstance();

    explicit CFcrMessageConnection(FClock clock = {});
    ~CFcrMessageConnection() override;

    // Where the status server listens (127.0.0.1:10300 unless changed before Init).
    void SetServer(const std::string& sAddress, uint32_t uiPort);

    // Does nothing when status messages are switched off in the framework options.
    bool Init(const TApplicationInfo& application) override;
    void Exit() override;
    // 1 at once, the message untouched, while status messages are off;
    // otherwise whether the message was queued.
    int32_t SendStatusMessage(CStatusMessage& message, const char* pszConcerningComputerName,
        int32_t iConcerningProcess, int32_t iConcerningInstance, bool bForce, bool bLog);
    void SendStatus(EStatusType eType, uint32_t uiStatusCode, const std::string& sText) override;
    void SendKeyStatus(EStatusType eType, uint32_t uiStatusCode, uint32_t uiKeyField, const std::string& sKeyText,
        const std::string& sConcerningComputer, int32_t iConcerningProcess) override;
    // Reports of the message codec and the engines.
    void SendStatusMessage(const Messaging::TStatusReport& report) override;
    // 0 while status messages are off.
    int32_t GetProcessNumber() const { return m_iProcess; }
    CFcrMessageInterfaceBase& GetLink() { return m_link; }

private:
    Connections::CAsyncTcp64 m_engine;
    CFcrMessageInterfaceBase m_link {m_engine};
    std::string m_sServerAddress = "127.0.0.1";
    uint32_t m_uiServerPort = 10300;
    int32_t m_iProcess = 0;
    int32_t m_iInstance = 0;
    bool m_bOn = false;
};

// Texts of the version server's response values; "unknown" for others.
const char* VersionResponseName(uint32_t uiValue);

} // namespace Zeq::Ng::Fcr
