/*
 * Couples a leg's ring to the position count of the mixer that pulls from it. Play fills the ring
 * and ReadFrame takes frames out, noting each time how far the mixer's count is from the leg's
 * own. GetFrameAt uses that offset to turn a later mixer position back into a leg position.
 */
#include "voice/engine/Speaker_conference.h"

namespace VoiceEngine {

bool CSpeaker_conference::Init(int iExtraMs, int iFrameBytes, int iRate, int iMainMs)
{
    m_iFrameBytes = iFrameBytes;
    m_iStartFrames = 3 * iFrameBytes;
    m_bHasData = false;
    m_uiReadTotal = 0;
    m_iPositionOffset = 0;
    // 640 bytes at 16000 are 20 ms. A rate of 0 gives 0 ms, which the ring's Init rejects.
    const int iFrameMs = iRate > 0 ? iFrameBytes * 500 / iRate : 0;
    m_bInitialised = m_speakerBuffer.Init(iRate, iMainMs, iFrameMs, 20, iExtraMs);
    return m_bInitialised;
}

void CSpeaker_conference::Close()
{
    // The ring keeps its memory for the next Init.
    m_bInitialised = false;
}

void CSpeaker_conference::ResetReading()
{
    // The read total and the ring's written total have to restart together, since GetBufferedBytes
    // is their difference.
    m_iPositionOffset = 0;
    m_uiReadTotal = 0;
    m_bHasData = false;
    m_speakerBuffer.Reset();
}

int CSpeaker_conference::GetBufferedBytes()
{
    if (!m_bInitialised)
        return 0;
    return static_cast<int>(static_cast<uint32_t>(m_speakerBuffer.GetWritten() - m_uiReadTotal));
}

void CSpeaker_conference::Play(const int16_t* pSamples, int iBytes)
{
    if (!m_bInitialised)
        return;
    m_speakerBuffer.WriteFrame(pSamples, iBytes);
    m_bHasData = true;
}

bool CSpeaker_conference::ReadFrame(int16_t*& pFrame, int iBytes, uint64_t uiMixerPosition)
{
    if (!m_bInitialised || !m_bHasData)
        return false;
    // Has to be computed before the read total grows.
    m_iPositionOffset = static_cast<int32_t>(static_cast<uint32_t>(uiMixerPosition + m_iStartFrames - m_uiReadTotal));
    if (!m_speakerBuffer.ReadFrame(pFrame, iBytes, false))
        return false;
    m_uiReadTotal += static_cast<uint64_t>(iBytes);
    return true;
}

const int16_t* CSpeaker_conference::GetFrameAt(uint64_t uiMixerPosition)
{
    const int64_t iOffset = m_iPositionOffset;
    uint64_t uiPosition = 0;
    // While fewer than three frames have been read, a mixer position below the offset would give a
    // negative result, so position 0 is used. Otherwise, with an offset of 65920, 67200 gives
    // 1280.
    if (!(m_uiReadTotal < static_cast<uint64_t>(m_iStartFrames) && static_cast<int64_t>(uiMixerPosition) < iOffset))
        uiPosition = uiMixerPosition - static_cast<uint64_t>(iOffset);
    return m_speakerBuffer.GetLastSpeakerFrame(static_cast<uint32_t>(uiPosition));
}

} // namespace VoiceEngine
