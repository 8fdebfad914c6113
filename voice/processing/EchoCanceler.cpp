/*
 * Chains the processing blocks of the echo canceller and owns their start, stop and order. Init
 * brings the blocks up and sets m_bInit last; until then Process leaves the output alone. In each
 * frame the detectors read the two inputs, the filter writes the output, the drift estimator reads
 * it, and the post-filter then works on it in place.
 */
#include "voice/processing/EchoCanceler.h"
#include "voice/engine/base/VoiceTrace.h"

namespace VoiceEngine {

int CEchoCanceler::FilterLengthForRate(int nSampleRate)
{
    switch (nSampleRate) {
    case 8000:
        return 1024;
    case 16000:
        return 2048;
    default:
        return 0;
    }
}

bool CEchoCanceler::Init(int nSampleRate, int nFrameLen)
{
    Uninit();
    // Each Init puts both switches back to their defaults, so callers set them afterwards.
    m_bFreeze = false;
    m_bPostFilter = true;
    m_nFrameLen = nFrameLen;
    m_nState = 1;
    const int nFilterLen = FilterLengthForRate(nSampleRate);
    if (nFilterLen == 0)
        return false;
    // A suppressor that cannot be set up passes frames unchanged.
    m_postFilter.Init(static_cast<uint32_t>(nFrameLen), static_cast<uint32_t>(nSampleRate));
    if (!m_fdaf.Init(nSampleRate, nFrameLen, nFilterLen))
        return false;
    // Uninit does nothing while m_bInit is false, so the failure paths from here on release the
    // filter and the detectors by hand.
    if (!MicVad.Init(nSampleRate, nFrameLen)) {
        Trace::Message("MicVad problem %s", MicVad.GetError().c_str());
        m_fdaf.Uninit();
        return false;
    }
    if (!SpkVad.Init(nSampleRate, nFrameLen)) {
        Trace::Message("SpkVad problem %s", SpkVad.GetError().c_str());
        m_fdaf.Uninit();
        MicVad.Uninit();
        return false;
    }
    if (!m_drift.Init(nFrameLen)) {
        m_fdaf.Uninit();
        MicVad.Uninit();
        SpkVad.Uninit();
        return false;
    }
    m_bInit = true;
    return true;
}

void CEchoCanceler::Uninit()
{
    if (!m_bInit)
        return;
    m_bInit = false;
    m_fdaf.Uninit();
    MicVad.Uninit();
    SpkVad.Uninit();
    m_drift.Uninit();
    m_postFilter.Uninit();
}

int CEchoCanceler::Process(const float* pReference, const float* pMicrophone, float* pOutput, double& dRatio,
    double& dDoubleTalk, TEchoLevels& levels)
{
    dDoubleTalk = 0.0;
    if (!m_bInit)
        return m_nState;
    m_bMicActive = MicVad.Process(pMicrophone, levels.fMicEnergyDb, levels.fMicPeakDb, m_fMicNoiseDb);
    const bool bSpkActive = SpkVad.Process(pReference, levels.fSpkEnergyDb, levels.fSpkPeakDb, m_fSpkNoiseDb);
    m_nState = m_bMicActive ? (bSpkActive ? 4 : 2) : (bSpkActive ? 3 : 1);
    float* pEstimate = nullptr;
    m_fdaf.Process(pReference, pMicrophone, pOutput, !m_bFreeze, &pEstimate);
    // Runs before the post-filter, so it sees the filter's own output next to the estimate.
    m_drift.Process(pOutput, pEstimate, &dRatio);
    if (m_bPostFilter)
        m_postFilter.Process(pOutput);
    return m_nState;
}

// Clears the filter and the drift estimator only; detectors, post-filter and switches keep their
// state.
void CEchoCanceler::Reset()
{
    m_fdaf.Reset();
    m_drift.Reset();
}

void CEchoCanceler::ResetDrift()
{
    m_drift.Reset();
}

void CEchoCanceler::ResetFilter()
{
    m_fdaf.Reset();
}

bool CEchoCanceler::ShiftFilter(int nAmount)
{
    return m_fdaf.ShiftFilter(nAmount);
}

} // namespace VoiceEngine
