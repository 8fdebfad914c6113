#include "framework/messaging/MemDbsRecordPool.h"

#include "platform/VirtualMemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Zeq::Ng {
namespace {

constexpr uint64_t kSegmentSpan = 65536;
constexpr uintptr_t kSegmentMask = ~static_cast<uintptr_t>(kSegmentSpan - 1);
// Four pointers and the 16-bit used count; records follow at once.
constexpr uint32_t kPlainHeaderSize = 4 * sizeof(void*) + sizeof(uint16_t);
constexpr uint32_t kAlignedHeaderSize = (kPlainHeaderSize + 7) & ~7u;
// Empty segments kept for reuse: giving one back and taking a new one costs
// an unmap (a TLB flush on every processor the program ran on), a map and
// zero-filled pages, far more than the records in it. A pool that never
// held more than kKeptBytes keeps every segment, as a container keeps its
// capacity, until FreeAll; a larger one keeps kSpareBytes of spares.
constexpr uint64_t kKeptBytes = 16 * 1024 * 1024;
constexpr uint64_t kSpareBytes = 512 * 1024;

// Free records are linked through their first word, which need not be
// aligned when records are not.
void* LinkOf(const void* pRecord)
{
    void* pNext;
    std::memcpy(&pNext, pRecord, sizeof pNext);
    return pNext;
}

void SetLink(void* pRecord, void* pNext)
{
    std::memcpy(pRecord, &pNext, sizeof pNext);
}

[[noreturn]] void Fatal(const char* pszWhat)
{
    std::fprintf(stderr, "record pool: %s\n", pszWhat);
    std::abort();
}

} // namespace

// Lies at the start of each segment. Only the fields are written, never the
// whole struct: records may begin inside its tail padding.
struct CMemDbsRecordPool::TSegment
{
    union {
        void* pPrevRunTail; // last free record of the run before this segment's run
        uintptr_t uiSpares; // the first spare: how many spares, itself included
    };
    void* pNextRunHead; // first free record of the run after this segment's run
    TSegment* pNewer;
    TSegment* pOlder;
    uint16_t usUsed;
};

CMemDbsRecordPool::~CMemDbsRecordPool()
{
    while (m_pSpare != nullptr) {
        TSegment* pOlder = m_pSpare->pOlder;
        ReleaseSegment(m_pSpare);
        m_pSpare = pOlder;
    }
}

bool CMemDbsRecordPool::Init(uint32_t uiRecordSize, bool bLockPages, bool bAlign8)
{
    const size_t nPageSize = Platform::CVirtualMemory::GetPageSize();
    if (Platform::CVirtualMemory::kAllocationGranularity != kSegmentSpan || nPageSize == 0
        || kSegmentSpan % nPageSize != 0) {
        return false;
    }
    uint64_t uiSize = uiRecordSize < sizeof(void*) ? sizeof(void*) : uiRecordSize;
    uint32_t uiHeader = kPlainHeaderSize;
    if (bAlign8) {
        uiSize = (uiSize + 7) & ~uint64_t {7};
        uiHeader = kAlignedHeaderSize;
    }
    uint64_t uiPerSegment = (kSegmentSpan - uiHeader) / uiSize;
    uint64_t uiSegment;
    if (uiPerSegment >= 2) {
        uiSegment = uiPerSegment * uiSize + uiHeader;
    } else {
        // One record larger than half a segment still starts in its first 64 KiB.
        uiPerSegment = 1;
        uiSegment = uiSize + uiHeader;
    }
    uiSegment = (uiSegment + 4095) & ~uint64_t {4095};
    if (uiSegment > UINT32_MAX) {
        return false;
    }
    FreeAll();
    m_uiRecordSize = static_cast<uint32_t>(uiSize);
    m_uiHeaderSize = uiHeader;
    m_uiSegmentSize = static_cast<uint32_t>(uiSegment);
    m_uiRecordsPerSegment = uiPerSegment;
    m_uiRecordsSpan = uiPerSegment * uiSize;
    m_uiDivisibility = UINT64_MAX / uiSize + 1;
    m_bLockPages = bLockPages;
    return true;
}

CMemDbsRecordPool::TSegment* CMemDbsRecordPool::SegmentOf(const void* pRecord)
{
    return reinterpret_cast<TSegment*>(reinterpret_cast<uintptr_t>(pRecord) & kSegmentMask);
}

void CMemDbsRecordPool::CheckRecord(const TSegment* pSegment, const void* pRecord) const
{
    // Below the header the offset wraps past the records; a multiple of the
    // record size shows by multiplication (Lemire's test, exact for 32-bit
    // offsets and sizes) instead of a division on every Alloc and Free.
    const uint64_t uiOffset = reinterpret_cast<uintptr_t>(pRecord) - reinterpret_cast<uintptr_t>(pSegment)
        - m_uiHeaderSize;
    if (uiOffset >= m_uiRecordsSpan || uiOffset * m_uiDivisibility > m_uiDivisibility - 1) {
        Fatal("a record that is not of this pool");
    }
}

CMemDbsRecordPool::TSegment* CMemDbsRecordPool::TakeSegment()
{
    TSegment* pSegment = m_pSpare;
    if (pSegment != nullptr) {
        // The spare emptied last is taken first: its pages are the warmest.
        m_pSpare = pSegment->pOlder;
        if (m_pSpare != nullptr) {
            m_pSpare->uiSpares = pSegment->uiSpares - 1;
        }
    } else {
        void* pBlock = Platform::CVirtualMemory::ReserveRecycled(m_uiSegmentSize);
        if (pBlock == nullptr) {
            Fatal("the system refused a segment");
        }
        if (m_bLockPages) {
            Platform::CVirtualMemory::Lock(pBlock, m_uiSegmentSize);
        }
        m_uiBytesHeld += m_uiSegmentSize;
        pSegment = static_cast<TSegment*>(pBlock);
    }
    pSegment->pNewer = nullptr;
    pSegment->pOlder = m_pSegments;
    if (m_pSegments != nullptr) {
        m_pSegments->pNewer = pSegment;
    }
    m_pSegments = pSegment;
    pSegment->pPrevRunTail = nullptr;
    pSegment->pNextRunHead = nullptr;
    pSegment->usUsed = 0;
    return pSegment;
}

void CMemDbsRecordPool::ReleaseSegment(TSegment* pSegment)
{
    Platform::CVirtualMemory::Recycle(pSegment, m_uiSegmentSize);
    m_uiBytesHeld -= m_uiSegmentSize;
}

void* CMemDbsRecordPool::Alloc()
{
    if (m_uiRecordSize == 0) {
        Fatal("used before Init");
    }
    ++m_uiInUse;
    if (m_pFreeList != nullptr) {
        void* pRecord = m_pFreeList;
        TSegment* pSegment = SegmentOf(pRecord);
        CheckRecord(pSegment, pRecord);
        ++pSegment->usUsed;
        // The last record of this segment's run: the next run becomes the first.
        if (pSegment->pNextRunHead != nullptr) {
            TSegment* pNextSegment = SegmentOf(pSegment->pNextRunHead);
            if (pNextSegment->pPrevRunTail == pRecord) {
                pNextSegment->pPrevRunTail = nullptr;
                pSegment->pNextRunHead = nullptr;
            }
        }
        m_pFreeList = LinkOf(pRecord);
        --m_uiFreeCount;
        return pRecord;
    }
    if (m_uiFreshLeft != 0) {
        ++SegmentOf(m_pNextFresh)->usUsed;
        char* pRecord = m_pNextFresh;
        if (--m_uiFreshLeft != 0) {
            m_pNextFresh += m_uiRecordSize;
        }
        return pRecord;
    }
    TSegment* pSegment = TakeSegment();
    pSegment->usUsed = 1;
    char* pFirst = reinterpret_cast<char*>(pSegment) + m_uiHeaderSize;
    m_pNextFresh = pFirst + m_uiRecordSize;
    m_uiFreshLeft = m_uiRecordsPerSegment - 1;
    return pFirst;
}

void CMemDbsRecordPool::Free(void* pRecord)
{
    TSegment* pSegment = SegmentOf(pRecord);
    CheckRecord(pSegment, pRecord);
    if (pSegment->usUsed == 0) {
        Fatal("a record freed twice");
    }
    if (pSegment->usUsed == 1) {
        // The segment empties: take its run out of the free list in one step.
        pSegment->usUsed = 0;
        void* pTail = pSegment->pPrevRunTail;
        void* pHead = pSegment->pNextRunHead;
        if (pTail != nullptr) {
            SetLink(pTail, pHead);
            SegmentOf(pTail)->pNextRunHead = pHead;
        } else if (m_pFreeList != nullptr && SegmentOf(m_pFreeList) == pSegment) {
            m_pFreeList = pHead;
        }
        if (pHead != nullptr) {
            SegmentOf(pHead)->pPrevRunTail = pTail;
        }
        if (pSegment->pNewer != nullptr) {
            pSegment->pNewer->pOlder = pSegment->pOlder;
        } else {
            m_pSegments = pSegment->pOlder;
        }
        if (pSegment->pOlder != nullptr) {
            pSegment->pOlder->pNewer = pSegment->pNewer;
        }
        if (m_uiFreshLeft != 0 && SegmentOf(m_pNextFresh) == pSegment) {
            m_uiFreeCount -= m_uiRecordsPerSegment - m_uiFreshLeft - 1;
            m_uiFreshLeft = 0;
        } else {
            m_uiFreeCount -= m_uiRecordsPerSegment - 1;
        }
        // Kept as a spare, linked through pOlder, unless the pool is large
        // and its spares are full.
        const uintptr_t uiSpares = m_pSpare == nullptr ? 0 : m_pSpare->uiSpares;
        if (m_uiBytesHeld > kKeptBytes && uiSpares != 0 && (uiSpares + 1) * m_uiSegmentSize > kSpareBytes) {
            ReleaseSegment(pSegment);
        } else {
            pSegment->pOlder = m_pSpare;
            pSegment->uiSpares = uiSpares + 1;
            m_pSpare = pSegment;
        }
    } else {
        --pSegment->usUsed;
        void* pTail = pSegment->pPrevRunTail;
        if (pTail != nullptr) {
            SetLink(pRecord, LinkOf(pTail));
            SetLink(pTail, pRecord);
            SegmentOf(pTail)->pNextRunHead = pRecord;
        } else {
            // Without a run of its own the segment's new run goes first.
            if (m_pFreeList != nullptr && SegmentOf(m_pFreeList) != pSegment
                && pSegment->pNextRunHead == nullptr) {
                SegmentOf(m_pFreeList)->pPrevRunTail = pRecord;
                pSegment->pNextRunHead = m_pFreeList;
            }
            SetLink(pRecord, m_pFreeList);
            m_pFreeList = pRecord;
        }
        ++m_uiFreeCount;
    }
    --m_uiInUse;
}

void CMemDbsRecordPool::FreeAll()
{
    while (m_pSegments != nullptr) {
        TSegment* pOlder = m_pSegments->pOlder;
        ReleaseSegment(m_pSegments);
        m_pSegments = pOlder;
    }
    while (m_pSpare != nullptr) {
        TSegment* pOlder = m_pSpare->pOlder;
        ReleaseSegment(m_pSpare);
        m_pSpare = pOlder;
    }
    m_pFreeList = nullptr;
    m_pNextFresh = nullptr;
    m_uiFreshLeft = 0;
    m_uiBytesHeld = 0;
    m_uiFreeCount = 0;
    m_uiInUse = 0;
}

void CMemDbsRecordPool::GetStatistics(TMemDbsPoolStatistics& statistics) const
{
    statistics.uiBytesHeld = static_cast<uint32_t>(m_uiBytesHeld);
    statistics.uiFreshBytes = static_cast<uint32_t>(m_uiFreshLeft * m_uiRecordSize);
    statistics.uiFreeBytes = static_cast<uint32_t>(m_uiFreeCount * m_uiRecordSize);
    statistics.uiUsedBytes = static_cast<uint32_t>(m_uiInUse * m_uiRecordSize);
}

} // namespace Zeq::Ng
