#pragma once
// Fixed-size records from 64 KiB segments taken directly from the system.
// Every segment starts on a 64 KiB boundary and no record starts beyond its
// first 64 KiB, so a record's segment is its address with the low 16 bits
// cleared. Empty segments are kept as spares while the pool holds 16 MiB at
// most, beyond that up to 512 KiB of them; segments given back serve the
// next pool that needs one (the system's recycled blocks). No lock: the
// owner serialises.
#include <cstdint>

namespace Zeq::Ng {

// Low 32 bits of each figure, in bytes.
struct TMemDbsPoolStatistics
{
    uint32_t uiBytesHeld = 0; // segments taken from the system, the spares included
    uint32_t uiFreshBytes = 0; // never-used records of the current segment
    uint32_t uiFreeBytes = 0; // records on the free list
    uint32_t uiUsedBytes = 0; // records handed out
};

class CMemDbsRecordPool
{
public:
    CMemDbsRecordPool() = default;
    // Gives back the spares only: an owner with records out calls FreeAll first.
    ~CMemDbsRecordPool();
    CMemDbsRecordPool(const CMemDbsRecordPool&) = delete;
    CMemDbsRecordPool& operator=(const CMemDbsRecordPool&) = delete;

    // Sets the pool up, empty. The size is raised to a pointer's size; with
    // bAlign8 records and the segment header are rounded to 8 bytes. False
    // when the system's pages do not fit 64 KiB segments.
    bool Init(uint32_t uiRecordSize, bool bLockPages, bool bAlign8);

    // A record of GetRecordSize bytes holding whatever it last held. A
    // system that refuses a new segment ends the program with a diagnostic.
    void* Alloc();
    // Returns a record that this pool handed out.
    void Free(void* pRecord);
    // Returns every segment and spare to the system; records handed out
    // become invalid. The pool stays set up.
    void FreeAll();

    void GetStatistics(TMemDbsPoolStatistics& statistics) const;

    uint32_t GetRecordSize() const { return m_uiRecordSize; }
    uint32_t GetHeaderSize() const { return m_uiHeaderSize; }
    uint32_t GetSegmentSize() const { return m_uiSegmentSize; }
    uint64_t GetRecordsPerSegment() const { return m_uiRecordsPerSegment; }

private:
    struct TSegment;

    static TSegment* SegmentOf(const void* pRecord);
    void CheckRecord(const TSegment* pSegment, const void* pRecord) const;
    TSegment* TakeSegment();
    void ReleaseSegment(TSegment* pSegment);

    uint32_t m_uiRecordSize = 0;
    uint32_t m_uiHeaderSize = 0;
    uint32_t m_uiSegmentSize = 0;
    bool m_bLockPages = false;
    TSegment* m_pSegments = nullptr;
    void* m_pFreeList = nullptr;
    char* m_pNextFresh = nullptr;
    uint64_t m_uiFreshLeft = 0;
    uint64_t m_uiRecordsPerSegment = 0;
    uint64_t m_uiRecordsSpan = 0; // records per segment times the record size
    uint64_t m_uiDivisibility = 0; // 2^64 / record size, rounded up
    TSegment* m_pSpare = nullptr;
    uint64_t m_uiBytesHeld = 0;
    uint64_t m_uiFreeCount = 0;
    uint64_t m_uiInUse = 0;
};

} // namespace Zeq::Ng
