#pragma once
// Measures how fast a device really runs from (time, byte position) samples
// taken about every 20 ms: the slope over the last 100 samples, in bytes per
// 20 ms, low-passed by two cascaded second-order filters. The ratio to the
// nominal rate answers once 500 slopes were computed. A position of 0, or
// seven repeated positions since the last reset, start it over.
#include <cstdint>

#include "voice/processing/dsp/IirFilter.h"

namespace VoiceEngine {

class CDeviceRateEstimator
{
public:
    static constexpr int kRingSize = 100;
    static constexpr uint64_t kEstimatesForRatio = 500;

    void Init(int iRate);
    void Release();
    // Times in 100 ns, positions in bytes (16-bit mono). Both outputs are 0
    // until the ring is full.
    void AddSample(uint64_t uiTime, uint64_t uiPosition, float* pfSlope, float* pfSmoothed);
    bool GetRatio(double* pdRatio) const;

    uint64_t GetEstimates() const { return m_uiEstimates; }

private:
    void Reset();

    struct TSample
    {
        uint64_t uiTime = 0;
        uint64_t uiPosition = 0;
    };

    int m_iReadIndex = 1;
    int m_iWriteIndex = 0;
    int m_iFilled = 0;
    uint64_t m_uiLastPosition = 0;
    int m_iRepeats = 0;
    uint64_t m_uiEstimates = 0;
    int m_iNominal = 0;
    float m_fSmoothed = 0;
    TSample m_ring[kRingSize];
    CIirFilter m_filter1;
    CIirFilter m_filter2;
    bool m_bFilter1Ready = false;
    bool m_bFilter2Ready = false;
};

} // namespace VoiceEngine
