/*
 * Connects the framework's configuration interface to process-wide singletons. Loading, starting,
 * error text and exit go to CConfiguration, and the store is CConfigurationStore. Init hands this
 * object over as host, through which CConfiguration can ask for start options and names that come
 * from CZeq and CFrameworkContext; the object must therefore outlive that use. Trace switches are
 * read by walking a settings list with one reused entry.
 */
#include "ui/app/ClientConfiguration.h"

#include "framework/config/ConfigItemList.h"
#include "framework/config/Configuration.h"
#include "framework/config/ConfigurationStore.h"
#include "framework/core/FrameworkContext.h"
#include "framework/core/Zeq.h"

namespace Zeq::Ng {
namespace {

// One entry of a trace-switch set, bound to a settings list.
class CTraceSwitchSettings : public Configuration::CConfigItemList
{
public:
    // The items are given addresses inside this object's entry, so it must stay in place while the
    // store fills them. Without bWithActivity, iActivity is not bound and keeps its initial value.
    explicit CTraceSwitchSettings(bool bWithActivity)
    {
        AddInteger(&entry.iApplicationPart, "applicationpart", 0);
        if (bWithActivity) {
            AddInteger(&entry.iActivity, "activity", 0);
        }
        AddInteger(&entry.iEnable, "enable", 0);
    }

    LogTrace::TTraceSwitch entry;
};

void ReadSwitchSet(const char* pszKey, bool bWithActivity, std::vector<LogTrace::TTraceSwitch>& entries)
{
    Configuration::CConfigurationStore& store = Configuration::CConfigurationStore::GetInstance();
    CTraceSwitchSettings settings(bWithActivity);
    for (bool bFound = store.FindFirst(pszKey, settings); bFound; bFound = store.FindNext(settings)) {
        // Copies the entry, because the next FindNext reuses the same settings object. Results are
        // appended: what the caller's vector already held stays, and a key with no match adds
        // nothing.
        entries.push_back(settings.entry);
    }
}

} // namespace

bool CClientConfiguration::Init()
{
    return Configuration::CConfiguration::GetInstance().Init(*this);
}

std::string CClientConfiguration::GetErrorText() const
{
    return Configuration::CConfiguration::GetInstance().GetLoadErrorText();
}

bool CClientConfiguration::Start()
{
    return Configuration::CConfiguration::GetInstance().Start();
}

void CClientConfiguration::Exit()
{
    Configuration::CConfiguration::GetInstance().Exit();
}

Configuration::IConfigurationStore& CClientConfiguration::GetStore()
{
    return Configuration::CConfigurationStore::GetInstance();
}

void CClientConfiguration::ReadTraceSwitches(
    std::vector<LogTrace::TTraceSwitch>& activities, std::vector<LogTrace::TTraceSwitch>& applicationParts)
{
    ReadSwitchSet("storage\\trace\\activities\\activity", true, activities);
    ReadSwitchSet("storage\\trace\\activities\\applicationpart", false, applicationParts);
}

uint32_t CClientConfiguration::GetConfigurationSource() const
{
    return static_cast<uint32_t>(CZeq::GetInstance().GetConfigurationStoreKind());
}

std::string CClientConfiguration::GetStartOption(const std::string& sName, const std::string& sDefault) const
{
    return CZeq::GetInstance().GetConfigurationOverride(sName, sDefault);
}

std::string CClientConfiguration::GetComputerName() const
{
    return CFrameworkContext::GetInstance().GetComputerName();
}

std::string CClientConfiguration::GetApplicationName() const
{
    return CFrameworkContext::GetInstance().GetApplicationName();
}

std::string CClientConfiguration::GetInstanceString() const
{
    return CFrameworkContext::GetInstance().GetInstanceString();
}

} // namespace Zeq::Ng
