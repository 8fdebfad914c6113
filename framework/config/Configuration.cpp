#include "framework/config/Configuration.h"

#include "framework/config/DatabasePassword.h"
#include "framework/config/FcrMessageConnection.h"
#include "framework/core/ApplicationInfo.h"
#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng::Configuration {

namespace {

// The database service's status messages go out on the status connection.
class CDbsStatusSender final : public Database::Dbs::IDbsStatus
{
public:
    void SendDbsStatus(int32_t iStatusType, uint32_t uiCode,
        const std::vector<std::pair<int32_t, std::string>>& keyStrings) override
    {
        CStatusMessage message(static_cast<int32_t>(uiCode), iStatusType);
        for (const auto& [iField, sText] : keyStrings) {
            message.AddKeyString(iField, sText);
        }
        Fcr::CFcrMessageConnection::GetInstance().SendStatusMessage(message, nullptr, 0, -1, false, true);
    }
};

} // namespace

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
    , m_database(Database::Dbs::CDbs::GetInstance())
    , m_storeReg(CFrameworkRegistry::GetInstance(), TimersV2::_Private::TimersImplementation::GetInstance(),
          CThreadPool::GetInstance(), m_store)
    , m_storeDb2(m_database, m_store)
{
    // The stores take the framework lock while this object ends at process
    // exit, so the lock must be built first and so end later.
    Synchronization::CSynchronization::GetInstance();
}

CConfiguration::~CConfiguration()
{
    Exit();
    // The tree outlives this object: it must not keep one of its stores.
    Synchronization::CFrameworkLock lock;
    const CPhysicalStore* pStore = m_store.GetPhysicalStore();
    if (pStore == &m_storeReg || pStore == &m_storeDb2 || pStore == &m_storeNone) {
        m_store.SetPhysicalStore(nullptr);
    }
}

bool CConfiguration::Init(IConfigurationHost& host)
{
    m_pHost = &host;
    m_uiSource = host.GetConfigurationSource();
    // An earlier Exit set the event: a new Start must wait for its own load.
    m_loadEvent.Reset();
    m_bLoadResult = false;
    m_sLoadErrorText.clear();
    switch (m_uiSource) {
    case eNoneInstance:
        m_store.SetPhysicalStore(&m_storeNone);
        // The instance text becomes one level of the tree's keys.
        m_store.SetRoot(
            host.GetComputerName(), host.GetApplicationName(), EncodeInstanceName(host.GetInstanceString()));
        break;
    case eNone:
        m_store.SetPhysicalStore(&m_storeNone);
        m_store.SetRoot();
        break;
    case eRegistry:
        m_storeReg.StartWriter();
        m_store.SetPhysicalStore(&m_storeReg);
        m_store.SetRoot(host.GetComputerName());
        break;
    case eDb2:
    case eDb2Alternate: {
        std::string sPassword;
        std::string sError;
        // A refused password file leaves the password empty; the connection then fails.
        ReadDatabasePassword(sPassword, sError);
        static CDbsStatusSender dbsStatus;
        m_database.SetStatus(&dbsStatus);
        m_database.Init();
        m_storeDb2.SetParameters(host.GetStartOption("datasource", ""), host.GetStartOption("username", ""),
            sPassword, host.GetStartOption("scheme", ""));
        m_store.SetPhysicalStore(&m_storeDb2);
        m_store.SetRoot();
        break;
    }
    default:
        break;
    }
    return true;
}

bool CConfiguration::Start()
{
    if (m_pHost != nullptr
        && (m_uiSource == eRegistry || m_uiSource == eDb2 || m_uiSource == eDb2Alternate)) {
        uint32_t uiRequest = CPhysicalStore::eNotTaken;
        {
            Synchronization::CFrameworkLock lock;
            uiRequest = m_store.RequestLoad(this, 0);
        }
        // Only a taken request is answered, under the framework lock from the store's thread.
        if (uiRequest == CPhysicalStore::ePending) {
            Synchronization::CFrameworkLockRelease release;
            m_loadEvent.Wait();
        }
    }
    // The connection to the management service is never started in this client.
    return false;
}

void CConfiguration::Exit()
{
    m_loadEvent.Set();
    // No store's thread may outlive the exit: they use process-wide objects
    // (the registry file, the framework lock) that end with the process.
    if (m_uiSource == eRegistry) {
        m_storeReg.Stop();
    } else if (m_uiSource == eDb2 || m_uiSource == eDb2Alternate) {
        Synchronization::CFrameworkLock lock;
        m_storeDb2.Stop();
        // Its one user here: the store's connection ends before the exit returns.
        m_database.Exit();
    }
}

void CConfiguration::ConfigurationResult(uint32_t, bool bSuccess, const std::string& sText, bool)
{
    m_sLoadErrorText = bSuccess ? std::string() : sText;
    m_bLoadResult = bSuccess;
    m_loadEvent.Set();
}

} // namespace Zeq::Ng::Configuration
