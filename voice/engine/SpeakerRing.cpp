/*
 * Keeps the write index and the position records of a ring whose memory belongs to the caller. A
 * write goes through Room, Place and Advance in that order, since Place copies to the index that
 * Advance then records and moves; Prune bounds the records. A lookup completes a 32-bit position,
 * finds the record at or below it, and maps the resulting index to a place where a whole frame can
 * be read.
 */
#include "voice/engine/SpeakerRing.h"

#include <algorithm>
#include <cstring>

namespace VoiceEngine {
namespace {

void CopyOrZero(uint8_t* pTo, const uint8_t* pFrom, int n)
{
    if (n <= 0)
        return;
    if (pFrom)
        std::memcpy(pTo, pFrom, static_cast<size_t>(n));
    else
        std::memset(pTo, 0, static_cast<size_t>(n));
}

} // namespace

void CSpeakerRing::Configure(int iMainBytes, int iCapacity, int iJumpMargin, int iMaxRecords)
{
    m_iMainBytes = iMainBytes;
    m_iCapacity = iCapacity;
    m_iJumpMargin = iJumpMargin;
    m_iMaxRecords = iMaxRecords;
    Reset();
}

void CSpeakerRing::Reset()
{
    m_records.Clear();
    m_iWriteIdx = 0;
    m_iWrapIdx = 0;
    m_uiWritten = 0;
}

void CSpeakerRing::Prune()
{
    // The search starts from key 0, so the record of position 0 survives and an old position still
    // finds a floor.
    while (m_records.GetCount() > m_iMaxRecords) {
        int64_t iKey = 0;
        int32_t iIndex = 0;
        if (!m_records.GetNext(iKey, iIndex))
            break;
        m_records.Delete(iKey);
    }
}

void CSpeakerRing::Place(uint8_t* pRing, const uint8_t* pSource, int n, int iOffset) const
{
    const int iStart = m_iWriteIdx + iOffset;
    if (n <= 0 || iStart < 0 || iStart + n > m_iCapacity)
        return;
    CopyOrZero(pRing + iStart, pSource, n);
    const int iEnd = iStart + n;
    if (iEnd <= m_iMainBytes)
        return;
    // The part beyond the main region again at the ring's start.
    const int iFrom = std::max(iStart, m_iMainBytes);
    // With a main region of 96000, 640 bytes at 95800 end at 96440: the last 440, from source
    // offset 200, are copied to index 0.
    const int iCount = std::min(iEnd, 2 * m_iMainBytes) - iFrom;
    CopyOrZero(pRing + (iFrom - m_iMainBytes), pSource ? pSource + (iFrom - iStart) : nullptr, iCount);
}

void CSpeakerRing::Advance(int n)
{
    m_records.Insert(static_cast<int64_t>(m_uiWritten), m_iWriteIdx);
    m_uiWritten += static_cast<uint64_t>(n);
    m_iWriteIdx += n;
    if (m_iWriteIdx > m_iMainBytes)
        m_iWrapIdx = m_iWriteIdx - m_iMainBytes;
    // With 640-byte frames, a main region of 96000 and a margin of 640, frame 151 ends at 96640
    // and stays; frame 152 ends at 97280, so writing goes on at 1280, right behind the mirrored
    // bytes.
    if (m_iWriteIdx > m_iMainBytes + m_iJumpMargin) {
        m_iWriteIdx = m_iWrapIdx;
        m_iWrapIdx = 0;
    }
}

uint64_t CSpeakerRing::CompletePosition(uint32_t uiPosition, uint64_t uiWritten)
{
    constexpr uint64_t kSpan = uint64_t {1} << 32;
    uint64_t uiKey = (uiWritten & ~(kSpan - 1)) | uiPosition;
    // The second test keeps the subtraction from wrapping below zero while the total is still in
    // its first span.
    if (uiKey > uiWritten && uiKey >= kSpan)
        uiKey -= kSpan;
    return uiKey;
}

bool CSpeakerRing::FindFloor(uint64_t uiKey, uint64_t& uiPosition, int32_t& iIndex)
{
    int64_t iKey = static_cast<int64_t>(uiKey);
    if (!m_records.GetFloor(iKey, iIndex))
        return false;
    uiPosition = static_cast<uint64_t>(iKey);
    return true;
}

int CSpeakerRing::MapIndex(int64_t iIndex, int iFrameBytes) const
{
    // Checked before the mapping, against the full capacity, as a frame may run into the
    // extension.
    if (iIndex < 0 || iIndex + iFrameBytes > m_iCapacity)
        return -1;
    if (iIndex > m_iMainBytes)
        iIndex -= m_iMainBytes;
    return static_cast<int>(iIndex);
}

} // namespace VoiceEngine
