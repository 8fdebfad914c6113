/*
 * Stores a leg's samples in one ring that is written by position and read in order. Writes add to
 * the fill count and reads take from it; a read that finds too little first writes silence, so the
 * written total and the records cover what was handed out. Lookups go through the records alone
 * and do not disturb reading. Init has to succeed before writes and reads have any effect.
 */
#include "voice/engine/Speaker_buffer.h"

#include "voice/engine/base/VoiceTrace.h"

#include <algorithm>
#include <cstring>

namespace VoiceEngine {

bool CSpeaker_buffer::Init(int iRate, int iMainMs, int iFrameMs, int iMarginMs, int iExtraMs)
{
    // A ring of the same size is kept (and zeroed) when set up again.
    m_bInitialised = false;
    const int iBytesPerMs = iRate / 500;
    // The mask keeps sizes to whole 16-bit samples; an odd byte would shift the samples that
    // follow.
    m_iFrameBytes = iFrameMs * iBytesPerMs & ~1;
    const int iMainBytes = iMainMs * iBytesPerMs & ~1;
    const int iMarginBytes = iMarginMs * iBytesPerMs;
    const int iCapacity = (iMainMs + iExtraMs + iMarginMs) * iBytesPerMs;
    // The range checks come before the allocations, so no size from a bad argument is requested,
    // and the division by iFrameMs below cannot meet zero.
    if (iBytesPerMs <= 0 || iFrameMs <= 0 || m_iFrameBytes <= 0 || iMainBytes < m_iFrameBytes || iMarginMs < 0
        || iExtraMs < 0 || !m_data.Allocate(static_cast<size_t>(iCapacity))
        || !m_silence.Allocate(static_cast<size_t>(m_iFrameBytes))) {
        Trace::Message("CSpeaker_buffer::Init - Could not claim memory for speakerbuffer");
        Release();
        return false;
    }
    m_ring.Configure(iMainBytes, iCapacity, std::max(m_iFrameBytes, iMarginBytes), iMainMs / iFrameMs + 3);
    m_iReadIdx = 0;
    m_iFill = 0;
    m_iReadTotal = 0;
    m_bInitialised = true;
    return true;
}

void CSpeaker_buffer::Release()
{
    m_data.Release();
    m_silence.Release();
    m_ring.Reset();
    m_bInitialised = false;
}

void CSpeaker_buffer::Reset()
{
    m_ring.Reset();
    m_iReadIdx = 0;
    m_iFill = 0;
    m_iReadTotal = 0;
}

void CSpeaker_buffer::Write(const int16_t* pSamples, int iBytes)
{
    // Room is taken at the current index, so Place has to come before Advance. A null source
    // stores zeros.
    const int n = m_ring.Room(iBytes & ~1);
    m_iFill += n;
    m_ring.Place(m_data.Data(), reinterpret_cast<const uint8_t*>(pSamples), n);
    m_ring.Advance(n);
}

void CSpeaker_buffer::WriteFrame(const int16_t* pSamples, int iBytes)
{
    m_ring.Prune();
    if (!m_bInitialised || !pSamples || iBytes <= 0)
        return;
    // The fill may reach the main region's size but not pass it, or the write would cover samples
    // not read yet. The frame is dropped whole.
    if (m_iFill + iBytes > m_ring.GetMainBytes()) {
        Trace::Message("CSpeaker_buffer::WriteFrame - Data lost due to speakerbuffer full");
        return;
    }
    Write(pSamples, iBytes);
}

void CSpeaker_buffer::FillSilence(int iBytes)
{
    if (m_bInitialised && iBytes > 0)
        Write(nullptr, iBytes);
}

bool CSpeaker_buffer::ReadFrame(int16_t*& pFrame, int iBytes, bool bCopy)
{
    const int iMainBytes = m_ring.GetMainBytes();
    iBytes &= ~1;
    // A read of at most the main region wraps no more than once, which the join below relies on.
    if (!m_bInitialised || iBytes <= 0 || iBytes > iMainBytes || (bCopy && !pFrame))
        return false;
    int iShortfall = 0;
    if (m_iFill < iBytes) {
        iShortfall = iBytes - m_iFill;
        // Example: with 200 bytes left and 640 asked for, 440 bytes of silence are written and
        // recorded like a frame.
        FillSilence(iShortfall);
    }
    m_iFill = std::max(0, m_iFill - iBytes);

    const uint8_t* pFrom = m_data.Data() + m_iReadIdx;
    if (m_iReadIdx + iBytes > iMainBytes) {
        if (!m_scratch.Grow(static_cast<size_t>(iBytes))) {
            Trace::Message("Speaker_buffer out of memory!");
            return false;
        }
        // The end of the main region joined with its start.
        const int iFirst = iMainBytes - m_iReadIdx;
        // With a main region of 96000, a read of 640 at 95600 takes 400 bytes here and 240 from
        // the start, where the mirror or later writes continue the stream; the read index becomes
        // 240.
        std::memcpy(m_scratch.Data(), pFrom, static_cast<size_t>(iFirst));
        std::memcpy(m_scratch.Data() + iFirst, m_data.Data(), static_cast<size_t>(iBytes - iFirst));
        m_iReadIdx = iBytes - iFirst;
        pFrom = m_scratch.Data();
    } else {
        m_iReadIdx += iBytes;
        // The read index stays below the main region's end, although the writer may run on into
        // the extension before it jumps back.
        if (m_iReadIdx == iMainBytes)
            m_iReadIdx = 0;
    }
    if (bCopy)
        std::memcpy(pFrame, pFrom, static_cast<size_t>(iBytes));
    else
        pFrame = reinterpret_cast<int16_t*>(const_cast<uint8_t*>(pFrom));
    m_iReadTotal += iBytes;
    if (iShortfall > 0)
        Trace::Message("Speaker_buffer::ReadFrame - Underrun %d octets", iShortfall);
    return true;
}

const int16_t* CSpeaker_buffer::GetLastSpeakerFrame(uint32_t uiPosition)
{
    if (!m_bInitialised)
        return m_silence.Data();
    // Steps back one frame to find the one that ends at the position, and returns it from its
    // record's start, not from the exact byte. With 640-byte frames, 1300 becomes 660, whose floor
    // is the record at 640. A position of one frame or less is looked up as it stands, which
    // avoids an underflow.
    uint64_t uiKey = m_ring.Complete(uiPosition & ~1u);
    if (uiKey > static_cast<uint64_t>(m_iFrameBytes))
        uiKey -= static_cast<uint64_t>(m_iFrameBytes);
    uint64_t uiRecord = 0;
    int32_t iIndex = 0;
    if (!m_ring.FindFloor(uiKey, uiRecord, iIndex))
        return m_silence.Data();
    const int iRing = m_ring.MapIndex(iIndex, m_iFrameBytes);
    if (iRing < 0) {
        Trace::Message("CSpeaker_buffer::GetLastSpeakerFrame - requested a playposition outside of the buffer [%u]",
            uiPosition);
        return m_silence.Data();
    }
    return reinterpret_cast<const int16_t*>(m_data.Data() + iRing);
}

} // namespace VoiceEngine
