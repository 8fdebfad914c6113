/*
 * Binds named settings to integer or text members of a configured object and fills those members
 * from stored values or defaults. Settings are added first; a reader then calls Reset, sets values
 * by name and calls Finish, in that order. The applied flag of each setting and the running count
 * carry the state between these calls, and Finish compares the count with the number of settings.
 */
#include "framework/config/ConfigItemList.h"

#include <strings.h>

namespace Zeq::Ng::Configuration {

// Compares the values the pointers lead to, not the addresses, so the lists of two separate
// objects can be equal. A default counts only when the setting has one.
bool CConfigItem::operator==(const CConfigItem& other) const
{
    if (sName != other.sName) {
        return false;
    }
    if (piMember != nullptr && other.piMember != nullptr && *piMember != *other.piMember) {
        return false;
    }
    if (psMember != nullptr && other.psMember != nullptr && *psMember != *other.psMember) {
        return false;
    }
    if (ucApplied != other.ucApplied || ucHasDefault != other.ucHasDefault) {
        return false;
    }
    if (ucHasDefault != 0) {
        if (piMember != nullptr && iDefault != other.iDefault) {
            return false;
        }
        if (psMember != nullptr && sDefault != other.sDefault) {
            return false;
        }
    }
    return true;
}

// A new item starts with its applied flag at 1, so it is neither missing nor counted until Reset
// clears the flag. The pointer is kept, so the member must live as long as the list is used.
void CConfigItemList::AddInteger(int32_t* piMember, std::string sName)
{
    CConfigItem item;
    item.sName = std::move(sName);
    item.piMember = piMember;
    m_items.push_back(std::move(item));
}

void CConfigItemList::AddInteger(int32_t* piMember, std::string sName, int32_t iDefault)
{
    AddInteger(piMember, std::move(sName));
    m_items.back().ucHasDefault = 1;
    m_items.back().iDefault = iDefault;
}

void CConfigItemList::AddString(std::string* psMember, std::string sName)
{
    CConfigItem item;
    item.sName = std::move(sName);
    item.psMember = psMember;
    m_items.push_back(std::move(item));
}

void CConfigItemList::AddString(std::string* psMember, std::string sName, std::string sDefault)
{
    AddString(psMember, std::move(sName));
    m_items.back().ucHasDefault = 1;
    m_items.back().sDefault = std::move(sDefault);
}

void CConfigItemList::Reset()
{
    m_sSectionName.clear();
    m_iCount = 0;
    for (auto& item : m_items) {
        item.ucApplied = 0;
    }
}

// Returns a pointer into the vector, which adding another setting may invalidate. With duplicate
// names only the first is ever found.
CConfigItem* CConfigItemList::Find(const std::string& sValueName)
{
    for (auto& item : m_items) {
        if (strcasecmp(item.sName.c_str(), sValueName.c_str()) == 0) {
            return &item;
        }
    }
    return nullptr;
}

void CConfigItemList::MarkApplied(CConfigItem& item)
{
    // Counts a setting once, however often its value is written.
    if (item.ucApplied == 0) {
        ++m_iCount;
    }
    item.ucApplied = 1;
}

bool CConfigItemList::SetInteger(const std::string& sValueName, int32_t iValue)
{
    CConfigItem* pItem = Find(sValueName);
    // On a type mismatch the setting stays missing, so Finish can still give it its default.
    if (pItem == nullptr || pItem->piMember == nullptr) {
        return false;
    }
    *pItem->piMember = iValue;
    MarkApplied(*pItem);
    return true;
}

bool CConfigItemList::SetString(const std::string& sValueName, const std::string& sText)
{
    CConfigItem* pItem = Find(sValueName);
    if (pItem == nullptr || pItem->psMember == nullptr) {
        return false;
    }
    *pItem->psMember = sText;
    MarkApplied(*pItem);
    return true;
}

bool CConfigItemList::Finish(const std::string& sSectionKey)
{
    for (auto& item : m_items) {
        if (item.ucApplied != 0 || item.ucHasDefault == 0) {
            continue;
        }
        if (item.piMember != nullptr) {
            *item.piMember = item.iDefault;
        } else if (item.psMember != nullptr) {
            *item.psMember = item.sDefault;
        }
        MarkApplied(item);
    }
    m_sSectionName = sSectionKey;
    // With three settings, one stored, one defaulted and one with neither, the count is 2 and the
    // result false; GetMissing then names the third.
    return m_iCount == static_cast<int32_t>(m_items.size());
}

void CConfigItemList::GetMissing(std::vector<std::string>& names, std::vector<uint8_t>& hasDefault) const
{
    names.clear();
    hasDefault.clear();
    for (const auto& item : m_items) {
        if (item.ucApplied == 0) {
            names.push_back(item.sName);
            hasDefault.push_back(item.ucHasDefault != 0 ? 1 : 0);
        }
    }
}

bool CConfigItemList::operator==(const CConfigItemList& other) const
{
    // The section name and the count are left out of the comparison.
    return m_items == other.m_items;
}

} // namespace Zeq::Ng::Configuration
