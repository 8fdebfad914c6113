#pragma once
// For tests: environment variables set or removed for as long as the object
// lives; each gets the value it had before (or stays unset) when it ends.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Zeq::Platform {

class CTestEnvironment
{
public:
    CTestEnvironment() = default;
    ~CTestEnvironment()
    {
        // Backwards, so that a variable changed twice ends with its first value.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    CTestEnvironment(const CTestEnvironment&) = delete;
    CTestEnvironment& operator=(const CTestEnvironment&) = delete;

    void Set(const std::string& sName, const std::string& sValue)
    {
        Save(sName);
        setenv(sName.c_str(), sValue.c_str(), 1);
    }
    void Unset(const std::string& sName)
    {
        Save(sName);
        unsetenv(sName.c_str());
    }

private:
    void Save(const std::string& sName)
    {
        const char* pszOld = std::getenv(sName.c_str());
        m_saved.emplace_back(sName, pszOld ? std::optional<std::string>(pszOld) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace Zeq::Platform
