#pragma once
// Feeds the trace switches of the log and trace service from the
// configuration: at start the complete entries below
// "storage\trace\activities\activity" and "...\applicationpart", then every
// change of them through key subscriptions of the push service. Each entry
// is one section with the integer items "applicationpart", "activity"
// (activities only) and "enable", none with a default.
//
// Start and Exit are called by the framework's start and exit under the
// framework lock; the push service calls the subscriptions with it held.
#include "framework/config/PushService.h"
#include "framework/core/Trace.h"

#include <string>

namespace Zeq::Ng::Configuration {

class CConfigurationStore;

class CTraceSwitchSubscriptions
{
public:
    static constexpr const char* kActivityKey = "storage\\trace\\activities\\activity";
    static constexpr const char* kApplicationPartKey = "storage\\trace\\activities\\applicationpart";

    // Reads the switch lists, starts the log and trace service with them and subscribes.
    void Start(CConfigurationStore& store, CPushService& pushService);
    // Ends the subscriptions and the log and trace service's configured part.
    void Exit();

private:
    struct TSwitchRecord : public CConfigItemList
    {
        explicit TSwitchRecord(bool bActivity);
        LogTrace::TTraceSwitch value;
    };

    class CSwitchSet final : public IPushServiceSet
    {
    public:
        explicit CSwitchSet(bool bActivity)
            : m_bActivity(bActivity)
        {
        }
        // The complete entries the configuration holds below the set's key.
        std::vector<LogTrace::TTraceSwitch> Read(CConfigurationStore& store) const;
        const char* GetKey() const { return m_bActivity ? kActivityKey : kApplicationPartKey; }

        CConfigItemList* IPushServiceSetCreate(uintptr_t uiIdentity, const std::string& sKey) override;
        void IPushServiceSetChange(uintptr_t uiIdentity, const std::string& sKey, const CConfigItemList* pOld,
            const CConfigItemList& newRecord) override;
        void IPushServiceSetDelete(
            uintptr_t uiIdentity, const std::string& sKey, const CConfigItemList& old) override;
        void IPushServiceSetEnd(uintptr_t) override { }
        void IPushServiceSetRelease(
            uintptr_t uiIdentity, const std::string& sKey, CConfigItemList* pRecord) override;

    private:
        bool m_bActivity;
    };

    CSwitchSet m_activities {true};
    CSwitchSet m_applicationParts {false};
    CPushService* m_pPushService = nullptr;
};

} // namespace Zeq::Ng::Configuration
