#pragma once
// A single-channel speech enhancer in the short-time spectral domain: per
// bin a noise power estimate (MMSE estimate of the noise periodogram with
// bias compensation, bounded below by the minimum of the last 0.8 s), a
// posteriori and decision-directed a priori SNRs, a gain from a fixed table
// for the rounded SNR pair, and resynthesis with 50 % overlap-add. Frames
// of B samples go in and come out in place, delayed by B/2 once the first
// six hops have built the initial noise estimate.
//
// Used by one thread per instance: the echo canceller's post filter on the
// capture thread, or the leg's received audio on the owner's thread.
#include "voice/processing/dsp/AlignedBuffer.h"
#include "voice/processing/dsp/FftTransform.h"

#include <cstdint>

namespace VoiceEngine {

class CNoiseSuppressor
{
public:
    static constexpr uint32_t kMaxFrameLen = 1024;
    static constexpr uint32_t kWarmupHops = 6;

    CNoiseSuppressor() = default;
    ~CNoiseSuppressor() { Uninit(); }
    CNoiseSuppressor(const CNoiseSuppressor&) = delete;
    CNoiseSuppressor& operator=(const CNoiseSuppressor&) = delete;

    // False for a frame length of 0 or above 1024, a rate giving
    // no history, or short memory; frames then pass unchanged.
    bool Init(uint32_t uiFrameLen, uint32_t uiSampleRate);
    // Frames pass unchanged until the next Init, which reuses the memory.
    void Uninit();
    // Starts the warm-up again; the noise estimate stays until the sixth
    // warm-up hop replaces it.
    void Reset();
    // B samples, full scale 1.0, in place.
    void Process(float* pFrame);
    // B 16-bit samples in place.
    void ProcessPcm16(int16_t* pFrame);

    // The gain for an a posteriori and an a priori SNR (power ratios).
    static float LookupGain(const float* pTable, float fGamma, float fXi);
    // 10 log10 rounded to a whole dB, halves away from zero, clamped to the
    // table (an undefined value gives the lowest row).
    static int ToTableDb(float fRatio);
    static int RoundTableDb(float fDb);
    // x 32768, rounded half to even, saturated.
    static int16_t ToPcm16(float f);
    // The regularised lower incomplete gamma function of order 2, 0 <= x <= 1.
    static double P2(double x);

    uint32_t GetFftLen() const { return m_nFftLen; }
    uint32_t GetHistLen() const { return m_nHistLen; }
    uint32_t GetHop() const { return m_nHop; }
    uint32_t GetBins() const { return m_nBins; }
    bool IsReady() const { return m_bReady; }
    const float* GetNoise() const { return m_fNoise.Data(); }
    const float* GetGainTable() const;

private:
    void Analyse(int h, float* pWindowed);
    void UpdateMinimum();
    template <bool bFirst>
    void Enhance(const float* P);
    void Synthesise(int h, float* pFrame);

    bool m_bReady = false;
    bool m_bFirstSnr = true;
    uint32_t m_nFrameLen = 0;
    uint32_t m_nFftLen = 0;
    uint32_t m_nHop = 0;
    uint32_t m_nBins = 0;
    uint32_t m_nHistLen = 0;
    uint32_t m_nSampleRate = 0;
    uint32_t m_nHops = 0;
    uint32_t m_nHistPos = 0;
    // The history in blocks of rows, each with its own minimum, so that a
    // hop reads one block's rows and the minimum of the other blocks.
    uint32_t m_nBlockRows = 0;
    uint32_t m_nBlocks = 0;
    CAlignedBuffer<float> m_fWindow;
    CFftTransform m_fft;
    CAlignedBuffer<CFftTransform::TComplex> m_cPrevOut;
    CAlignedBuffer<float> m_fHistory;
    CAlignedBuffer<float> m_fNoise;
    CAlignedBuffer<float> m_fBlockMin;
    CAlignedBuffer<float> m_fOthersMin;
    CAlignedBuffer<float> m_fMinimum;
    CAlignedBuffer<float> m_fWarmup;
    // Per-bin terms between the passes of Enhance.
    static constexpr size_t kScratchRows = 8;
    CAlignedBuffer<float> m_fScratch;
    CAlignedBuffer<double> m_dScratch;
    CAlignedBuffer<CFftTransform::TComplex> m_cSpectrum;
    CAlignedBuffer<float> m_fCur;
    CAlignedBuffer<float> m_fPrev;
    CAlignedBuffer<float> m_fStage;
    CAlignedBuffer<float> m_fOla;
    CAlignedBuffer<float> m_fFrame;
    CAlignedBuffer<float> m_fWindowed;
    CAlignedBuffer<float> m_fPcm;
};

} // namespace VoiceEngine
