/*
 * Keeps contact rows as keys of name and kind; a rename erases the old key first, and the result
 * tells whether the new key was absent.
 */
#include "ui/panes/ContactsView.h"

namespace Zeq::Ng {

bool CContactsRows::RefreshContact(const std::string& sUserName, uint32_t uiKind, const std::string& sPreviousName)
{
    if (!sPreviousName.empty())
        m_rows.erase({sPreviousName, uiKind});
    return m_rows.insert({sUserName, uiKind}).second;
}

void CContactsRows::RemoveContact(const std::string& sUserName, uint32_t uiKind)
{
    m_rows.erase({sUserName, uiKind});
}

void CContactsRows::Clear()
{
    m_rows.clear();
    m_groups.clear();
}

} // namespace Zeq::Ng
