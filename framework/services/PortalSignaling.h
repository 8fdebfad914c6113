#pragma once
// The signaling of the PortalV2 world: registrations of listeners in the
// order they came, each first told the present state, then every change the
// portals report. Used under the framework lock.
#include "framework/services/PortalV2.h"

#include <list>
#include <memory>

namespace Zeq::Ng::PortalV2 {

struct TSignalingInstance
{
    uint32_t uiPortal = 0;
    ISignalingListener* pListener = nullptr;
    IPortalListener* pPortalListener = nullptr;
    IDistributionListener* pDistributionListener = nullptr;
    uintptr_t uiValue = 0;
};

namespace _Private {

class CSignalingImplementation final : public CSignaling
{
public:
    static CSignalingImplementation& GetInstance();

    void RegisterDistributionListener(uint32_t uiPortal, IDistributionListener* pListener, uintptr_t uiValue,
        TSignalingInstance*& pRegistration) override;
    void RegisterPortalListener(uint32_t uiPortal, IPortalListener* pListener, uintptr_t uiValue,
        TSignalingInstance*& pRegistration) override;
    void RegisterListener(
        ISignalingListener* pListener, uintptr_t uiValue, TSignalingInstance*& pRegistration) override;
    void Unregister(TSignalingInstance* pRegistration) override;

    void InstanceIdentified(uint32_t uiConnection, const std::string& sName, const std::string& sInstance);
    void PortalUp(uint32_t uiPortal);
    void PortalDown(uint32_t uiPortal);
    void DistributionUp(uint32_t uiPortal, int32_t iNumber);
    void DistributionDown(uint32_t uiPortal, int32_t iNumber);

    size_t GetRegistrationCount() const { return m_registrations.size(); }

private:
    TSignalingInstance* Append(TSignalingInstance registration);
    // Calls fn for each registration still registered when its turn comes.
    template<typename TFunction> void ForEach(TFunction fn);

    std::list<std::unique_ptr<TSignalingInstance>> m_registrations;
};

} // namespace _Private
} // namespace Zeq::Ng::PortalV2
