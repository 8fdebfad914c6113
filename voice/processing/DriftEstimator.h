#pragma once
// Refines the resampling ratio of the echo reference sample by sample: a
// small time shift between the real echo and the estimate leaves in the
// error a part proportional to the estimate's time derivative, so the
// correlation of error and difference signal, normalised by running powers
// with a scalar Kalman-style gain, is added to the ratio. Runs on the
// capture thread after the echo filter of the same frame.
#include "voice/processing/dsp/AlignedBuffer.h"

namespace VoiceEngine {

class CDriftEstimator
{
public:
    CDriftEstimator() = default;
    ~CDriftEstimator() { Uninit(); }
    CDriftEstimator(const CDriftEstimator&) = delete;
    CDriftEstimator& operator=(const CDriftEstimator&) = delete;

    bool Init(int nFrameLen);
    void Uninit();
    void Reset();
    // B samples of the canceller's output and of its echo estimate; adds the
    // frame's corrections to *pRatio.
    void Process(const float* pError, const float* pEstimate, double* pRatio);

    // The state variance of the last sample.
    float GetVariance() const { return m_bInit ? m_fVariance : 0.0f; }

private:
    void SetDefaults();

    bool m_bInit = false;
    int m_nFrameLen = 0;
    CAlignedBuffer<float> m_fEstHist;
    CAlignedBuffer<float> m_fErrHist;
    CAlignedBuffer<float> m_fDiff;
    CAlignedBuffer<float> m_fCorr;
    float m_fVarRate = 0.001f;
    float m_fStep = 8e-7f;
    float m_fVarTarget = 0.001f;
    float m_fDiffPow = 0.0f;
    float m_fErrPow = 0.0f;
    float m_fVariance = 0.0f;
};

} // namespace VoiceEngine
