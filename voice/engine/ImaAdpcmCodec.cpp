/*
 * Codes 16-bit samples as 4-bit differences from a running prediction, and decodes them back.
 * Encoder and decoder each keep a predictor and a step index that run on between calls; both apply
 * the same update, so they stay equal as long as the decoder gets the payloads complete and in
 * order from a common start. Setup clears both states through Release and must succeed before
 * either side works.
 */
#include "voice/engine/ImaAdpcmCodec.h"

#include <algorithm>

namespace VoiceEngine {
namespace {

constexpr int16_t kStep[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Bit 3 is the sign and does not affect the step, so the second half repeats the first. Small
// codes shrink the step slowly, large ones widen it fast.
constexpr int kIndexAdjust[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

uint8_t NextIndex(uint8_t ucIndex, int iCode)
{
    return static_cast<uint8_t>(std::clamp(ucIndex + kIndexAdjust[iCode], 0, 88));
}

int32_t Clamp16(int32_t i)
{
    return std::clamp(i, int32_t {-32768}, int32_t {32767});
}

} // namespace

bool CImaAdpcmCodec::Setup(int iPcmBytes)
{
    Release();
    if (iPcmBytes <= 0)
        return false;
    m_iCapacity = iPcmBytes;
    return true;
}

void CImaAdpcmCodec::Release()
{
    m_iDecoderPredictor = 0;
    m_ucDecoderIndex = 0;
    m_iEncoderPredictor = 0;
    m_ucEncoderIndex = 0;
    m_iCapacity = 0;
}

bool CImaAdpcmCodec::Encode(const int16_t* pPcm, int iPcmBytes, uint8_t* pPayload, int& iPayloadBytes)
{
    const int n = iPcmBytes / 2;
    if (!Ready() || n < 0 || iPcmBytes > m_iCapacity)
        return false;
    // An odd count is coded (the state advances) but refused, with nothing written.
    const bool bWrite = n % 2 == 0;
    for (int k = 0; k < n; ++k) {
        int iStep = kStep[m_ucEncoderIndex];
        int d = pPcm[k] - m_iEncoderPredictor;
        int iCode = 0;
        if (d < 0) {
            iCode = 8;
            d = -d;
        }
        // Mirrors what the decoder will add: an eighth of the step, then the step, its half and
        // its quarter for bits 4, 2 and 1. With step 7 and d 1000 that is 0 + 7 + 3 + 1 = 11, code
        // 7.
        int v = iStep >> 3;
        if (d >= iStep) {
            iCode |= 4;
            d -= iStep;
            v += iStep;
        }
        iStep >>= 1;
        if (d >= iStep) {
            iCode |= 2;
            d -= iStep;
            v += iStep;
        }
        iStep >>= 1;
        if (d >= iStep) {
            iCode |= 1;
            v += iStep;
        }
        // Follows the decoded value, not the sample, so the quantising error does not build up.
        m_iEncoderPredictor = Clamp16((iCode & 8) != 0 ? m_iEncoderPredictor - v : m_iEncoderPredictor + v);
        m_ucEncoderIndex = NextIndex(m_ucEncoderIndex, iCode);
        // The first code assigns the whole byte, which clears what the caller's buffer held; the
        // second is added below.
        if (bWrite && k % 2 == 0)
            pPayload[k / 2] = static_cast<uint8_t>(iCode << 4);
        else if (bWrite)
            pPayload[k / 2] = static_cast<uint8_t>(pPayload[k / 2] | iCode);
    }
    if (!bWrite)
        return false;
    iPayloadBytes = n / 2;
    return true;
}

bool CImaAdpcmCodec::Decode(const uint8_t* pPayload, int iPayloadBytes, int16_t* pPcm, int iPcmCapacityBytes, int& iPcmBytes)
{
    iPcmBytes = 0;
    // Two codes a byte against the samples of a frame: with 320 bytes set up, 80 payload bytes
    // pass and 81 (162 codes) do not.
    if (!Ready() || iPayloadBytes < 0 || 2 * iPayloadBytes > m_iCapacity / 2 || 4 * iPayloadBytes > iPcmCapacityBytes)
        return false;
    for (int k = 0; k < 2 * iPayloadBytes; ++k) {
        const uint8_t ucByte = pPayload[k / 2];
        const int c = k % 2 == 0 ? ucByte >> 4 : ucByte & 0x0F;
        const int iStep = kStep[m_ucDecoderIndex];
        m_ucDecoderIndex = NextIndex(m_ucDecoderIndex, c);
        int v = iStep >> 3;
        if ((c & 4) != 0)
            v += iStep;
        if ((c & 2) != 0)
            v += iStep >> 1;
        if ((c & 1) != 0)
            v += iStep >> 2;
        m_iDecoderPredictor = Clamp16((c & 8) != 0 ? m_iDecoderPredictor - v : m_iDecoderPredictor + v);
        pPcm[k] = static_cast<int16_t>(m_iDecoderPredictor);
    }
    iPcmBytes = 4 * iPayloadBytes;
    return true;
}

} // namespace VoiceEngine
