#pragma once
// Owns the framework's management links and hosts the management message
// handler that does all message work. It is meant to listen for
// applications and tools and to keep one link to the management service,
// whose address may come from a DNS TXT record that maps local networks to
// servers. This client never opens a management link: Start returns false
// and opens nothing, so the handler only answers the push service that no
// link took its messages.
//
// Called under the framework lock, except Stop, which takes it itself.
#include "framework/config/ManagementMsgHandler.h"
#include "framework/core/LocalAddressTable.h"
#include "platform/Event.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng::Configuration {

// Where the management service is, when a link to it is wanted.
struct TManagementServerSettings
{
    // The name whose TXT record lists the servers per local network.
    std::string sDnsName;
    std::string sServerAddress;
    bool bUseDns = false;
    // A TXT record is not authenticated: only a server named here is taken from it.
    std::vector<std::string> trustedServers;
};

class CConfigurationServerConnection final : public IConfigurationServerConnection
{
public:
    static constexpr std::array<uint32_t, 9> kPorts
        = {20690, 20691, 20692, 20693, 4503, 16100, 16101, 16102, 16103};
    static constexpr int32_t kStatusConnection = 1570;
    static constexpr int32_t kStatusInitialConfiguration = 1569;

    static CConfigurationServerConnection& GetInstance();

    CConfigurationServerConnection();
    ~CConfigurationServerConnection() override;
    CConfigurationServerConnection(const CConfigurationServerConnection&) = delete;
    CConfigurationServerConnection& operator=(const CConfigurationServerConnection&) = delete;

    // This program opens no management link: false, nothing started.
    bool Start();
    // Cancels the reconnect timer and ends what runs; harmless twice.
    void Stop();
    bool SendToManagement(CManagementServiceMessage& message);
    bool SendStatusToManagement(CManagementServiceMessage& message);
    void SendOnLink(uint32_t uiHandle, CManagementServiceMessage& message);

    void InitialConfigurationResult(bool bSuccess) override;
    // True when a successful initial configuration arrived within the time.
    bool WaitForInitialConfiguration(uint32_t uiTimeoutMs) { return m_loaded.Wait(uiTimeoutMs); }
    bool IsUp() const { return m_bUp; }
    CManagementMsgHandler& GetHandler() { return m_handler; }

    // The kind of a link accepted on a local port; -1 for a port not listened on.
    static int32_t GetAcceptedLinkKind(uint32_t uiLocalPort);
    // The kind of the link to the management service for a configuration source.
    static uint32_t GetOutboundLinkKind(uint32_t uiSource);
    // The management service's port for a configuration source; 0 when none is connected.
    static uint32_t GetOutboundPort(uint32_t uiSource);
    // The server of the first TXT text whose network holds a local address
    // ("network server" per text, masked with the local mask), when it is trusted.
    static bool ChooseServer(const std::vector<std::string>& texts, const TIpAddressTable& localAddresses,
        const std::vector<std::string>& trustedServers, std::string& sServer);

    void SetSettings(TManagementServerSettings settings) { m_settings = std::move(settings); }
    // The reconnect timer's key at the framework timers.
    uintptr_t GetReconnectTimerKey() const { return reinterpret_cast<uintptr_t>(&m_settings); }

private:
    // No management link exists, so nothing is ever sent.
    class CNoLinks final : public IManagementLinkSender
    {
    public:
        bool SendOnConnection(uint32_t, const uint8_t*, uint32_t) override { return false; }
    };

    CNoLinks m_noLinks;
    bool m_bUp = false;
    CManagementMsgHandler m_handler;
    Platform::CEvent m_loaded {Platform::EEventReset::Auto};
    Platform::CEvent m_stop {Platform::EEventReset::Auto};
    TManagementServerSettings m_settings;
};

} // namespace Zeq::Ng::Configuration
