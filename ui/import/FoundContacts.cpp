/*
 * Keeps three things in step: the table of contacts, an index from address to keys, and the
 * position last asked for. Insert and Remove change the table and the index together and drop the
 * position, which GetAt then rebuilds from the first row. FindByAddress takes a key from the index
 * and looks the row up through Find.
 */
#include "ui/import/FoundContacts.h"

namespace Zeq::Ng {

bool CFoundContacts::Insert(const TContact& contact)
{
    // The table decides first: a refused contact leaves index and position as they were.
    if (m_table.Insert(contact.userName, contact) == 0)
        return false;
    IndexAddresses(contact, true);
    m_bPositionKept = false;
    return true;
}

bool CFoundContacts::Contains(const std::string& sKey) const
{
    TContact* pContact = nullptr;
    return m_table.Get(sKey, pContact) != 0;
}

TContact* CFoundContacts::Find(const std::string& sKey)
{
    TContact* pContact = nullptr;
    return m_table.Get(sKey, pContact) != 0 ? pContact : nullptr;
}

bool CFoundContacts::Remove(const std::string& sKey)
{
    const TContact* pContact = Find(sKey);
    if (pContact == nullptr)
        return false;
    // The addresses are read from the row, so this comes before its deletion.
    IndexAddresses(*pContact, false);
    if (m_table.Delete(sKey) == 0)
        return false;
    m_bPositionKept = false;
    return true;
}

const TContact* CFoundContacts::GetAt(size_t uiIndex) const
{
    if (uiIndex >= GetCount())
        return nullptr;
    TContact* pContact = nullptr;
    // The walk only goes forward. After GetAt(5), GetAt(6) takes one step, while GetAt(4) starts
    // at the first row and takes four.
    if (!m_bPositionKept || uiIndex < m_uiKeptIndex) {
        m_sKeptKey.clear();
        if (m_table.GetFirst(m_sKeptKey, pContact) == 0)
            return nullptr;
        m_uiKeptIndex = 0;
        m_bPositionKept = true;
    } else if (m_table.Get(m_sKeptKey, pContact) == 0) {
        m_bPositionKept = false;
        return nullptr;
    }
    for (; m_uiKeptIndex < uiIndex; ++m_uiKeptIndex) {
        if (m_table.GetNext(m_sKeptKey, pContact) == 0) {
            m_bPositionKept = false;
            return nullptr;
        }
    }
    return pContact;
}

TContact* CFoundContacts::FindByAddress(const std::string& sAddress)
{
    const auto it = m_keysOfAddress.find(sAddress);
    // IndexAddresses leaves no empty set behind, so begin() is valid; the set's order makes it the
    // lowest key.
    return it != m_keysOfAddress.end() ? Find(*it->second.begin()) : nullptr;
}

void CFoundContacts::IndexAddresses(const TContact& contact, bool bAdd)
{
    // When both values are equal, the set takes the key once, and on removal the second pass finds
    // nothing to erase.
    for (const std::string& sAddress : {contact.email, contact.numbers[0]}) {
        if (bAdd) {
            m_keysOfAddress[sAddress].insert(contact.userName);
        } else if (const auto it = m_keysOfAddress.find(sAddress); it != m_keysOfAddress.end()) {
            it->second.erase(contact.userName);
            if (it->second.empty())
                m_keysOfAddress.erase(it);
        }
    }
}

TContact* CFoundContacts::First(std::string& sKey)
{
    TContact* pContact = nullptr;
    return m_table.GetFirst(sKey, pContact) != 0 ? pContact : nullptr;
}

TContact* CFoundContacts::Next(std::string& sKey)
{
    TContact* pContact = nullptr;
    return m_table.GetNext(sKey, pContact) != 0 ? pContact : nullptr;
}

} // namespace Zeq::Ng
