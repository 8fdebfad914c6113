#pragma once
// Copies of messages and fragments in 4 KiB pages: n bytes take n / 4096 + 1
// pages from a record pool kept per page count (made on first use). Counts
// the pages in use. No lock: the segmentation layer's caller serialises.
#include <cstdint>
#include <limits>
#include <map>
#include <memory>

#include "framework/messaging/MemDbsRecordPool.h"
#include "framework/messaging/MemDbsTable.h"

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

// A copy in pages, as the rows of the layer's tables hold it.
struct TSarCopy
{
    uint8_t* pData = nullptr;
    uint32_t uiLength = 0;
};

// Frees the copies of one connection's rows in a table keyed by
// (connection, id) and removes the rows.
template<class K, class T> void FreeConnectionRows(CMemDbsTable<K, T>& table, CSarPages& pages, uint64_t uiConnection)
{
    using TKey = typename K::TValue;
    using TId = decltype(TKey::second);
    for (;;) {
        TKey key {uiConnection, std::numeric_limits<TId>::min()};
        T* pRow = nullptr;
        if (table.GetCeiling(key, pRow) == 0 || key.first != uiConnection)
            return;
        pages.Free(pRow->copy.pData, pRow->copy.uiLength);
        table.Delete(key);
    }
}

// Frees the copies of every row and empties the table.
template<class K, class T> void FreeAllRows(CMemDbsTable<K, T>& table, CSarPages& pages)
{
    typename K::TValue key {};
    T* pRow = nullptr;
    for (int32_t iFound = table.GetFirst(key, pRow); iFound != 0; iFound = table.GetNext(key, pRow))
        pages.Free(pRow->copy.pData, pRow->copy.uiLength);
    table.Clear();
}

} // namespace Zeq::Ng
