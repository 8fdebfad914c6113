/*
 * Packs and unpacks the bit fields of G.729 frames, highest bit first, and cuts a payload into
 * frames. One width table serves both reading and writing a speech frame, so the two stay inverse.
 * The random generator and the cutter carry state between calls, in the caller's sSeed and in
 * m_usConsumed.
 */
#include "voice/processing/G729ABitstream.h"

namespace VoiceEngine {
namespace {

// Field widths of the parameter words, in stream order.
constexpr int kSpeechWidths[kG729SpeechParams] = {8, 10, 8, 1, 13, 4, 7, 5, 13, 4, 7};
constexpr int kSidWidths[kG729SidParams] = {1, 5, 4, 5};

} // namespace

// Keeps the last 16 bits read and has no end check, so the frame must hold all the bits asked for.
uint16_t CG729BitReader::Read(int iBits)
{
    uint16_t usValue = 0;
    for (int i = 0; i < iBits; ++i) {
        const int iBit = (*m_pByte >> (7 - m_iBit)) & 1;
        usValue = static_cast<uint16_t>((usValue << 1) | iBit);
        if (++m_iBit == 8) {
            m_iBit = 0;
            ++m_pByte;
        }
    }
    return usValue;
}

void ReadG729SpeechFrame(const uint8_t* pFrame, int16_t params[kG729SpeechParams])
{
    CG729BitReader reader(pFrame);
    for (int i = 0; i < kG729SpeechParams; ++i)
        params[i] = static_cast<int16_t>(reader.Read(kSpeechWidths[i]));
}

void WriteG729SpeechFrame(const int16_t params[kG729SpeechParams], uint8_t* pFrame)
{
    // 80 bits gathered in a 64-bit and a 16-bit part.
    uint64_t uiHigh = 0;
    uint32_t uiLow = 0;
    int iFilled = 0;
    for (int i = 0; i < kG729SpeechParams; ++i) {
        const int iWidth = kSpeechWidths[i];
        const uint32_t uiField = static_cast<uint16_t>(params[i]) & ((1u << iWidth) - 1);
        // params[8] takes stream bits 56 to 68 and straddles the two parts: eight bits end uiHigh,
        // and bit 64 starts uiLow at its bit 15.
        for (int b = iWidth - 1; b >= 0; --b, ++iFilled) {
            const uint32_t uiBit = (uiField >> b) & 1;
            if (iFilled < 64)
                uiHigh |= static_cast<uint64_t>(uiBit) << (63 - iFilled);
            else
                uiLow |= uiBit << (79 - iFilled);
        }
    }
    for (int i = 0; i < 8; ++i)
        pFrame[i] = static_cast<uint8_t>(uiHigh >> (56 - 8 * i));
    pFrame[8] = static_cast<uint8_t>(uiLow >> 8);
    pFrame[9] = static_cast<uint8_t>(uiLow);
}

void ReadG729SidFrame(const uint8_t* pFrame, int16_t params[kG729SidParams])
{
    CG729BitReader reader(pFrame);
    for (int i = 0; i < kG729SidParams; ++i)
        params[i] = static_cast<int16_t>(reader.Read(kSidWidths[i]));
}

// Odd parity over bits 2 to 7; the two lowest bits do not count. 4 gives 0, 12 gives 1.
int16_t G729PitchParity(int16_t sP1)
{
    int iParity = 1;
    for (int b = 2; b <= 7; ++b)
        iParity ^= (sP1 >> b) & 1;
    return static_cast<int16_t>(iParity);
}

int16_t G729Random(int16_t& sSeed)
{
    // Unsigned arithmetic keeps the wrap defined: seed 1 gives 45670, stored as -19866.
    const uint32_t uiNext = (static_cast<uint32_t>(static_cast<uint16_t>(sSeed)) * 31821u + 13849u) & 0xFFFFu;
    sSeed = static_cast<int16_t>(static_cast<uint16_t>(uiNext));
    return sSeed;
}

CG729PayloadCutter::EStep CG729PayloadCutter::Next(EG729FrameType& eType, const uint8_t*& pFrame)
{
    const int iLeft = m_usLength - m_usConsumed;
    if (iLeft <= 0)
        return EStep::End;
    // Nothing is consumed, so further calls give the same answer.
    if (iLeft == 1)
        return EStep::TrailingByte;
    pFrame = m_pPayload + m_usConsumed;
    if (iLeft >= kG729SpeechFrameBytes) {
        eType = EG729FrameType::Speech;
        m_usConsumed = static_cast<uint16_t>(m_usConsumed + kG729SpeechFrameBytes);
    } else {
        eType = EG729FrameType::Sid;
        m_usConsumed = static_cast<uint16_t>(m_usConsumed + kG729SidFrameBytes);
    }
    return EStep::Frame;
}

// Counts the way Next cuts: 24 bytes are two speech and two SID frames; 21 are two speech frames
// and a stray byte, so bWhole is false.
int CG729PayloadCutter::CountFrames(uint16_t usLength, bool& bWhole)
{
    const int iSpeech = usLength / kG729SpeechFrameBytes;
    const int iRest = usLength % kG729SpeechFrameBytes;
    bWhole = iRest % 2 == 0;
    return iSpeech + iRest / kG729SidFrameBytes;
}

} // namespace VoiceEngine
