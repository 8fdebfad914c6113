#pragma once
// For tests: puts the process-wide configuration layer back as a new process
// has it, so that the next test finds no tree, root, physical store,
// subscription or configuration source of an earlier one. A fixture that
// uses CConfiguration, the configuration store or the push service calls
// Reset in TearDown. The push service's management links stay as they are:
// whoever sets them takes them back.
#include "framework/config/Configuration.h"
#include "framework/config/ConfigurationStore.h"
#include "framework/config/PushService.h"
#include "framework/core/FrameworkLock.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Configuration {

class CConfigurationTesting
{
public:
    static void Reset()
    {
        CConfiguration& configuration = CConfiguration::GetInstance();
        configuration.Exit(); // waits for the chosen store's threads
        Synchronization::CFrameworkLock lock;
        configuration.m_pHost = nullptr;
        configuration.m_uiSource = eNoneInstance;
        configuration.m_bLoadResult = false;
        configuration.m_sLoadErrorText.clear();
        configuration.m_loadEvent.Reset();

        CConfigurationStore& store = CConfigurationStore::GetInstance();
        store.m_tree.clear();
        store.m_cursor = store.m_tree.end();
        store.m_sRoot.clear();
        store.m_sSearchKey.clear();
        store.m_pPhysicalStore = nullptr;

        CPushService& pushService = CPushService::GetInstance();
        pushService.m_cache = CConfigurationCache();
        pushService.m_pending.Clear();
        pushService.ClearBatch();
        pushService.m_subscriptions.clear();
        pushService.m_subscribers.clear();
        pushService.m_statusSubscriptions.clear();
        pushService.m_statusSubscribers.clear();
    }
};

// A test that leaves the configuration layer as it found it.
class CConfigurationFixture : public ::testing::Test
{
protected:
    void TearDown() override { CConfigurationTesting::Reset(); }
};

} // namespace Zeq::Ng::Configuration
