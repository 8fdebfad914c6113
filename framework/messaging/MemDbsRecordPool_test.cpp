/*
 * Tests the record pool from outside, through record addresses and the byte figures it reports.
 * The first tests fix the layout of a segment; the next follow segments as they fill, empty,
 * become spares and return to the system, mostly with 20000-byte records because three of them
 * fill a segment. Random churn and records the pool must refuse come last. A test that still has
 * records out ends with FreeAll, since the pool's destructor gives back only spares.
 */
#include "framework/messaging/MemDbsRecordPool.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <vector>

namespace Zeq::Ng {
namespace {

constexpr bool kPointers8 = sizeof(void*) == 8;

// Clears the low 16 bits, as the pool itself does to get from a record to its segment's header.
uintptr_t SegmentOf(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) & ~uintptr_t {0xFFFF};
}

TMemDbsPoolStatistics StatisticsOf(const CMemDbsRecordPool& pool)
{
    TMemDbsPoolStatistics statistics;
    pool.GetStatistics(statistics);
    return statistics;
}

TEST(MemDbsRecordPool, Geometry)
{
    struct Expected
    {
        uint32_t uiRecordSize;
        uint32_t uiHeaderSize;
        uint64_t uiPerSegment;
        uint32_t uiSegmentSize;
    };
    struct Case
    {
        uint32_t uiRequested;
        bool bAlign8;
        Expected with4; // 4-byte pointers
        Expected with8; // 8-byte pointers
    };
    // With 8-byte pointers the plain header is 34 bytes: 24-byte records fit (65536 - 34) / 24 =
    // 2729 times. Three of 20000 bytes end at 60034, which rounds up to 61440, a multiple of 4096.
    // A 40000-byte record fits once and a 70000-byte one outgrows 64 KiB, so both get a segment of
    // their own. With alignment the header grows to 40, or from 18 to 24 with 4-byte pointers.
    const Case cases[] = {
        {1, false, {4, 18, 16379, 65536}, {8, 34, 8187, 65536}},
        {4, false, {4, 18, 16379, 65536}, {8, 34, 8187, 65536}},
        {24, false, {24, 18, 2729, 65536}, {24, 34, 2729, 65536}},
        {64, false, {64, 18, 1023, 65536}, {64, 34, 1023, 65536}},
        {1000, false, {1000, 18, 65, 65536}, {1000, 34, 65, 65536}},
        {20000, false, {20000, 18, 3, 61440}, {20000, 34, 3, 61440}},
        {40000, false, {40000, 18, 1, 40960}, {40000, 34, 1, 40960}},
        {70000, false, {70000, 18, 1, 73728}, {70000, 34, 1, 73728}},
        {12, true, {16, 24, 4094, 65536}, {16, 40, 4093, 65536}},
        {4160, true, {4160, 24, 15, 65536}, {4160, 40, 15, 65536}},
        {8268, true, {8272, 24, 7, 61440}, {8272, 40, 7, 61440}},
        {8356, true, {8360, 24, 7, 61440}, {8360, 40, 7, 61440}},
    };
    for (const Case& c : cases) {
        CMemDbsRecordPool pool;
        ASSERT_TRUE(pool.Init(c.uiRequested, false, c.bAlign8));
        const Expected& e = kPointers8 ? c.with8 : c.with4;
        EXPECT_EQ(pool.GetRecordSize(), e.uiRecordSize) << c.uiRequested;
        EXPECT_EQ(pool.GetHeaderSize(), e.uiHeaderSize) << c.uiRequested;
        EXPECT_EQ(pool.GetRecordsPerSegment(), e.uiPerSegment) << c.uiRequested;
        EXPECT_EQ(pool.GetSegmentSize(), e.uiSegmentSize) << c.uiRequested;
    }
}

TEST(MemDbsRecordPool, RecordsLieOnTheirBoundariesAndAreAligned)
{
    for (bool bAlign8 : {false, true}) {
        CMemDbsRecordPool pool;
        ASSERT_TRUE(pool.Init(20000, false, bAlign8));
        void* pFirst = pool.Alloc();
        void* pSecond = pool.Alloc();
        const uintptr_t uiBase = SegmentOf(pFirst);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pFirst) - uiBase, pool.GetHeaderSize());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pSecond) - uiBase, pool.GetHeaderSize() + pool.GetRecordSize());
        if (bAlign8) {
            // 20000 is a multiple of 8, so the header decides: with 8-byte pointers the second
            // record is at 40 + 20000 = 20040, while the plain 34 would put it at 20034.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(pSecond) % 8, 0u);
        }
        pool.FreeAll();
    }
}

TEST(MemDbsRecordPool, OneSegmentMoreThanFullTakesASecond)
{
    CMemDbsRecordPool pool;
    ASSERT_TRUE(pool.Init(20000, false, false));
    std::vector<void*> records;
    // The bound is inclusive on purpose: four records where three fit.
    for (uint64_t i = 0; i <= pool.GetRecordsPerSegment(); ++i) {
        records.push_back(pool.Alloc());
    }
    EXPECT_EQ(std::set<void*>(records.begin(), records.end()).size(), records.size());
    EXPECT_EQ(SegmentOf(records[0]), SegmentOf(records[2]));
    EXPECT_NE(SegmentOf(records[2]), SegmentOf(records[3]));
    EXPECT_EQ(StatisticsOf(pool).uiBytesHeld, 2 * pool.GetSegmentSize());
    pool.FreeAll();
}

TEST(MemDbsRecordPool, EmptySegmentsBecomeSparesTakenBackLastEmptiedFirst)
{
    CMemDbsRecordPool pool;
    ASSERT_TRUE(pool.Init(20000, false, false));
    const uint32_t uiSegment = pool.GetSegmentSize();
    void* a[3] = {pool.Alloc(), pool.Alloc(), pool.Alloc()};
    void* pB = pool.Alloc(); // first record of the second segment, which is current
    for (void* p : a) {
        pool.Free(p);
    }
    // The first segment is a spare now, its records off the free list.
    TMemDbsPoolStatistics s = StatisticsOf(pool);
    EXPECT_EQ(s.uiBytesHeld, 2 * uiSegment);
    // The first two frees put records on the list; the third empties the segment and takes both
    // off again, so a spare counts as held but not as free.
    EXPECT_EQ(s.uiFreeBytes, 0u);
    EXPECT_EQ(s.uiFreshBytes, 2 * pool.GetRecordSize());
    EXPECT_EQ(s.uiUsedBytes, pool.GetRecordSize());

    // Emptying the second segment keeps both.
    pool.Free(pB);
    s = StatisticsOf(pool);
    EXPECT_EQ(s.uiBytesHeld, 2 * uiSegment);
    // The two records never used leave the count with their segment; a segment taken back from the
    // spares starts over at its first record.
    EXPECT_EQ(s.uiFreshBytes, 0u);
    EXPECT_EQ(s.uiUsedBytes, 0u);

    // The spare emptied last comes first, from its first record, not where
    // its fresh records had stopped; then the older one.
    EXPECT_EQ(pool.Alloc(), pB);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(SegmentOf(pool.Alloc()), SegmentOf(pB));
    }
    EXPECT_EQ(pool.Alloc(), a[0]);
    EXPECT_EQ(StatisticsOf(pool).uiBytesHeld, 2 * uiSegment);
    pool.FreeAll();
}

// A pool of up to 16 MiB keeps every empty segment; a larger one gives
// segments back until it holds 16 MiB (its first 512 KiB of spares kept
// meanwhile). The kept ones serve the next allocations before any new one.
TEST(MemDbsRecordPool, SparesAreBoundedAndServeBeforeNewSegments)
{
    CMemDbsRecordPool pool;
    ASSERT_TRUE(pool.Init(20000, false, false));
    const uint64_t uiSegment = pool.GetSegmentSize();
    // 16 MiB / 61440 gives 273 segments, so 276 are filled. As they empty, the first 8 become
    // spares (8 * 61440 is within 512 KiB, 9 are not) and the next 3 go back to the system. That
    // leaves 273, no longer above 16 MiB, and the rest are kept.
    const uint64_t uiKept = 16 * 1024 * 1024 / uiSegment;
    ASSERT_GE(uiKept, 2u);
    const uint64_t uiRecords = (uiKept + 3) * pool.GetRecordsPerSegment();
    std::vector<void*> records;
    for (uint64_t i = 0; i < uiRecords; ++i) {
        records.push_back(pool.Alloc());
    }
    EXPECT_EQ(StatisticsOf(pool).uiBytesHeld, (uiKept + 3) * uiSegment);
    std::set<uintptr_t> segments;
    for (void* p : records) {
        segments.insert(SegmentOf(p));
        pool.Free(p);
    }
    TMemDbsPoolStatistics s = StatisticsOf(pool);
    EXPECT_EQ(s.uiBytesHeld, uiKept * uiSegment);
    EXPECT_EQ(s.uiFreeBytes + s.uiFreshBytes + s.uiUsedBytes, 0u);

    // The kept segments are among the earlier ones, and taken before a new one.
    for (uint64_t i = 0; i < uiKept * pool.GetRecordsPerSegment(); ++i) {
        EXPECT_TRUE(segments.count(SegmentOf(pool.Alloc())) == 1);
    }
    EXPECT_EQ(StatisticsOf(pool).uiBytesHeld, uiKept * uiSegment);
    pool.Alloc();
    EXPECT_EQ(StatisticsOf(pool).uiBytesHeld, (uiKept + 1) * uiSegment);
    pool.FreeAll();
    EXPECT_EQ(StatisticsOf(pool).uiBytesHeld, 0u);
}

TEST(MemDbsRecordPool, AFreedRecordIsHandedOutNext)
{
    CMemDbsRecordPool pool;
    ASSERT_TRUE(pool.Init(64, false, false));
    void* p1 = pool.Alloc();
    void* p2 = pool.Alloc();
    // This third record stays out so that the segment never empties. Without it, freeing p1 and p2
    // would make the segment a spare, and the next Alloc would restart at p1 instead of taking p2
    // from the free list.
    pool.Alloc();
    pool.Free(p2);
    EXPECT_EQ(pool.Alloc(), p2);
    pool.Free(p1);
    pool.Free(p2);
    EXPECT_EQ(pool.Alloc(), p2);
    EXPECT_EQ(pool.Alloc(), p1);
    pool.FreeAll();
}

TEST(MemDbsRecordPool, FreeAllEmptiesEverything)
{
    CMemDbsRecordPool pool;
    ASSERT_TRUE(pool.Init(1000, false, false));
    std::vector<void*> records;
    for (int i = 0; i < 200; ++i) {
        records.push_back(pool.Alloc());
    }
    // 65 records fill a segment, so the 200 lie in four, and freeing every third one empties none
    // of them. FreeAll thus meets free records in several segments, fresh ones in the last and 133
    // records still out.
    for (int i = 0; i < 200; i += 3) {
        pool.Free(records[i]);
    }
    pool.FreeAll();
    const TMemDbsPoolStatistics s = StatisticsOf(pool);
    EXPECT_EQ(s.uiBytesHeld, 0u);
    EXPECT_EQ(s.uiFreshBytes, 0u);
    EXPECT_EQ(s.uiFreeBytes, 0u);
    EXPECT_EQ(s.uiUsedBytes, 0u);
    // Still set up: the next record comes from a new segment.
    void* p = pool.Alloc();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) - SegmentOf(p), pool.GetHeaderSize());
    EXPECT_EQ(StatisticsOf(pool).uiBytesHeld, pool.GetSegmentSize());
    pool.FreeAll();
}

// A pool set up after another gave its segments back takes one of them
// instead of a new mapping; its records hold whatever they held.
TEST(MemDbsRecordPool, SegmentsGivenBackServeTheNextPool)
{
    std::set<uintptr_t> segments;
    {
        CMemDbsRecordPool pool;
        ASSERT_TRUE(pool.Init(64, false, false));
        for (uint64_t i = 0; i < 2 * pool.GetRecordsPerSegment(); ++i) {
            segments.insert(SegmentOf(pool.Alloc()));
        }
        pool.FreeAll();
    }
    CMemDbsRecordPool next;
    // Records of 200 bytes give segments of 65536 bytes, the same size as those of the 64-byte
    // pool before.
    ASSERT_TRUE(next.Init(200, false, false));
    EXPECT_EQ(segments.count(SegmentOf(next.Alloc())), 1u);
    EXPECT_EQ(StatisticsOf(next).uiBytesHeld, next.GetSegmentSize());
    next.FreeAll();
}

// Random churn: records never overlap, the figures stay exact, and once
// every record is back only spares are held.
TEST(MemDbsRecordPool, ChurnKeepsRecordsApartAndReturnsEmptySegments)
{
    for (uint32_t uiSize : {8u, 1000u, 20000u}) {
        CMemDbsRecordPool pool;
        ASSERT_TRUE(pool.Init(uiSize, false, false));
        // Seeded with the record size, so a failure repeats with the same sequence.
        std::mt19937 random(uiSize);
        std::vector<std::pair<unsigned char*, unsigned char>> live;
        for (int iStep = 0; iStep < 8000; ++iStep) {
            // Six in ten steps allocate in the first half, so the pool grows; about a third do in
            // the second, so it shrinks and segments empty.
            const bool bAlloc = live.empty() || random() % 100 < (iStep < 4000 ? 60u : 35u);
            if (bAlloc) {
                auto* p = static_cast<unsigned char*>(pool.Alloc());
                const auto uiMark = static_cast<unsigned char>(random());
                // The mark covers the whole record, so a neighbour that overlaps it, or a
                // free-list link written into it, shows when the record is checked before its
                // release.
                std::memset(p, uiMark, uiSize);
                live.emplace_back(p, uiMark);
            } else {
                const size_t i = random() % live.size();
                auto [p, uiMark] = live[i];
                ASSERT_TRUE(std::all_of(p, p + uiSize, [&](unsigned char b) { return b == uiMark; }));
                pool.Free(p);
                live[i] = live.back();
                live.pop_back();
            }
            const TMemDbsPoolStatistics s = StatisticsOf(pool);
            ASSERT_EQ(s.uiUsedBytes, live.size() * pool.GetRecordSize());
            // Free, fresh and used records fill the segments in use exactly.
            const uint64_t uiHeldRecords = uint64_t {s.uiUsedBytes} + s.uiFreeBytes + s.uiFreshBytes;
            // Spares add nothing to the three figures, so the sum is a whole number of segments'
            // records: for 20000-byte records a multiple of 60000.
            ASSERT_EQ(uiHeldRecords % (pool.GetRecordsPerSegment() * pool.GetRecordSize()), 0u);
        }
        for (auto [p, uiMark] : live) {
            ASSERT_TRUE(std::all_of(p, p + uiSize, [&](unsigned char b) { return b == uiMark; }));
            pool.Free(p);
        }
        const TMemDbsPoolStatistics s = StatisticsOf(pool);
        // At least one segment remains, because the pool keeps a segment that empties while it has
        // no other spare.
        EXPECT_GE(s.uiBytesHeld, pool.GetSegmentSize()) << uiSize;
        EXPECT_LE(s.uiBytesHeld, std::max<uint64_t>(pool.GetSegmentSize(), 16 * 1024 * 1024)) << uiSize;
        EXPECT_EQ(s.uiFreeBytes, 0u);
        EXPECT_EQ(s.uiUsedBytes, 0u);
    }
}

TEST(MemDbsRecordPoolDeathTest, ForeignRecordStopsTheProgram)
{
    CMemDbsRecordPool pool;
    ASSERT_TRUE(pool.Init(64, false, false));
    auto* p = static_cast<char*>(pool.Alloc());
    // Offset 1 is inside the records but no multiple of 64, so the divisibility test stops it. The
    // death runs in a child process, which leaves this pool usable for the next checks.
    EXPECT_DEATH(pool.Free(p + 1), "not of this pool");
    // Inside the header, and past the last record of the segment.
    char* pSegment = reinterpret_cast<char*>(SegmentOf(p));
    // Byte 8 lies before the first record; the unsigned offset wraps to a huge value and fails the
    // range test.
    EXPECT_DEATH(pool.Free(pSegment + 8), "not of this pool");
    // One record too far: with a 34-byte header this is 34 + 1023 * 64 = 65506, still in the
    // segment's 64 KiB and on a record boundary, so only the range test can refuse it.
    EXPECT_DEATH(pool.Free(pSegment + pool.GetHeaderSize() + pool.GetRecordsPerSegment() * pool.GetRecordSize()),
        "not of this pool");
    pool.FreeAll();
}

} // namespace
} // namespace Zeq::Ng
