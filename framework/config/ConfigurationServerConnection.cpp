/*
 * This code is the front for links to the management service. It registers its message handler
 * with the push service on construction and withdraws it on destruction, and its send methods pass
 * messages on to that handler. Start opens no connection and returns false. The remaining
 * functions are lookups that map ports and configuration sources to link kinds, and a choice of
 * server by local network.
 */
#include "framework/config/ConfigurationServerConnection.h"

#include "framework/config/ConfigurationHost.h"
#include "framework/config/PushService.h"
#include "framework/core/FrameworkLock.h"
#include "framework/messaging/StatusSink.h"

#include <algorithm>
#include <arpa/inet.h>
#include <sstream>

namespace Zeq::Ng::Configuration {

CConfigurationServerConnection& CConfigurationServerConnection::GetInstance()
{
    static CConfigurationServerConnection connection;
    return connection;
}

CConfigurationServerConnection::CConfigurationServerConnection()
    : m_handler(*this, m_noLinks)
{
    m_loaded.Reset();
    CPushService::GetInstance().SetManagementLinks(&m_handler);
}

CConfigurationServerConnection::~CConfigurationServerConnection()
{
    // Stop comes first, so the reconnect timer is gone before the push service lets go of the
    // handler.
    Stop();
    CPushService::GetInstance().SetManagementLinks(nullptr);
}

bool CConfigurationServerConnection::Start()
{
    return false;
}

void CConfigurationServerConnection::Stop()
{
    {
        // The lock covers only the timer call and is released before the stop event is set.
        Synchronization::CFrameworkLock lock;
        Timers::CTimers::GetInstance().KillTimer(GetReconnectTimerKey());
    }
    m_stop.Set();
    m_bUp = false;
}

bool CConfigurationServerConnection::SendToManagement(CManagementServiceMessage& message)
{
    return m_handler.SendConfigurationUpstream(message);
}

bool CConfigurationServerConnection::SendStatusToManagement(CManagementServiceMessage& message)
{
    return m_handler.SendStatusUpstream(message);
}

void CConfigurationServerConnection::SendOnLink(uint32_t uiHandle, CManagementServiceMessage& message)
{
    m_handler.SendOnLink(message, uiHandle);
}

void CConfigurationServerConnection::InitialConfigurationResult(bool bSuccess)
{
    if (Messaging::IStatusSink* pSink = Messaging::GetStatusSink()) {
        Messaging::TStatusReport report;
        report.iStatusType = bSuccess ? 1 : 2;
        report.iStatusNumber = kStatusInitialConfiguration;
        report.fields.push_back({1043,
            "Error loading the initial configuration(is connection with site/master managementservice ok?)"});
        pSink->SendStatusMessage(report);
    }
    m_bUp = bSuccess;
    // Only a successful load sets the event, and m_bUp is written first, so a thread woken by it
    // finds the flag already updated.
    if (bSuccess) {
        m_loaded.Set();
    }
}

// Several ports share one kind: 20690, 16100 and 4503 all give 1. Since 0 is a valid kind, an
// unknown port gives -1.
int32_t CConfigurationServerConnection::GetAcceptedLinkKind(uint32_t uiLocalPort)
{
    switch (uiLocalPort) {
    case 20690:
    case 16100:
    case 4503:
        return 1;
    case 20693:
    case 16103:
        return 0;
    case 20692:
    case 16102:
        return 2;
    case 20691:
    case 16101:
        return 3;
    default:
        return -1;
    }
}

// These numbers are not those of GetAcceptedLinkKind: eRegistry gives kind 3 here and port 16102
// from GetOutboundPort, while that port is accepted as kind 2. eDb2Alternate has no case of its
// own and gets 6.
uint32_t CConfigurationServerConnection::GetOutboundLinkKind(uint32_t uiSource)
{
    switch (uiSource) {
    case eNoneInstance:
        return 2;
    case eNone:
    case eDb2:
        return 4;
    case eRegistry:
        return 3;
    default:
        return 6;
    }
}

uint32_t CConfigurationServerConnection::GetOutboundPort(uint32_t uiSource)
{
    switch (uiSource) {
    case eNoneInstance:
        return 16103;
    case eNone:
        return 16100;
    case eRegistry:
        return 16102;
    case eDb2:
        return 16101;
    // eDb2Alternate lands here too and gets port 0, unlike eDb2.
    default:
        return 0;
    }
}

// Each text holds a network address and a server, separated by white space. The first text whose
// network matches a local address decides; sServer is written only when the result is true.
bool CConfigurationServerConnection::ChooseServer(const std::vector<std::string>& texts,
    const TIpAddressTable& localAddresses, const std::vector<std::string>& trustedServers,
    std::string& sServer)
{
    for (const std::string& sText : texts) {
        std::istringstream words(sText);
        std::string sNetwork;
        std::string sCandidate;
        // A text with fewer than two words is skipped, and words after the second are ignored.
        if (!(words >> sNetwork >> sCandidate)) {
            continue;
        }
        in_addr network {};
        if (inet_pton(AF_INET, sNetwork.c_str(), &network) != 1) {
            continue;
        }
        for (const TIpAddressRow& row : localAddresses) {
            // The masked local address must equal the network exactly, and both sides must be in
            // network byte order, as inet_pton delivers it. A text whose network has host bits set
            // that the mask clears never matches.
            if ((row.uiAddress & row.uiMask) != network.s_addr) {
                continue;
            }
            if (std::find(trustedServers.begin(), trustedServers.end(), sCandidate) == trustedServers.end()) {
                // A matching network with an unlisted server ends the whole search; later texts
                // are not tried.
                return false;
            }
            sServer = sCandidate;
            return true;
        }
    }
    return false;
}

} // namespace Zeq::Ng::Configuration
