/*
 * Hands out and takes back page copies through pools looked up by page count, and calls FreeAll on
 * each pool when destroyed.
 */
#include "client/calls/p2p/SarPages.h"

namespace Zeq::Ng {

CSarPages::~CSarPages()
{
    for (auto& [uiPages, pPool] : m_pools)
        pPool->FreeAll();
}

uint8_t* CSarPages::Alloc(uint32_t uiLength)
{
    const uint32_t uiPages = PagesFor(uiLength);
    std::unique_ptr<CMemDbsRecordPool>& pPool = m_pools[uiPages];
    if (!pPool) {
        pPool = std::make_unique<CMemDbsRecordPool>();
        pPool->Init(uiPages * kPageSize, false, true);
    }
    m_uiPagesInUse += uiPages;
    return static_cast<uint8_t*>(pPool->Alloc());
}

void CSarPages::Free(uint8_t* pData, uint32_t uiLength)
{
    const uint32_t uiPages = PagesFor(uiLength);
    // A page count that Alloc has not seen has no pool, and at() throws.
    m_pools.at(uiPages)->Free(pData);
    m_uiPagesInUse -= uiPages;
}

} // namespace Zeq::Ng
