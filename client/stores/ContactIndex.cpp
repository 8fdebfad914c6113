/*
 * Files contact pointers under names and under phone-number match keys, and keeps beside each such
 * map a reverse map of the keys a contact was filed under. Add first removes a contact by those
 * recorded keys, then links it under its present fields. Number maps exist per country: a lookup
 * builds a missing one from the contacts in m_namesOf, and Add and Remove then maintain it. The
 * pointers are not owned, so a contact has to be removed before it is destroyed.
 */
#include "client/stores/ContactIndex.h"

#include "countries/PhoneNumber.h"

#include <algorithm>

namespace Zeq::Ng {

void CContactIndex::Add(TContact& contact)
{
    // Works from the recorded keys, so the contact's fields may already hold their new values
    // here.
    Remove(contact);
    Link(m_byName, m_namesOf, contact, {contact.userName, contact.displayName});
    for (TNumbers& numbers : m_numbers)
        AddNumbers(numbers, contact);
}

void CContactIndex::Remove(TContact& contact)
{
    Unlink(m_byName, m_namesOf, contact);
    for (TNumbers& numbers : m_numbers)
        Unlink(numbers.byKey, numbers.keysOf, contact);
}

void CContactIndex::Clear()
{
    m_byName.clear();
    m_namesOf.clear();
    m_numbers.clear();
}

void CContactIndex::Reserve(size_t uiMore)
{
    // A user name and a display name each.
    m_byName.reserve(m_byName.size() + 2 * uiMore);
    m_namesOf.reserve(m_namesOf.size() + uiMore);
    for (TNumbers& numbers : m_numbers) {
        // Three keys a contact is an estimate; more of them cost at most a rehash.
        numbers.byKey.reserve(numbers.byKey.size() + 3 * uiMore);
        numbers.keysOf.reserve(numbers.keysOf.size() + uiMore);
    }
}

std::vector<TContact*> CContactIndex::WithName(const std::string& sText) const
{
    const auto found = m_byName.find(sText);
    return found == m_byName.end() ? std::vector<TContact*> {} : found->second;
}

std::vector<TContact*> CContactIndex::WithNumber(const std::string& sNumber, CVoipCommonTypes::ECountry country)
{
    std::string sKey;
    // A number without a match key finds nothing, and no country table is built or moved for it.
    if (!GetPhoneNumberMatchKey(sNumber, country, sKey))
        return {};
    const TNumbers& numbers = NumbersFor(country);
    const auto found = numbers.byKey.find(sKey);
    return found == numbers.byKey.end() ? std::vector<TContact*> {} : found->second;
}

CContactIndex::TNumbers& CContactIndex::NumbersFor(CVoipCommonTypes::ECountry country)
{
    auto found = std::find_if(
        m_numbers.begin(), m_numbers.end(), [country](const TNumbers& numbers) { return numbers.country == country; });
    if (found != m_numbers.end()) {
        // Moves the table to the back, which keeps the vector in order of last use: with A B C D,
        // asking for B leaves A C D B, and A is dropped next. The reference returned holds only
        // until the next call, which may move or erase tables.
        std::rotate(found, found + 1, m_numbers.end());
        return m_numbers.back();
    }
    if (m_numbers.size() == kMaxCountries)
        m_numbers.erase(m_numbers.begin());
    TNumbers& numbers = m_numbers.emplace_back();
    numbers.country = country;
    for (const auto& [pContact, names] : m_namesOf)
        AddNumbers(numbers, *pContact);
    return numbers;
}

void CContactIndex::AddNumbers(TNumbers& numbers, TContact& contact)
{
    std::vector<std::string> keys;
    const auto addKey = [&](const std::string& sNumber) {
        std::string sKey;
        if (GetPhoneNumberMatchKey(sNumber, numbers.country, sKey))
            keys.push_back(std::move(sKey));
    };
    addKey(contact.voipInNumber);
    for (const std::string& sNumber : contact.numbers)
        addKey(sNumber);
    for (const std::string& sNumber : contact.phoneNrInfoNumbers)
        addKey(sNumber);
    for (const std::string& sNumber : contact.listNumbers)
        addKey(sNumber);
    Link(numbers.byKey, numbers.keysOf, contact, std::move(keys));
}

void CContactIndex::Link(TByKey& byKey, TKeysOf& keysOf, TContact& contact, std::vector<std::string> keys)
{
    // Two numbers of a contact can share a key. Keys b, a, b become a, b; otherwise the contact
    // would be listed twice under b, and Unlink, which takes out one occurrence per recorded key,
    // could leave a pointer behind.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const std::string& sKey : keys)
        byKey[sKey].push_back(&contact);
    keysOf[&contact] = std::move(keys);
}

void CContactIndex::Unlink(TByKey& byKey, TKeysOf& keysOf, TContact& contact)
{
    const auto found = keysOf.find(&contact);
    if (found == keysOf.end())
        return;
    for (const std::string& sKey : found->second) {
        const auto entry = byKey.find(sKey);
        if (entry == byKey.end())
            continue;
        std::vector<TContact*>& contacts = entry->second;
        // The last pointer fills the gap, so removal shifts nothing but changes the order: x,
        // self, y, z becomes x, z, y.
        const auto self = std::find(contacts.begin(), contacts.end(), &contact);
        if (self != contacts.end()) {
            *self = contacts.back();
            contacts.pop_back();
        }
        if (contacts.empty())
            byKey.erase(entry);
    }
    // Comes last because the loop above reads its keys from this entry.
    keysOf.erase(found);
}

} // namespace Zeq::Ng
