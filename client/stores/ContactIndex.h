#pragma once
// The contact store's lookups by name and by number: hash maps from a user or
// display name, and from a number's match key, to the contacts that have it,
// so an incoming call or message costs a probe instead of a walk comparing
// every number. A number's key depends on the country it is dialled from:
// the numbers are indexed for a country on its first lookup and kept up to
// date from then on, for the last few countries asked.
//
// Not synchronised: the store calls it under the framework lock. The store
// re-adds a contact whenever its names or numbers may have changed.
#include "client/stores/Contact.h"
#include "countries/VoipCommonTypes.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Zeq::Ng {

class CContactIndex
{
public:
    // Indexes the contact under its current names and numbers, replacing
    // what it was indexed under before.
    void Add(TContact& contact);
    void Remove(TContact& contact);
    void Clear();
    // Makes room for this many more contacts, so a list added at once
    // rehashes no map on the way.
    void Reserve(size_t uiMore);

    // The contacts whose user name or display name is the text, each once,
    // in no particular order.
    std::vector<TContact*> WithName(const std::string& sText) const;
    // The contacts that may have a number that is the same as sNumber dialled
    // from country, each once, in no particular order (the caller compares).
    std::vector<TContact*> WithNumber(const std::string& sNumber, CVoipCommonTypes::ECountry country);

private:
    // Beyond this many countries the one asked longest ago is dropped.
    static constexpr size_t kMaxCountries = 4;

    using TByKey = std::unordered_map<std::string, std::vector<TContact*>>;
    using TKeysOf = std::unordered_map<TContact*, std::vector<std::string>>;

    struct TNumbers
    {
        CVoipCommonTypes::ECountry country {};
        TByKey byKey;
        TKeysOf keysOf;
    };

    TNumbers& NumbersFor(CVoipCommonTypes::ECountry country);
    static void AddNumbers(TNumbers& numbers, TContact& contact);
    static void Link(TByKey& byKey, TKeysOf& keysOf, TContact& contact, std::vector<std::string> keys);
    static void Unlink(TByKey& byKey, TKeysOf& keysOf, TContact& contact);

    TByKey m_byName;
    // Every contact with the names it is indexed under.
    TKeysOf m_namesOf;
    // Oldest first.
    std::vector<TNumbers> m_numbers;
};

} // namespace Zeq::Ng
