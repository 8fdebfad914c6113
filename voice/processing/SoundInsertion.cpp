/*
 * Cuts a sound into 40 ms chunks, queues them, and overwrites microphone frames with them on the
 * capture side. InsertSound copies and queues; SoundInsertion takes one chunk at a time into
 * m_current, converts it in place to the capture rate and copies it out across as many frames as
 * it fills. A finished chunk is either freed or, when repeating, put back in the queue already
 * converted. Two atomic flags coordinate the sides: m_bQueueing holds playback off while a
 * repeating sound is queued, and m_bAbort makes the next frame drop the chunk in play.
 */
#include "voice/processing/SoundInsertion.h"
#include "voice/engine/base/VoiceTrace.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace VoiceEngine {

CSoundInsertion::CSoundInsertion()
{
    m_queue.Init(kQueueSlots);
}

CSoundInsertion::~CSoundInsertion()
{
    Release();
}

bool CSoundInsertion::Init(int nRate, void* pEventContext, PFN_SOUND_EVENT pfnEvent)
{
    m_nRate = nRate;
    m_pEventContext = pEventContext;
    m_pfnEvent = pfnEvent;
    // Set last, so a capture thread that sees true also sees the rate and the event target.
    m_bInit = true;
    return true;
}

void CSoundInsertion::FreeChunk(TSoundChunk& chunk)
{
    // Nulling the pointers makes a second call harmless. bLast and iValue are left intact, as
    // callers read them for the event after freeing.
    delete[] chunk.pData;
    delete chunk.pFormat;
    chunk.pData = nullptr;
    chunk.pFormat = nullptr;
}

void CSoundInsertion::SendEvent(int iEvent, int iValue)
{
    if (m_pEventContext && m_pfnEvent)
        m_pfnEvent(m_pEventContext, iEvent, iValue);
}

void CSoundInsertion::ReleaseConverter()
{
    m_converter.Stop();
    m_bConverterReady = false;
}

bool CSoundInsertion::InsertSound(const uint8_t* pData, int iBytes, const TWaveFormat& format, bool bRepeat, int iValue)
{
    if (!m_bInit || !pData || iBytes <= 0)
        return false;
    // 25 chunks a second: 8000 Hz mono with 16 bits carries 16000 bytes a second, so 640 bytes a
    // chunk. Under 25 bytes a second this is 0, and the copy loop would never advance.
    const int iChunkBytes = static_cast<int>(format.uiAvgBytesPerSec / 25);
    if (iChunkBytes <= 0)
        return false;
    {
        // The converter must take the format, or the sound would pass unplayed.
        CMicResample probe;
        if (!probe.Init(format, m_nRate))
            return false;
    }
    // Every chunk is copied before the first is queued, so that a shortage
    // of memory queues nothing.
    std::vector<TSoundChunk> chunks;
    bool bCopied = true;
    try {
        // Room for all chunks, a short last one included, is taken up front. A push_back that
        // threw later would leak the buffers already copied.
        chunks.reserve(static_cast<size_t>(iBytes / iChunkBytes + 1));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int iIndex = 0, iAt = 0; iAt < iBytes && bCopied; ++iIndex, iAt += iChunkBytes) {
        TSoundChunk chunk;
        chunk.bRepeat = bRepeat;
        chunk.iBytes = std::min(iChunkBytes, iBytes - iAt);
        chunk.iValue = iValue;
        chunk.iIndex = iIndex;
        chunk.bLast = iAt + chunk.iBytes >= iBytes;
        chunk.pData = new (std::nothrow) uint8_t[static_cast<size_t>(chunk.iBytes)];
        if (iIndex == 0)
            chunk.pFormat = new (std::nothrow) TWaveFormat;
        // A chunk that failed halfway still joins the list, so the clean-up below frees whichever
        // of its buffers was allocated.
        bCopied = chunk.pData && (iIndex != 0 || chunk.pFormat);
        if (bCopied) {
            std::memcpy(chunk.pData, pData + iAt, static_cast<size_t>(chunk.iBytes));
            if (chunk.pFormat) {
                try {
                    *chunk.pFormat = format;
                } catch (const std::bad_alloc&) {
                    bCopied = false;
                }
            }
        }
        chunks.push_back(chunk); // fits: reserved above
    }
    if (!bCopied) {
        for (TSoundChunk& chunk : chunks)
            FreeChunk(chunk);
        return false;
    }
    // An earlier discard leaves the flag set; without this the new sound's first chunk would be
    // dropped.
    m_bAbort = false;
    // Playback must wait until a repeating sound is queued whole. Otherwise chunk 0 could play and
    // go back to the queue before chunk 2 arrives, giving the order 1, 0, 2. Chunks that do not
    // repeat never return, so they need no such hold.
    if (bRepeat)
        m_bQueueing = true;
    bool bQueued = true;
    for (TSoundChunk& chunk : chunks) {
        // Put fails only when the overflow list cannot grow or the queue stops.
        if (m_queue.Put(chunk) != Zeq::Ng::eBQ_DONE) {
            FreeChunk(chunk);
            bQueued = false;
        }
    }
    m_bQueueing = false;
    return bQueued;
}

void CSoundInsertion::ConvertChunk()
{
    const int16_t* pSamples = nullptr;
    int iCount = 0;
    m_converter.Process(m_current.pData, m_current.iBytes, pSamples, iCount);
    const int iResult = 2 * iCount;
    // The buffer is reused when the converted samples fit and replaced when they need more room,
    // as when the capture rate is higher than the sound's.
    if (iResult > m_current.iBytes) {
        uint8_t* pLarger = new (std::nothrow) uint8_t[static_cast<size_t>(iResult)];
        if (!pLarger) {
            m_current.iBytes = 0; // nothing to play, the sound still ends
            m_current.bConverted = true;
            return;
        }
        delete[] m_current.pData;
        m_current.pData = pLarger;
    }
    if (iResult > 0)
        std::memcpy(m_current.pData, pSamples, static_cast<size_t>(iResult));
    m_current.iBytes = iResult;
    m_current.bConverted = true;
}

void CSoundInsertion::EndCurrent(bool bRequeue)
{
    // A repeating chunk goes back to the queue, which owns it again.
    if (!bRequeue || m_queue.Put(m_current) != Zeq::Ng::eBQ_DONE) {
        FreeChunk(m_current);
        if (m_current.bLast) {
            SendEvent(kEventEnded, m_current.iValue);
            ReleaseConverter();
        }
    }
    // Clears the chunk without freeing: its buffers were either freed above or now belong to the
    // queue.
    m_current = TSoundChunk {};
    m_nOffset = 0;
}

bool CSoundInsertion::SoundInsertion(int16_t* pFrame, int iFrameBytes)
{
    if (!m_bInit || m_bQueueing)
        return false;
    if (!m_current.pData) {
        if (m_queue.Get(m_current, 0) != Zeq::Ng::eBQ_DONE) {
            m_current = TSoundChunk {};
            m_bPlaying = false;
            return false;
        }
    }
    // The frame stays untouched. A last chunk dropped here reports event 1; an earlier one goes
    // silently, since the sound's last chunk was still queued for the discard to report.
    if (m_bAbort) {
        EndCurrent(false);
        return false;
    }
    // Chunk 0 comes up again in each repetition, so a repeating sound reports its start each time.
    if (m_current.iIndex == 0 && m_nOffset == 0) {
        SendEvent(kEventStarted, m_current.iValue);
        m_bPlaying = true;
    }
    if (m_current.iIndex == 0 && !m_current.bConverted && m_current.pFormat) {
        // A sound cut off before its last chunk leaves the converter running.
        if (m_bConverterReady)
            ReleaseConverter();
        if (m_converter.Init(*m_current.pFormat, m_nRate)) {
            m_bConverterReady = true;
            delete m_current.pFormat;
            m_current.pFormat = nullptr;
        } else {
            Trace::Message("SoundInsertion - Unsupported format");
            delete m_current.pFormat;
            m_current.pFormat = nullptr;
            // With no converter ready, the chunks of this sound take one frame each and leave the
            // microphone samples alone, yet the closing events still come.
            m_current.iBytes = 0;
        }
    }
    if (m_current.iBytes > 0 && !m_current.bConverted && m_bConverterReady)
        ConvertChunk();

    bool bResult = false;
    if (m_current.iBytes > 0 && m_bConverterReady && m_bPlaying && pFrame && iFrameBytes > 0) {
        // With 640 bytes and 320-byte frames the offset goes 0, 320, 640 and the chunk is done on
        // the second call. A remainder shorter than the frame leaves microphone samples after it.
        const int iCopy = std::min(m_current.iBytes - m_nOffset, iFrameBytes & ~1);
        std::memcpy(pFrame, m_current.pData + m_nOffset, static_cast<size_t>(iCopy));
        m_nOffset += iCopy;
        bResult = true;
    } else {
        m_nOffset = m_current.iBytes;
    }
    const bool bDone = m_nOffset >= m_current.iBytes;
    if (bDone && m_current.bLast && !m_current.bRepeat)
        SendEvent(kEventFinished, m_current.iValue);
    if (!bDone)
        return bResult;

    // The flag is read again because a discard may have come during this frame; a repeating chunk
    // is then freed instead of requeued.
    EndCurrent(m_current.bRepeat && !m_bAbort);
    return bResult;
}

bool CSoundInsertion::DiscardSounds()
{
    // Set before the queue is emptied, so that the capture thread stops putting repeating chunks
    // back behind the loop.
    m_bAbort = true;
    bool bDropped = false;
    TSoundChunk chunk;
    while (m_queue.Get(chunk, 0) == Zeq::Ng::eBQ_DONE) {
        bDropped = true;
        FreeChunk(chunk);
        if (chunk.bLast)
            SendEvent(kEventDiscarded, chunk.iValue);
    }
    return bDropped;
}

void CSoundInsertion::Release()
{
    if (!m_bInit)
        return;
    // Cleared first, so new calls to InsertSound and SoundInsertion turn away. It also makes a
    // second Release, such as the destructor's, return at once.
    m_bInit = false;
    // One event 1 per sound: its last chunk, whether in play or queued.
    if (m_current.pData || m_current.pFormat) {
        if (m_bPlaying && m_current.bLast)
            SendEvent(kEventEnded, m_current.iValue);
        FreeChunk(m_current);
    }
    m_current = TSoundChunk {};
    m_nOffset = 0;
    TSoundChunk chunk;
    while (m_queue.Get(chunk, 0) == Zeq::Ng::eBQ_DONE) {
        FreeChunk(chunk);
        // Once something is playing, queued sounds that never started report event 1 too; with
        // nothing playing they are freed silently.
        if (m_bPlaying && chunk.bLast)
            SendEvent(kEventEnded, chunk.iValue);
    }
    ReleaseConverter();
    m_bPlaying = false;
    m_bAbort = false;
    m_bQueueing = false;
}

} // namespace VoiceEngine
