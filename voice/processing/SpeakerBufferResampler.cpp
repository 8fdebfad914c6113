/*
 * Turns the played speaker stream into frames of fixed length while following a drift ratio. Each
 * Resample call hands out the first N samples of one buffer and keeps any surplus behind them; the
 * next call moves that surplus to the front and requests just enough source to fill up again. Init
 * must succeed first.
 */
#include "voice/processing/SpeakerBufferResampler.h"

#include "voice/engine/base/VoiceTrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VoiceEngine {

bool CSpeakerBufferResampler::Init(int iRate, int iFrameLength)
{
    Uninit();
    m_nFrameLen = iFrameLength;
    m_dRate = iRate;
    TWaveFormat format;
    MakeWaveFormat(false, static_cast<uint32_t>(std::max(iRate, 0)), 16, format);
    if (iFrameLength <= 0 || !m_resample.Init(format, iRate)) {
        Trace::Message("CSpeakerBufferResampler::Init - Not enough memory");
        return false;
    }
    // One frame plus half a frame of surplus: 240 samples for N = 160.
    m_nCapacity = 3 * iFrameLength / 2;
    m_nFill = 0;
    if (!m_pBuffer.Allocate(static_cast<size_t>(m_nCapacity))) {
        // Uninit does nothing while m_bInit is false, so the resampler is stopped here.
        m_resample.Stop();
        Trace::Message("CSpeakerBufferResampler::Init - Not enough memory");
        return false;
    }
    m_bInit = true;
    return true;
}

void CSpeakerBufferResampler::Uninit()
{
    if (!m_bInit)
        return;
    // The buffer stays for the next Init.
    m_resample.Stop();
    m_bInit = false;
}

// pSource must hold iConsumed samples, a number known only after the call. pFrame points into the
// buffer and is overwritten by the next call. A NaN ratio fails both comparisons and becomes 1.0.
void CSpeakerBufferResampler::Resample(
    double dRatio, const int16_t* pSource, const int16_t*& pFrame, int& iConsumed)
{
    pFrame = m_pBuffer.Data();
    iConsumed = 0;
    if (!m_bInit)
        return;
    // Drift ratios lie near 1; anything far off is taken as no drift.
    if (!(dRatio >= 0.5 && dRatio <= 2.0))
        dRatio = 1.0;
    const int N = m_nFrameLen;
    int iNeeded;
    if (m_nFill == 0) {
        iNeeded = N;
    } else if (m_nFill >= N) {
        // The first N samples went out last time, so m_nFill - N remain. With N = 160 and a fill
        // of 163, 157 are needed; at ratio 1.01 that takes 159 source samples, plus one.
        iNeeded = 2 * N - m_nFill;
    } else {
        Trace::Message("Should never come here...");
        iNeeded = N - m_nFill;
    }
    const int iCount = static_cast<int>(std::ceil(iNeeded * dRatio));
    iConsumed = iCount + 1;

    const uint8_t* pOut = nullptr;
    int iOutBytes = 0;
    m_resample.Process(m_dRate / dRatio, pSource, iCount + 1, pOut, iOutBytes);
    int iResult = pOut ? iOutBytes / 2 : 0;

    int16_t* pBuffer = m_pBuffer.Data();
    if (m_nFill >= N) {
        std::memmove(pBuffer, pBuffer + N, static_cast<size_t>(m_nFill - N) * sizeof(int16_t));
        m_nFill -= N;
    }
    if (m_nFill + iResult > m_nCapacity) {
        Trace::Message("CSpeakerBufferResampler::Resample - Serious calculation error");
        iResult = m_nCapacity - m_nFill;
    }
    if (iResult > 0)
        std::memcpy(pBuffer + m_nFill, pOut, static_cast<size_t>(iResult) * sizeof(int16_t));
    m_nFill += iResult;
    if (m_nFill < N) {
        Trace::Message("CSpeakerBufferResampler::Resample - SpeakerBufSize too small = %d required = %d", m_nFill, N);
        // The rest of the frame is silence, never an old frame's samples.
        std::fill(pBuffer + m_nFill, pBuffer + N, int16_t {0});
    }
}

} // namespace VoiceEngine
