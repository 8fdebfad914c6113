/*
 * Starts and closes sessions on the instances of a portal and looks up what a connected peer said
 * of itself. StartSession goes from portal to distribution to instance, then creates a CSession
 * that holds the encoded request and sends it. CloseSession takes the handle given out there and
 * undoes the bookkeeping. Nothing is kept in CPortalV2 itself: portals come from CPortalList and
 * listeners from CSignalingImplementation.
 */
#include "framework/services/PortalV2.h"

#include "framework/core/SystemReferences.h"
#include "framework/services/Portal.h"
#include "framework/services/PortalSignaling.h"

namespace Zeq::Ng::PortalV2 {

using namespace _Private;

CPortalV2& CPortalV2::GetInstance()
{
    static CPortalV2 portalV2;
    return portalV2;
}

CSignaling& CPortalV2::GetSignaling()
{
    return CSignalingImplementation::GetInstance();
}

// Every check comes before the session is created, so a false return leaves uiSession as it was.
bool CPortalV2::StartSession(
    uint32_t uiPortal, Messaging::CMessage& request, ISession* pCallback, uintptr_t uiContext, uint32_t& uiSession)
{
    CPortal* pPortal = CPortalList::GetInstance().FindPortal(uiPortal);
    if (pPortal == nullptr || pPortal->distributions.empty()) {
        return false;
    }
    CDistribution* pDistribution = pPortal->PickDistribution(std::nullopt, true);
    CInstance* pInstance = pDistribution != nullptr ? pDistribution->PickInstance() : nullptr;
    if (pInstance == nullptr) {
        return false;
    }
    auto* pSession = new CSession(true, CSession::NextOwnId(), *pInstance, pCallback, uiContext);
    // The request is kept before the start is encoded: both use the codec's buffer.
    request.Encode();
    // The session keeps its own copy of the bytes, so the caller's message may go away after the
    // call.
    pSession->request.assign(request.GetEncodedData(), request.GetEncodedData() + request.GetEncodedLength());
    uiSession = pSession->uiHandle;
    pInstance->SendStartSession(
        *pSession, pSession->request.data(), static_cast<uint32_t>(pSession->request.size()));
    return true;
}

void CPortalV2::CloseSession(uint32_t uiSession)
{
    auto* pSession = static_cast<CSession*>(FetchSystemReference(uiSession));
    // The order matters: the session's fields may be read only after IsLiveSession has confirmed
    // the pointer. An unknown handle, or a session already ending, makes the call do nothing.
    if (pSession == nullptr || !CPortalList::IsLiveSession(pSession) || pSession->bEnding) {
        return;
    }
    // The instance must forget the session before it is deleted, or its map would keep a dangling
    // pointer. Own and peer sessions have separate maps because each side numbers its own, so the
    // same id can be in both.
    if (CInstance* pInstance = pSession->pInstance) {
        (pSession->bCreatedByUs ? pInstance->ownSessions : pInstance->peerSessions).erase(pSession->uiId);
    }
    delete pSession;
}

bool CPortalV2::GetPeerIdentity(uint32_t uiConnection, TPeerIdentity& identity)
{
    for (CPortal* pPortal : CPortalList::GetInstance().GetPortals()) {
        for (const auto& [iNumber, pDistribution] : pPortal->distributions) {
            for (const CInstance* pInstance : pDistribution->instances) {
                if (pInstance->uiConnection != uiConnection) {
                    continue;
                }
                // The connection was found but its peer has not identified, so the search ends
                // here. On each false return identity is left untouched.
                if (!pInstance->bIdentified) {
                    return false;
                }
                identity.sName = pInstance->sName;
                identity.sInstance = pInstance->sInstanceString;
                identity.iInstanceNumber = pInstance->iInstanceNumber;
                identity.sVersion = pInstance->sVersion;
                identity.sComputerName = pInstance->sComputerName;
                identity.iPriority = pInstance->iPriority;
                return true;
            }
        }
    }
    return false;
}

} // namespace Zeq::Ng::PortalV2
