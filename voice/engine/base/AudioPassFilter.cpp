#include "voice/engine/base/AudioPassFilter.h"

#include "voice/engine/base/PassFilterTable.h"
#include "voice/engine/base/VoiceTrace.h"

#include <cstdlib>

namespace VoiceEngine {

bool CAudioPassFilter::Init(int iSourceRate, int iFilterRate)
{
    Stop();
    for (int i = 0; i < kPassFilterDesignCount; ++i) {
        const TPassFilterDesign& design = kPassFilterDesigns[i];
        if (design.iSourceRate != iSourceRate || design.iFilterRate != iFilterRate)
            continue;
        if (!m_filter.Init(design.taps, 5))
            break;
        m_iDesign = i;
        m_bInit = true;
        return true;
    }
    Trace::Message("CAudioPassFilter - No filter for SourceFreq=%d FilterFreq=%d", iSourceRate, iFilterRate);
    return false;
}

void CAudioPassFilter::Process(int16_t* pSamples, int iCount)
{
    if (!m_bInit)
        return;
    bool bAudible = false;
    for (int i = 0; i < iCount && !bAudible; ++i)
        bAudible = std::abs(pSamples[i]) >= 2;
    if (bAudible)
        m_filter.Filter(pSamples, iCount);
}

void CAudioPassFilter::Stop()
{
    m_filter.Release();
    m_bInit = false;
    m_iDesign = -1;
}

} // namespace VoiceEngine
