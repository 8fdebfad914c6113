#pragma once
// A window of the n newest values and an estimate of its upper percentile:
// the sorted values, widened by two standard deviations at both ends and
// interpolated at (1 - q) x (n + 1). Cells never pushed hold the default
// value 20000. One object is used by one thread at a time.
#include "voice/processing/dsp/AlignedBuffer.h"

#include <cstdint>

namespace VoiceEngine {

class CPercentileWindow
{
public:
    static constexpr float kDefaultValue = 20000.0f;

    CPercentileWindow() = default;
    ~CPercentileWindow() { Release(); }
    CPercentileWindow(const CPercentileWindow&) = delete;
    CPercentileWindow& operator=(const CPercentileWindow&) = delete;

    // n of at least 2, q from 0 to 1. Releases a previous set-up first.
    bool Init(int iCount, float fTail);
    void Reset();
    void Push(uint32_t uiValue);
    // The default value before Init.
    float Estimate();
    int EstimateInt() { return static_cast<int>(Estimate()); }
    // Values pushed since the reset, at most n.
    int GetCount() const { return m_iCount; }
    void Release();

private:
    CAlignedBuffer<float> m_ring;
    CAlignedBuffer<float> m_sorted;
    size_t m_uiNewest = 0;
    int m_iN = 0;
    float m_fTail = 0.0f;
    int m_iCount = 0;
    float m_fDefault = kDefaultValue;
};

} // namespace VoiceEngine
