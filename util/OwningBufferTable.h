#pragma once
// An in-memory table of heap blocks under 32-bit keys that owns its blocks:
// each is freed exactly once, when its row is replaced, cleared or the table
// ends. No lock: the owner serialises every call.
#include "framework/messaging/MemDbsScalarKeys.h"
#include "framework/messaging/MemDbsTable.h"

#include <cstdint>
#include <memory>

namespace Zeq::Ng {

class COwningBufferTable
{
public:
    COwningBufferTable();
    ~COwningBufferTable();
    COwningBufferTable(const COwningBufferTable&) = delete;
    COwningBufferTable& operator=(const COwningBufferTable&) = delete;

    // Takes the block; one already held under the key is freed.
    void Add(uint32_t uiKey, std::unique_ptr<uint8_t[]> pBlock);
    // Removes every row and frees its block.
    void Clear();
    int32_t GetCount() const { return m_iCount; }

private:
    int32_t m_iCount = 0;
    CMemDbsTable<CMemDbsDWORD, uint8_t*> m_table;
};

} // namespace Zeq::Ng
