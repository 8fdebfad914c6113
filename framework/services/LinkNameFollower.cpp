/*
 * Keeps a client registered with the configured links under one name and moves that registration
 * when the configured name changes. m_sName is the shared state: it holds the name in use, and
 * empty means that nothing is registered. The two free functions below don't use it; they decide
 * on a new link's peer and build the time-out report.
 */
#include "framework/services/LinkNameFollower.h"

#include "framework/core/LogTrace.h"
#include "framework/services/LoopbackAddress.h"

namespace Zeq::Ng {

// Overwrites the old name without unregistering it, so a follower that is already listening needs
// Stop first, as OnNameValue does.
void CLinkNameFollower::Start(const std::string& sName)
{
    m_sName = sName;
    if (!m_sName.empty() && m_pLinks != nullptr) {
        m_pLinks->Register(m_sName, m_client);
    }
}

std::optional<int32_t> CLinkNameFollower::StartFromSettings(Configuration::IConfigurationStore* pStore,
    Configuration::IPushServiceRegistration* pPush, Configuration::IPushService& service, const char* pszSection,
    const char* pszIntegerName)
{
    Configuration::CConfigurationValue value;
    std::string sName;
    std::optional<int32_t> integer;
    if (pStore != nullptr) {
        if (pStore->GetValue(pszSection, "name", value)
            && value.GetType() == Configuration::CConfigurationValue::eString) {
            sName = value.GetString();
        }
        // A value of another type counts as missing. The empty optional lets the caller tell that
        // from a stored 0.
        if (pStore->GetValue(pszSection, pszIntegerName, value)
            && value.GetType() == Configuration::CConfigurationValue::eInteger) {
            integer = value.GetInteger();
        }
    }
    Start(sName);
    if (pPush != nullptr) {
        pPush->RegisterValue(pszSection, "name", service, 0);
        pPush->RegisterValue(pszSection, pszIntegerName, service, 0);
    }
    return integer;
}

void CLinkNameFollower::Stop()
{
    if (!m_sName.empty() && m_pLinks != nullptr) {
        m_pLinks->Unregister(m_sName, true, false, false);
    }
    // With the name cleared, a second Stop does nothing.
    m_sName.clear();
}

void CLinkNameFollower::OnNameValue(const Configuration::CConfigurationValue& value, bool bDeleted)
{
    // A deleted or non-string value becomes the empty name, so the follower stops and Start
    // registers nothing.
    const std::string sNew = bDeleted || value.GetType() != Configuration::CConfigurationValue::eString
        ? std::string()
        : value.GetString();
    // The same name pushed again leaves the existing registration untouched.
    if (sNew != m_sName) {
        Stop();
        Start(sNew);
    }
}

bool AcceptTrustedLink(Connections::IConfiguredLinks& links, Connections::TLinkHandle link, const char* pszClient,
    const std::string& sAddress, uint32_t uiPort)
{
    Connections::TLinkPeer peer;
    // A peer that can't be determined is refused. TLS alone is not enough for a remote peer: its
    // certificate check must have succeeded as well.
    if (links.GetLinkPeer(link, peer) && ((peer.bTls && peer.bPeerVerified) || IsLoopbackAddress(peer.sPeerAddress))) {
        return true;
    }
    LogTrace::CLogTrace::GetInstance().Log(
        "%s: link %u to %s:%u refused: neither loopback nor verified TLS", pszClient, link, sAddress.c_str(), uiPort);
    links.AbortConnection(link);
    return false;
}

void SendQueryTimeoutReport(
    IStatusMessageSender* pStatus, uint32_t uiValue, const std::string* psRemoteName, uint32_t uiLinkNumber)
{
    if (pStatus == nullptr) {
        return;
    }
    CStatusMessage message(1135, CStatusMessage::eUnattended);
    message.AddField(CStatusMessage::eEnum, 1064, &uiValue, sizeof(uiValue), false);
    // The link number goes out only together with the remote name; without a name, uiLinkNumber is
    // ignored.
    if (psRemoteName != nullptr) {
        message.AddKeyString(1003, *psRemoteName);
        message.AddField(CStatusMessage::eUInt, 1046, &uiLinkNumber, sizeof(uiLinkNumber), false);
    }
    pStatus->SendStatusMessage(message);
}

} // namespace Zeq::Ng
