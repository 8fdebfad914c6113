/*
 * Mixes 16-bit frames: Set copies the first one and fixes the length, and later frames are added
 * over exactly that many samples.
 */
#include "voice/engine/FrameAdder.h"

#include <algorithm>
#include <cstring>

namespace VoiceEngine {

void AddSaturated(int16_t* pTo, const int16_t* pFrom, int iCount)
{
    // The sum is formed in int, so 30000 + 10000 reaches 40000 and is cut to 32767 instead of
    // wrapping.
    for (int i = 0; i < iCount; ++i)
        pTo[i] = static_cast<int16_t>(std::clamp(pTo[i] + pFrom[i], -32768, 32767));
}

bool CFrameAdder::Allocate(int iSamples)
{
    m_iCount = 0;
    return iSamples > 0 && m_samples.Allocate(static_cast<size_t>(iSamples));
}

bool CFrameAdder::Grow(int iSamples)
{
    return iSamples > 0 && m_samples.Grow(static_cast<size_t>(iSamples));
}

void CFrameAdder::Release()
{
    m_samples.Release();
    m_iCount = 0;
}

void CFrameAdder::Set(const int16_t* pFrom, int iCount)
{
    m_iCount = std::clamp(iCount, 0, GetCapacity());
    if (m_iCount > 0)
        std::memcpy(m_samples.Data(), pFrom, static_cast<size_t>(m_iCount) * sizeof(int16_t));
}

} // namespace VoiceEngine
