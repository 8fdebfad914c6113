#pragma once
// Copies of messages and fragments in 4 KiB pages: n bytes take n / 4096 + 1
// pages from a record pool kept per page count (made on first use). Counts
// the pages in use. No lock: the segmentation layer's caller serialises.
#include <cstdint>
#include <map>
#include <memory>

#include "framework/messaging/MemDbsRecordPool.h"

namespace Zeq::Ng {

class CSarPages
{
public:
    static constexpr uint32_t kPageSize = 4096;
    static uint32_t PagesFor(uint32_t uiLength) { return uiLength / kPageSize + 1; }

    CSarPages() = default;
    ~CSarPages();
    CSarPages(const CSarPages&) = delete;
    CSarPages& operator=(const CSarPages&) = delete;

    // Room for uiLength bytes, uninitialised.
    uint8_t* Alloc(uint32_t uiLength);
    // Returns what Alloc gave for the same length.
    void Free(uint8_t* pData, uint32_t uiLength);

    uint64_t GetPagesInUse() const { return m_uiPagesInUse; }

private:
    std::map<uint32_t, std::unique_ptr<CMemDbsRecordPool>> m_pools;
    uint64_t m_uiPagesInUse = 0;
};

} // namespace Zeq::Ng
