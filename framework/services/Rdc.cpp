/*
 * Keeps two tables: connections, one per accepted link, and pending queries keyed by wire message
 * id. OnLinkUp fills the first; SendQuery picks a connection from it and files a query with a
 * timer. Whichever of OnLinkData, OnTimer or CancelQueries reaches a query first takes it out of
 * the map, so its callback runs at most once. The single m_message is reused for sending and
 * receiving, so its content lasts only until the next send or decode.
 */
#include "framework/services/Rdc.h"


#include <algorithm>

namespace Zeq::Ng::Rdc {

const char* CRdcNgMessage::MessageTypeName(EMessageType eType)
{
    switch (eType) {
    case mtSetup:
        return "mtSetup";
    case mtQuery:
        return "mtQuery";
    case mtResponse:
        return "mtResponse";
    case mtClose:
        return "mtClose";
    }
    // Reached by a value outside the enum, such as 5, so the caller gets a printable name and not
    // null.
    return "Unknown";
}

CRdcNgMessage::CMessageType::CMessageType()
{
    Messaging::CEnumField<EMessageType>::SetNameFunction(&MessageTypeName);
}

CRdc::CRdc(const TRdcServices& services)
    : m_services(services)
    , m_name(services.pLinks, *this)
{
}

CRdc::~CRdc()
{
    // Exit returns at once when not initialised, so an earlier explicit Exit does no harm here.
    Exit();
}

bool CRdc::Init()
{
    if (m_bInitialised) {
        return false;
    }
    m_bInitialised = true;
    // An empty result leaves m_iLoadBalance as it was, which is 1 on a first Init.
    if (const auto loadBalance
        = m_name.StartFromSettings(m_services.pStore, m_services.pPush, *this, kSection, "loadbalance")) {
        m_iLoadBalance = *loadBalance;
    }
    return true;
}

void CRdc::Exit()
{
    if (!m_bInitialised) {
        return;
    }
    // Two nulls match every query, so all timers are killed and no callback runs during shutdown.
    CancelQueries(nullptr, nullptr);
    m_bInitialised = false;
    if (m_services.pPush != nullptr) {
        m_services.pPush->Unregister(*this);
    }
    m_name.Stop();
}

void CRdc::RemoveListener(IRdcListener& listener)
{
    // Removes every entry of this listener, so one added twice goes with a single call; an unknown
    // one changes nothing.
    std::erase(m_listeners, &listener);
}

// The pointer goes into a vector, so it holds only until a connection is added or erased. Null
// means the link has gone.
CRdc::TConnection* CRdc::FindConnection(Connections::TLinkHandle link)
{
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
        [link](const TConnection& connection) { return connection.link == link; });
    return it == m_connections.end() ? nullptr : &*it;
}

void CRdc::OnLinkUp(Connections::TLinkHandle link, const std::string& sConnectionName, const std::string& sAddress,
    uint32_t uiPort)
{
    // A link refused here gets no entry, so SendQuery cannot pick it and listeners hear neither
    // its start nor its end.
    if (!AcceptTrustedLink(*m_services.pLinks, link, "RDC", sAddress, uiPort)) {
        return;
    }
    // The values follow TConnection's field order: the address becomes sRemoteName and the port
    // uiLinkNumber.
    m_connections.push_back({sAddress, uiPort, link, sConnectionName, 0, 0});
    m_message.Clear();
    m_message.messageType.SetPresent(true);
    m_message.messageType.eMessageType.Set(CRdcNgMessage::mtSetup);
    m_message.processName.SetPresent(true);
    m_message.processName.sProcessName.Set(m_services.sApplicationName);
    m_message.Encode();
    m_services.pLinks->Send(link, m_message.GetEncodedData(), m_message.GetEncodedLength());
    // Loops over a copy, because a listener may add or remove listeners during the call, which
    // would invalidate iterators into m_listeners.
    for (IRdcListener* pListener : std::vector<IRdcListener*>(m_listeners)) {
        pListener->OnServerConnected(link, sConnectionName, sAddress, uiPort);
    }
}

// Queries already sent to this server stay pending until they time out or are cancelled, as only
// the connection entry is removed.
void CRdc::OnLinkDown(Connections::TLinkHandle link, const std::string&)
{
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
        [link](const TConnection& connection) { return connection.link == link; });
    if (it == m_connections.end()) {
        return;
    }
    // Copied before the erase, since listeners still need the names and by then must see the list
    // without this server.
    const TConnection gone = *it;
    m_connections.erase(it);
    for (IRdcListener* pListener : std::vector<IRdcListener*>(m_listeners)) {
        pListener->OnServerGone(link, gone.sLinkName, gone.sRemoteName, gone.uiLinkNumber);
    }
}

bool CRdc::SendQuery(const uint8_t* pEndPoint, uint32_t uiLength, IRdcQueryCallback* pCallback, uintptr_t uiContext,
    bool bHasRequesterId, uint32_t uiRequesterId, uint32_t uiTimeoutMs)
{
    if (!m_bInitialised || m_connections.empty()) {
        return false;
    }
    // The counter moves on even if the send fails, so with two servers successive calls use places
    // 0, 1, 0 and a retry goes to the other one.
    const TConnection& connection = m_connections[m_uiRoundRobin++ % m_connections.size()];
    // A wire id no pending query has; 0 is never used.
    while (m_uiNextMessageId == 0 || m_queries.count(m_uiNextMessageId) != 0) {
        ++m_uiNextMessageId;
    }
    const uint32_t uiMessageId = m_uiNextMessageId++;
    m_message.Clear();
    m_message.messageType.SetPresent(true);
    m_message.messageType.eMessageType.Set(CRdcNgMessage::mtQuery);
    m_message.processName.SetPresent(true);
    m_message.processName.sProcessName.Set(m_services.sApplicationName);
    m_message.messageId.SetPresent(true);
    m_message.messageId.uiMessageId.Set(uiMessageId);
    m_message.endPointMessage.SetPresent(true);
    m_message.endPointMessage.cEndPointMessage.SetData(pEndPoint, uiLength, true);
    m_message.Encode();
    // The query is filed only after a successful send, so on failure there is no timer to kill and
    // the callback will not run; false is the caller's only notice.
    if (m_services.pLinks->Send(connection.link, m_message.GetEncodedData(), m_message.GetEncodedLength())
        != Connections::ESendResult::eSent) {
        m_services.pLinks->CloseConnection(connection.link);
        return false;
    }
    auto pQuery = std::make_unique<TQuery>();
    pQuery->pCallback = pCallback;
    pQuery->uiContext = uiContext;
    pQuery->uiMessageId = uiMessageId;
    pQuery->bHasRequesterId = bHasRequesterId;
    pQuery->uiRequesterId = uiRequesterId;
    pQuery->link = connection.link;
    // Keyed by the message id: an answer that removes the query leaves nothing for the timer to reach.
    m_services.pTimers->SetTimer(uiTimeoutMs, *this, uiMessageId, pQuery->timer);
    // Comes last because the move empties pQuery, whose timer field SetTimer needs.
    m_queries[uiMessageId] = std::move(pQuery);
    return true;
}

// A filter that is given must match, and both must match when both are given. The context comes by
// pointer so that 0 can be a value to look for. No callback is told.
void CRdc::CancelQueries(IRdcQueryCallback* pCallback, const uintptr_t* puiContext)
{
    for (auto it = m_queries.begin(); it != m_queries.end();) {
        const TQuery& query = *it->second;
        const bool bMatch = (pCallback == nullptr || query.pCallback == pCallback)
            && (puiContext == nullptr || query.uiContext == *puiContext);
        if (!bMatch) {
            ++it;
            continue;
        }
        if (query.timer != 0) {
            m_services.pTimers->KillTimer(query.timer);
        }
        it = m_queries.erase(it);
    }
}

// Puts the requester's id in place of the wire id: a query sent as wire id 3 for requester 503 is
// delivered with 503. Without a requester id the field is marked absent. The caller must have
// filled or cleared m_message first.
void CRdc::Deliver(TQuery& query, uint32_t uiOutcome)
{
    m_message.messageId.SetPresent(query.bHasRequesterId);
    m_message.messageId.uiMessageId.Set(query.uiRequesterId);
    if (query.pCallback != nullptr) {
        query.pCallback->OnResult(uiOutcome, m_message, query.uiContext);
    }
}

void CRdc::OnLinkData(Connections::TLinkHandle, const uint8_t* pData, uint32_t uiLength)
{
    if (!m_message.Decode(pData, uiLength) || !m_message.messageId.IsPresent()) {
        return;
    }
    const auto it = m_queries.find(m_message.messageId.uiMessageId.Get());
    if (it == m_queries.end()) {
        return;
    }
    // Taken out of the map before the callback runs, so the callback may send or cancel queries
    // without destroying the one being delivered.
    std::unique_ptr<TQuery> pQuery = std::move(it->second);
    m_queries.erase(it);
    if (TConnection* pConnection = FindConnection(pQuery->link)) {
        ++pConnection->uiAnswers;
    }
    if (pQuery->timer != 0) {
        m_services.pTimers->KillTimer(pQuery->timer);
    }
    Deliver(*pQuery, IRdcQueryCallback::eAnswer);
}

void CRdc::OnTimer(TimersV2::TimerHandle handle, uintptr_t uiMessageId)
{
    const auto it = m_queries.find(static_cast<uint32_t>(uiMessageId));
    // The handle is compared too, so a timer left from an earlier query cannot end a later one
    // that has the same message id.
    if (it == m_queries.end() || it->second->timer != handle) {
        return;
    }
    std::unique_ptr<TQuery> pQuery = std::move(it->second);
    m_queries.erase(it);
    TConnection* pConnection = FindConnection(pQuery->link);
    if (pConnection != nullptr) {
        ++pConnection->uiTimeouts;
    }
    // If the server has left since the send, the report gets a null name and link number 0.
    SendQueryTimeoutReport(m_services.pStatus, kTimeoutValue,
        pConnection != nullptr ? &pConnection->sRemoteName : nullptr,
        pConnection != nullptr ? pConnection->uiLinkNumber : 0);
    // m_message may still hold an earlier message, which the callback would otherwise take for
    // this query's content.
    m_message.Clear();
    Deliver(*pQuery, IRdcQueryCallback::eTimeout);
}

void CRdc::OnPushValue(
    std::string_view, std::string_view sValueName, const Configuration::CConfigurationValue& value, bool bDeleted)
{
    if (sValueName == "name") {
        m_name.OnNameValue(value, bDeleted);
    } else if (sValueName == "loadbalance") {
        // A deleted or non-integer value falls back to 1: after a push of 3, a delete gives 1
        // again.
        m_iLoadBalance = bDeleted || value.GetType() != Configuration::CConfigurationValue::eInteger
            ? 1
            : value.GetInteger();
    }
}

} // namespace Zeq::Ng::Rdc
