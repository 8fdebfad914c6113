#pragma once
// The import dialog's found contacts: user name → contact, in key order
// (bytes, case kept, as the contact store orders names); a second contact
// under a name that is there is refused, as is a name the contact store
// could not keep. Reached by key, by a walk in key order, or by position.
// The add runs ask for one position after the other: the table keeps the
// last position asked for, so that the next one is one step on instead of
// a walk from the first row. UI thread.
#include <cstddef>
#include <set>
#include <string>
#include <unordered_map>

#include "client/stores/Contact.h"
#include "client/stores/ContactStore.h"
#include "framework/messaging/MemDbsString.h"
#include "framework/messaging/MemDbsTable.h"

namespace Zeq::Ng {

class CFoundContacts
{
public:
    using TKey = CMemDbsString<CContactStore::kMaxNameBytes, 1>;

    // Under the contact's user name; false when that is taken or no key.
    bool Insert(const TContact& contact);
    bool Contains(const std::string& sKey) const;
    TContact* Find(const std::string& sKey);
    bool Remove(const std::string& sKey);
    void Clear()
    {
        m_table.Clear();
        m_keysOfAddress.clear();
        m_bPositionKept = false;
    }
    size_t GetCount() const { return size_t(m_table.GetCount()); }
    bool IsEmpty() const { return m_table.GetCount() == 0; }
    // The row at the position in key order; null past the end.
    const TContact* GetAt(size_t uiIndex) const;

    // Key order; sKey carries the walk (a removed row does not end it).
    TContact* First(std::string& sKey);
    TContact* Next(std::string& sKey);
    // The first row in key order that pred takes; null when none.
    template<class F> TContact* FindIf(F pred)
    {
        std::string sKey;
        for (TContact* pContact = First(sKey); pContact != nullptr; pContact = Next(sKey))
            if (pred(*pContact))
                return pContact;
        return nullptr;
    }

    // The first row in key order whose e-mail address or first number is
    // sAddress; null when none.
    TContact* FindByAddress(const std::string& sAddress);

private:
    void IndexAddresses(const TContact& contact, bool bAdd);

    // The table's reads move its walk state; the owner serialises them.
    mutable CMemDbsTable<TKey, TContact> m_table {eMemDbsUnique};
    // The last position asked for and its key, until the rows change.
    mutable bool m_bPositionKept = false;
    mutable size_t m_uiKeptIndex = 0;
    mutable std::string m_sKeptKey;
    // The keys of the rows under each e-mail address and first number (a
    // row's own are not changed once in the table).
    std::unordered_map<std::string, std::set<std::string>> m_keysOfAddress;
};

} // namespace Zeq::Ng
