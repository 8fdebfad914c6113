/*
 * Keeps at most one pending action for each key pair and walks them with a cursor, which goes to
 * the end when its element is removed.
 */
#include "framework/config/PendingRegistrations.h"

namespace Zeq::Ng::Configuration {

void CPendingRegistrations::Add(const std::string& sKey, const std::string& sValueName, bool bUnregister)
{
    const auto [it, bInserted] = m_pending.try_emplace(TKeyPair {sKey, sValueName}, bUnregister);
    // The same action twice changes nothing; the opposite one erases the entry, so a registration
    // followed by an unregistration leaves no entry.
    if (!bInserted && it->second != bUnregister) {
        // Erasing would leave the cursor dangling, so the walk ends here and GetNext returns
        // false.
        if (it == m_cursor) {
            m_cursor = m_pending.end();
        }
        m_pending.erase(it);
    }
}

bool CPendingRegistrations::Report(std::string& sKey, std::string& sValueName, bool& bUnregister) const
{
    if (m_cursor == m_pending.end()) {
        return false;
    }
    sKey = m_cursor->first.sKey;
    sValueName = m_cursor->first.sValueName;
    bUnregister = m_cursor->second;
    return true;
}

bool CPendingRegistrations::GetFirst(std::string& sKey, std::string& sValueName, bool& bUnregister)
{
    m_cursor = m_pending.begin();
    return Report(sKey, sValueName, bUnregister);
}

bool CPendingRegistrations::GetNext(std::string& sKey, std::string& sValueName, bool& bUnregister)
{
    if (m_cursor == m_pending.end()) {
        return false;
    }
    ++m_cursor;
    return Report(sKey, sValueName, bUnregister);
}

void CPendingRegistrations::Clear()
{
    m_pending.clear();
    m_cursor = m_pending.end();
}

} // namespace Zeq::Ng::Configuration
