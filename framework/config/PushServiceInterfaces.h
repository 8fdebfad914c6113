#pragma once
// The push service's subscriber interfaces beyond the value subscriber of the
// framework core (IPushService): key subscribers that hear whole sections of
// settings, status subscribers, the management links the push service sends
// its registrations through, and the requester of a value write. Every call
// is made with the framework lock held.
#include "framework/config/ConfigItemList.h"
#include "framework/core/ConfigurationValue.h"

#include <cstdint>
#include <string>

namespace Zeq::Ng::Configuration {

class CManagementServiceMessage;

// A subscriber to a key whose sub-keys are named sections of settings.
class IPushServiceSet
{
public:
    virtual ~IPushServiceSet() = default;
    // A new settings record for the section at the key, all items unset; the
    // push service owns it until it hands it back through IPushServiceSetRelease.
    virtual CConfigItemList* IPushServiceSetCreate(uintptr_t uiIdentity, const std::string& sKey) = 0;
    // The section now holds a complete record that differs from the previous
    // one; pOld is null when the previous one was not complete. Records are
    // valid for the call only.
    virtual void IPushServiceSetChange(uintptr_t uiIdentity, const std::string& sKey,
        const CConfigItemList* pOld, const CConfigItemList& newRecord)
        = 0;
    // The section is no longer complete; old is its last complete record.
    virtual void IPushServiceSetDelete(
        uintptr_t uiIdentity, const std::string& sKey, const CConfigItemList& old)
        = 0;
    // End of a batch that touched this subscriber.
    virtual void IPushServiceSetEnd(uintptr_t uiIdentity) = 0;
    virtual void IPushServiceSetRelease(
        uintptr_t uiIdentity, const std::string& sKey, CConfigItemList* pRecord)
        = 0;
};

// A subscriber to status values (the management handler).
class IPushServiceStatus
{
public:
    virtual ~IPushServiceStatus() = default;
    virtual void IPushServiceStatusChange(uintptr_t uiIdentity, const std::string& sKey,
        const std::string& sValueName, const CConfigurationValue& value, bool bDeleted)
        = 0;
};

// The management links as the push service sends through them (the
// management handler implements it).
class IManagementLinks
{
public:
    virtual ~IManagementLinks() = default;
    // True when at least one management link took the message.
    virtual bool SendToAllLinks(CManagementServiceMessage& message) = 0;
    virtual void SendToLink(uintptr_t uiLink, CManagementServiceMessage& message) = 0;
};

// The requester of a value write to the management service.
class IPushServiceWriteResult
{
public:
    virtual ~IPushServiceWriteResult() = default;
    virtual void OnWriteResult(uintptr_t uiContext, bool bSuccess, const std::string& sErrorText) = 0;
};

} // namespace Zeq::Ng::Configuration
