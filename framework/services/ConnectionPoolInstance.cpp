/*
 * Connections are kept in one list whose order matters: requests take the first available entry,
 * and handing out the last entry appends a new one. Connections report each state change and their
 * end back to the pool, which recounts its counters from the list and signals the listener from
 * them. After Release the pool waits for the last connection to end and then deletes itself, so
 * the pointer must not be used after Release or OnConnectionEnded.
 */
#include "framework/services/ConnectionPoolInstance.h"

#include "framework/core/FormatText.h"
#include "framework/services/ConnectionPool.h"

#include <algorithm>
#include <strings.h>

namespace Zeq::Ng::DbsV2::ConnectionPool::Private {

CConnectionPoolInstance::CConnectionPoolInstance(CConnectionPoolImplementation& service,
    IConnectionPoolState& listener, std::string sName, uint32_t uiContext, uint32_t uiMinAvailable,
    TPoolSettings settings)
    : m_service(service)
    , m_uiMinAvailable(uiMinAvailable)
    , m_uiContext(uiContext)
    , m_sName(std::move(sName))
    , m_listener(listener)
    , m_settings(std::move(settings))
{
    m_info.pOwner = this;
    m_info.sDisplayName = m_sName;
    // Comes last, since the service passes the pool on to observers, who may already read its name
    // and info.
    m_service.OnPoolCreated(*this);
}

CConnectionPoolInstance::~CConnectionPoolInstance()
{
    m_service.OnPoolDestroyed(*this);
}

TDbsV2Services& CConnectionPoolInstance::GetServices() const
{
    return m_service.GetServices();
}

std::string CConnectionPoolInstance::Masked(const std::string& sText) const
{
    return Database::MaskSecrets(sText, m_sPassword);
}

bool CConnectionPoolInstance::AddConnection(bool bIdleClose)
{
    auto* pConnection = new CDatabaseConnection(*this, bIdleClose);
    // Listed before Start, because OnConnectionStateChanged signals nothing for a connection
    // outside the list. On failure it is still the last entry, so pop_back removes the right one.
    m_connections.push_back(pConnection);
    if (!pConnection->Start()) {
        m_connections.pop_back();
        delete pConnection;
        return false;
    }
    m_info.iConnections = static_cast<int32_t>(m_connections.size());
    return true;
}

void CConnectionPoolInstance::Configure(
    int32_t iPoolSize, const std::string& sDataSource, const std::string& sUserName, const std::string& sPassword)
{
    m_iPoolSize = iPoolSize;
    // Source and credentials change only while there is no connection, so one list never mixes two
    // data sources.
    if (m_connections.empty()) {
        m_sDataSource = sDataSource;
        m_sUserName = sUserName;
        m_sPassword = sPassword;
        if (iPoolSize > 0) {
            // Pool "p" on source "db" shows as "p (db)"; if both are equal apart from case, the
            // source stands alone.
            m_info.sDisplayName = strcasecmp(m_sName.c_str(), sDataSource.c_str()) != 0
                ? FormatText("%s (%s)", m_sName.c_str(), Masked(sDataSource).c_str())
                : Masked(sDataSource);
        }
    }
    // Grows only: a size of 200 stops at 150, and a size below the present count closes nothing.
    while (static_cast<int32_t>(m_connections.size()) < std::min(iPoolSize, kMaximumConnections)) {
        if (!AddConnection(false)) {
            // A failed start leaves the list as it was, so going on would loop without end.
            break;
        }
    }
}

// With three connections, handing out the third adds a fourth that is marked to close when idle.
// The list is not empty here, since the connection came from it.
void CConnectionPoolInstance::GrowAfterHandingOut(CDatabaseConnection* pConnection)
{
    if (pConnection == m_connections.back()
        && static_cast<int32_t>(m_connections.size()) < kMaximumConnections) {
        AddConnection(true);
    }
}

bool CConnectionPoolInstance::GetConnection(CDatabaseConnection*& pConnection)
{
    bool bSomeConnected = false;
    for (CDatabaseConnection* pCandidate : m_connections) {
        if (pCandidate->IsConnected()) {
            bSomeConnected = true;
        }
        if (pCandidate->IsAvailable()) {
            pConnection = pCandidate;
            GrowAfterHandingOut(pCandidate);
            return true;
        }
    }
    // Second choice, while at least one connection is up: an entry that is neither stopping nor
    // busy, even if it is not available yet.
    if (bSomeConnected) {
        for (CDatabaseConnection* pCandidate : m_connections) {
            if (!pCandidate->IsStopping() && !pCandidate->IsBusy()) {
                pConnection = pCandidate;
                GrowAfterHandingOut(pCandidate);
                return true;
            }
        }
    }
    CStatusMessage message(1002, CStatusMessage::eUnattended);
    message.AddKeyString(1012, m_sName);
    if (bSomeConnected) {
        message.AddStringFormat(
            1043, "Could not get a connection because we've reached the maximum pool size of %d", kMaximumConnections);
    } else {
        message.AddString(1043, "Could not get a connection because there are no connected connections at this moment.");
    }
    GetServices().status.SendStatusMessage(message);
    return false;
}

void CConnectionPoolInstance::OnConnectionStateChanged(
    CDatabaseConnection* pConnection, bool bNowAvailable, bool /*bWasAvailable*/)
{
    int32_t iConnected = 0;
    int32_t iAvailable = 0;
    int32_t iBusy = 0;
    bool bListed = false;
    for (CDatabaseConnection* pEntry : m_connections) {
        bListed = bListed || pEntry == pConnection;
        if (!pEntry->IsStopping()) {
            iConnected += pEntry->IsConnected() ? 1 : 0;
            iBusy += pEntry->IsBusy() ? 1 : 0;
        }
        iAvailable += pEntry->IsAvailable() ? 1 : 0;
    }
    m_info.iConnected = iConnected;
    m_info.iAvailable = iAvailable;
    m_info.iBusy = iBusy;
    m_info.uiPeakBusy = std::max(m_info.uiPeakBusy, static_cast<uint32_t>(iBusy));
    // A connection outside the list still refreshes the counters but causes no signal.
    if (!bListed) {
        return;
    }
    if (bNowAvailable) {
        if (m_bUp) {
            return;
        }
        // The first signal waits for the whole list, later ones for the minimum. With three
        // connections and a minimum of 2, the pool comes up at 3, goes down at 1 and comes up
        // again at 2.
        const bool bSignal = m_bEverUp ? static_cast<uint32_t>(iAvailable) >= m_uiMinAvailable
                                       : iAvailable == static_cast<int32_t>(m_connections.size());
        if (bSignal) {
            m_bUp = true;
            m_bEverUp = true;
            m_listener.OnPoolUp(this, m_uiContext);
        }
    } else if (m_bUp && static_cast<uint32_t>(iAvailable) < m_uiMinAvailable) {
        // The flag changes before the call, so a listener that asks IsUp sees the new state.
        m_bUp = false;
        m_listener.OnPoolDown(this, m_uiContext);
    }
}

void CConnectionPoolInstance::OnConnectionEnded(CDatabaseConnection* pConnection)
{
    m_connections.remove(pConnection);
    m_info.iConnections = static_cast<int32_t>(m_connections.size());
    if (m_bClosing && m_connections.empty()) {
        delete this;
    }
}

void CConnectionPoolInstance::KeepAlive()
{
    const std::vector<Query::TParameterBinding> noParameters;
    const std::vector<Query::TColumnBinding> noColumns;
    for (CDatabaseConnection* pConnection : m_connections) {
        if (!pConnection->IsAvailable()) {
            continue;
        }
        // The pool itself is the reader: its OnRows drops the rows, and its OnError turns off the
        // reporting of a failed probe.
        auto* pProbe = new Query::Private::CReaderQuery(
            *pConnection, this, 0, m_settings.sKeepAliveStatement, 100, noParameters, noColumns);
        pProbe->MarkProbe();
        pConnection->Enqueue(eRequestQuery, pProbe);
    }
}

void CConnectionPoolInstance::Release()
{
    // Must be set before the connections stop, since OnConnectionEnded deletes the pool only when
    // it finds this flag.
    m_bClosing = true;
    if (m_connections.empty()) {
        delete this;
        return;
    }
    for (CDatabaseConnection* pConnection : m_connections) {
        pConnection->Stop();
    }
}

void CConnectionPoolInstance::OnError(Query::Private::CQueryInstance* pQuery, uint32_t, std::string, std::string)
{
    m_service.pQuery->SetReportErrors(pQuery, false);
}

} // namespace Zeq::Ng::DbsV2::ConnectionPool::Private
