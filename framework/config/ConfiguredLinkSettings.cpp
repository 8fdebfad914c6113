/*
 * Ties the configuration items of one TCP server or link to plain fields and derives the engine's
 * values from them. The constructor registers the fields with the base list by address, which is
 * why the object must stay where it is. The getters keep nothing: each call computes from what the
 * fields hold at that moment.
 */
#include "framework/config/ConfiguredLinkSettings.h"

namespace Zeq::Ng::Connections {

CConfiguredLinkSettings::CConfiguredLinkSettings(bool bServer)
    : m_bServer(bServer)
{
    AddString(&sName, "Name");
    AddInteger(&iPort, "PortNr");
    // Only a server's address gets a default, the empty string; a link's is registered without
    // one, as the name and port are.
    if (bServer) {
        AddString(&sAddress, "Address", "");
    } else {
        AddString(&sAddress, "Address");
    }
    AddInteger(&iFlowControl, "FlowControl", 0);
    AddInteger(&iConnectionType, "ConnectionType", 0);
    AddInteger(&iDisable, "Disable", 0);
    AddInteger(&iDisableWatchdogFcr, "DisableWatchdogFcr", 0);
    // These defaults repeat the initialisers in the class, so change both together.
    AddInteger(&iMaxAcceptSockets, "MaxAcceptSockets", 15);
    AddInteger(&iMinAcceptSockets, "MinAcceptSockets", 10);
    AddInteger(&iGuardOff, "GuardOff", 0);
    AddString(&sCertificateName, "Ssl_CertificateName", "");
    AddInteger(&iUseClientCertificate, "Ssl_UseClientCertificate", 0);
    AddInteger(&iMaxClientProtocol, "Ssl_MaxClientProtocol", 0);
    AddInteger(&iVerifyServerCertificate, "Ssl_VerifyServerCertificate", 0);
    AddInteger(&iEnforceTrusted, "Ssl_EnforceTrusted", 0);
}

uint32_t CConfiguredLinkSettings::GetEngineConnectionType() const
{
    switch (iConnectionType) {
    case 0:
        // Type 0 is the one value that depends on the side: a server detects the framing, a link
        // uses typed.
        return m_bServer ? 0 : 1;
    case 1:
        return 2;
    case 2:
    case 3:
        // Type 3 is framed raw like type 2; what sets it apart is bTls in the TLS getters. Values
        // outside 0 to 3, such as 7 or -1, fall through to typed.
        return 3;
    default:
        return 1;
    }
}

TClientTlsSettings CConfiguredLinkSettings::GetClientTls() const
{
    TClientTlsSettings tls;
    tls.bTls = iConnectionType == 3;
    tls.sCertificateName = sCertificateName;
    // Exactly 1 switches a flag on; a 2 counts as off.
    tls.bVerifyServerCertificate = iVerifyServerCertificate == 1;
    // Only 1 and 2 pass; 3 or -1 becomes 0, so the cast never sees a negative number.
    tls.uiProtocolLevel
        = iMaxClientProtocol == 1 || iMaxClientProtocol == 2 ? static_cast<uint32_t>(iMaxClientProtocol) : 0;
    tls.bUseClientCertificate = iUseClientCertificate == 1;
    return tls;
}

TServerTlsSettings CConfiguredLinkSettings::GetServerTls() const
{
    TServerTlsSettings tls;
    tls.bTls = iConnectionType == 3;
    tls.sCertificateName = sCertificateName;
    tls.bEnforceTrusted = iEnforceTrusted == 1;
    return tls;
}

} // namespace Zeq::Ng::Connections
