#pragma once
// The 3-point Lagrange interpolator of the resamplers: the value at position
// t between p[k - 2], p[k - 1] and p[k], k = ceil(t), and its conversion to
// a 16-bit sample (truncated toward zero, saturated).
#include <cmath>
#include <cstdint>

namespace VoiceEngine {

inline float Lagrange3(const int16_t* p, int k, double dPosition)
{
    const float a = static_cast<float>(dPosition - k);
    const float b = static_cast<float>(dPosition - (k - 1));
    const float c = static_cast<float>(dPosition - (k - 2));
    return b * a * p[k - 2] / 2.0f - c * a * p[k - 1] + c * b * p[k] / 2.0f;
}

inline int16_t TruncateSaturated(float fValue)
{
    if (std::isnan(fValue))
        return 0;
    if (fValue >= 32767.0f)
        return 32767;
    if (fValue <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(fValue);
}

} // namespace VoiceEngine
