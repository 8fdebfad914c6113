#pragma once
// The management links of the handler: one record per TCP link with the
// message in which changes for the link gather until they are sent. Records
// are kept by link handle and by link kind; a record's address is the
// identity under which its link is subscribed at the push service, and the
// record itself hears the configuration changes of its subscriptions.
//
// Used under the framework lock only.
#include "framework/config/ManagementServiceMessage.h"
#include "framework/core/PushService.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Zeq::Ng::Configuration {

class CManagementMsgHandler;

struct TManagementLink final : public IPushService
{
    TManagementLink(CManagementMsgHandler& handler, uint32_t uiHandle, std::string sFirstAddress,
        std::string sSecondAddress, uint32_t uiKind);

    void OnPushValue(std::string_view sKey, std::string_view sValueName, const CConfigurationValue& value,
        bool bDeleted) override;
    uintptr_t GetIdentity() const { return reinterpret_cast<uintptr_t>(this); }

    CManagementMsgHandler& handler;
    uint32_t uiHandle;
    std::string sSecondAddress;
    // The link's section at the configuration cache.
    std::string sFirstAddress;
    CManagementServiceMessage pending;
    uint32_t uiKind;
    // "MessageInfo" version of the last message received; 0 when it had none.
    int32_t iPeerVersion = 0;
};

class CManagementLinkTable
{
public:
    // The record of the handle and whether it was made now; a known handle keeps its record.
    std::pair<TManagementLink*, bool> Add(CManagementMsgHandler& handler, uint32_t uiHandle,
        const std::string& sFirstAddress, const std::string& sSecondAddress, uint32_t uiKind);
    void Remove(uint32_t uiHandle);
    TManagementLink* Find(uint32_t uiHandle) const;
    // Every link's handle in ascending order.
    std::vector<uint32_t> GetHandles() const;
    // True when the identity is a live record.
    bool Contains(uintptr_t uiIdentity) const;
    // The handles of the kind in ascending order; false when it has none.
    bool GetLinksOfKind(uint32_t uiKind, std::set<uint32_t>& handles) const;

private:
    std::map<uint32_t, std::unique_ptr<TManagementLink>> m_byHandle;
    std::set<uintptr_t> m_identities;
    std::map<uint32_t, std::set<uint32_t>> m_byKind;
};

} // namespace Zeq::Ng::Configuration
