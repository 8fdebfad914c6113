#pragma once
// What the framework core reads of the configuration store. The
// configuration subsystem implements it; CMemoryConfiguration stands in
// until then and in tests. Called under the framework lock.
#include <string_view>

#include "framework/core/ConfigurationValue.h"

namespace Zeq::Ng::Configuration {

class IConfigurationStore
{
public:
    virtual ~IConfigurationStore() = default;
    // True and value filled in when the value exists; false, value unchanged,
    // when it does not. Key and value name are compared without regard to case.
    virtual bool GetValue(std::string_view sKey, std::string_view sValueName, CConfigurationValue& value) = 0;
};

} // namespace Zeq::Ng::Configuration
