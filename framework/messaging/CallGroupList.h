#pragma once
// The kernel's call groups by id. Ids are handed out from 65 up, so they
// never meet the call ids 0 to 63, and are not reused while the list lives.
// Called under the framework lock.
#include "framework/messaging/CallGroup.h"
#include "framework/messaging/MemDbsScalarKeys.h"
#include "framework/messaging/MemDbsTable.h"

namespace Zeq::Ng {

class CCallGroupList
{
public:
    static constexpr uint32_t kFirstGroupId = 65;

    CCallGroupList();
    // Groups still in the list stay alive: the list does not own them then.
    ~CCallGroupList();
    CCallGroupList(const CCallGroupList&) = delete;
    CCallGroupList& operator=(const CCallGroupList&) = delete;

    // Gives the group the next id and takes it in; 1 when added.
    int32_t Add(ICallGroup* pGroup);
    // The group of the id, or nullptr.
    ICallGroup* Find(uint32_t uiGroupId);
    // Takes the group out and destroys it.
    void Remove(ICallGroup* pGroup);

private:
    uint32_t m_uiNextId = kFirstGroupId;
    CMemDbsTable<CMemDbsUInt, ICallGroup*> m_groups;
};

} // namespace Zeq::Ng
