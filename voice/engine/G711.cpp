/*
 * Converts between 16-bit samples and G.711 codes by table lookup alone. The formulas run only
 * while the tables are filled during static initialization, so the conversions must not be called
 * from another file's static initializer, which may run earlier.
 */
#include "voice/engine/G711.h"

#include <array>
#include <cstddef>

namespace VoiceEngine {
namespace {

constexpr int kULawBias = 0x84;
constexpr uint8_t kALawToggle = 0x55;  // even bits inverted on the line

// Segment of a biased magnitude: the position of its top bit above bit 7.
int Segment(int iMagnitude)
{
    // Setting the low eight bits puts everything below 256 in segment 0; 256 gives 1, 32767 gives
    // 7, and 8 appears only from 32768 on.
    int iSegment = 0;
    for (int v = (iMagnitude | 0xFF) >> 8; v != 0; v >>= 1)
        ++iSegment;
    return iSegment;
}

std::array<int16_t, 256> MakeALawTable()
{
    std::array<int16_t, 256> table {};
    for (int c = 0; c < 256; ++c) {
        const int a = c ^ kALawToggle;
        int t = (a & 0x0F) << 4;
        const int iSegment = (a & 0x70) >> 4;
        // The 8 places the result in the middle of its step, and 0x100 restores the leading bit
        // the code omits. Code 0xAA becomes 0xFF, so (240 + 264) << 6 = 32256.
        t = iSegment == 0 ? t + 8 : (t + 0x108) << (iSegment - 1);
        table[static_cast<size_t>(c)] = static_cast<int16_t>((a & 0x80) != 0 ? t : -t);
    }
    return table;
}

std::array<int16_t, 256> MakeULawTable()
{
    std::array<int16_t, 256> table {};
    for (int c = 0; c < 256; ++c) {
        const int u = ~c & 0xFF;
        // Code 0x80 inverts to 0x7F: (120 + 132) << 7 = 32256, less the bias 32124.
        const int t = (((u & 0x0F) << 3) + kULawBias) << ((u & 0x70) >> 4);
        table[static_cast<size_t>(c)] = static_cast<int16_t>((u & 0x80) != 0 ? kULawBias - t : t - kULawBias);
    }
    return table;
}

const std::array<int16_t, 256> kALaw = MakeALawTable();
const std::array<int16_t, 256> kULaw = MakeULawTable();

uint8_t ComputeALaw(int16_t sSample)
{
    int iLinear = sSample;
    uint8_t ucMask = kALawToggle | 0x80;
    if (iLinear < 0) {
        ucMask = kALawToggle;
        // Maps -1 to 0 and -32768 to 32767, so the magnitude stays within segment 7.
        iLinear = -iLinear - 1;
    }
    // 13-bit magnitude: segments of 16 steps, doubling from segment 2 on.
    const int iSegment = Segment(iLinear);
    if (iSegment >= 8)
        return static_cast<uint8_t>(0x7F ^ ucMask);
    // Segments 0 and 1 share the shift of 4. A sample of 1000 is in segment 2: 1000 >> 5 leaves
    // step 15, and 0x2F ^ 0xD5 = 0xFA.
    const int iShift = iSegment == 0 ? 4 : iSegment + 3;
    return static_cast<uint8_t>(((iSegment << 4) | ((iLinear >> iShift) & 0x0F)) ^ ucMask);
}

uint8_t ComputeULaw(int16_t sSample)
{
    int iLinear = sSample;
    uint8_t ucMask = 0xFF;
    if (iLinear < 0) {
        iLinear = kULawBias - iLinear;
        ucMask = 0x7F;
    } else {
        iLinear = kULawBias + iLinear;
    }
    const int iSegment = Segment(iLinear);
    // The bias lifts samples from 32636 on to 32768 or more; they take the largest code.
    if (iSegment >= 8)
        return static_cast<uint8_t>(0x7F ^ ucMask);
    return static_cast<uint8_t>(((iSegment << 4) | ((iLinear >> (iSegment + 3)) & 0x0F)) ^ ucMask);
}

// Encoding tables: A-law depends on the top 13 bits only, µ-law on all 16.
std::array<uint8_t, 8192> MakeALawEncoder()
{
    std::array<uint8_t, 8192> table {};
    for (int i = 0; i < 8192; ++i)
        table[static_cast<size_t>(i)] = ComputeALaw(static_cast<int16_t>((i - 4096) * 8));
    return table;
}

std::array<uint8_t, 65536> MakeULawEncoder()
{
    std::array<uint8_t, 65536> table {};
    for (int i = 0; i < 65536; ++i)
        table[static_cast<size_t>(i)] = ComputeULaw(static_cast<int16_t>(i - 32768));
    return table;
}

const std::array<uint8_t, 8192> kALawEncoder = MakeALawEncoder();
const std::array<uint8_t, 65536> kULawEncoder = MakeULawEncoder();

} // namespace

uint8_t LinearToALaw(int16_t sSample)
{
    // Must match the order in which the encoder table was filled. The shift rounds down, so -8 to
    // -1 share index 4095 and -32768 gets 0.
    return kALawEncoder[static_cast<size_t>((sSample >> 3) + 4096)];
}

int16_t ALawToLinear(uint8_t ucCode)
{
    return kALaw[ucCode];
}

uint8_t LinearToULaw(int16_t sSample)
{
    return kULawEncoder[static_cast<size_t>(sSample + 32768)];
}

int16_t ULawToLinear(uint8_t ucCode)
{
    return kULaw[ucCode];
}

} // namespace VoiceEngine
