#include "testing/backends/LoopbackLinks.h"

namespace Zeq::Ng::Testing {

Connections::TLinkHandle CLoopbackLinks::AddLink(
    const std::string& sName, ILoopbackStandIn& standIn, const std::string& sAddress, uint32_t uiPort)
{
    // Handles count up and are not reused, so an event left over from a removed link cannot reach
    // a newer one.
    const Connections::TLinkHandle link = m_nextLink++;
    m_links[link] = {sName, &standIn, sAddress, uiPort, false};
    m_events.push_back({EEvent::eUp, link, {}});
    return link;
}

void CLoopbackLinks::CloseLink(Connections::TLinkHandle link)
{
    m_events.push_back({EEvent::eDown, link, {}});
}

void CLoopbackLinks::Reply(Connections::TLinkHandle link, const std::vector<uint8_t>& bytes)
{
    m_events.push_back({EEvent::eToClient, link, bytes});
}

Connections::IConfigurationConnection* CLoopbackLinks::ClientOf(const TLink& link)
{
    const auto it = m_clients.find(link.sName);
    return it == m_clients.end() ? nullptr : it->second;
}

size_t CLoopbackLinks::Pump()
{
    size_t uiDelivered = 0;
    while (!m_events.empty()) {
        // The event is taken off the queue before it is handled, because the handlers may append
        // to the queue themselves.
        const TEvent event = std::move(m_events.front());
        m_events.pop_front();
        const auto it = m_links.find(event.link);
        // Events for a link already removed are dropped uncounted: after two CloseLink calls on
        // one link, Pump delivers the first and returns 1.
        if (it == m_links.end()) {
            continue;
        }
        TLink& link = it->second;
        Connections::IConfigurationConnection* pClient = ClientOf(link);
        ++uiDelivered;
        switch (event.eEvent) {
        case EEvent::eUp:
            // With no client yet, the event is used up and the link stays down until Register
            // queues another. If both AddLink and Register queued one, the bUp check keeps the
            // client from being told twice.
            if (pClient != nullptr && !link.bUp) {
                link.bUp = true;
                pClient->OnLinkUp(event.link, link.sName, link.sAddress, link.uiPort);
            }
            break;
        case EEvent::eDown: {
            const bool bWasUp = link.bUp;
            // The name is copied because the erase destroys link. Erasing before the callback
            // means that a Send made from OnLinkDown already fails.
            const std::string sName = link.sName;
            m_links.erase(it);
            if (pClient != nullptr && bWasUp) {
                pClient->OnLinkDown(event.link, sName);
            }
            break;
        }
        case EEvent::eToClient:
            if (pClient != nullptr && link.bUp) {
                pClient->OnLinkData(event.link, event.bytes.data(), static_cast<uint32_t>(event.bytes.size()));
            }
            break;
        case EEvent::eToStandIn:
            link.pStandIn->OnClientMessage(*this, event.link, event.bytes);
            break;
        }
    }
    return uiDelivered;
}

bool CLoopbackLinks::Register(const std::string& sName, Connections::IConfigurationConnection& client)
{
    m_clients[sName] = &client;
    bool bAny = false;
    for (auto& [handle, link] : m_links) {
        if (link.sName == sName) {
            bAny = true;
            m_events.push_back({EEvent::eUp, handle, {}});
        }
    }
    // True says that a link of this name exists, not that it is up; the client hears of it in
    // Pump.
    return bAny;
}

bool CLoopbackLinks::Unregister(const std::string& sName, bool, bool, bool)
{
    return m_clients.erase(sName) != 0;
}

Connections::ESendResult CLoopbackLinks::Send(Connections::TLinkHandle link, const uint8_t* pData, uint32_t uiLength)
{
    const auto it = m_links.find(link);
    // After CloseLink but before Pump the link still counts as up, so a Send then returns eSent,
    // yet its message is queued behind the eDown and dropped.
    if (it == m_links.end() || !it->second.bUp) {
        return Connections::ESendResult::eFailed;
    }
    m_events.push_back({EEvent::eToStandIn, link, std::vector<uint8_t>(pData, pData + uiLength)});
    return Connections::ESendResult::eSent;
}

bool CLoopbackLinks::GetLinkPeer(Connections::TLinkHandle link, Connections::TLinkPeer& peer)
{
    const auto it = m_links.find(link);
    if (it == m_links.end()) {
        return false;
    }
    peer.sPeerAddress = it->second.sAddress;
    return true;
}

} // namespace Zeq::Ng::Testing
