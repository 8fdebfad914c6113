/*
 * Keeps heap-allocated groups as raw pointers in a table keyed by group number and frees them
 * itself when they are replaced or removed. Put hands an object over; Find and GetName give back
 * copies made under the lock. The other operations look groups up through FindPtr, which takes no
 * lock itself and relies on its caller for that.
 */
#include "client/stores/ContactGroupStore.h"

#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {

using Synchronization::CFrameworkLock;

CContactGroupStore::~CContactGroupStore()
{
    RemoveAll();
}

void CContactGroupStore::Put(TContactGroup* pGroup)
{
    if (pGroup == nullptr)
        return;
    CFrameworkLock lock;
    TContactGroup* pStored = nullptr;
    if (m_table.Get(pGroup->number, pStored) != 0) {
        // Without this exit the code below would delete the very object it had just stored.
        if (pStored == pGroup)
            return;
        m_table.Update(pGroup->number, pGroup);
        delete pStored;
        return;
    }
    m_table.Insert(pGroup->number, pGroup);
}

void CContactGroupStore::Update(int32_t iNumber, const TContactGroup& group)
{
    CFrameworkLock lock;
    // Copying a group with another number would leave the entry's key and the group's own number
    // disagreeing.
    if (iNumber != group.number)
        return;
    if (TContactGroup* pStored = FindPtr(iNumber))
        *pStored = group;
}

bool CContactGroupStore::Find(int32_t iNumber, TContactGroup& group)
{
    CFrameworkLock lock;
    const TContactGroup* pStored = FindPtr(iNumber);
    if (pStored == nullptr)
        return false;
    group = *pStored;
    return true;
}

bool CContactGroupStore::GetName(int32_t iNumber, std::string& sName)
{
    CFrameworkLock lock;
    const TContactGroup* pStored = FindPtr(iNumber);
    if (pStored == nullptr)
        return false;
    sName = pStored->name;
    return true;
}

TContactGroup* CContactGroupStore::FindPtr(int32_t iNumber)
{
    TContactGroup* pStored = nullptr;
    if (m_table.Get(iNumber, pStored) == 0)
        return nullptr;
    return pStored;
}

void CContactGroupStore::Remove(int32_t iNumber)
{
    CFrameworkLock lock;
    TContactGroup* pStored = FindPtr(iNumber);
    if (pStored == nullptr)
        return;
    m_table.Delete(iNumber);
    delete pStored;
}

void CContactGroupStore::RemoveAll()
{
    CFrameworkLock lock;
    int32_t iNumber = 0;
    TContactGroup* pStored = nullptr;
    // Until Clear runs, the entries point at freed groups, so both steps stay under one lock.
    for (int32_t iFound = m_table.GetFirst(iNumber, pStored); iFound != 0;
         iFound = m_table.GetNext(iNumber, pStored))
        delete pStored;
    m_table.Clear();
}

int CContactGroupStore::Count()
{
    CFrameworkLock lock;
    return m_table.GetCount();
}

} // namespace Zeq::Ng
