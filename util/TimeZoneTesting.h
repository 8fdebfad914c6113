#pragma once
// For tests: local time pinned to a zone for a scope, whatever the machine says.
#include <cstdlib>
#include <ctime>
#include <string>

namespace Zeq::Ng::Testing {

// TZ set for the scope, the old value back after it.
class CScopedTimeZone
{
public:
    explicit CScopedTimeZone(const char* pszZone)
    {
        const char* pszOld = std::getenv("TZ");
        m_bHadTz = pszOld != nullptr;
        if (m_bHadTz)
            m_sOldTz = pszOld;
        ::setenv("TZ", pszZone, 1);
        ::tzset();
    }
    ~CScopedTimeZone()
    {
        if (m_bHadTz)
            ::setenv("TZ", m_sOldTz.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    CScopedTimeZone(const CScopedTimeZone&) = delete;
    CScopedTimeZone& operator=(const CScopedTimeZone&) = delete;

private:
    bool m_bHadTz = false;
    std::string m_sOldTz;
};

} // namespace Zeq::Ng::Testing
