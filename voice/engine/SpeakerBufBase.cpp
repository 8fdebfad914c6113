/*
 * Sends speaker frames to a device callback and remembers them, so that the audio belonging to a
 * play position can be fetched later. WriteFrame stores each accepted frame twice, as it came in
 * and after mixing, in two rings that share the positions kept by m_ring. Lookup turns a play
 * position into an index that is valid for both rings and falls back to a silent frame if it finds
 * none. Init must succeed before frames are accepted.
 */
#include "voice/engine/SpeakerBufBase.h"

#include "voice/engine/base/VoiceTrace.h"

#include <algorithm>
#include <cstring>

namespace VoiceEngine {

bool CSpeakerBufBase::Init(ISpeakerBufferMixer* pMixer, void* pUser, TWriteCallback pfnWrite, int iRate, int iMainMs,
    int iFrameMs, int iExtraMs)
{
    // Rings of the same size are kept (and zeroed) when set up again.
    m_bInitialised = false;
    m_pMixer = pMixer;
    m_pUser = pUser;
    m_pfnWrite = pfnWrite;
    // Two bytes per sample over 1000 ms gives rate / 500: 16 bytes per ms at 8000 Hz, so a 20 ms
    // frame has 320 bytes.
    const int iBytesPerMs = iRate / 500;
    // Frames are whole samples.
    m_iFrameBytes = iFrameMs * iBytesPerMs & ~1;
    const int iMainBytes = iMainMs * iBytesPerMs & ~1;
    const int iCapacity = (iMainMs + iExtraMs + iFrameMs) * iBytesPerMs;
    // The size checks come first, so nothing is allocated for bad values, and a frame time of zero
    // never reaches the division below.
    if (iBytesPerMs <= 0 || m_iFrameBytes <= 0 || iMainBytes < m_iFrameBytes || iFrameMs <= 0 || iExtraMs < 0
        || !m_speakerRing.Allocate(static_cast<size_t>(iCapacity))
        || !m_silence.Allocate(static_cast<size_t>(m_iFrameBytes))) {
        Trace::Message("CSpeakerBufBase::Init - Could not claim memory for speakerbuffer");
        Release();
        return false;
    }
    if (!m_mixedRing.Allocate(static_cast<size_t>(iCapacity))) {
        Trace::Message("CSpeakerBufBase::Init - Could not claim memory for speakerbuffer mixed");
        Release();
        return false;
    }
    m_ring.Configure(iMainBytes, iCapacity, m_iFrameBytes, iMainMs / iFrameMs + 3);
    m_bDeviceUnderrun = false;
    m_bInitialised = true;
    return true;
}

void CSpeakerBufBase::Reset()
{
    m_ring.Reset();
    m_bDeviceUnderrun = false;
}

// The rings keep their memory, but until the next Init frames are ignored and lookups give
// silence.
void CSpeakerBufBase::Close()
{
    m_ring.Reset();
    m_bInitialised = false;
}

void CSpeakerBufBase::Release()
{
    m_speakerRing.Release();
    m_mixedRing.Release();
    m_silence.Release();
    m_ring.Reset();
    m_bInitialised = false;
}

void CSpeakerBufBase::WriteFrame(const int16_t* pSamples, int iBytes)
{
    if (!m_pUser || !m_bInitialised || !pSamples || iBytes <= 0)
        return;
    iBytes &= ~1;
    // Read before the ring advances, so the mixer gets the position at which this frame starts.
    const uint64_t uiPosition = m_ring.GetWritten();
    int16_t* pOut = nullptr;
    // Mixing works on a copy because the unmixed samples are still needed for the speaker ring. If
    // the scratch buffer cannot grow, the frame is played without the mix.
    if (m_scratch.Grow(static_cast<size_t>(iBytes / 2))) {
        std::memcpy(m_scratch.Data(), pSamples, static_cast<size_t>(iBytes));
        pOut = m_scratch.Data();
        if (m_pMixer)
            m_pMixer->MixIntoDeviceFrame(pOut, iBytes, uiPosition);
    }
    const int16_t* pMixed = pOut ? pOut : pSamples;

    int iWritten = 0;
    bool bUnderrun = false;
    m_pfnWrite(m_pUser, pMixed, iBytes, iWritten, bUnderrun);
    if (bUnderrun)
        m_bDeviceUnderrun = true;
    // Only the part the device took is stored below; if it took nothing, the position does not
    // move.
    if (iWritten < iBytes) {
        Trace::Message("CSpeakerBufBase::WriteFrame - Data lost due to speakerbuffer full or device not running");
        if (iWritten <= 0)
            return;
    } else if (iWritten > iBytes) {
        Trace::Message("CSpeakerBufBase::WriteFrame - Speaker was underrun for %d octets", iWritten - iBytes);
    }

    m_ring.Prune();
    const int n = m_ring.Room(iWritten & ~1);
    // A device that took more than the frame played silence for the rest.
    const int iFromFrame = std::min(n, iBytes);
    const uint8_t* pFrame = reinterpret_cast<const uint8_t*>(pSamples);
    const uint8_t* pMixedBytes = reinterpret_cast<const uint8_t*>(pMixed);
    // If the device took 400 bytes for a frame of 320 and the ring has room, 320 come from the
    // frame and 80 are placed without a source behind them. Both rings must be filled alike before
    // Advance, since one index serves both.
    m_ring.Place(m_speakerRing.Data(), pFrame, iFromFrame);
    m_ring.Place(m_mixedRing.Data(), pMixedBytes, iFromFrame);
    m_ring.Place(m_speakerRing.Data(), nullptr, n - iFromFrame, iFromFrame);
    m_ring.Place(m_mixedRing.Data(), nullptr, n - iFromFrame, iFromFrame);
    m_ring.Advance(n);
}

const int16_t* CSpeakerBufBase::GetLastSpeakerFrame(uint32_t uiPlayPos, bool& bAhead, bool& bUnderrun)
{
    return Lookup(uiPlayPos, false, bAhead, bUnderrun);
}

const int16_t* CSpeakerBufBase::GetLastSpeakerFrameMix(uint32_t uiPlayPos, bool& bAhead, bool& bUnderrun)
{
    return Lookup(uiPlayPos, true, bAhead, bUnderrun);
}

const int16_t* CSpeakerBufBase::Lookup(uint32_t uiPlayPos, bool bMixed, bool& bAhead, bool& bUnderrun)
{
    const uint64_t uiWritten = m_ring.GetWritten();
    uint64_t uiKey = m_ring.Complete(uiPlayPos & ~1u);
    // The unmixed lookup goes one frame further back: with 320-byte frames, key 960 becomes 640,
    // while a key of 320 or less stays.
    if (!bMixed && uiKey > static_cast<uint64_t>(m_iFrameBytes))
        uiKey -= static_cast<uint64_t>(m_iFrameBytes);
    // Both flags are set before the early returns, so they also hold when silence is returned.
    // Before the first write bAhead is false.
    bAhead = uiWritten != 0 && uiKey >= uiWritten;
    bUnderrun = m_bDeviceUnderrun;
    // Reading clears the flag, so an underrun is reported to one lookup only, whichever ring that
    // one asks for.
    m_bDeviceUnderrun = false;
    if (!m_bInitialised)
        return m_silence.Data();

    uint64_t uiPosition = 0;
    int32_t iRecordIndex = 0;
    if (!m_ring.FindFloor(uiKey, uiPosition, iRecordIndex))
        return m_silence.Data();
    // Keys and positions stay far below 2^63.
    const int64_t iIndex = iRecordIndex + static_cast<int64_t>(uiKey - uiPosition);
    // The index is the record's own index plus the distance of the key from the record's position;
    // a negative result means that it lies outside the buffer.
    const int iRing = m_ring.MapIndex(iIndex, m_iFrameBytes);
    if (iRing < 0) {
        if (bMixed)
            Trace::Message("CSpeaker_buffer::GetLastSpeakerFrameMix - requested a playposition outside of the buffer "
                           "[%u,iPos=%lld,dS=%llu dI=%llu]",
                uiPlayPos, static_cast<long long>(iIndex), static_cast<unsigned long long>(uiKey),
                static_cast<unsigned long long>(uiPosition));
        else
            Trace::Message(
                "CSpeakerBufBase::GetLastSpeakerFrame - requested a playposition outside of the buffer [%u]", uiPlayPos);
        return m_silence.Data();
    }
    const uint8_t* pRing = bMixed ? m_mixedRing.Data() : m_speakerRing.Data();
    return reinterpret_cast<const int16_t*>(pRing + iRing);
}

} // namespace VoiceEngine
