#pragma once
// The adaptive filter of the echo canceller: a block filter of N taps held
// in the frequency domain as partitions of one frame each (so that the
// transforms stay short and every part of the tail learns at the same pace),
// updated once per frame with a step size per bin computed from running
// statistics (the coefficients' uncertainty weighed against the error power,
// like a Kalman gain), so that double talk slows adaptation by itself. Per
// frame it gives the echo-cancelled frame, the frame's echo estimate and a
// display copy of the first half of the impulse response.
//
// Init, Uninit, Process, Reset, ShiftFilter and GetResponse run on the
// capture thread; GetFilter may be called from any thread and reads a
// completed copy.
#include "voice/processing/dsp/AlignedBuffer.h"
#include "voice/processing/dsp/FftTransform.h"

#include <atomic>
#include <mutex>

namespace VoiceEngine {

class CStatFdaf
{
public:
    using TComplex = CFftTransform::TComplex;

    CStatFdaf() = default;
    ~CStatFdaf() { Uninit(); }
    CStatFdaf(const CStatFdaf&) = delete;
    CStatFdaf& operator=(const CStatFdaf&) = delete;

    // N a power of two, at least 2 x B.
    bool Init(int nSampleRate, int nFrameLen, int nFilterLen);
    void Uninit();
    // B samples each; true when at least one bin was updated.
    bool Process(const float* pReference, const float* pMicrophone, float* pOutput, bool bAdapt, float** ppEstimate);
    void Reset();
    // False when |d| >= N/2 and the filter was reset instead.
    bool ShiftFilter(int d);
    void GetFilter(float* pDst, int nMaxCount, int* pCount) const;

    int GetFilterLen() const { return m_nFilterLen; }
    int GetExcitedFrames() const { return m_nExcitedFrames; }
    // Length of the partitions' transform and its bins up to the middle.
    int GetTransformLen() const { return m_nTransformLen; }
    int GetBins() const { return m_nBins; }
    int GetParts() const { return m_nParts; }
    const float* GetUncertainty() const { return m_fUncertainty.Data(); }
    // The partitions' spectra, one after the other, GetBins() each.
    const TComplex* GetFilterSpectrum() const { return m_cFilter.Data(); }
    // The N taps of the impulse response as the filter holds it now.
    void GetResponse(float* pDst);

private:
    void Release();
    void PublishImpulse();
    // Reset, and every buffer the filter's output came from cleared.
    void Restart();
    // Partition m's taps, the rest of its transform cleared: into
    // m_fImpulse, and back as its spectrum.
    void Constrain(int m);
    // The spectrum of the reference m partitions back.
    TComplex* RefSpectrum(int m);

    bool m_bInit = false;
    int m_nSampleRate = 0;
    int m_nFrameLen = 0;
    int m_nFilterLen = 0;
    // M partitions of B taps each, in transforms of F = 2 x B points; the
    // reference spectra of the last M frames, the newest at m_nNewest.
    int m_nTransformLen = 0;
    int m_nParts = 0;
    int m_nBins = 0;
    int m_nNewest = 0;
    int m_nNextConstraint = 0;
    float m_fAlphaFast = 0.22f;
    float m_fAlphaSlow = 0.01f;
    int m_nWarmupFrames = 175;
    int m_nExcitedFrames = 0;
    // Frames running in which the echo estimate outgrew the microphone.
    int m_nDiverged = 0;
    float m_fUncertaintySum = 0.0f;
    float m_fRefPowerMin = 0.01f;
    float m_fErrPowerReg = 0.01f;
    float m_fInitUncertainty = 0.1f;
    CAlignedBuffer<float> m_fErrPower;
    CAlignedBuffer<float> m_fGain;
    // Per bin: the reference power summed over the partitions.
    CAlignedBuffer<float> m_fRefPower;
    CAlignedBuffer<float> m_fRefHistory;
    CAlignedBuffer<float> m_fEstimate;
    CAlignedBuffer<float> m_fError;
    // The frame's error behind zeros, for the update.
    CAlignedBuffer<float> m_fUpdateError;
    CAlignedBuffer<TComplex> m_cRefSpectra;
    CAlignedBuffer<TComplex> m_cWork;
    CAlignedBuffer<TComplex> m_cUpdateError;
    CAlignedBuffer<TComplex> m_cFilter;
    CAlignedBuffer<float> m_fFilterPower;
    CAlignedBuffer<float> m_fUncertainty;
    CAlignedBuffer<TComplex> m_cOutSpectrum;
    CAlignedBuffer<float> m_fTaps;
    // The N taps, each partition's as of its last constraint.
    CAlignedBuffer<float> m_fImpulse;
    // Two display copies: the writer fills the one not published and then
    // publishes it; readers copy the published one under the lock.
    CAlignedBuffer<float> m_fImpulseCopy[2];
    std::atomic<int> m_nPublished {0};
    mutable std::mutex m_display;
    CFftTransform m_fft;
};

} // namespace VoiceEngine
