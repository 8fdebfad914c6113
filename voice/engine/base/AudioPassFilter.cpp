/*
 * Looks up a low-pass design by its pair of rates and runs it over 16-bit blocks. Init readies the
 * in-place filter and InitUpsampling the one that handles zero-stuffed input; ProcessUpsampled can
 * use either. Blocks that are nearly silent skip the filter.
 */
#include "voice/engine/base/AudioPassFilter.h"

#include "voice/engine/base/PassFilterTable.h"
#include "voice/engine/base/UpDownSampler.h"
#include "voice/engine/base/VoiceTrace.h"

#include <algorithm>
#include <cstdlib>

namespace VoiceEngine {

bool CAudioPassFilter::Init(int iSourceRate, int iFilterRate)
{
    return InitDesign(iSourceRate, iFilterRate, 0);
}

bool CAudioPassFilter::InitUpsampling(int iSourceRate, int iFilterRate, int iFactor)
{
    return iFactor >= 1 && InitDesign(iSourceRate, iFilterRate, iFactor);
}

bool CAudioPassFilter::InitDesign(int iSourceRate, int iFilterRate, int iUpsamplingFactor)
{
    // Releases any earlier design first, so a failed call leaves the object uninitialised and not
    // on its old filter.
    Stop();
    for (int i = 0; i < kPassFilterDesignCount; ++i) {
        const TPassFilterDesign& design = kPassFilterDesigns[i];
        if (design.iSourceRate != iSourceRate || design.iFilterRate != iFilterRate)
            continue;
        // Only the filter for the requested mode gets the taps. If it refuses them, the search
        // ends with the same trace as a missing pair.
        if (iUpsamplingFactor > 0 ? !m_stuffed.Init(design.taps, 5, iUpsamplingFactor) : !m_filter.Init(design.taps, 5))
            break;
        m_iDesign = i;
        m_bInit = true;
        return true;
    }
    Trace::Message("CAudioPassFilter - No filter for SourceFreq=%d FilterFreq=%d", iSourceRate, iFilterRate);
    return false;
}

namespace {

bool IsAudible(const int16_t* pSamples, int iCount)
{
    for (int i = 0; i < iCount; ++i) {
        // The sample is promoted to int, so the magnitude of -32768 is 32768 without overflow.
        if (std::abs(pSamples[i]) >= 2)
            return true;
    }
    return false;
}

} // namespace

void CAudioPassFilter::Process(int16_t* pSamples, int iCount)
{
    if (m_bInit && IsAudible(pSamples, iCount))
        m_filter.Filter(pSamples, iCount);
}

void CAudioPassFilter::ProcessUpsampled(const int16_t* pIn, int iCount, int iFactor, int16_t* pOut, int iGain)
{
    if (iCount <= 0 || iFactor < 1)
        return;
    // The zeros between the samples are silent: the block is audible where
    // its samples are.
    if (m_bInit && IsAudible(pIn, iCount)) {
        if (m_stuffed.GetFactor() == iFactor) {
            m_stuffed.Filter(pIn, iCount, iGain, pOut);
            return;
        }
        m_filter.FilterUpsampled(pIn, iCount, iFactor, pOut);
        if (iGain != 1)
            MultiplySaturated(pOut, iCount * iFactor, iGain);
        return;
    }
    // Without filtering, zero-stuffing and gain still apply: the sample 1 with factor 3 and gain 3
    // becomes 3, 0, 0. An uninitialised object also gets here with loud samples, where the clamp
    // matters: 20000 x 3 becomes 32767.
    std::fill(pOut, pOut + iCount * iFactor, int16_t {0});
    for (int i = 0; i < iCount; ++i)
        pOut[i * iFactor] = static_cast<int16_t>(std::clamp(pIn[i] * iGain, -32768, 32767));
}

void CAudioPassFilter::Stop()
{
    m_filter.Release();
    m_stuffed.Release();
    m_bInit = false;
    m_iDesign = -1;
}

} // namespace VoiceEngine
