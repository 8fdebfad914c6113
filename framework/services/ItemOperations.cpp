/*
 * Spreads item requests over operator links and matches the answers to their callers. A new link
 * is sent a log-on; its response places the link in the slot of the announced number, and
 * SendRequest takes links from these slots. CreateQuery records who waits under the query id,
 * which OnLinkData and OnTimer use to find the callback again, while subscriptions are kept by
 * item id and point to their query. When a link comes or goes, subscriptions are rebuilt from
 * these two maps and sent again. One message object serves both sending and receiving, so its
 * contents last only until the next request or incoming data.
 */
#include "framework/services/ItemOperations.h"

#include "framework/core/LogTrace.h"
#include "util/md5/MD5Checksum.h"

#include <algorithm>

namespace Zeq::Ng::ItemOperations {

using TMsg = CItemOperatorMessage;

const char* CItemOperatorMessage::OperationName(EOperation eOperation)
{
    switch (eOperation) {
    case oLogon:
        return "oLogon";
    case oLogonResponse:
        return "oLogonResponse";
    case oAccumulate:
        return "oAccumulate";
    case oGet:
        return "oGet";
    case oAccumulateAndGet:
        return "oAccumulateAndGet";
    case oGetResponse:
        return "oGetResponse";
    case oSubscribe:
        return "oSubscribe";
    case oUnSubscribe:
        return "oUnSubscribe";
    case oSubscribeResponse:
        return "oSubscribeResponse";
    }
    return "Unknown";
}

CItemOperatorMessage::COperation::COperation()
{
    // The name function belongs to the field type, not to this object; each construction sets the
    // same function again.
    Messaging::CEnumField<EOperation>::SetNameFunction(&OperationName);
}

CItemOperations::CItemOperations(const TItemOperationsServices& services)
    : m_services(services)
    , m_name(services.pLinks, *this)
{
}

CItemOperations::~CItemOperations()
{
    // Timers and push registrations refer to this object, so they must end before it does; after
    // an earlier Exit this does nothing.
    Exit();
}

bool CItemOperations::Init()
{
    if (!m_services.bManagementService) {
        // Success although m_bInitialised stays false: that flag is what makes SendRequest and the
        // link handlers do nothing.
        return true;
    }
    if (const auto maxNr = m_name.StartFromSettings(
            m_services.pStore, m_services.pPush, *this, kSection, "maxdistributionnr")) {
        m_uiMaxDistributionNr = static_cast<uint32_t>(*maxNr);
    }
    m_bInitialised = true;
    return true;
}

void CItemOperations::Exit()
{
    if (!m_bInitialised) {
        return;
    }
    // Cleared first, so that requests and link events arriving during the teardown are ignored.
    m_bInitialised = false;
    for (auto& [uiId, pQuery] : m_queries) {
        if (pQuery->timer != 0) {
            m_services.pTimers->KillTimer(pQuery->timer);
        }
    }
    m_queries.clear();
    m_subscriptions.clear();
    if (m_services.pPush != nullptr) {
        m_services.pPush->Unregister(*this);
    }
    m_name.Stop();
    for (TSlot& slot : m_slots) {
        slot.connections.clear();
    }
}

uint32_t CItemOperations::GetDistributionNr(const std::string& sItemId) const
{
    if (m_uiMaxDistributionNr == 0) {
        return 0;
    }
    // The result lies between 0 and the maximum inclusive: with a maximum of 3, a hash of 10 gives
    // 10 % 4 = 2. The addition is done in 64 bits because the largest 32-bit maximum would
    // otherwise wrap to a division by zero.
    return static_cast<uint32_t>(Md5Hash64OfString(sItemId) % (uint64_t {m_uiMaxDistributionNr} + 1));
}

size_t CItemOperations::GetSubscriptionLinkCount(const std::string& sItemId) const
{
    const auto it = m_subscriptions.find(sItemId);
    return it == m_subscriptions.end() ? 0 : it->second.links.size();
}

// Null means that nobody serves the item now, either because the slots never grew to its number or
// because its slot has lost its links.
CItemOperations::TSlot* CItemOperations::FindSlot(const std::string& sItemId)
{
    const uint32_t uiNumber = GetDistributionNr(sItemId);
    if (uiNumber >= m_slots.size() || m_slots[uiNumber].connections.empty()) {
        return nullptr;
    }
    return &m_slots[uiNumber];
}

const CItemOperations::TConnection& CItemOperations::Pick(TSlot& slot)
{
    // The slot must not be empty, or the modulo divides by zero. With three connections and a
    // counter of 4 this returns index 1 and leaves the counter at 5. The reference points into the
    // vector and ends when the connections change.
    return slot.connections[slot.uiRoundRobin++ % slot.connections.size()];
}

bool CItemOperations::SendOn(Connections::TLinkHandle link)
{
    m_message.Encode();
    if (m_services.pLinks->Send(link, m_message.GetEncodedData(), m_message.GetEncodedLength())
        != Connections::ESendResult::eSent) {
        // A link that cannot take a message is closed, so callers only have to deal with the lost
        // request.
        m_services.pLinks->CloseConnection(link);
        return false;
    }
    return true;
}

void CItemOperations::OnLinkUp(Connections::TLinkHandle link, const std::string&, const std::string& sAddress, uint32_t uiPort)
{
    if (!m_bInitialised) {
        return;
    }
    if (!AcceptTrustedLink(*m_services.pLinks, link, "Item operations", sAddress, uiPort)) {
        return;
    }
    // Kept from here because OnLinkData receives only the handle and needs the port when it fills
    // the slot. The link takes no requests until its log-on response arrives.
    m_linkPorts[link] = uiPort;
    m_message.Clear();
    m_message.operation.SetPresent(true);
    m_message.operation.eOperation.Set(TMsg::oLogon);
    m_message.processName.SetPresent(true);
    m_message.processName.sProcessName.Set(m_services.sApplicationName);
    SendOn(link);
}

void CItemOperations::OnLinkData(Connections::TLinkHandle link, const uint8_t* pData, uint32_t uiLength)
{
    // Decoding overwrites m_message, including anything a requester has filled in but not yet
    // sent.
    if (!m_bInitialised || !m_message.Decode(pData, uiLength) || !m_message.operation.IsPresent()) {
        return;
    }
    switch (m_message.operation.eOperation.GetValue()) {
    case TMsg::oLogonResponse: {
        if (!m_message.distributionNr.IsPresent()) {
            return;
        }
        const uint32_t uiNumber = m_message.distributionNr.uiDistributionNr.Get();
        if (uiNumber > kMaxAnnouncedNr) {
            // The slots grow to the announced number: a peer's number is bounded.
            LogTrace::CLogTrace::GetInstance().Log(
                "Item operations: distribution number %u above %u ignored", uiNumber, kMaxAnnouncedNr);
            return;
        }
        if (m_slots.size() < size_t {uiNumber} + 1) {
            // Numbers without an operator get empty slots: a first announcement of 5 creates slots
            // 0 to 5, of which 0 to 4 stay empty.
            m_slots.resize(size_t {uiNumber} + 1);
        }
        Connections::TLinkPeer peer;
        m_services.pLinks->GetLinkPeer(link, peer);
        TSlot& slot = m_slots[uiNumber];
        // Taken before the link is added. Only the first operator of a number triggers the resend,
        // since a further one would receive subscriptions that its neighbour already holds. The
        // resend rebuilds m_message, which is why the number was copied out above.
        const bool bFirst = slot.connections.empty();
        slot.connections.push_back({link, peer.sPeerAddress, m_linkPorts[link]});
        if (bFirst) {
            ResendSubscriptions(uiNumber);
        }
        break;
    }
    case TMsg::oGetResponse: {
        if (!m_message.queryId.IsPresent()) {
            return;
        }
        const auto it = m_queries.find(m_message.queryId.uiQueryId.Get());
        // An answer that arrives after the timeout finds no query and is dropped.
        if (it == m_queries.end()) {
            return;
        }
        // The query leaves the map before its callback runs, so the callback can start new
        // requests, even with the same id, without disturbing this one.
        std::unique_ptr<TQuery> pQuery = std::move(it->second);
        m_queries.erase(it);
        if (pQuery->timer != 0) {
            m_services.pTimers->KillTimer(pQuery->timer);
        }
        if (pQuery->pCallback != nullptr) {
            // A missing value is reported by its own call, so that it cannot be mistaken for a
            // value of 0.
            if (m_message.itemData.IsPresent()) {
                pQuery->pCallback->OnResult(
                    pQuery->iExpected, pQuery->sItemId, pQuery->uiContext, m_message.itemData.uiItemData.Get());
            } else {
                pQuery->pCallback->OnResultWithoutData(pQuery->iExpected, pQuery->sItemId, pQuery->uiContext);
            }
        }
        break;
    }
    case TMsg::oSubscribeResponse: {
        if (!m_message.queryId.IsPresent() || !m_message.itemId.IsPresent()) {
            return;
        }
        const auto it = m_queries.find(m_message.queryId.uiQueryId.Get());
        // The query stays in the map because a subscription is answered repeatedly. The item id
        // comes from the message, not from the query, which for a wildcard holds only the pattern.
        if (it != m_queries.end() && it->second->pCallback != nullptr) {
            it->second->pCallback->OnResult(it->second->iExpected, m_message.itemId.sItemId.Get(),
                it->second->uiContext, m_message.itemData.uiItemData.Get());
        }
        break;
    }
    default:
        break;
    }
}

// Reads the operation, query id and subscription settings from m_message, so it must run before
// the message is filled anew. A null connection records a request that no operator has received
// yet.
void CItemOperations::CreateQuery(const std::string& sItemId, const TConnection* pConnection,
    IItemOperationsCallback* pCallback, uintptr_t uiContext)
{
    auto pQuery = std::make_unique<TQuery>();
    pQuery->iOperation = m_message.operation.eOperation.GetValue();
    pQuery->iExpected = pQuery->iOperation == TMsg::oSubscribe ? TMsg::oSubscribeResponse : TMsg::oGetResponse;
    pQuery->uiQueryId = m_message.queryId.uiQueryId.Get();
    pQuery->sItemId = sItemId;
    pQuery->uiContext = uiContext;
    pQuery->pCallback = pCallback;
    if (pConnection != nullptr) {
        pQuery->sRemoteName = pConnection->sRemoteName;
        pQuery->uiLinkNumber = pConnection->uiLinkNumber;
    }
    // A subscription gets no timer: its query lives until the subscription is removed, however
    // long the answers take.
    if (pQuery->iOperation == TMsg::oSubscribe) {
        TSubscription subscription;
        subscription.uiQueryId = pQuery->uiQueryId;
        subscription.bPeriodic = m_message.subscribe.eSubscribeType.GetValue() == TMsg::eSubscribePeriodic;
        subscription.uiPeriod = m_message.subscribe.uiPeriod.Get();
        if (pConnection != nullptr) {
            subscription.links.push_back(pConnection->link);
        }
        m_subscriptions[sItemId] = subscription;
    } else {
        // Keyed by the query id: an answer that removes the query leaves nothing for the timer to reach.
        m_services.pTimers->SetTimer(kQueryTimeoutMs, *this, pQuery->uiQueryId, pQuery->timer);
    }
    // std::move is only a cast here, so the id is still read from a valid pointer before the
    // assignment takes the query over.
    m_queries[pQuery->uiQueryId] = std::move(pQuery);
}

// Expects m_message to be filled already. True can also mean that the request was only recorded
// because no operator is there.
bool CItemOperations::SendRequest(const std::string& sItemId, IItemOperationsCallback* pCallback, uintptr_t uiContext)
{
    if (!m_bInitialised) {
        return false;
    }
    const int32_t iOperation = m_message.operation.eOperation.GetValue();
    if (iOperation == TMsg::oSubscribe && m_subscriptions.count(sItemId) != 0) {
        return false;
    }
    if (iOperation != TMsg::oUnSubscribe && m_queries.count(m_message.queryId.uiQueryId.Get()) != 0) {
        return false; // a query id already waiting would lose its query
    }
    // The hash of a pattern says nothing about where the matching items live, so a wildcard such
    // as "abc%" goes to one operator of each occupied slot instead of to a single slot.
    const bool bWildcard = IsWildcard(sItemId);
    TSlot* pSlot = bWildcard ? nullptr : FindSlot(sItemId);
    const bool bSendable = bWildcard || pSlot != nullptr;
    if (!bSendable) {
        if (iOperation != TMsg::oUnSubscribe) {
            CreateQuery(sItemId, nullptr, pCallback, uiContext);
        }
        return true;
    }
    switch (iOperation) {
    case TMsg::oSubscribe: {
        if (!bWildcard) {
            // A copy, because the slot may change once SendOn closes a failed link, and
            // CreateQuery still needs the name and the port.
            const TConnection connection = Pick(*pSlot);
            if (!SendOn(connection.link)) {
                // Nothing has been recorded yet, so the caller can try again with the same query
                // id, and Pick has already moved on to the next connection.
                return false;
            }
            CreateQuery(sItemId, &connection, pCallback, uiContext);
            return true;
        }
        if (m_slots.empty()) {
            CreateQuery(sItemId, nullptr, pCallback, uiContext);
            return true;
        }
        bool bResult = true;
        bool bCreated = false;
        for (TSlot& slot : m_slots) {
            if (slot.connections.empty()) {
                continue;
            }
            const TConnection connection = Pick(slot);
            bResult = SendOn(connection.link);
            // CreateQuery stores a fresh subscription with a single link, so it may run only once;
            // a second call would discard the links gathered so far. With three occupied slots and
            // successful sends, the first creates the entry and the other two append to it.
            if (!bCreated) {
                if (bResult) {
                    CreateQuery(sItemId, &connection, pCallback, uiContext);
                    bCreated = true;
                }
                continue; // a failed first send: its link is closed, the next slot tries
            }
            m_subscriptions[sItemId].links.push_back(connection.link);
        }
        return bResult;
    }
    case TMsg::oUnSubscribe: {
        const auto it = m_subscriptions.find(sItemId);
        if (it != m_subscriptions.end()) {
            // Encoded once, since each link gets the same bytes. The results are not checked: the
            // subscription is dropped locally either way.
            m_message.Encode();
            for (const Connections::TLinkHandle link : it->second.links) {
                m_services.pLinks->Send(link, m_message.GetEncodedData(), m_message.GetEncodedLength());
            }
            // Only after the loop, which walks the links held by the subscription itself.
            RemoveSubscription(sItemId);
        }
        return true;
    }
    default:
        return true;
    }
}

bool CItemOperations::Unsubscribe(const std::string& sItemId)
{
    // Discards whatever a requester had put in the shared message. No query id is needed, because
    // SendRequest skips that check for this operation and finds the links by item id.
    m_message.Clear();
    m_message.operation.SetPresent(true);
    m_message.operation.eOperation.Set(TMsg::oUnSubscribe);
    m_message.itemId.SetPresent(true);
    m_message.itemId.sItemId.Set(sItemId);
    return SendRequest(sItemId, nullptr, 0);
}

// Ends a query without telling its callback; an unknown id is ignored.
void CItemOperations::RemoveQuery(uint32_t uiQueryId)
{
    const auto it = m_queries.find(uiQueryId);
    if (it == m_queries.end()) {
        return;
    }
    if (it->second->timer != 0) {
        m_services.pTimers->KillTimer(it->second->timer);
    }
    m_queries.erase(it);
}

void CItemOperations::RemoveSubscription(const std::string& sItemId)
{
    const auto it = m_subscriptions.find(sItemId);
    if (it == m_subscriptions.end()) {
        return;
    }
    // The query goes with the subscription, so answers still under way no longer find a callback.
    RemoveQuery(it->second.uiQueryId);
    m_subscriptions.erase(it);
}

// Recreates the request from the stored data. It reuses the original query id, so answers from a
// new operator still reach the query and callback of the first request.
void CItemOperations::BuildSubscribe(const TQuery& query, const TSubscription& subscription)
{
    m_message.Clear();
    m_message.operation.SetPresent(true);
    m_message.operation.eOperation.Set(TMsg::oSubscribe);
    m_message.itemId.SetPresent(true);
    m_message.itemId.sItemId.Set(query.sItemId);
    m_message.subscribe.SetPresent(true);
    m_message.subscribe.eSubscribeType.Set(subscription.bPeriodic ? TMsg::eSubscribePeriodic : TMsg::eSubscribeOnChange);
    m_message.subscribe.uiPeriod.Set(subscription.bPeriodic ? subscription.uiPeriod : 0);
    m_message.queryId.SetPresent(true);
    m_message.queryId.uiQueryId.Set(subscription.uiQueryId);
}

void CItemOperations::ResendSubscriptions(uint32_t uiDistribution)
{
    for (auto it = m_subscriptions.begin(); it != m_subscriptions.end();) {
        TSubscription& subscription = it->second;
        // Wildcards concern every number, other items only their own: an item of number 2 is
        // skipped when slot 0 gets its first operator.
        if (!IsWildcard(it->first) && GetDistributionNr(it->first) != uiDistribution) {
            ++it;
            continue;
        }
        const auto itQuery = m_queries.find(subscription.uiQueryId);
        // The item id and the callback live in the query; without it the request cannot be
        // rebuilt, so the subscription is removed.
        if (itQuery == m_queries.end()) {
            it = m_subscriptions.erase(it);
            continue;
        }
        BuildSubscribe(*itQuery->second, subscription);
        // The slot was empty until now, so the first connection is the one that has just logged
        // on.
        const Connections::TLinkHandle link = m_slots[uiDistribution].connections.front().link;
        if (SendOn(link)) {
            subscription.links.push_back(link);
        }
        ++it;
    }
}

// Moves the subscriptions of a lost link to another operator of the same slot. Other queries sent
// on it are not repeated; their timers end them.
void CItemOperations::OnLinkDown(Connections::TLinkHandle link, const std::string&)
{
    m_linkPorts.erase(link);
    TSlot* pSlot = nullptr;
    for (TSlot& slot : m_slots) {
        const auto it = std::find_if(slot.connections.begin(), slot.connections.end(),
            [link](const TConnection& connection) { return connection.link == link; });
        if (it != slot.connections.end()) {
            slot.connections.erase(it);
            // Stays null for a link that never completed its log-on. The pointer remains valid
            // below because m_slots is not resized here.
            pSlot = &slot;
            break;
        }
    }
    for (auto it = m_subscriptions.begin(); it != m_subscriptions.end();) {
        TSubscription& subscription = it->second;
        const auto itLink = std::find(subscription.links.begin(), subscription.links.end(), link);
        if (itLink == subscription.links.end()) {
            ++it;
            continue;
        }
        subscription.links.erase(itLink);
        const auto itQuery = m_queries.find(subscription.uiQueryId);
        if (itQuery == m_queries.end()) {
            it = m_subscriptions.erase(it);
            continue;
        }
        // If no operator is left, the subscription stays without this link, and the next log-on
        // for the slot sends it again through ResendSubscriptions.
        if (pSlot != nullptr && !pSlot->connections.empty()) {
            BuildSubscribe(*itQuery->second, subscription);
            // Picked anew for each subscription, which spreads them: four subscriptions over two
            // remaining operators end up as two on each.
            const Connections::TLinkHandle next = Pick(*pSlot).link;
            if (SendOn(next)) {
                subscription.links.push_back(next);
            }
        }
        ++it;
    }
}

void CItemOperations::OnPushValue(
    std::string_view, std::string_view sValueName, const Configuration::CConfigurationValue& value, bool bDeleted)
{
    if (sValueName == "name") {
        m_name.OnNameValue(value, bDeleted);
    } else if (sValueName == "maxdistributionnr") {
        // A deleted value or one of another type falls back to 0, which maps every item to slot 0.
        m_uiMaxDistributionNr = bDeleted || value.GetType() != Configuration::CConfigurationValue::eInteger
            ? 0
            : static_cast<uint32_t>(value.GetInteger());
    }
}

void CItemOperations::OnTimer(TimersV2::TimerHandle handle, uintptr_t uiQueryId)
{
    const auto it = m_queries.find(static_cast<uint32_t>(uiQueryId));
    // The handle is compared as well as the id, so a late timer of an earlier query cannot end a
    // newer one that reuses its id.
    if (it == m_queries.end() || it->second->timer != handle) {
        return;
    }
    // Taken out of the map first, so that the callback may reuse the id at once, while the names
    // stay available for the report.
    std::unique_ptr<TQuery> pQuery = std::move(it->second);
    m_queries.erase(it);
    SendQueryTimeoutReport(m_services.pStatus, kTimeoutValue, &pQuery->sRemoteName, pQuery->uiLinkNumber);
    if (pQuery->pCallback != nullptr) {
        // Failures carry the operation that was requested, whereas results carry the expected
        // response: a timed-out oGet reports 4, an answered one 6.
        pQuery->pCallback->OnFailure(pQuery->iOperation, pQuery->sItemId, pQuery->uiContext, "Query Timeout");
    }
}

} // namespace Zeq::Ng::ItemOperations
