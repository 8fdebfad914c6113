#pragma once
// What the configuration front object needs of the framework it serves: the
// configuration source and start options of the framework's start record and
// the names that make the tree's root. The framework context implements it.
#include <cstdint>
#include <string>

namespace Zeq::Ng::Configuration {

// Where the configuration lives.
enum EConfigurationSource : uint32_t {
    eNoneInstance = 0, // in memory, rooted at this computer, application and instance
    eNone = 1, // in memory, rooted at "\"
    eRegistry = 2, // in the registry below HKEY_CURRENT_USER
    eDb2 = 3, // in the database table CONFIG
    eDb2Alternate = 4, // the same
};

// "eNoneInstance" ... "eDb2Alternate", "Unknown" otherwise.
const char* GetConfigurationSourceName(uint32_t uiSource);

class IConfigurationHost
{
public:
    virtual ~IConfigurationHost() = default;
    virtual uint32_t GetConfigurationSource() const = 0;
    // A named start option, lower-cased, or the default when it is absent.
    virtual std::string GetStartOption(const std::string& sName, const std::string& sDefault) const = 0;
    virtual std::string GetComputerName() const = 0;
    virtual std::string GetApplicationName() const = 0;
    virtual std::string GetInstanceString() const = 0;
};

} // namespace Zeq::Ng::Configuration
