#include "framework/config/Configuration.h"

#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng::Configuration {

const char* GetConfigurationSourceName(uint32_t uiSource)
{
    switch (uiSource) {
    case eNoneInstance:
        return "eNoneInstance";
    case eNone:
        return "eNone";
    case eRegistry:
        return "eRegistry";
    case eDb2:
        return "eDb2";
    case eDb2Alternate:
        return "eDb2Alternate";
    default:
        return "Unknown";
    }
}

CConfiguration& CConfiguration::GetInstance()
{
    static CConfiguration configuration;
    return configuration;
}

CConfiguration::CConfiguration()
    : m_store(CConfigurationStore::GetInstance())
{
}

CConfiguration::~CConfiguration()
{
    Exit();
}

bool CConfiguration::Init(IConfigurationHost& host)
{
    m_pHost = &host;
    m_uiSource = host.GetConfigurationSource();
    switch (m_uiSource) {
    case eNoneInstance:
        m_store.SetPhysicalStore(&m_storeNone);
        m_store.SetRoot(host.GetComputerName(), host.GetApplicationName(), host.GetInstanceString());
        break;
    case eNone:
        m_store.SetPhysicalStore(&m_storeNone);
        m_store.SetRoot();
        break;
    case eRegistry:
        m_store.SetRoot(host.GetComputerName());
        break;
    case eDb2:
    case eDb2Alternate:
        m_store.SetRoot();
        break;
    default:
        break;
    }
    return true;
}

bool CConfiguration::Start()
{
    if (m_pHost != nullptr
        && (m_uiSource == eRegistry || m_uiSource == eDb2 || m_uiSource == eDb2Alternate)) {
        {
            Synchronization::CFrameworkLock lock;
            m_store.RequestLoad(this, 0);
        }
        // The store answers under the framework lock from its own thread.
        Synchronization::CFrameworkLockRelease release;
        m_loadEvent.Wait();
    }
    // The connection to the management service is never started in this client.
    return false;
}

void CConfiguration::Exit()
{
    m_loadEvent.Set();
}

void CConfiguration::ConfigurationResult(uint32_t, bool bSuccess, const std::string& sText, bool)
{
    m_sLoadErrorText = bSuccess ? std::string() : sText;
    m_bLoadResult = bSuccess;
    m_loadEvent.Set();
}

} // namespace Zeq::Ng::Configuration
