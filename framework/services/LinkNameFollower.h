#pragma once
// What the framework's link clients (item operations, RDC) share: the name of
// the configured links they listen to, followed as the configuration changes;
// the trust check of a link that comes up; and the status report of a query
// that timed out. Used with the framework lock held.
#include "framework/core/ConfigurationStore.h"
#include "framework/core/ConfigurationValue.h"
#include "framework/core/ConfiguredLinks.h"
#include "framework/core/PushService.h"
#include "framework/services/StatusMessageSender.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Zeq::Ng {

class CLinkNameFollower
{
public:
    CLinkNameFollower(Connections::IConfiguredLinks* pLinks, Connections::IConfigurationConnection& client)
        : m_pLinks(pLinks)
        , m_client(client)
    {
    }

    // Listens to the links of the name (nothing for an empty one).
    void Start(const std::string& sName);
    // Reads the section's "name" and one integer value from the store (either
    // may be null), listens to the name's links and registers both values for
    // pushed changes. Returns the integer when the store holds one.
    std::optional<int32_t> StartFromSettings(Configuration::IConfigurationStore* pStore,
        Configuration::IPushServiceRegistration* pPush, Configuration::IPushService& service, const char* pszSection,
        const char* pszIntegerName);
    // Stops listening and forgets the name.
    void Stop();
    // A pushed change of the name value: listens to the new name instead.
    void OnNameValue(const Configuration::CConfigurationValue& value, bool bDeleted);
    const std::string& GetName() const { return m_sName; }

private:
    Connections::IConfiguredLinks* m_pLinks;
    Connections::IConfigurationConnection& m_client;
    std::string m_sName;
};

// A link on loopback or through a TLS layer that checked its peer; others
// are aborted and logged under the client's name.
bool AcceptTrustedLink(Connections::IConfiguredLinks& links, Connections::TLinkHandle link, const char* pszClient,
    const std::string& sAddress, uint32_t uiPort);

// Status 1135 (Unattended) with the time-out's value, and when the query's
// link is known its remote name and link number.
void SendQueryTimeoutReport(IStatusMessageSender* pStatus, uint32_t uiValue, const std::string* psRemoteName,
    uint32_t uiLinkNumber);

} // namespace Zeq::Ng
