/*
 * Stores raw pointers in the table's rows and moves ownership by hand: Add releases a block into
 * its row, and Clear frees what the rows hold.
 */
#include "util/OwningBufferTable.h"

namespace Zeq::Ng {

COwningBufferTable::COwningBufferTable()
    : m_table(eMemDbsReplace)
{
}

COwningBufferTable::~COwningBufferTable()
{
    Clear();
}

void COwningBufferTable::Add(uint32_t uiKey, std::unique_ptr<uint8_t[]> pBlock)
{
    uint8_t* pOld = nullptr;
    if (m_table.Get(uiKey, pOld) == 1) {
        m_table.Update(uiKey, pBlock.release());
        delete[] pOld;
        return;
    }
    // Released only once the row exists; if Insert fails, the unique_ptr still owns the block and
    // frees it.
    if (m_table.Insert(uiKey, pBlock.get()) == 1) {
        pBlock.release();
        ++m_iCount;
    }
}

void COwningBufferTable::Clear()
{
    uint32_t uiKey = 0;
    uint8_t* pBlock = nullptr;
    // The first row again after each deletion: no position is held across one.
    while (m_table.GetFirst(uiKey, pBlock) == 1) {
        m_table.Delete(uiKey);
        delete[] pBlock;
    }
    m_iCount = 0;
}

} // namespace Zeq::Ng
