#pragma once
// Time-scaling of single voice packets by waveform-similarity overlap-add:
// compressing or stretching a packet towards a target length, and merging new
// audio onto earlier audio at a pitch-synchronous point. Best matches come
// from an FFT cross-correlation of a template with a search region; joins are
// integer cross-fades. All buffers are allocated in Init; one object is used
// by one thread at a time.
#include "voice/processing/dsp/AlignedBuffer.h"
#include "voice/processing/dsp/FftCrossCorrelator.h"

#include <cstdint>
#include <string>

namespace VoiceEngine {

class CPacketWsola
{
public:
    static constexpr int kCorrelationLength = 2048;
    static constexpr int kMaxScaleSteps = 50;
    static constexpr int kMaxMergeSteps = 20;

    // y[j] = (a x (n - j) + b x j) / n, with results near full scale pushed to
    // +-32,760.
    static int16_t CrossFade(int iA, int iB, int j, int n);

    CPacketWsola() = default;
    CPacketWsola(const CPacketWsola&) = delete;
    CPacketWsola& operator=(const CPacketWsola&) = delete;

    // N samples per packet, at most K packets per input. The rate is unused.
    bool Init(int iRate, int iN, int iK);
    void Release();
    bool IsReady() const { return m_iN > 0; }

    // Scales inLength samples towards [lower, upper] into pOut, which holds
    // max(inLength + N, upper) samples. pPrev (up to N samples, may be null)
    // is the audio before the packet, the history an expansion repeats from.
    bool TimeScale(const int16_t* pIn, int iInLength, const int16_t* pPrev, int iPrevLength, int16_t* pOut,
        int& iOutLength, int iLower, int iUpper, std::string* psReason = nullptr);
    // Joins x[split..length) onto x[0..split) in place; length becomes the
    // joined length.
    bool Merge(int16_t* pX, int& iLength, int iSplit, int iMinEnd, int iMaxEnd, bool bNoSearch,
        std::string* psReason = nullptr);
    // One compression step of x[0..length) into pOut; removes the offset found.
    void CompressOnce(const int16_t* pX, int& iLength, int16_t* pOut);
    // One expansion step of x[i0..i0 + length) into pOut; x[0..i0) is history.
    void ExpandOnce(const int16_t* pX, int i0, int& iLength, int16_t* pOut);
    // Offset of the best match relative to i0: forward past i0, or backward
    // before it. Samples from iValidEnd on (default i0 + length) count as zero.
    int FindBestOffset(const int16_t* pX, int i0, int iLength, bool bBackward, int iValidEnd = -1);

    int GetN() const { return m_iN; }
    int GetCorrelatorSize() const { return m_correlator.GetSize(); }

private:
    // The largest input TimeScale accepts, 2 x N x K samples.
    int MaxInput() const { return 2 * m_iN * m_iK; }

    int m_iL = 0; // cross-fade length
    int m_iN = 0; // packet length
    int m_iS = 0; // search length
    int m_iM = 0; // minimum offset
    int m_iH = 0; // history in front of the input
    int m_iK = 0; // packets per input
    int m_iCorrelatorLength = 0;
    CAlignedBuffer<float> m_corr;
    CAlignedBuffer<int16_t> m_work;
    CAlignedBuffer<int16_t> m_input;
    CAlignedBuffer<int16_t> m_templ;
    CAlignedBuffer<int16_t> m_region;
    CFftCrossCorrelator m_correlator;
};

} // namespace VoiceEngine
