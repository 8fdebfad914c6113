#pragma once
// Writes configuration that arrived over the management network into the
// physical store behind the configuration tree. The management handler
// hands it one request at a time: a map of value changes with a request id.
// Every change goes to the physical store as a write or delete under a
// client reference of its own; when the last answer of a request arrives the
// batch is committed, or rolled back when any of its changes failed. A
// failed change marks the storage unavailable; it then probes the physical
// store every 10000 ms until the store opens again, and refuses requests
// meanwhile.
//
// Everything runs with the framework lock held; no lock of its own.
#include "framework/config/KeyPair.h"
#include "framework/config/PhysicalStore.h"
#include "framework/core/ConfigurationValue.h"
#include "framework/core/Timers.h"

#include <cstdint>
#include <map>
#include <set>

namespace Zeq::Ng::Configuration {

// One entry of a request's values map.
struct TValueChange
{
    // Whether the pair was in the tree before the request was applied, and its value then.
    bool bExisted = false;
    CConfigurationValue oldValue;
    CConfigurationValue newValue;
    bool bDeleted = false;
};

// Pairs lower-cased; inserting a pair again keeps the first entry.
using TValuesMap = std::map<TKeyPair, TValueChange, CKeyPairLess>;

// Told when a request has been finished by the physical store.
class INetworkStorage
{
public:
    virtual ~INetworkStorage() = default;
    virtual void INetworkStorageResult(uint32_t uiRequestId, bool bSuccess) = 0;
};

class CNetworkStorage final : public IConfigurationResult, public Timers::ITimers
{
public:
    enum EStoreResult : uint32_t { eStored = 0, eRefused = 1 };
    static constexpr uint32_t kProbeIntervalMs = 10000;

    static CNetworkStorage& GetInstance();

    CNetworkStorage() = default;
    CNetworkStorage(const CNetworkStorage&) = delete;
    CNetworkStorage& operator=(const CNetworkStorage&) = delete;

    // eStored when every change was handed to the physical store (or taken
    // by none), eRefused while unavailable or when the store refused one.
    uint32_t Store(const TValuesMap& values, uint32_t uiRequestId);
    void SetListener(INetworkStorage* pListener) { m_pListener = pListener; }
    bool IsUnavailable() const { return m_bUnavailable; }
    // The key of the probe timer at the framework timers.
    uintptr_t GetTimerKey() const { return reinterpret_cast<uintptr_t>(&m_bUnavailable); }

    void ConfigurationResult(
        uint32_t uiClientReference, bool bSuccess, const std::string& sText, bool bLastOne) override;
    void OnTimer(uintptr_t uiKey) override;

private:
    // The client reference of the availability probe; never a change's.
    static constexpr uint32_t kProbeReference = 0xFFFFFFFF;

    struct TRequestProgress
    {
        std::set<uint32_t> outstanding;
        bool bFailed = false;
    };
    struct TCompletion
    {
        uint32_t uiRequestId = 0;
        bool bFinished = false;
        bool bFailed = false;
    };

    uint32_t NewClientReference(uint32_t uiRequestId);
    TCompletion CompleteElement(uint32_t uiClientReference, bool bSuccess);
    void MarkUnavailable();

    uint32_t m_uiNextSequence = 0;
    // Client reference (the sequence number) -> request id.
    std::map<uint32_t, uint32_t> m_references;
    std::map<uint32_t, TRequestProgress> m_requests;
    INetworkStorage* m_pListener = nullptr;
    bool m_bUnavailable = false;
};

} // namespace Zeq::Ng::Configuration
