#pragma once
// The 3-point Lagrange interpolator of the resamplers: the value at position
// t between p[k - 2], p[k - 1] and p[k], k = ceil(t), and its conversion to
// a 16-bit sample (truncated toward zero, saturated).
#include <cmath>
#include <cstdint>

namespace VoiceEngine {

// The sum for the distances a, b, c of the position from the three samples.
inline float Lagrange3Sum(float a, float b, float c, float fFirst, float fSecond, float fThird)
{
    return b * a * fFirst / 2.0f - c * a * fSecond + c * b * fThird / 2.0f;
}

inline float Lagrange3(const int16_t* p, int k, double dPosition)
{
    const float a = static_cast<float>(dPosition - k);
    const float b = static_cast<float>(dPosition - (k - 1));
    const float c = static_cast<float>(dPosition - (k - 2));
    return Lagrange3Sum(a, b, c, p[k - 2], p[k - 1], p[k]);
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
