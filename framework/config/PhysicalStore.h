#pragma once
// The interfaces between the configuration tree and the physical stores that
// keep it (registry, database table or none). The tree forwards write, delete,
// commit and open requests to the store chosen by the front object; a store
// that takes a request (ePending) answers it later through IPhysicalStore
// with the result context it was given, under the framework lock.
#include "framework/core/ConfigurationValue.h"

#include <cstdint>
#include <string>

namespace Zeq::Ng::Configuration {

// The requester of a forwarded request: the front object for the initial
// load, the network storage for writes.
class IConfigurationResult
{
public:
    virtual ~IConfigurationResult() = default;
    virtual void ConfigurationResult(
        uint32_t uiClientReference, bool bSuccess, const std::string& sText, bool bLastOne)
        = 0;
};

// One forwarded request: who asked and under which reference.
struct TResultContext
{
    uint32_t uiClientReference = 0;
    IConfigurationResult* pRequester = nullptr;
};

// How a physical store reports a result; the tree implements it.
class IPhysicalStore
{
public:
    virtual ~IPhysicalStore() = default;
    // Takes the context back.
    virtual void OnResult(TResultContext* pContext, bool bSuccess, const std::string& sText, bool bLastOne)
        = 0;
};

class CPhysicalStore
{
public:
    enum EResult : uint32_t {
        // The request was not taken; no answer follows and the caller keeps the context.
        eNotTaken = 0,
        // Taken: the store owns the context until it answers through IPhysicalStore.
        ePending = 2,
    };

    virtual ~CPhysicalStore() = default;
    // Loads the whole tree.
    virtual uint32_t Load(IPhysicalStore* pResult, TResultContext* pContext) = 0;
    // Stores one value (key and value name in lower case).
    virtual uint32_t Write(const std::string& sKey, const std::string& sValueName,
        const CConfigurationValue& value, IPhysicalStore* pResult, TResultContext* pContext, bool bLastOne)
        = 0;
    // Removes one value.
    virtual uint32_t Delete(const std::string& sKey, const std::string& sValueName, IPhysicalStore* pResult,
        TResultContext* pContext, bool bLastOne)
        = 0;
    // Makes the writes of a batch permanent.
    virtual uint32_t Commit(IPhysicalStore*, TResultContext*) { return eNotTaken; }
    // Undoes the writes of a batch.
    virtual uint32_t Rollback(IPhysicalStore*, TResultContext*) { return eNotTaken; }
    // Prepares the store for writing.
    virtual uint32_t Open(IPhysicalStore*, TResultContext*) { return eNotTaken; }
};

} // namespace Zeq::Ng::Configuration
