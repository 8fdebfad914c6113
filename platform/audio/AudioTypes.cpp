/*
 * Scales interleaved audio samples in place, makes and prints random 16-byte identifiers, and
 * shortens UTF-8 text at character boundaries. The functions keep no state between calls.
 * ApplyGain steps through the buffer by the sample width in the format, so the buffer must really
 * hold samples of that format.
 */
#include "platform/audio/AudioTypes.h"

#include <cmath>
#include <cstring>
#include <uuid/uuid.h>

namespace Zeq::Platform::Audio {

TAudioFormat MakeFloatFormat(int iChannels, int iRate)
{
    return TAudioFormat { true, iChannels, iRate, 32 };
}

TAudioFormat MakeIntegerFormat(int iChannels, int iRate, int iBits)
{
    return TAudioFormat { false, iChannels, iRate, iBits };
}

namespace {

int64_t Scale(int64_t iSample, float fGain, int64_t iMin, int64_t iMax)
{
    // The clamp works on the 64-bit result, before the caller narrows it: 30000 at gain 2 gives
    // 60000 and comes back as 32767 instead of wrapping to a negative sample.
    const int64_t iScaled = std::llround(static_cast<double>(iSample) * fGain);
    return iScaled < iMin ? iMin : (iScaled > iMax ? iMax : iScaled);
}

} // namespace

void ApplyGain(const TAudioFormat& format, uint8_t* pData, uint32_t uiFrames, float fGain)
{
    if (fGain == 1.0f)
        return;
    const size_t nSamples = static_cast<size_t>(uiFrames) * format.iChannels;
    // Zero bytes are silence for signed integers and for float alike. A NaN sample also ends as 0
    // here, which multiplying by 0 would not achieve.
    if (fGain == 0.0f) {
        std::memset(pData, 0, nSamples * (format.iBits / 8));
        return;
    }
    for (size_t n = 0; n < nSamples; ++n) {
        if (format.bFloat) {
            float f;
            std::memcpy(&f, pData + 4 * n, 4);
            f *= fGain;
            std::memcpy(pData + 4 * n, &f, 4);
        } else if (format.iBits == 16) {
            int16_t s;
            std::memcpy(&s, pData + 2 * n, 2);
            s = static_cast<int16_t>(Scale(s, fGain, INT16_MIN, INT16_MAX));
            std::memcpy(pData + 2 * n, &s, 2);
        } else if (format.iBits == 24) {
            uint8_t* p = pData + 3 * n;
            // The three little-endian bytes fill the top of the word, so the shift back by 8
            // spreads the sign: FE FF FF becomes 0xFFFFFE00, then -2.
            int32_t i = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16
                            | static_cast<uint32_t>(p[2]) << 24)
                >> 8;
            i = static_cast<int32_t>(Scale(i, fGain, -8388608, 8388607));
            p[0] = static_cast<uint8_t>(i);
            p[1] = static_cast<uint8_t>(i >> 8);
            p[2] = static_cast<uint8_t>(i >> 16);
        } else if (format.iBits == 32) {
            int32_t i;
            std::memcpy(&i, pData + 4 * n, 4);
            i = static_cast<int32_t>(Scale(i, fGain, INT32_MIN, INT32_MAX));
            std::memcpy(pData + 4 * n, &i, 4);
        }
    }
}

TGuid NewGuid()
{
    uuid_t uuid;
    uuid_generate_random(uuid);
    TGuid guid;
    std::memcpy(guid.data(), uuid, guid.size());
    return guid;
}

std::string GuidToString(const TGuid& guid)
{
    uuid_t uuid;
    std::memcpy(uuid, guid.data(), guid.size());
    char sz[37];
    uuid_unparse_lower(uuid, sz);
    return sz;
}

std::string CutCharacters(const std::string& sText, size_t nMax)
{
    size_t nCharacters = 0;
    for (size_t i = 0; i < sText.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. The cut falls where
        // character number nMax, counted from 0, begins: "Speakers" with 4 stops at the "k".
        const bool bStart = (static_cast<unsigned char>(sText[i]) & 0xC0) != 0x80;
        if (bStart && nCharacters++ == nMax)
            return sText.substr(0, i);
    }
    return sText;
}

} // namespace Zeq::Platform::Audio
