/*
 * Maps blocks aligned on 64 KiB by asking for one granule too much and unmapping the excess.
 * Blocks that round up to exactly one granule can skip the system: Recycle pushes them on a
 * mutex-guarded stack and ReserveRecycled pops the newest, falling back to a fresh mapping when
 * the stack is empty. Pinning pages hangs on a process-wide switch that starts off.
 */
#include "platform/VirtualMemory.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZD_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZD_LEAK_CHECKED 1
#endif
#endif
#ifdef ZD_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace Zeq::Platform {
namespace {

// Relaxed access is enough, as the flag publishes no other data.
std::atomic<bool> g_bPageLocking {false};

// Newest last. Trivially destructible, so pools ended by static
// destructors may still recycle into it.
struct TRecycledBlocks
{
    std::mutex mutex;
    void* apBlocks[CVirtualMemory::kRecycledBlocks] = {};
    size_t nCount = 0;
};
constinit TRecycledBlocks g_recycled;

size_t RoundUp(size_t n, size_t unit)
{
    // With 4096-byte pages 40000 becomes 40960, while an exact multiple such as 65536 stays as it
    // is.
    return (n + unit - 1) / unit * unit;
}

} // namespace

size_t CVirtualMemory::GetPageSize()
{
    static const size_t nPageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return nPageSize;
}

void* CVirtualMemory::Reserve(size_t nSize)
{
    if (nSize == 0) {
        return nullptr;
    }
    const size_t nLength = RoundUp(nSize, GetPageSize());
    // mmap only promises page alignment: take one granule more than needed
    // and trim the unaligned head and the surplus tail.
    const size_t nMapped = nLength + kAllocationGranularity;
    void* pMapped = mmap(nullptr, nMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pMapped == MAP_FAILED) {
        return nullptr;
    }
    const uintptr_t uiStart = reinterpret_cast<uintptr_t>(pMapped);
    const uintptr_t uiAligned = RoundUp(uiStart, kAllocationGranularity);
    const size_t nHead = uiAligned - uiStart;
    // Head and tail together make up the extra granule. A mapping at 0x11000 is aligned up to
    // 0x20000: the head is 0xF000 bytes and the tail 0x1000. One that is already aligned has no
    // head and a tail of a whole granule.
    const size_t nTail = nMapped - nHead - nLength;
    if (nHead != 0) {
        munmap(pMapped, nHead);
    }
    if (nTail != 0) {
        munmap(reinterpret_cast<void*>(uiAligned + nLength), nTail);
    }
#ifdef ZD_LEAK_CHECKED
    // Records in these blocks hold heap pointers; the leak checker scans
    // only what it is told besides the heap, stacks and globals.
    __lsan_register_root_region(reinterpret_cast<void*>(uiAligned), nLength);
#endif
    return reinterpret_cast<void*>(uiAligned);
}

bool CVirtualMemory::Release(void* pBlock, size_t nSize)
{
    if (pBlock == nullptr) {
        return false;
    }
#ifdef ZD_LEAK_CHECKED
    __lsan_unregister_root_region(pBlock, RoundUp(nSize, GetPageSize()));
#endif
    // The size must round to the same page count as at Reserve: a smaller one leaves the end
    // mapped, a larger one unmaps whatever lies behind the block.
    return munmap(pBlock, RoundUp(nSize, GetPageSize())) == 0;
}

void CVirtualMemory::Recycle(void* pBlock, size_t nSize)
{
    if (pBlock == nullptr) {
        return;
    }
    // Compared after rounding, so with 4096-byte pages any size from 61441 to 65536 counts as one
    // granule.
    if (RoundUp(nSize, GetPageSize()) != kAllocationGranularity) {
        Release(pBlock, nSize);
        return;
    }
    if (g_bPageLocking.load(std::memory_order_relaxed)) {
        // A kept block has no owner and should not use up the locked-memory allowance; the next
        // owner calls Lock again if it wants the pages pinned.
        munlock(pBlock, kAllocationGranularity);
    }
#ifdef ZD_LEAK_CHECKED
    // Stale pointers in a kept block must not hide a leak.
    __lsan_unregister_root_region(pBlock, kAllocationGranularity);
#endif
    void* pOldest = nullptr;
    {
        const std::lock_guard<std::mutex> guard(g_recycled.mutex);
        if (g_recycled.nCount == kRecycledBlocks) {
            pOldest = g_recycled.apBlocks[0];
            // Closes the gap at index 0 so that the array stays ordered by age, with the newest at
            // nCount - 1.
            std::memmove(g_recycled.apBlocks, g_recycled.apBlocks + 1, (kRecycledBlocks - 1) * sizeof(void*));
            --g_recycled.nCount;
        }
        g_recycled.apBlocks[g_recycled.nCount++] = pBlock;
    }
    if (pOldest != nullptr) {
        // Unmapped after the mutex is released, so other threads do not wait for the system call.
        munmap(pOldest, kAllocationGranularity);
    }
}

void* CVirtualMemory::ReserveRecycled(size_t nSize)
{
    if (nSize != 0 && RoundUp(nSize, GetPageSize()) == kAllocationGranularity) {
        void* pBlock = nullptr;
        {
            const std::lock_guard<std::mutex> guard(g_recycled.mutex);
            if (g_recycled.nCount != 0) {
                pBlock = g_recycled.apBlocks[--g_recycled.nCount];
            }
        }
        if (pBlock != nullptr) {
#ifdef ZD_LEAK_CHECKED
            __lsan_register_root_region(pBlock, kAllocationGranularity);
#endif
            return pBlock;
        }
    }
    return Reserve(nSize);
}

bool CVirtualMemory::Lock(void* pBlock, size_t nSize)
{
    if (!g_bPageLocking.load(std::memory_order_relaxed)) {
        return false;
    }
    // A refusal, for instance beyond the process's locked-memory limit, yields false and leaves
    // the block usable, just not pinned.
    return mlock(pBlock, nSize) == 0;
}

void CVirtualMemory::SetPageLockingEnabled(bool bEnabled)
{
    g_bPageLocking.store(bEnabled, std::memory_order_relaxed);
}

bool CVirtualMemory::IsPageLockingEnabled()
{
    return g_bPageLocking.load(std::memory_order_relaxed);
}

} // namespace Zeq::Platform
