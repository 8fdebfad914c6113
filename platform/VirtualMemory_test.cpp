/*
 * Checks the block allocator against the real system: alignment, zero filling, refusals, the
 * page-lock switch and the order in which recycled granules return. The kept blocks and the switch
 * are process-wide, so the tests put the switch back off and give their blocks back with Release
 * rather than Recycle. One test is built only under the address sanitizer, as it needs the leak
 * checker.
 */
#include "platform/VirtualMemory.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define ZD_LEAK_CHECKED 1
#endif

namespace Zeq::Platform {
namespace {

TEST(VirtualMemory, BlocksAreAlignedZeroedAndWritable)
{
    // Sizes below, at and above one granule, and one that is not a page multiple.
    for (size_t nSize : {size_t {1}, size_t {4096}, size_t {65536}, size_t {40000}, size_t {200000}}) {
        std::vector<void*> blocks;
        // Four blocks are held at once, so that alignment is not the luck of a single address.
        for (int i = 0; i < 4; ++i) {
            void* p = CVirtualMemory::Reserve(nSize);
            ASSERT_NE(p, nullptr) << nSize;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % CVirtualMemory::kAllocationGranularity, 0u) << nSize;
            const auto* pBytes = static_cast<const unsigned char*>(p);
            EXPECT_EQ(pBytes[0], 0);
            EXPECT_EQ(pBytes[nSize - 1], 0);
            // Writes the whole requested size, and does so before the next Reserve: a later block
            // overlapping this one could then show 0xA5 where zero is expected.
            std::memset(p, 0xA5, nSize);
            blocks.push_back(p);
        }
        for (void* p : blocks) {
            EXPECT_TRUE(CVirtualMemory::Release(p, nSize));
        }
    }
}

TEST(VirtualMemory, ZeroSizeIsRefused)
{
    EXPECT_EQ(CVirtualMemory::Reserve(0), nullptr);
    EXPECT_FALSE(CVirtualMemory::Release(nullptr, 4096));
}

TEST(VirtualMemory, PageLockingIsOffByDefault)
{
    EXPECT_FALSE(CVirtualMemory::IsPageLockingEnabled());
    void* p = CVirtualMemory::Reserve(65536);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(CVirtualMemory::Lock(p, 65536));
    rlimit limit {};
    // Pinning is tried only where the limit admits at least 4096 bytes, so a machine without an
    // allowance does not fail the test.
    if (getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur >= 4096) {
        CVirtualMemory::SetPageLockingEnabled(true);
        EXPECT_TRUE(CVirtualMemory::Lock(p, 4096));
        CVirtualMemory::SetPageLockingEnabled(false);
    }
    EXPECT_TRUE(CVirtualMemory::Release(p, 65536));
}

#ifdef ZD_LEAK_CHECKED
// Out of line, so no register or stack slot of the test keeps the pointer.
__attribute__((noinline)) void StoreHeapPointer(void* pBlock)
{
    *static_cast<char**>(pBlock) = new char[64];
}

TEST(VirtualMemory, HeapPointersKeptInABlockAreNoLeak)
{
    void* p = CVirtualMemory::Reserve(65536);
    ASSERT_NE(p, nullptr);
    // The block now holds the array's sole lasting pointer, so the check below reports no leak
    // only if the block is scanned as a root region.
    StoreHeapPointer(static_cast<char*>(p) + 4096);
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    // Freed before Release, since the pointer goes away with the mapping.
    delete[] *reinterpret_cast<char**>(static_cast<char*>(p) + 4096);
    EXPECT_TRUE(CVirtualMemory::Release(p, 65536));
}
#endif

// A recycled granule comes back newest first with what it held; beyond the
// bound the oldest went back to the system, so a fresh zero-filled block
// takes its place. Other sizes are never recycled.
TEST(VirtualMemory, RecycledBlocksServeTheNextReservationsUpToTheBound)
{
    constexpr size_t nGranule = CVirtualMemory::kAllocationGranularity;
    constexpr size_t nKept = CVirtualMemory::kRecycledBlocks;
    std::vector<void*> blocks;
    // One block more than the bound, 65 in all. The fill values run from 1 to 65 and are never 0,
    // so old contents cannot be taken for a fresh page.
    for (size_t i = 0; i <= nKept; ++i) {
        void* p = CVirtualMemory::Reserve(nGranule);
        ASSERT_NE(p, nullptr);
        std::memset(p, static_cast<int>(1 + i % 250), nGranule);
        blocks.push_back(p);
    }
    for (void* p : blocks) {
        CVirtualMemory::Recycle(p, nGranule);
    }
    std::vector<void*> taken;
    // Expects blocks 64 down to 1. Block 0 went in first and was pushed out by the 65th Recycle,
    // as was anything kept from before this test.
    for (size_t i = nKept; i > 0; --i) {
        void* p = CVirtualMemory::ReserveRecycled(nGranule);
        ASSERT_EQ(p, blocks[i]);
        EXPECT_EQ(static_cast<unsigned char*>(p)[nGranule - 1], 1 + i % 250);
        taken.push_back(p);
    }
    // The stack is empty by now. The size still rounds up to one granule with 4096-byte pages, so
    // the request takes the recycling path, finds nothing and gets a new mapping.
    void* pFresh = CVirtualMemory::ReserveRecycled(nGranule - 100);
    ASSERT_NE(pFresh, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(pFresh)[0], 0);
    taken.push_back(pFresh);

    void* pOther = CVirtualMemory::Reserve(2 * nGranule);
    ASSERT_NE(pOther, nullptr);
    std::memset(pOther, 7, 2 * nGranule);
    CVirtualMemory::Recycle(pOther, 2 * nGranule);
    void* pNew = CVirtualMemory::ReserveRecycled(2 * nGranule);
    ASSERT_NE(pNew, nullptr);
    // The contents are compared, not the addresses: the system may well map the new block where
    // the old one was, but then with zeroed pages instead of the 7s.
    EXPECT_EQ(static_cast<unsigned char*>(pNew)[0], 0);
    EXPECT_TRUE(CVirtualMemory::Release(pNew, 2 * nGranule));
    for (void* p : taken) {
        EXPECT_TRUE(CVirtualMemory::Release(p, nGranule));
    }
}

TEST(VirtualMemory, PageSizeDividesTheGranularity)
{
    const size_t nPage = CVirtualMemory::GetPageSize();
    ASSERT_GT(nPage, 0u);
    // Trimming in Reserve relies on this: munmap needs page-aligned addresses, and a multiple of
    // the granularity is one only if the page size divides it.
    EXPECT_EQ(CVirtualMemory::kAllocationGranularity % nPage, 0u);
}

} // namespace
} // namespace Zeq::Platform
