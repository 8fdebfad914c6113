/*
 * Runs the TCP servers and links that the configuration names. CConfigurationConnection keeps one
 * row per entry with its state, user and timer, while the inbound and outbound classes keep one
 * record per engine handle. Register starts the rows of a name; engine callbacks reach the two
 * tables first, which pass connects, failures and closes up to the owner, where the row changes
 * state and a retry is armed. Record and row are matched by name, address and port, so both must
 * carry the same three. Init must have loaded the rows, or a push delivered them, before Register
 * has something to start.
 */
#include "framework/config/ConfiguredConnection.h"

#include "framework/config/ConfigurationKeys.h"
#include "framework/config/ConfigurationStore.h"
#include "framework/config/FcrMessageConnection.h"
#include "framework/core/FrameworkLock.h"
#include "framework/net/SslLayer.h"

#include <arpa/inet.h>

namespace Zeq::Ng::Connections {
namespace {

using _Private::Ssl::SslClientLayer;
using Synchronization::CFrameworkLock;

constexpr const char* kServerSection = "connections\\tcp\\server";
constexpr const char* kLinkSection = "connections\\tcp\\links";
constexpr const char* kFrameworkLinkSection = "\\zeq.ng.framework\\connections\\tcp\\links";
constexpr const char* kMachinesKey = "\\tooling\\machines";
constexpr uint32_t kServerKindValue = 10531079;
constexpr uint32_t kLinkKindValue = 10532121;

// The sender of the process-wide instance. A CConfigurationConnection built with another sender
// reports there instead, and one built with a null sender drops its reports in SendReport.
class CFcrStatusSender final : public IConfiguredStatusSender
{
public:
    void SendStatusMessage(CStatusMessage& message, const char* pszConcerningComputer,
        int32_t iConcerningProcess, int32_t iConcerningInstance) override
    {
        Fcr::CFcrMessageConnection::GetInstance().SendStatusMessage(
            message, pszConcerningComputer, iConcerningProcess, iConcerningInstance, false, true);
    }
};

// A row's address serves as its timer key. It stays the same while the map changes because the map
// holds the row through a unique_ptr. A row's timer has to be killed before the row is erased,
// which TakeDown does.
uintptr_t TimerKey(const TConfiguredLink& row)
{
    return reinterpret_cast<uintptr_t>(&row);
}

// For an accepted connection the address is the remote peer's, while the port is still the one its
// server listens on, since the record began as a copy of the server's.
TStatisticsConnection StatisticsOf(const TLinkConnection& record, uint32_t uiConnection)
{
    return TStatisticsConnection {uiConnection, record.sName, record.sAddress, record.uiPort,
        record.bFlowControl ? 1u : 0u, record.uiUserValue};
}

// A connection's bytes go to its user; a connection without one drops them.
void DeliverData(const std::map<uint32_t, TLinkConnection>& connections, uint32_t uiConnection,
    const uint8_t* pData, uint32_t uiLength)
{
    auto it = connections.find(uiConnection);
    if (it == connections.end() || it->second.pUser == nullptr) {
        return;
    }
    const TLinkConnection& record = it->second;
    record.pUser->OnData(record.uiUserValue, uiConnection, record.sName, record.sAddress, record.uiPort,
        record.bFlowControl, pData, uiLength);
}

// Takes the connection's record out of its table; false when it has none.
bool TakeRecord(
    std::map<uint32_t, TLinkConnection>& connections, uint32_t uiConnection, TLinkConnection& record)
{
    // Callers take the record out before they report or abort. A close callback that arrives for
    // the same handle afterwards finds nothing, so one connection is not reported closed twice.
    auto it = connections.find(uiConnection);
    if (it == connections.end()) {
        return false;
    }
    record = std::move(it->second);
    connections.erase(it);
    return true;
}

// A report about the entry, with its key fields: name, kind, address and port.
CStatusMessage EntryMessage(const TConfiguredLink& row, int32_t iCode, int32_t iType)
{
    CStatusMessage message(iCode, iType);
    message.AddKeyString(1416, row.sName);
    message.AddKeyEnum(1053, row.uiKind == TConfiguredLink::eServer ? kServerKindValue : kLinkKindValue);
    message.AddKeyString(1003, row.sAddress);
    message.AddKeyUInt(1046, row.uiPort);
    return message;
}

// Keeps empty parts: "a;;b" gives "a", "" and "b", "a;" gives "a" and "", and an empty text gives
// one empty part. Callers that want no empty parts skip them, and the check of the ports key
// counts on the exact number of parts.
std::vector<std::string> Split(const std::string& sText, char cSeparator)
{
    std::vector<std::string> parts;
    size_t uiStart = 0;
    while (uiStart <= sText.size()) {
        const size_t uiEnd = sText.find(cSeparator, uiStart);
        parts.push_back(
            sText.substr(uiStart, uiEnd == std::string::npos ? std::string::npos : uiEnd - uiStart));
        if (uiEnd == std::string::npos) {
            break;
        }
        uiStart = uiEnd + 1;
    }
    return parts;
}

} // namespace

// ---- inbound ----

void CInboundTcpConnections::StartServer(TConfiguredLink& row)
{
    // A server entry that asks for TLS is not started. The row stays idle and the retry timer
    // leads back here, so the failure is reported again for as long as the entry is enabled and
    // registered.
    if (row.serverTls.bTls) {
        m_owner.ReportStartFailure(row, "No TLS layer for configured servers");
        m_owner.SetRowTimer(row, CConfigurationConnection::kRetryMs);
        return;
    }
    // Without a configured address a server listens on loopback only.
    uint32_t uiBind = htonl(INADDR_LOOPBACK);
    // inet_pton with AF_INET takes a dotted IPv4 address only, so a host name ends in the failure
    // branch. Its result is already in network byte order, like the loopback default above, and
    // needs no htonl.
    if (!row.sAddress.empty()) {
        in_addr address {};
        if (inet_pton(AF_INET, row.sAddress.c_str(), &address) != 1) {
            m_owner.ReportStartFailure(row, "Invalid address " + row.sAddress);
            m_owner.SetRowTimer(row, CConfigurationConnection::kRetryMs);
            return;
        }
        uiBind = address.s_addr;
    }
    CAsyncTcp64Error result;
    if (!m_engine.StartServer(this, 0, row.uiPort, row.uiHandle, row.uiConnectionType, row.bFlowControl,
            &uiBind, nullptr, &result, row.uiMaxAcceptSockets, row.uiMinAcceptSockets)) {
        row.uiHandle = 0;
        m_owner.ReportStartFailure(row, result.GetText());
        m_owner.SetRowTimer(row, CConfigurationConnection::kRetryMs);
        return;
    }
    // The listening socket gets a record of its own under the server's handle. It is the template
    // that IAsyncTcp64ServerAccepted copies for each accepted connection, and uiListening lets
    // OnInboundConnected check that the connection belongs to the row's current listener.
    row.uiState = TConfiguredLink::eConnected;
    TLinkConnection record;
    record.sName = row.sName;
    record.sAddress = row.sAddress;
    record.uiPort = row.uiPort;
    record.bFlowControl = row.bFlowControl;
    record.bServerSide = true;
    record.bListening = true;
    record.uiListening = row.uiHandle;
    record.pUser = row.pUser;
    record.bWatchdogStatusOff = row.bWatchdogStatusOff;
    m_connections[row.uiHandle] = std::move(record);
    // A retry still pending would set the running server's row to idle in OnTimer and start it a
    // second time.
    Timers::CTimers::GetInstance().KillTimer(TimerKey(row));
}

// Turns an accepted socket into a record and asks the owner whether to keep it. A handle whose
// listening record is gone, for example after StopListening, is aborted at once.
void CInboundTcpConnections::IAsyncTcp64ServerAccepted(uint32_t, uint32_t uiListening, uint32_t uiConnection)
{
    auto server = m_connections.find(uiListening);
    if (server == m_connections.end() || !server->second.bListening) {
        m_engine.AbortConnection(uiConnection, nullptr);
        return;
    }
    m_engine.AttachClient(uiConnection, this, 0, nullptr);
    TLinkConnection record = server->second;
    record.sAddress = m_engine.GetRemoteAddress(uiConnection);
    record.bPublicAddress = m_engine.IsPublicAddress(uiConnection);
    record.bListening = false;
    record.bConnected = true;
    record.uiListening = uiListening;
    // Copied by value, so that what the owner gets does not depend on the listening record staying
    // in the table while the user's callback runs.
    const TLinkConnection serverRecord = server->second;
    TLinkConnection& accepted = m_connections[uiConnection] = std::move(record);
    // The owner refused the connection. The record goes before the abort, so a close callback
    // finds none and no user hears of a connection that was never announced.
    if (!m_owner.OnInboundConnected(serverRecord, accepted, uiConnection)) {
        m_connections.erase(uiConnection);
        m_engine.AbortConnection(uiConnection, nullptr);
    }
}

void CInboundTcpConnections::IAsyncTcp64ClientClosed(
    uint32_t, uint32_t uiConnection, const char*, uint32_t, const CAsyncTcp64Error&)
{
    TLinkConnection record;
    if (!TakeRecord(m_connections, uiConnection, record)) {
        return;
    }
    // A listening record simply disappears from the table; only accepted connections are reported
    // as closed.
    if (record.bConnected && !record.bListening) {
        m_owner.OnClosed(record, uiConnection);
    }
}

void CInboundTcpConnections::IAsyncTcp64ClientData(
    uint32_t, uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength)
{
    DeliverData(m_connections, uiConnection, pData, uiLength);
}

// Changes the listening record and the accepted connections of that name alike. Unlike the
// outbound version it does not announce the connections that already exist through OnConnected.
void CInboundTcpConnections::AttachUser(const std::string& sName, IConfigurationConnection* pUser)
{
    for (auto& [uiConnection, record] : m_connections) {
        if (record.sName == sName) {
            record.pUser = pUser;
        }
    }
}

// Closes the accepted connections of a name if bClose is set, and takes the user away from
// whatever records of that name remain. With bClose false the connections stay open, but
// DeliverData drops their bytes from then on. The listening record is left to StopListening.
void CInboundTcpConnections::CloseByName(const std::string& sName, bool bClose, bool bNotify)
{
    // The handles are collected first, because TakeRecord erases entries and OnClosed runs user
    // code; either would upset a loop over the map itself.
    std::vector<uint32_t> toClose;
    for (auto& [uiConnection, record] : m_connections) {
        if (record.sName == sName && record.bConnected && !record.bListening && bClose) {
            toClose.push_back(uiConnection);
        }
    }
    for (const uint32_t uiConnection : toClose) {
        TLinkConnection record;
        // The OnClosed of an earlier connection may already have led to this one being closed.
        if (!TakeRecord(m_connections, uiConnection, record)) {
            continue;
        }
        if (bNotify) {
            m_owner.OnClosed(record, uiConnection);
        }
        m_engine.AbortConnection(uiConnection, nullptr);
    }
    for (auto& [uiConnection, record] : m_connections) {
        if (record.sName == sName) {
            record.pUser = nullptr;
        }
    }
}

// Ends listening only: connections already accepted under the name keep their records and stay
// open until CloseByName or the peer closes them.
void CInboundTcpConnections::StopListening(const std::string& sName)
{
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if (it->second.bListening && it->second.sName == sName) {
            m_engine.StopServer(it->first, nullptr);
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

bool CInboundTcpConnections::Send(
    uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength, CAsyncTcp64Error* pError)
{
    return m_engine.Send(uiConnection, pData, uiLength, nullptr, pError);
}

void CInboundTcpConnections::GetConnected(std::vector<TStatisticsConnection>& connections) const
{
    for (const auto& [uiConnection, record] : m_connections) {
        if (record.bConnected && !record.bListening) {
            connections.push_back(StatisticsOf(record, uiConnection));
        }
    }
}

// ---- outbound ----

void COutboundTcpConnections::Connect(TConfiguredLink& row)
{
    // The record is filled before the connect but stored after it, because the handle is its key.
    TLinkConnection record;
    record.clientTls = row.clientTls;
    record.sName = row.sName;
    record.sAddress = row.sAddress;
    record.uiPort = row.uiPort;
    record.bFlowControl = row.bFlowControl;
    record.pUser = row.pUser;
    record.bWatchdogStatusOff = row.bWatchdogStatusOff;
    // The row counts as closed while the connect is under way. Start does nothing in that state,
    // so a Register in the meantime cannot open a second connection; OnOutboundConnected moves the
    // row on to connected.
    row.uiState = TConfiguredLink::eClosed;
    CAsyncTcp64Error result;
    if (!m_engine.Connect(this, 0, row.sAddress.c_str(), row.uiPort, row.uiHandle, row.uiConnectionType,
            row.bFlowControl, nullptr, &result)) {
        // Nothing is reported here. The row stays closed until the timer fires, when OnTimer sets
        // it to idle, tries again and reports the state.
        row.uiHandle = 0;
        m_owner.SetRowTimer(row, CConfigurationConnection::kRetryMs);
        return;
    }
    m_connections[row.uiHandle] = std::move(record);
}

void COutboundTcpConnections::IAsyncTcp64ClientOutboundConnected(uint32_t, uint32_t uiConnection)
{
    auto it = m_connections.find(uiConnection);
    if (it == m_connections.end()) {
        return;
    }
    TLinkConnection& record = it->second;
    if (!record.clientTls.bTls) {
        record.bConnected = true;
        m_owner.OnOutboundConnected(record, uiConnection);
        return;
    }
    // The user hears of a TLS link once its handshake has completed.
    // Without a configured name the certificate must name the host or
    // address the link connected to.
    const TClientTlsSettings& tls = record.clientTls;
    const std::string& sCertificateName = tls.sCertificateName.empty() ? record.sAddress : tls.sCertificateName;
    if (!SslClientLayer::GetInstance().CreateInstance(uiConnection, this, tls.bUseClientCertificate,
            sCertificateName, tls.uiProtocolLevel, tls.bVerifyServerCertificate, record.uiLayer, true)) {
        // Copied first, because the reference dies with the erase. The record leaves the table
        // before the abort so that a close callback cannot report the same failure again.
        const TLinkConnection failed = record;
        m_connections.erase(it);
        m_engine.AbortConnection(uiConnection, nullptr);
        m_owner.OnConnectFailed(failed);
        return;
    }
    // From here on received bytes go to the TLS layer instead of the user. bTlsEstablished stays
    // false until OnEstablished, so that a close before then counts as a failed connect and not as
    // a lost connection.
    record.bTls = true;
    record.bConnected = true;
    record.bTlsEstablished = false;
}

// The handshake is complete, and only now does the row become connected and the user get
// OnConnected.
void COutboundTcpConnections::OnEstablished(uint32_t, uint32_t uiConnection)
{
    auto it = m_connections.find(uiConnection);
    if (it == m_connections.end()) {
        return;
    }
    it->second.bTlsEstablished = true;
    m_owner.OnOutboundConnected(it->second, uiConnection);
}

// Bytes that come out of the TLS layer. The way in is engine, IAsyncTcp64ClientData, RxData, then
// here and on to the user; the way out is Send, TxData, OnTransmit, engine.
void COutboundTcpConnections::OnData(uint32_t, uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength)
{
    DeliverData(m_connections, uiConnection, pData, uiLength);
}

// Hands the layer's bytes to the engine. A link without a record or without a user transmits
// nothing, so the user that Connect copied from the row has to be there before the link is
// established.
bool COutboundTcpConnections::OnTransmit(
    uint32_t, uint32_t uiConnection, CAsyncTcp64Error* pError, const uint8_t* pData, uint32_t uiLength)
{
    auto it = m_connections.find(uiConnection);
    if (it == m_connections.end() || it->second.pUser == nullptr) {
        return false;
    }
    return m_engine.Send(uiConnection, pData, uiLength, nullptr, pError);
}

// Leaves the record in the table. IAsyncTcp64ClientClosed takes it out, destroys the layer
// instance and decides whether the link was closed or never connected.
void COutboundTcpConnections::OnFailed(uint32_t, uint32_t uiConnection)
{
    m_engine.CloseConnection(uiConnection, nullptr);
}

void COutboundTcpConnections::IAsyncTcp64ClientOutboundConnectFailed(
    uint32_t, uint32_t uiConnection, const char*, uint32_t, const CAsyncTcp64Error&)
{
    TLinkConnection record;
    if (TakeRecord(m_connections, uiConnection, record)) {
        m_owner.OnConnectFailed(record);
    }
}

void COutboundTcpConnections::IAsyncTcp64ClientClosed(
    uint32_t, uint32_t uiConnection, const char*, uint32_t, const CAsyncTcp64Error&)
{
    TLinkConnection record;
    if (!TakeRecord(m_connections, uiConnection, record)) {
        return;
    }
    if (record.bTls) {
        SslClientLayer::GetInstance().DestroyInstance(record.uiLayer);
    }
    // A TLS link whose handshake never completed failed to connect.
    if (record.bConnected && (!record.bTls || record.bTlsEstablished)) {
        m_owner.OnClosed(record, uiConnection);
    } else {
        m_owner.OnConnectFailed(record);
    }
}

void COutboundTcpConnections::IAsyncTcp64ClientData(
    uint32_t, uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength)
{
    // For a TLS link these are raw bytes from the wire, which must pass through the layer first;
    // the user gets them from OnData.
    auto it = m_connections.find(uiConnection);
    if (it != m_connections.end() && it->second.bTls) {
        SslClientLayer::GetInstance().RxData(it->second.uiLayer, pData, uiLength);
        return;
    }
    DeliverData(m_connections, uiConnection, pData, uiLength);
}

// Gives a link that is already up to a user who registers late. The engine will not report the
// connect again, so OnConnected is called from here.
void COutboundTcpConnections::AttachUser(
    uint32_t uiConnection, IConfigurationConnection* pUser, bool bWatchdogStatusOff)
{
    auto it = m_connections.find(uiConnection);
    if (it == m_connections.end()) {
        return;
    }
    TLinkConnection& record = it->second;
    record.pUser = pUser;
    if (bWatchdogStatusOff) {
        m_engine.SetSuppressStatus(uiConnection, true);
    }
    if (pUser != nullptr) {
        pUser->OnConnected(uiConnection, record.sName, record.sAddress, record.uiPort, record.bFlowControl,
            record.uiUserValue);
    }
}

// Does nothing at all unless bClose is set: the link stays up and its record keeps its user. A
// link that is still connecting is aborted without a report, because OnClosed is only called for
// one that had connected.
void COutboundTcpConnections::Disconnect(uint32_t uiConnection, bool bClose, bool bNotify)
{
    TLinkConnection record;
    if (!bClose || !TakeRecord(m_connections, uiConnection, record)) {
        return;
    }
    if (record.bTls) {
        SslClientLayer::GetInstance().DestroyInstance(record.uiLayer);
    }
    // The owner is told before the abort, because its OnClosed may still ask the engine for the
    // peer identification of this handle.
    if (bNotify && record.bConnected) {
        m_owner.OnClosed(record, uiConnection);
    }
    m_engine.AbortConnection(uiConnection, nullptr);
}

// A TLS link sends through its layer, which calls back into OnTransmit, and the lock keeps the
// record in place meanwhile. The table is searched again here because the caller has released its
// lock since it found the handle. A handle that has gone in between falls through to the engine,
// whose result is returned.
bool COutboundTcpConnections::Send(
    uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength, CAsyncTcp64Error* pError)
{
    {
        CFrameworkLock lock;
        auto it = m_connections.find(uiConnection);
        if (it == m_connections.end() || !it->second.bTls) {
            return m_engine.Send(uiConnection, pData, uiLength, nullptr, pError);
        }
        std::string sError;
        if (SslClientLayer::GetInstance().TxData(it->second.uiLayer, pError, pData, uiLength, sError)) {
            return true;
        }
        if (pError != nullptr && !sError.empty()) {
            // The end of the layer's text says most.
            pError->SetSslError(sError.c_str() + (sError.size() > 149 ? sError.size() - 149 : 0));
        }
    }
    return false;
}

// A TLS link is listed from the start of its handshake, since bConnected is set before
// OnEstablished.
void COutboundTcpConnections::GetConnected(std::vector<TStatisticsConnection>& connections) const
{
    for (const auto& [uiConnection, record] : m_connections) {
        if (record.bConnected) {
            connections.push_back(StatisticsOf(record, uiConnection));
        }
    }
}

// ---- the configured connections ----

CConfigurationConnection& CConfigurationConnection::GetInstance()
{
    // The sender is constructed first and therefore destroyed last. The connection's destructor
    // runs Exit, which can still send reports while it closes links.
    static CFcrStatusSender sender;
    static CConfigurationConnection connection(CTcp::GetInstance(), &sender);
    return connection;
}

CConfigurationConnection::CConfigurationConnection(
    CAsyncTcp64& engine, IConfiguredStatusSender* pStatusSender)
    : m_engine(engine)
    , m_pStatusSender(pStatusSender)
{
}

// Harmless after an explicit Exit, which leaves m_bInitialised false so that a second one returns
// at once.
CConfigurationConnection::~CConfigurationConnection()
{
    Exit();
}

// Name, address and port together identify a row. The kind is not part of the key, so a server and
// a link with the same three values share one row.
CConfigurationConnection::TRowKey CConfigurationConnection::KeyOf(
    const std::string& sName, const std::string& sAddress, uint32_t uiPort)
{
    return TRowKey {sName, sAddress, uiPort};
}

TConfiguredLink* CConfigurationConnection::Find(
    const std::string& sName, const std::string& sAddress, uint32_t uiPort)
{
    auto it = m_rows.find(KeyOf(sName, sAddress, uiPort));
    return it == m_rows.end() ? nullptr : it->second.get();
}

// The pointer is good only until the row is erased, which a push or Exit can do once the lock
// taken here is released.
const TConfiguredLink* CConfigurationConnection::FindRow(
    const std::string& sName, const std::string& sAddress, uint32_t uiPort) const
{
    CFrameworkLock lock;
    auto it = m_rows.find(KeyOf(sName, sAddress, uiPort));
    return it == m_rows.end() ? nullptr : it->second.get();
}

TConfiguredLink* CConfigurationConnection::FindByTimerKey(uintptr_t uiKey)
{
    // The key is compared, not cast back to a pointer, so a key that belongs to no row gives null
    // instead of a stale pointer.
    for (auto& [key, pRow] : m_rows) {
        if (TimerKey(*pRow) == uiKey) {
            return pRow.get();
        }
    }
    return nullptr;
}

void CConfigurationConnection::SetRowTimer(const TConfiguredLink& row, uint32_t uiMs)
{
    Timers::CTimers::GetInstance().SetTimer(*this, TimerKey(row), uiMs, false);
}

// Copies the configured values only. User, state, handle, registration and peer identification are
// left alone, so it can be used on a new row and on a running one.
void CConfigurationConnection::Fill(
    TConfiguredLink& row, const CConfiguredLinkSettings& settings, const std::string& sSection)
{
    row.uiKind = settings.IsServer() ? TConfiguredLink::eServer : TConfiguredLink::eLink;
    row.sAddress = settings.sAddress;
    row.sName = settings.sName;
    row.uiPort = static_cast<uint32_t>(settings.iPort);
    row.bFlowControl = settings.iFlowControl != 0;
    row.uiConnectionType = settings.GetEngineConnectionType();
    row.bDisabled = settings.iDisable != 0;
    row.bWatchdogStatusOff = settings.iDisableWatchdogFcr != 0;
    row.bGuardOff = settings.iGuardOff != 0;
    row.uiMaxAcceptSockets = static_cast<uint32_t>(settings.iMaxAcceptSockets);
    row.uiMinAcceptSockets = static_cast<uint32_t>(settings.iMinAcceptSockets);
    row.clientTls = settings.GetClientTls();
    row.serverTls = settings.GetServerTls();
    row.sSection = sSection;
}

// The settings object has two jobs: the store fills it with one entry after another, and its
// address is the identity of the push registration. IPushServiceSetCreate turns that address back
// into the object, and Exit unregisters with it, so it has to be a member that lives as long as
// the registration.
void CConfigurationConnection::LoadSection(const std::string& sKey, CConfiguredLinkSettings& settings)
{
    Configuration::CConfigurationStore& store = Configuration::CConfigurationStore::GetInstance();
    for (bool bFound = store.FindFirst(sKey, settings); bFound; bFound = store.FindNext(settings)) {
        auto pRow = std::make_unique<TConfiguredLink>();
        Fill(*pRow, settings, settings.GetSectionName());
        // An entry with the same name, address and port as an earlier one replaces it. Init loads
        // servers, links and framework links in that order, so the last of these wins.
        m_rows[KeyOf(pRow->sName, pRow->sAddress, pRow->uiPort)] = std::move(pRow);
    }
    Configuration::CPushService::GetInstance().RegisterKey(
        sKey, this, reinterpret_cast<uintptr_t>(&settings));
}

void CConfigurationConnection::LoadMachines()
{
    Configuration::CConfigurationStore& store = Configuration::CConfigurationStore::GetInstance();
    std::vector<std::tuple<std::string, std::string, std::string>> values;
    std::string sSubKey;
    std::string sValueName;
    std::string sAbsoluteKey;
    Configuration::CConfigurationValue value;
    for (bool bFound = store.FindFirstValue(kMachinesKey, sSubKey, sValueName, value,
             Configuration::CConfigurationStore::eTreeRoot, &sAbsoluteKey);
         bFound; bFound = store.FindNextValue(sSubKey, sValueName, value, &sAbsoluteKey)) {
        values.emplace_back(sAbsoluteKey, sValueName, value.GetString());
    }
    for (const auto& [sKey, sName, sText] : values) {
        OnMachineValue(sKey, sName, sText, false);
    }
    // Later changes arrive at OnPushValue and end in the same OnMachineValue as the values loaded
    // above.
    Configuration::CPushService::GetInstance().RegisterValue(kMachinesKey, "", *this, 0);
}

bool CConfigurationConnection::Init()
{
    CFrameworkLock lock;
    if (m_bInitialised) {
        return true;
    }
    LoadSection(kServerSection, m_serverSettings);
    LoadSection(kLinkSection, m_linkSettings);
    LoadSection(kFrameworkLinkSection, m_frameworkLinkSettings);
    LoadMachines();
    // The timer under this object's own address belongs to no row; OnTimer answers it by reporting
    // the state of all rows.
    Timers::CTimers::GetInstance().SetTimer(*this, reinterpret_cast<uintptr_t>(this), kRetryMs, false);
    m_bInitialised = true;
    return true;
}

// Closes what the row has open, with notice to the user, and leaves it without a timer so that the
// caller can erase it. A row without a handle only loses its timer.
void CConfigurationConnection::TakeDown(TConfiguredLink& row, bool bStopListening)
{
    if (row.uiState != TConfiguredLink::eIdle && row.uiHandle != 0) {
        if (row.uiKind == TConfiguredLink::eServer) {
            if (bStopListening) {
                m_inbound.StopListening(row.sName);
            }
            m_inbound.CloseByName(row.sName, true, true);
        } else {
            m_outbound.Disconnect(row.uiHandle, true, true);
        }
    }
    // This comes last because the closing above can run through OnClosed, which arms a retry for a
    // registered row. Such a timer must not outlive a row that is about to be erased.
    Timers::CTimers::GetInstance().KillTimer(TimerKey(row));
}

void CConfigurationConnection::Exit()
{
    CFrameworkLock lock;
    if (!m_bInitialised) {
        return;
    }
    // Cleared first, so that an Exit called from a user's OnClosed returns at once. The statistics
    // objects go before the links do and therefore hear nothing of the closes below.
    m_bInitialised = false;
    Timers::CTimers::GetInstance().KillTimer(reinterpret_cast<uintptr_t>(this));
    m_statistics.clear();
    // Each round starts again at begin, because closing a row runs user callbacks and an iterator
    // kept across them could be stale. bRegistered is cleared beforehand so that OnClosed leaves
    // the row idle instead of arming a retry.
    while (!m_rows.empty()) {
        auto it = m_rows.begin();
        TConfiguredLink& row = *it->second;
        row.bRegistered = false;
        TakeDown(row, true);
        m_rows.erase(KeyOf(row.sName, row.sAddress, row.uiPort));
    }
    Configuration::CPushService& pushService = Configuration::CPushService::GetInstance();
    // The sections were registered under the addresses of their settings objects, the machine
    // values under this object's interface, so both kinds have to be taken back.
    for (CConfiguredLinkSettings* pSettings :
        {&m_serverSettings, &m_linkSettings, &m_frameworkLinkSettings}) {
        pushService.Unregister(reinterpret_cast<uintptr_t>(pSettings), false, std::string());
    }
    pushService.Unregister(static_cast<Configuration::IPushService&>(*this));
    m_registrations.clear();
}

void CConfigurationConnection::Start(TConfiguredLink& row)
{
    // A connected row only gets the user attached, an idle one is opened, and a closed one is left
    // alone: it is either connecting or waiting for its timer, which sets it to idle before it
    // calls Start.
    const bool bServer = row.uiKind == TConfiguredLink::eServer;
    switch (row.uiState) {
    case TConfiguredLink::eConnected:
        if (bServer) {
            m_inbound.AttachUser(row.sName, row.pUser);
        } else {
            m_outbound.AttachUser(row.uiHandle, row.pUser, row.bWatchdogStatusOff);
        }
        break;
    case TConfiguredLink::eIdle:
        if (bServer) {
            m_inbound.StartServer(row);
        } else {
            m_outbound.Connect(row);
        }
        break;
    default:
        break;
    }
}

// Returns true when at least one enabled row has the name, which does not mean that it is
// connected or that its start succeeded. Disabled rows take the user as well, so that a later push
// can enable them.
bool CConfigurationConnection::Register(const std::string& sName, IConfigurationConnection* pUser)
{
    CFrameworkLock lock;
    bool bStarted = false;
    // Starting a row can call back into the user, so the rows are picked out before the first one
    // is started.
    std::vector<TConfiguredLink*> rows;
    for (auto& [key, pRow] : m_rows) {
        if (pRow->sName == sName) {
            rows.push_back(pRow.get());
        }
    }
    for (TConfiguredLink* pRow : rows) {
        pRow->pUser = pUser;
        pRow->bRegistered = true;
        if (!pRow->bDisabled) {
            Start(*pRow);
            bStarted = true;
        }
        ReportState(*pRow);
    }
    // Kept even when no row has the name. An entry that is pushed later finds its user here.
    m_registrations[sName] = pUser;
    return bStarted;
}

// A server stops listening whatever the flags say. A connected link stays up when bStop is false
// and is handed to the next user who registers. Otherwise bClose decides whether connections are
// closed and bNotify whether the user hears of it. Returns whether a row has the name.
bool CConfigurationConnection::Unregister(const std::string& sName, bool bStop, bool bClose, bool bNotify)
{
    CFrameworkLock lock;
    bool bFound = false;
    std::vector<TConfiguredLink*> rows;
    for (auto& [key, pRow] : m_rows) {
        if (pRow->sName == sName) {
            rows.push_back(pRow.get());
        }
    }
    for (TConfiguredLink* pRow : rows) {
        bFound = true;
        TConfiguredLink& row = *pRow;
        // Cleared before the closing, so that OnClosed sets the row to idle and arms no retry.
        row.bRegistered = false;
        Timers::CTimers::GetInstance().KillTimer(TimerKey(row));
        // A closed row would be passed over by Start at the next Register; an idle one is opened.
        if (row.uiState != TConfiguredLink::eConnected) {
            row.uiState = TConfiguredLink::eIdle;
        }
        const bool bServer = row.uiKind == TConfiguredLink::eServer;
        if (bStop || row.uiState != TConfiguredLink::eConnected) {
            if (!bNotify) {
                row.pUser = nullptr;
            }
            if (bServer) {
                m_inbound.CloseByName(sName, bClose, bNotify);
            } else if (row.uiHandle != 0) {
                m_outbound.Disconnect(row.uiHandle, bClose, bNotify);
                if (bClose) {
                    row.uiHandle = 0;
                    row.uiState = TConfiguredLink::eIdle;
                }
            }
            row.pUser = nullptr;
        }
        if (bServer) {
            m_inbound.StopListening(sName);
            row.uiHandle = 0;
            row.uiState = TConfiguredLink::eIdle;
        }
    }
    m_registrations.erase(sName);
    return bFound;
}

bool CConfigurationConnection::Send(
    uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength, CAsyncTcp64Error* pError)
{
    bool bInbound = false;
    bool bOutbound = false;
    {
        // The tables are read under the lock; the send itself needs none.
        CFrameworkLock lock;
        bInbound = m_inbound.OwnsConnection(uiConnection);
        bOutbound = !bInbound && m_outbound.OwnsConnection(uiConnection);
    }
    if (bInbound) {
        return m_inbound.Send(uiConnection, pData, uiLength, pError);
    }
    if (bOutbound) {
        return m_outbound.Send(uiConnection, pData, uiLength, pError);
    }
    // Neither table has the handle, for example because the connection has closed since.
    if (pError != nullptr) {
        pError->Set(CAsyncTcp64Error::eInvalidHandle, 0);
    }
    return false;
}

// Takes ownership until Exit. The new object hears only of connections made from now on; those
// already up can be read with GetConnected.
void CConfigurationConnection::AddStatistics(
    std::unique_ptr<CConfigurationConnectionSignalingStatistics> pStatistics)
{
    CFrameworkLock lock;
    m_statistics.push_back(std::move(pStatistics));
}

bool CConfigurationConnection::GetStatistics(
    uint32_t uiConnection, uint64_t& ui64Received, uint64_t& ui64Sent)
{
    return m_engine.GetStatistics(uiConnection, ui64Received, ui64Sent, nullptr);
}

// Appends to both lists without emptying them first, and takes no lock of its own, so it relies on
// the caller for that.
void CConfigurationConnection::GetConnected(
    std::vector<TStatisticsConnection>& inbound, std::vector<TStatisticsConnection>& outbound)
{
    m_inbound.GetConnected(inbound);
    m_outbound.GetConnected(outbound);
}

// Decides whether an accepted connection is kept; on false the caller aborts it. The row is looked
// up with the server's record, because the accepted one already carries the remote address. The
// handle comparison turns away a connection from a listener that the row has since replaced.
bool CConfigurationConnection::OnInboundConnected(
    const TLinkConnection& server, TLinkConnection& accepted, uint32_t uiConnection)
{
    TConfiguredLink* pRow = Find(server.sName, server.sAddress, server.uiPort);
    // Only a registered server's connections are taken.
    if (pRow == nullptr || pRow->uiHandle != server.uiListening || !pRow->bRegistered
        || pRow->pUser == nullptr) {
        return false;
    }
    // Set before OnConnected, so that the record already has its user when the first data arrives.
    accepted.pUser = pRow->pUser;
    accepted.bFlowControl = pRow->bFlowControl;
    if (pRow->bWatchdogStatusOff) {
        m_engine.SetSuppressStatus(uiConnection, true);
    }
    pRow->pUser->OnConnected(uiConnection, accepted.sName, accepted.sAddress, accepted.uiPort,
        accepted.bFlowControl, accepted.uiUserValue);
    for (const auto& pStatistics : m_statistics) {
        pStatistics->OnConnectionAdded(StatisticsOf(accepted, uiConnection), eInbound);
    }
    return true;
}

void CConfigurationConnection::OnOutboundConnected(TLinkConnection& record, uint32_t uiConnection)
{
    TConfiguredLink* pRow = Find(record.sName, record.sAddress, record.uiPort);
    if (pRow == nullptr) {
        return;
    }
    pRow->uiState = TConfiguredLink::eConnected;
    pRow->uiHandle = uiConnection;
    // The user may have changed while the connect was under way. Start ignores a closed row, so a
    // user who registered in that time is picked up here.
    record.pUser = pRow->pUser;
    if (pRow->bRegistered && pRow->pUser != nullptr) {
        if (pRow->bWatchdogStatusOff) {
            m_engine.SetSuppressStatus(uiConnection, true);
        }
        pRow->pUser->OnConnected(uiConnection, record.sName, record.sAddress, record.uiPort,
            record.bFlowControl, record.uiUserValue);
        for (const auto& pStatistics : m_statistics) {
            pStatistics->OnConnectionAdded(StatisticsOf(record, uiConnection), eOutbound);
        }
    }
    ReportState(*pRow);
    // A retry left over would set the live link to idle in OnTimer and connect it again.
    Timers::CTimers::GetInstance().KillTimer(TimerKey(*pRow));
}

void CConfigurationConnection::OnConnectFailed(const TLinkConnection& record)
{
    TConfiguredLink* pRow = Find(record.sName, record.sAddress, record.uiPort);
    if (pRow == nullptr) {
        return;
    }
    // The state stays closed until the timer fires. A row that is no longer registered is not
    // tried again.
    if (pRow->bRegistered) {
        pRow->uiHandle = 0;
        SetRowTimer(*pRow, kRetryMs);
    }
    ReportState(*pRow);
}

void CConfigurationConnection::OnClosed(const TLinkConnection& record, uint32_t uiConnection)
{
    // An accepted connection never stands for its server's row.
    TConfiguredLink* pRow = record.bServerSide ? nullptr : Find(record.sName, record.sAddress, record.uiPort);
    const uint32_t uiDirection = record.bServerSide ? eInbound : eOutbound;
    // Accepted connections and links whose row has been erased have no state to update; their user
    // and the statistics are still told.
    if (pRow == nullptr) {
        if (record.pUser != nullptr) {
            for (const auto& pStatistics : m_statistics) {
                pStatistics->OnConnectionRemoved(StatisticsOf(record, uiConnection), uiDirection);
            }
            record.pUser->OnClosed(record.uiUserValue, uiConnection, record.sName, record.sAddress,
                record.uiPort, record.bFlowControl);
        }
        return;
    }
    // State and handle are updated before the user's OnClosed, so that code called from there does
    // not take the link for a live one.
    pRow->uiState = TConfiguredLink::eClosed;
    pRow->uiHandle = 0;
    // Fetched once per row, at its first close, and kept for SendReport, which uses it to name the
    // other side.
    if (!pRow->bPeerFetched) {
        pRow->bPeerFetched = true;
        m_engine.GetPeerIdentification(uiConnection, pRow->peer);
    }
    for (const auto& pStatistics : m_statistics) {
        pStatistics->OnConnectionRemoved(StatisticsOf(record, uiConnection), uiDirection);
    }
    if (record.pUser != nullptr) {
        record.pUser->OnClosed(record.uiUserValue, uiConnection, record.sName, record.sAddress, record.uiPort,
            record.bFlowControl);
    }
    // The user's OnClosed may have led to the row being erased, so the old pointer cannot be used
    // any more.
    pRow = Find(record.sName, record.sAddress, record.uiPort);
    if (pRow == nullptr) {
        return;
    }
    // A registered row is opened again after kRetryMs. Any other becomes idle and waits for the
    // next Register.
    if (pRow->bRegistered) {
        SetRowTimer(*pRow, kRetryMs);
    } else {
        pRow->uiState = TConfiguredLink::eIdle;
    }
    ReportState(*pRow);
}

void CConfigurationConnection::OnTimer(uintptr_t uiKey)
{
    if (uiKey == reinterpret_cast<uintptr_t>(this)) {
        for (auto& [key, pRow] : m_rows) {
            ReportState(*pRow);
        }
        return;
    }
    TConfiguredLink* pRow = FindByTimerKey(uiKey);
    if (pRow == nullptr) {
        return;
    }
    if (!pRow->bDisabled) {
        // Idle is the state in which Start opens a row. Setting bRegistered matters for an entry
        // that was pushed while disabled: it holds its user but not the flag, and when a later
        // push enables it, this is where it becomes registered.
        pRow->uiState = TConfiguredLink::eIdle;
        pRow->bRegistered = true;
        Start(*pRow);
    }
    ReportState(*pRow);
}

// The identity is the address of one of the three settings members, so the new record is of the
// same kind, server or link. Every record made here is a CConfiguredLinkSettings, which the casts
// in the other push callbacks depend on; IPushServiceSetRelease deletes it.
Configuration::CConfigItemList* CConfigurationConnection::IPushServiceSetCreate(
    uintptr_t uiIdentity, const std::string&)
{
    return new CConfiguredLinkSettings(
        reinterpret_cast<const CConfiguredLinkSettings*>(uiIdentity)->IsServer());
}

void CConfigurationConnection::IPushServiceSetRelease(
    uintptr_t, const std::string&, Configuration::CConfigItemList* pRecord)
{
    delete static_cast<CConfiguredLinkSettings*>(pRecord);
}

void CConfigurationConnection::IPushServiceSetChange(uintptr_t, const std::string& sKey,
    const Configuration::CConfigItemList* pOld, const Configuration::CConfigItemList& newRecord)
{
    const auto& settings = static_cast<const CConfiguredLinkSettings&>(newRecord);
    if (pOld != nullptr) {
        const auto& old = static_cast<const CConfiguredLinkSettings&>(*pOld);
        const TClientTlsSettings oldClient = old.GetClientTls();
        const TClientTlsSettings newClient = settings.GetClientTls();
        const TServerTlsSettings oldServer = old.GetServerTls();
        const TServerTlsSettings newServer = settings.GetServerTls();
        // A change to the row's key, its connection type or one of these TLS settings cannot be
        // applied to an existing row. The old row is taken down and erased, and a new one is built
        // below. With the port changed from 5060 to 5061, the row under 5060 goes, the search
        // under 5061 finds none, and the new row gets its user from m_registrations.
        const bool bMoved = old.sName != settings.sName || old.sAddress != settings.sAddress
            || old.iPort != settings.iPort
            || old.GetEngineConnectionType() != settings.GetEngineConnectionType()
            || oldClient.bTls != newClient.bTls || oldClient.uiProtocolLevel != newClient.uiProtocolLevel
            || oldClient.bUseClientCertificate != newClient.bUseClientCertificate
            || oldClient.bVerifyServerCertificate != newClient.bVerifyServerCertificate
            || oldServer.bTls != newServer.bTls || oldServer.sCertificateName != newServer.sCertificateName
            || oldServer.bEnforceTrusted != newServer.bEnforceTrusted;
        if (bMoved) {
            if (TConfiguredLink* pOldRow = Find(old.sName, old.sAddress, static_cast<uint32_t>(old.iPort))) {
                TakeDown(*pOldRow, true);
                m_rows.erase(KeyOf(old.sName, old.sAddress, static_cast<uint32_t>(old.iPort)));
            }
        }
    }
    const uint32_t uiPort = static_cast<uint32_t>(settings.iPort);
    if (TConfiguredLink* pRow = Find(settings.sName, settings.sAddress, uiPort)) {
        TConfiguredLink& row = *pRow;
        IConfigurationConnection* pUser = row.pUser;
        const uint32_t uiState = row.uiState;
        const uint32_t uiHandle = row.uiHandle;
        Fill(row, settings, sKey);
        row.pUser = pUser;
        row.uiState = uiState;
        row.uiHandle = uiHandle;
        // A row without a handle, such as one that has just been enabled, has nothing to close.
        // The timer makes OnTimer start it with the new settings.
        if (!row.bDisabled && row.pUser != nullptr) {
            SetRowTimer(row, 1);
        }
        if (row.uiHandle != 0) {
            // The entry restarts with its new settings; a closed link comes back by its retry timer.
            TakeDown(row, true);
            row.uiHandle = 0;
            if (row.uiKind == TConfiguredLink::eServer) {
                row.uiState = TConfiguredLink::eIdle;
                if (!row.bDisabled && row.pUser != nullptr) {
                    SetRowTimer(row, 1);
                }
            }
        }
        return;
    }
    auto pRow = std::make_unique<TConfiguredLink>();
    Fill(*pRow, settings, sKey);
    // The name may have been registered before this entry existed, or with a row that was erased
    // above.
    auto registration = m_registrations.find(pRow->sName);
    if (registration != m_registrations.end()) {
        pRow->pUser = registration->second;
    }
    // The reference stays valid after the move below, because only the ownership passes to the map
    // and the row itself does not move.
    TConfiguredLink& row = *pRow;
    m_rows[KeyOf(row.sName, row.sAddress, row.uiPort)] = std::move(pRow);
    if (row.pUser != nullptr) {
        // A disabled entry keeps the user but is not marked as registered; OnTimer does that once
        // a push has enabled it.
        if (!row.bDisabled) {
            row.bRegistered = true;
            Start(row);
        }
        ReportState(row);
    }
}

// Connections of the entry are closed with notice to their user before the row goes. The
// registration stays in m_registrations, so the same entry finds its user again if it is pushed
// once more.
void CConfigurationConnection::IPushServiceSetDelete(
    uintptr_t, const std::string&, const Configuration::CConfigItemList& old)
{
    const auto& settings = static_cast<const CConfiguredLinkSettings&>(old);
    const uint32_t uiPort = static_cast<uint32_t>(settings.iPort);
    if (TConfiguredLink* pRow = Find(settings.sName, settings.sAddress, uiPort)) {
        TakeDown(*pRow, true);
        m_rows.erase(KeyOf(settings.sName, settings.sAddress, uiPort));
    }
}

void CConfigurationConnection::OnPushValue(std::string_view sKey, std::string_view sValueName,
    const Configuration::CConfigurationValue& value, bool bDeleted)
{
    std::string sName(sValueName);
    // OnMachineValue compares value names in lower case and lowers the key itself, but not the
    // name.
    Configuration::LowerKey(sName);
    OnMachineValue(std::string(sKey), sName, value.GetString(), bDeleted);
}

void CConfigurationConnection::OnMachineValue(
    const std::string& sKey, const std::string& sValueName, const std::string& sText, bool bDeleted)
{
    std::string sLowerKey = sKey;
    Configuration::LowerKey(sLowerKey);
    const std::string sPrefix = std::string(kMachinesKey) + "\\";
    if (sValueName == "ipaddresses") {
        // The machine is the last part of the key: "\tooling\machines\desk-pc" gives "desk-pc".
        const std::string sMachine = sLowerKey.substr(sLowerKey.rfind('\\') + 1);
        // A new list replaces the machine's old one. If "a;b" is followed by "b", then "a" must no
        // longer lead to this machine, so the old pairs leave both tables before the new ones are
        // added. A deletion instead removes the addresses named in the deleted text.
        if (!bDeleted) {
            for (auto it = m_machines.begin(); it != m_machines.end();) {
                if (it->first == sMachine) {
                    m_machineByAddress.erase(it->second);
                    it = m_machines.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const std::string& sAddress : Split(sText, ';')) {
            if (sAddress.empty()) {
                continue;
            }
            if (bDeleted) {
                m_machineByAddress.erase(sAddress);
                m_machines.erase({sMachine, sAddress});
            } else {
                m_machineByAddress[sAddress] = sMachine;
                m_machines.insert({sMachine, sAddress});
            }
        }
    } else if (sValueName == "ports") {
        if (!Configuration::StartsWith(sLowerKey, sPrefix)) {
            return;
        }
        // What follows the prefix must be machine, application and a numeric instance. The key
        // "\tooling\machines\desk-pc\app\2" with the text "5060;5061" maps both ports of desk-pc
        // to application app, instance 2. Keys of another depth are ignored.
        const std::vector<std::string> parts = Split(sLowerKey.substr(sPrefix.size()), '\\');
        if (parts.size() != 3 || parts[0].empty() || parts[1].empty() || parts[2].empty()
            || parts[2].find_first_not_of("0123456789") != std::string::npos) {
            return;
        }
        const std::string& sMachine = parts[0];
        if (!bDeleted) {
            std::erase_if(
                m_applicationPorts, [&](const auto& entry) { return entry.first.first == sMachine; });
        }
        for (const std::string& sPort : Split(sText, ';')) {
            // With nine digits at most the largest value is 999999999, which fits into uint32_t,
            // and std::stoul cannot throw. Parts that are empty or not a number are skipped and
            // the rest of the list still counts.
            if (sPort.empty() || sPort.find_first_not_of("0123456789") != std::string::npos
                || sPort.size() > 9) {
                continue;
            }
            const auto key = std::make_pair(sMachine, static_cast<uint32_t>(std::stoul(sPort)));
            if (bDeleted) {
                m_applicationPorts.erase(key);
            } else {
                m_applicationPorts[key] = {parts[1], std::stoi(parts[2])};
            }
        }
    }
}

// The address must match the configured text exactly. When it is unknown, sMachine is left as it
// was.
bool CConfigurationConnection::FindMachine(const std::string& sAddress, std::string& sMachine) const
{
    CFrameworkLock lock;
    auto it = m_machineByAddress.find(sAddress);
    if (it == m_machineByAddress.end()) {
        return false;
    }
    sMachine = it->second;
    return true;
}

// Expects the machine in lower case, as FindMachine returns it, because the table is built from
// lowered keys.
bool CConfigurationConnection::FindApplication(
    const std::string& sMachine, uint32_t uiPort, std::string& sApplication, int32_t& iInstance) const
{
    CFrameworkLock lock;
    auto it = m_applicationPorts.find({sMachine, uiPort});
    if (it == m_applicationPorts.end()) {
        return false;
    }
    sApplication = it->second.first;
    iInstance = it->second.second;
    return true;
}

const char* CConfigurationConnection::StateName(uint32_t uiState)
{
    switch (uiState) {
    case TConfiguredLink::eIdle:
        return "Idle";
    case TConfiguredLink::eConnected:
        return "Connected";
    case TConfiguredLink::eClosed:
        return "Closed";
    default:
        return "Unknown";
    }
}

// Works out whom a report concerns. The identification fetched from the peer comes first; without
// it the row's address is looked up in the machine table, and then machine and port in the
// application table. What stays unknown is sent as a null computer or as instance -1.
void CConfigurationConnection::SendReport(CStatusMessage& message, const TConfiguredLink* pConcerning)
{
    if (m_pStatusSender == nullptr) {
        return;
    }
    if (pConcerning == nullptr) {
        m_pStatusSender->SendStatusMessage(message, nullptr, 0, -1);
        return;
    }
    const TConfiguredLink& row = *pConcerning;
    if (row.peer.bKnown) {
        // An instance number of -1 means that the peer's instance text is used instead; std::atoi
        // makes 0 of a text that is not a number.
        const int32_t iInstance
            = row.peer.iInstance != -1 ? row.peer.iInstance : std::atoi(row.peer.sInstance.c_str());
        m_pStatusSender->SendStatusMessage(message, row.peer.sHostName.c_str(), row.peer.iProcess, iInstance);
        return;
    }
    std::string sMachine;
    int32_t iInstance = -1;
    auto machine = m_machineByAddress.find(row.sAddress);
    if (machine != m_machineByAddress.end()) {
        sMachine = machine->second;
        auto application = m_applicationPorts.find({sMachine, row.uiPort});
        if (application != m_applicationPorts.end()) {
            iInstance = application->second.second;
        }
    }
    m_pStatusSender->SendStatusMessage(message, sMachine.empty() ? nullptr : sMachine.c_str(), 0, iInstance);
}

// Passes the row along, so that the report names the machine at the other end, unlike the reports
// sent with a null pConcerning.
void CConfigurationConnection::Send1390(const TConfiguredLink& row, int32_t iType, const std::string& sText)
{
    CStatusMessage message = EntryMessage(row, kStatusState, iType);
    message.AddString(1043, sText);
    SendReport(message, &row);
}

void CConfigurationConnection::ReportStartFailure(const TConfiguredLink& row, const std::string& sError)
{
    // Sent without a concerning peer, because a server that fails to start is a matter of this
    // process alone. bGuardOff is not consulted here, so such a failure is reported even for a row
    // that ReportState passes over.
    CStatusMessage message = EntryMessage(row, kStatusState, CStatusMessage::eUnattended);
    message.AddString(1043, sError);
    SendReport(message, nullptr);
}

void CConfigurationConnection::ReportState(const TConfiguredLink& row)
{
    if (row.bGuardOff) {
        return;
    }
    const auto send = [&](int32_t iCode, int32_t iType) {
        CStatusMessage message = EntryMessage(row, iCode, iType);
        SendReport(message, nullptr);
    };
    // The state is sent as ok next to the error for the enabled code, so a disabled entry shows as
    // disabled and not as broken too.
    if (row.bDisabled) {
        send(kStatusState, CStatusMessage::eOk);
        send(kStatusEnabled, CStatusMessage::eError);
        return;
    }
    send(kStatusEnabled, CStatusMessage::eOk);
    const bool bServer = row.uiKind == TConfiguredLink::eServer;
    std::string sText;
    // Only a row that is both registered and connected turns this into ok.
    int32_t iType = CStatusMessage::eError;
    if (row.bRegistered) {
        const char* pszWhat = bServer ? "server" : "connection";
        switch (row.uiState) {
        case TConfiguredLink::eIdle:
            sText = std::string("State[Idle]. Application did register for this ") + pszWhat
                + ", but state is Idle.";
            break;
        case TConfiguredLink::eConnected:
            sText = std::string("State[Connected]. Application did register for this ") + pszWhat
                + (bServer ? ", and the server is up." : ", and the connection is up.");
            iType = CStatusMessage::eOk;
            break;
        default:
            sText = std::string("State[Closed]. Application did register for this ") + pszWhat
                + (bServer ? ", but server is down." : ", but connection is down.");
            break;
        }
    } else if (row.sSection.compare(0, 18, "\\zeq.ng.framework\\") == 0) {
        // Rows without a registration are described only if their section begins with the 18
        // characters compared above. For the others sText stays empty and no state report follows.
        sText = std::string("State{") + StateName(row.uiState)
            + "}. Application is not registered (anymore) for this "
            + (bServer ? "Server connection." : "connection.");
    }
    // Servers compose their state but report it only through failures.
    if (!sText.empty() && !bServer) {
        Send1390(row, iType, sText);
    }
}

} // namespace Zeq::Ng::Connections
