/*
 * Counts the incoming sessions of each peer and starts a new one while that peer is below its
 * limit. StartInboundSession adds a watch and a count before the session starts; OnSessionState
 * takes both back when the session reports stIdle. After a successful start the factory keeps no
 * pointer to the session, just the watch.
 */
#include "client/calls/P2PSessionFactory.h"

#include "client/calls/P2PSession.h"
#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {

CP2PSessionFactory::CP2PSessionFactory(IP2PSessionHost& host, CTimerService& timers)
    : m_host(host)
    , m_timers(timers)
{
}

bool CP2PSessionFactory::StartInboundSession(
    CVoipSignalingMessageV2& setup, Platform::HWND hWnd, Platform::UINT uiMsg, bool bRequireMinimumVersion)
{
    Synchronization::CFrameworkLock lock;
    // Set-ups without a source share one count.
    const std::string sPeer = setup.HasSourceV3 ? setup.SourceV3.sNumber : std::string();
    auto* pSession = new CP2PSession(m_host, hWnd, uiMsg, m_timers);
    if (m_live[sPeer] >= kMaxPerPeer) {
        pSession->RefuseInbound(setup, kRefusedReason);
        delete pSession;
        return false;
    }
    if (bRequireMinimumVersion)
        pSession->SetMinimumPeerVersion(4, 1, 462, -1);
    // A list leaves its elements in place as others come and go, so the address given to the
    // listener stays valid.
    TWatch& watch = m_watches.emplace_back(TWatch {this, sPeer});
    pSession->AddStateListener(&OnSessionState, &watch);
    ++m_live[sPeer];
    if (pSession->StartInbound(setup, kGiveUpMs))
        return true;
    // Comes before the delete, so nothing reported on the way out can reach the popped watch or
    // lower the count twice.
    pSession->RemoveStateListener(&OnSessionState, &watch);
    m_watches.pop_back();
    if (--m_live[sPeer] == 0)
        m_live.erase(sPeer);
    delete pSession;
    return false;
}

uint32_t CP2PSessionFactory::GetLiveSessions(const std::string& sPeer) const
{
    Synchronization::CFrameworkLock lock;
    const auto it = m_live.find(sPeer);
    return it != m_live.end() ? it->second : 0;
}

void CP2PSessionFactory::OnSessionState(void* pObject, int32_t, uint32_t, uint32_t uiNew)
{
    if (uiNew != CP2PSession::stIdle)
        return;
    // The session is about to be destroyed.
    auto* pWatch = static_cast<TWatch*>(pObject);
    CP2PSessionFactory& self = *pWatch->pFactory;
    // Copied first, because remove_if destroys the watch that holds the name.
    const std::string sPeer = pWatch->sPeer;
    self.m_watches.remove_if([pWatch](const TWatch& watch) { return &watch == pWatch; });
    if (--self.m_live[sPeer] == 0)
        self.m_live.erase(sPeer);
}

} // namespace Zeq::Ng
