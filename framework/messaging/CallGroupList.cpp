/*
 * Files call groups in a table under ids taken from a rising counter, which moves on even when the
 * insert fails.
 */
#include "framework/messaging/CallGroupList.h"

namespace Zeq::Ng {

CCallGroupList::CCallGroupList()
    : m_groups(eMemDbsReplace)
{
}

CCallGroupList::~CCallGroupList() = default;

int32_t CCallGroupList::Add(ICallGroup* pGroup)
{
    const uint32_t uiId = m_uiNextId++;
    pGroup->SetGroupId(uiId);
    return m_groups.Insert(uiId, pGroup, eMemDbsTail);
}

ICallGroup* CCallGroupList::Find(uint32_t uiGroupId)
{
    ICallGroup** ppGroup = nullptr;
    return m_groups.Get(uiGroupId, ppGroup) != 0 ? *ppGroup : nullptr;
}

void CCallGroupList::Remove(ICallGroup* pGroup)
{
    // The table entry goes first, because its key is read from the group itself.
    m_groups.Delete(pGroup->GetGroupId());
    delete pGroup;
}

} // namespace Zeq::Ng
