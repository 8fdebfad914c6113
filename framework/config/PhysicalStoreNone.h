#pragma once
// The physical store of a configuration kept only in memory (configuration
// sources 0 and 1): it holds nothing and takes no request, so the tree frees
// each request's context at once and no result ever comes.
#include "framework/config/PhysicalStore.h"

namespace Zeq::Ng::Configuration {

class CPhysicalStoreNone : public CPhysicalStore
{
public:
    uint32_t Load(IPhysicalStore*, TResultContext*) override { return eNotTaken; }
    uint32_t Write(const std::string&, const std::string&, const CConfigurationValue&, IPhysicalStore*,
        TResultContext*, bool) override
    {
        return eNotTaken;
    }
    uint32_t Delete(const std::string&, const std::string&, IPhysicalStore*, TResultContext*, bool) override
    {
        return eNotTaken;
    }
};

} // namespace Zeq::Ng::Configuration
