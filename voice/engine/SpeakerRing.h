#pragma once
// The geometry and position records the speaker buffers share: a ring of a
// main region followed by an extension; a write that reaches beyond the main
// region also writes that part at the ring's start (the bytes at main + k are
// mirrored at k), and once the write index passes main + jumpMargin it jumps
// back to the end of the mirrored part. So a frame stored below the main end
// is contiguous, and an index above it is read at index - main. Each write
// adds a record (stream position of its first byte, ring index) to a table of
// 64-bit positions. One object is used by one thread at a time (the owner's
// lock serialises writers and readers).
#include "framework/messaging/MemDbsScalarKeys.h"
#include "framework/messaging/MemDbsTable.h"

#include <cstdint>

namespace VoiceEngine {

class CSpeakerRing
{
public:
    CSpeakerRing() = default;
    CSpeakerRing(const CSpeakerRing&) = delete;
    CSpeakerRing& operator=(const CSpeakerRing&) = delete;

    void Configure(int iMainBytes, int iCapacity, int iJumpMargin, int iMaxRecords);
    void Reset();

    // Drops the oldest records above position 0 down to the maximum.
    void Prune();
    // The bytes of a write of n that fit before the ring's end.
    int Room(int n) const { return n < m_iCapacity - m_iWriteIdx ? n : m_iCapacity - m_iWriteIdx; }
    // Copies n bytes (zeros when pSource is null) into pRing at the write
    // index plus iOffset, with the mirror; they must fit (Room).
    void Place(uint8_t* pRing, const uint8_t* pSource, int n, int iOffset = 0) const;
    // Records the write at the current index and moves on by n bytes.
    void Advance(int n);

    // A 32-bit play position completed with the high half of the written
    // total, taken back by 2^32 when it would lie beyond that total.
    static uint64_t CompletePosition(uint32_t uiPosition, uint64_t uiWritten);
    uint64_t Complete(uint32_t uiPosition) const { return CompletePosition(uiPosition, m_uiWritten); }
    // The record with the greatest position not above the key.
    bool FindFloor(uint64_t uiKey, uint64_t& uiPosition, int32_t& iIndex);
    // The ring index of a lookup, or -1 when a frame there would leave the ring.
    int MapIndex(int64_t iIndex, int iFrameBytes) const;

    uint64_t GetWritten() const { return m_uiWritten; }
    uint64_t GetBase() const { return m_uiWritten & ~uint64_t {0xFFFFFFFF}; }
    int GetRecordCount() { return m_records.GetCount(); }
    int GetMainBytes() const { return m_iMainBytes; }
    int GetCapacity() const { return m_iCapacity; }
    int GetMaxRecords() const { return m_iMaxRecords; }

private:
    int m_iMainBytes = 0;
    int m_iCapacity = 0;
    int m_iJumpMargin = 0;
    int m_iMaxRecords = 0;
    int m_iWriteIdx = 0;
    int m_iWrapIdx = 0;
    uint64_t m_uiWritten = 0;
    Zeq::Ng::CMemDbsTable<Zeq::Ng::CMemDbsInt64, int32_t> m_records {Zeq::Ng::eMemDbsReplace};
};

} // namespace VoiceEngine
