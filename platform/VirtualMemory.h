#pragma once
// Virtual memory in whole aligned blocks, taken from and given back to the
// system directly: the segments of the record pools. May be called from any
// thread; the page-lock switch is process-wide.
#include <cstddef>
#include <cstdint>

namespace Zeq::Platform {

class CVirtualMemory
{
public:
    // Every block starts on a multiple of this many bytes.
    static constexpr size_t kAllocationGranularity = 65536;

    // The system's page size in bytes.
    static size_t GetPageSize();

    // A block of at least nSize bytes, readable, writable, zero-filled and
    // aligned on kAllocationGranularity; nullptr when the system refuses.
    static void* Reserve(size_t nSize);

    // Gives a block from Reserve back; nSize as passed to Reserve.
    static bool Release(void* pBlock, size_t nSize);

    // Blocks of one granule given up by one owner serve the next owner
    // without a new mapping and fresh zero-filled pages (a map, two trims
    // and a fault per page). Recycle keeps such a block, up to
    // kRecycledBlocks of them, the oldest going back to the system to make
    // room; a block of another size goes back at once. nSize as passed to
    // Reserve.
    static constexpr size_t kRecycledBlocks = 64;
    static void Recycle(void* pBlock, size_t nSize);
    // The block recycled last when nSize is one granule, its contents as
    // they were left; else, or with none kept, Reserve(nSize).
    static void* ReserveRecycled(size_t nSize);

    // Pins the pages of a block in memory when page locking is on (it is
    // off by default: pinning needs a locked-memory allowance that desktop
    // sessions rarely grant). Returns whether the pages are pinned.
    static bool Lock(void* pBlock, size_t nSize);

    static void SetPageLockingEnabled(bool bEnabled);
    static bool IsPageLockingEnabled();
};

} // namespace Zeq::Platform
