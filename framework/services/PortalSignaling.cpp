/*
 * Keeps the list of signaling registrations and calls their listeners. Each Register method stores
 * an entry, hands back its address as the handle, then replays the state read from CPortalList
 * through the listener's own callbacks. The report methods, InstanceIdentified, PortalUp,
 * PortalDown, DistributionUp and DistributionDown, go through ForEach and pick the entries whose
 * listener type, and where it applies whose portal, match. A handle is good until Unregister frees
 * its entry.
 */
#include "framework/services/PortalSignaling.h"

#include "framework/services/Portal.h"

#include <algorithm>
#include <vector>

namespace Zeq::Ng::PortalV2::_Private {

CSignalingImplementation& CSignalingImplementation::GetInstance()
{
    static CSignalingImplementation signaling;
    return signaling;
}

// The list owns each entry through a unique_ptr, so the address returned here stays the same while
// other entries come and go. That is what lets the bare pointer serve as the handle for
// Unregister.
TSignalingInstance* CSignalingImplementation::Append(TSignalingInstance registration)
{
    m_registrations.push_back(std::make_unique<TSignalingInstance>(registration));
    return m_registrations.back().get();
}

// Walks a copy of the pointers, because a callback may register or unregister and so change the
// list in mid-loop. Before each call the pointer is only compared with the list, not followed,
// since an earlier callback may have freed its entry. With A, B and C registered, if A's callback
// unregisters B, then B is skipped and C is still called.
template<typename TFunction> void CSignalingImplementation::ForEach(TFunction fn)
{
    std::vector<TSignalingInstance*> snapshot;
    for (const auto& pRegistration : m_registrations) {
        snapshot.push_back(pRegistration.get());
    }
    for (TSignalingInstance* pRegistration : snapshot) {
        const bool bStillThere = std::any_of(m_registrations.begin(), m_registrations.end(),
            [pRegistration](const auto& p) { return p.get() == pRegistration; });
        if (bStillThere) {
            fn(*pRegistration);
        }
    }
}

void CSignalingImplementation::RegisterDistributionListener(
    uint32_t uiPortal, IDistributionListener* pListener, uintptr_t uiValue, TSignalingInstance*& pRegistration)
{
    // The handle is written before the first callback, as the callbacks below pass it to the
    // listener. An unknown portal still leaves the entry in the list; there is just no state to
    // replay.
    pRegistration = Append({uiPortal, nullptr, nullptr, pListener, uiValue});
    if (CPortal* pPortal = CPortalList::GetInstance().FindPortal(uiPortal)) {
        for (const auto& [iNumber, pDistribution] : pPortal->distributions) {
            if (pDistribution->bUp) {
                pListener->DistributionUp(pRegistration, uiValue, iNumber);
            } else {
                pListener->DistributionDown(pRegistration, uiValue, iNumber);
            }
        }
    }
}

void CSignalingImplementation::RegisterPortalListener(
    uint32_t uiPortal, IPortalListener* pListener, uintptr_t uiValue, TSignalingInstance*& pRegistration)
{
    pRegistration = Append({uiPortal, nullptr, pListener, nullptr, uiValue});
    if (CPortal* pPortal = CPortalList::GetInstance().FindPortal(uiPortal)) {
        if (pPortal->bUp) {
            pListener->PortalUp(pRegistration, uiValue);
        } else {
            pListener->PortalDown(pRegistration, uiValue);
        }
    }
}

// An entry made here is not tied to a portal: uiPortal stays 0 and InstanceIdentified does not
// compare it. Peers that have not identified yet are left out of the replay, as their names are
// not known.
void CSignalingImplementation::RegisterListener(
    ISignalingListener* pListener, uintptr_t uiValue, TSignalingInstance*& pRegistration)
{
    pRegistration = Append({0, pListener, nullptr, nullptr, uiValue});
    for (CPortal* pPortal : CPortalList::GetInstance().GetPortals()) {
        pListener->PortalAnnounced(pRegistration, uiValue, pPortal->uiHandle, pPortal->GetName());
        for (const auto& [iNumber, pDistribution] : pPortal->distributions) {
            for (const CInstance* pInstance : pDistribution->instances) {
                if (pInstance->bIdentified) {
                    pListener->InstanceIdentified(
                        pRegistration, uiValue, pInstance->uiConnection, pInstance->sName, pInstance->sInstanceString);
                }
            }
        }
    }
}

// Matches by address only, so null or a handle already removed changes nothing. The ForEach
// lambdas read the entry before calling the listener and do not touch it afterwards, which lets a
// listener unregister itself from inside its own callback.
void CSignalingImplementation::Unregister(TSignalingInstance* pRegistration)
{
    m_registrations.remove_if([pRegistration](const auto& p) { return p.get() == pRegistration; });
}

void CSignalingImplementation::InstanceIdentified(
    uint32_t uiConnection, const std::string& sName, const std::string& sInstance)
{
    ForEach([&](TSignalingInstance& registration) {
        if (registration.pListener != nullptr) {
            registration.pListener->InstanceIdentified(
                &registration, registration.uiValue, uiConnection, sName, sInstance);
        }
    });
}

void CSignalingImplementation::PortalUp(uint32_t uiPortal)
{
    ForEach([&](TSignalingInstance& registration) {
        if (registration.pPortalListener != nullptr && registration.uiPortal == uiPortal) {
            registration.pPortalListener->PortalUp(&registration, registration.uiValue);
        }
    });
}

void CSignalingImplementation::PortalDown(uint32_t uiPortal)
{
    ForEach([&](TSignalingInstance& registration) {
        if (registration.pPortalListener != nullptr && registration.uiPortal == uiPortal) {
            registration.pPortalListener->PortalDown(&registration, registration.uiValue);
        }
    });
}

void CSignalingImplementation::DistributionUp(uint32_t uiPortal, int32_t iNumber)
{
    ForEach([&](TSignalingInstance& registration) {
        if (registration.pDistributionListener != nullptr && registration.uiPortal == uiPortal) {
            registration.pDistributionListener->DistributionUp(&registration, registration.uiValue, iNumber);
        }
    });
}

void CSignalingImplementation::DistributionDown(uint32_t uiPortal, int32_t iNumber)
{
    ForEach([&](TSignalingInstance& registration) {
        if (registration.pDistributionListener != nullptr && registration.uiPortal == uiPortal) {
            registration.pDistributionListener->DistributionDown(&registration, registration.uiValue, iNumber);
        }
    });
}

} // namespace Zeq::Ng::PortalV2::_Private
