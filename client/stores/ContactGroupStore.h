#pragma once
#include "client/stores/Contact.h"
#include "framework/messaging/MemDbsScalarKeys.h"
#include "framework/messaging/MemDbsTable.h"

#include <cstdint>
#include <string>

namespace Zeq::Ng {

// The contact groups under their numbers; the kernel owns the one instance.
// Every operation but FindPtr takes the framework lock.
class CContactGroupStore
{
public:
    CContactGroupStore() = default;
    ~CContactGroupStore();
    CContactGroupStore(const CContactGroupStore&) = delete;
    CContactGroupStore& operator=(const CContactGroupStore&) = delete;

    // Takes ownership; another group of the same number is freed and
    // replaced, the same pointer again changes nothing.
    void Put(TContactGroup* pGroup);
    // When the number is the group's and such a group is stored, the stored
    // group becomes a copy of the given one.
    void Update(int32_t iNumber, const TContactGroup& group);
    bool Find(int32_t iNumber, TContactGroup& group);
    bool GetName(int32_t iNumber, std::string& sName);
    // The caller holds the framework lock while it uses the result.
    TContactGroup* FindPtr(int32_t iNumber);
    void Remove(int32_t iNumber);
    void RemoveAll();
    int Count();

private:
    CMemDbsTable<CMemDbsInt, TContactGroup*> m_table {eMemDbsReplace};
};

} // namespace Zeq::Ng
