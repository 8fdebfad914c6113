#pragma once
// The settings of one configured TCP server (section "Connections\tcp\Server")
// or link (sections "Connections\tcp\links"), and what follows from them:
// the TCP engine's connection type and the TLS settings of either side.
// Used under the framework lock.
#include "framework/config/ConfigItemList.h"

#include <cstdint>
#include <string>

namespace Zeq::Ng::Connections {

struct TClientTlsSettings
{
    bool bTls = false;
    std::string sCertificateName;
    bool bVerifyServerCertificate = false;
    uint32_t uiProtocolLevel = 0;
    bool bUseClientCertificate = false;

    bool operator==(const TClientTlsSettings&) const = default;
};

struct TServerTlsSettings
{
    bool bTls = false;
    std::string sCertificateName;
    bool bEnforceTrusted = false;

    bool operator==(const TServerTlsSettings&) const = default;
};

class CConfiguredLinkSettings : public Configuration::CConfigItemList
{
public:
    explicit CConfiguredLinkSettings(bool bServer);
    CConfiguredLinkSettings(const CConfiguredLinkSettings&) = delete;
    CConfiguredLinkSettings& operator=(const CConfiguredLinkSettings&) = delete;

    bool IsServer() const { return m_bServer; }
    // The TCP engine's framing: 0 detected, 1 typed, 2 length-prefixed, 3 raw.
    uint32_t GetEngineConnectionType() const;
    TClientTlsSettings GetClientTls() const;
    TServerTlsSettings GetServerTls() const;

    std::string sName;
    int32_t iPort = 0;
    std::string sAddress;
    int32_t iFlowControl = 0;
    int32_t iConnectionType = 0;
    int32_t iDisable = 0;
    int32_t iDisableWatchdogFcr = 0;
    int32_t iMaxAcceptSockets = 15;
    int32_t iMinAcceptSockets = 10;
    int32_t iGuardOff = 0;
    std::string sCertificateName;
    int32_t iUseClientCertificate = 0;
    int32_t iMaxClientProtocol = 0;
    int32_t iVerifyServerCertificate = 0;
    int32_t iEnforceTrusted = 0;

private:
    bool m_bServer;
};

} // namespace Zeq::Ng::Connections
