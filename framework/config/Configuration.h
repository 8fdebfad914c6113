#pragma once
// The configuration front object: ties the configuration layer into the
// framework's start and stop. It owns the physical stores, chooses one from
// the configuration source, sets the tree's root prefix, loads the tree from
// the chosen store when the framework starts and receives that load's result.
//
// Init, Start and Exit are called by the framework's initialisation, start
// and exit; Init with the framework lock held, Start without the framework
// lock held more than once (it releases it while it waits for the load).
#include "framework/config/ConfigurationHost.h"
#include "framework/config/ConfigurationStore.h"
#include "framework/config/PhysicalStoreDb2.h"
#include "framework/config/PhysicalStoreNone.h"
#include "framework/config/PhysicalStoreReg.h"
#include "framework/services/odbc/Dbs.h"
#include "platform/Event.h"

#include <string>

namespace Zeq::Ng::Configuration {

class CConfiguration : public IConfigurationResult
{
public:
    static CConfiguration& GetInstance();

    CConfiguration();
    ~CConfiguration() override;
    CConfiguration(const CConfiguration&) = delete;
    CConfiguration& operator=(const CConfiguration&) = delete;

    // Reads the configuration source and sets up the tree; never fails.
    bool Init(IConfigurationHost& host);
    // Loads the tree from the registry or the database and waits for the
    // result; the result is that of starting the connection to the
    // management service, which this client never has.
    bool Start();
    // Ends a waiting Start and stops the chosen store, waiting for its
    // threads; harmless twice. The owner calls it before the process ends.
    void Exit();

    // The answer to the initial load.
    void ConfigurationResult(
        uint32_t uiClientReference, bool bSuccess, const std::string& sText, bool bLastOne) override;

    // The source read by Init; 0 before it, as the framework's start record begins.
    uint32_t GetSource() const { return m_uiSource; }
    bool GetLoadResult() const { return m_bLoadResult; }
    const std::string& GetLoadErrorText() const { return m_sLoadErrorText; }

private:
    friend class CConfigurationTesting;
    CConfigurationStore& m_store;
    IConfigurationHost* m_pHost = nullptr;
    uint32_t m_uiSource = eNoneInstance;
    bool m_bLoadResult = false;
    Platform::CEvent m_loadEvent {Platform::EEventReset::Auto};
    std::string m_sLoadErrorText;
    Database::Dbs::CDbs& m_database;
    CPhysicalStoreReg m_storeReg;
    CPhysicalStoreDb2 m_storeDb2;
    CPhysicalStoreNone m_storeNone;
};

} // namespace Zeq::Ng::Configuration
