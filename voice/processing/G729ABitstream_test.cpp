/*
 * Checks the bit packing, pitch parity, random generator and payload cutting of G.729 frames. The
 * field tables state where a parameter sits in the frame and in its word, and FrameWithOnes turns
 * one row into a frame with just that field set, so a bit read from the wrong place shows up in a
 * wrong word. Speech frames are also written back and compared byte for byte, while SID frames are
 * only read. The cutter is run step by step and its result compared with CountFrames for the same
 * length.
 */
#include "voice/processing/G729ABitstream.h"

#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

namespace VoiceEngine {
namespace {

struct TField
{
    const char* pszName;
    // Counted from the most significant bit of byte 0, so bit 13 is the third lowest bit of byte
    // 1.
    int iFirstBit;
    int iWidth;
    int iWord;
    // Left shift of the field inside its word; nonzero where two fields share a word, as L2 above
    // L3.
    int iShift;
};

// The speech frame's fields: bits, width, parameter word, place in the word.
const TField kSpeechFields[] = {
    {"L0", 0, 1, 0, 7},
    {"L1", 1, 7, 0, 0},
    {"L2", 8, 5, 1, 5},
    {"L3", 13, 5, 1, 0},
    {"P1", 18, 8, 2, 0},
    {"P0", 26, 1, 3, 0},
    {"C1", 27, 13, 4, 0},
    {"S1", 40, 4, 5, 0},
    {"GA1", 44, 3, 6, 4},
    {"GB1", 47, 4, 6, 0},
    {"P2", 51, 5, 7, 0},
    {"C2", 56, 13, 8, 0},
    {"S2", 69, 4, 9, 0},
    {"GA2", 73, 3, 10, 4},
    {"GB2", 76, 4, 10, 0},
};

// The widths add up to 15 of the 16 bits; bit 15 is the fill bit.
const TField kSidFields[] = {
    {"L0", 0, 1, 0, 0},
    {"L1", 1, 5, 1, 0},
    {"L2", 6, 4, 2, 0},
    {"gain", 10, 5, 3, 0},
};

// The range must lie within uiBytes * 8 bits. First bit 13 with width 5 sets bits 13 to 17: 0x07
// in byte 1 and 0xC0 in byte 2.
std::vector<uint8_t> FrameWithOnes(size_t uiBytes, int iFirstBit, int iWidth)
{
    std::vector<uint8_t> frame(uiBytes);
    for (int k = iFirstBit; k < iFirstBit + iWidth; ++k)
        frame[static_cast<size_t>(k / 8)] |= static_cast<uint8_t>(0x80 >> (k % 8));
    return frame;
}

TEST(G729ABitstream, EverySpeechFieldLandsInItsWordAndBack)
{
    for (const TField& field : kSpeechFields) {
        const std::vector<uint8_t> frame = FrameWithOnes(10, field.iFirstBit, field.iWidth);
        int16_t params[kG729SpeechParams];
        ReadG729SpeechFrame(frame.data(), params);
        for (int w = 0; w < kG729SpeechParams; ++w) {
            // For L2 this is 31 << 5 = 992 in word 1; the other words must stay 0.
            const int iExpected = w == field.iWord ? ((1 << field.iWidth) - 1) << field.iShift : 0;
            EXPECT_EQ(params[w], iExpected) << field.pszName << " word " << w;
        }
        uint8_t written[10];
        WriteG729SpeechFrame(params, written);
        EXPECT_EQ(std::vector<uint8_t>(written, written + 10), frame) << field.pszName;
    }
}

TEST(G729ABitstream, SidFieldsLandInTheirWordsAndTheFillBitIsIgnored)
{
    for (const TField& field : kSidFields) {
        std::vector<uint8_t> frame = FrameWithOnes(2, field.iFirstBit, field.iWidth);
        for (int iFill : {0, 1}) {
            // Replaces only the lowest bit of byte 1, the fill bit, so both passes expect the same
            // words.
            frame[1] = static_cast<uint8_t>((frame[1] & 0xFE) | iFill);
            int16_t params[kG729SidParams];
            ReadG729SidFrame(frame.data(), params);
            for (int w = 0; w < kG729SidParams; ++w) {
                const int iExpected = w == field.iWord ? (1 << field.iWidth) - 1 : 0;
                EXPECT_EQ(params[w], iExpected) << field.pszName << " word " << w << " fill " << iFill;
            }
        }
    }
}

TEST(G729ABitstream, AMixedFrameKeepsEveryWord)
{
    // Hand-packed: L0=1 L1=0x55 L2=0x0A L3=0x15 P1=0xC3 P0=1 C1=0x1ABC S1=0x9 GA1=5 GB1=0xE
    // P2=0x13 C2=0x0F0F S2=0x6 GA2=2 GB2=0x7.
    const uint8_t frame[10] = {0xD5, 0x55, 0x70, 0xFA, 0xBC, 0x9B, 0xD3, 0x78, 0x7B, 0x27};
    // Neighbouring fields are nonzero together here, which shows overlaps that the single-field
    // frames cannot.
    int16_t params[kG729SpeechParams];
    ReadG729SpeechFrame(frame, params);
    EXPECT_EQ(std::vector<int16_t>(params, params + kG729SpeechParams),
        (std::vector<int16_t> {128 + 0x55, 0x0A * 32 + 0x15, 0xC3, 1, 0x1ABC, 0x9, 5 * 16 + 0xE, 0x13, 0x0F0F, 0x6,
            2 * 16 + 0x7}));
    uint8_t written[10];
    WriteG729SpeechFrame(params, written);
    EXPECT_EQ(std::vector<uint8_t>(written, written + 10), std::vector<uint8_t>(frame, frame + 10));
}

TEST(G729ABitstream, PitchParityCoversTheSixUpperBitsOfP1)
{
    for (int iP1 = 0; iP1 < 256; ++iP1) {
        // P1 = 4 has one bit left after the shift and expects 0; P1 = 3 has none and expects 1.
        const int iOnes = static_cast<int>(std::bitset<8>(static_cast<unsigned>(iP1) >> 2).count());
        EXPECT_EQ(G729PitchParity(static_cast<int16_t>(iP1)), 1 ^ (iOnes & 1)) << iP1;
    }
}

TEST(G729ABitstream, RandomGeneratorFollowsTheStandard)
{
    int16_t sSeed = 11111;
    EXPECT_EQ(G729Random(sSeed), 10260);
    EXPECT_EQ(sSeed, 10260);
    int32_t iExpected = 10260;
    for (int i = 0; i < 1000; ++i) {
        // At most 65535 * 31821 + 13849, which still fits a signed 32-bit integer.
        iExpected = (iExpected * 31821 + 13849) & 0xFFFF;
        const int16_t sSigned = static_cast<int16_t>(iExpected >= 0x8000 ? iExpected - 0x10000 : iExpected);
        ASSERT_EQ(G729Random(sSeed), sSigned) << i;
        // Back to 0..65535, so that bound holds for the next round.
        iExpected = static_cast<uint16_t>(sSigned);
    }
}

TEST(G729ABitstream, PayloadsAreCutIntoSpeechAndSidFrames)
{
    struct TCase
    {
        uint16_t usLength;
        std::string sFrames; // S speech, N SID
        bool bWhole;
    } const cases[] = {
        {20, "SS", true},
        {22, "SSN", true},
        {12, "SN", true},
        {11, "S", false},
        {1, "", false},
        {0, "", true},
        {25, "SSNN", false},
        {8, "NNNN", true},
        {9, "NNNN", false},
    };
    const std::vector<uint8_t> payload(32, 0x5A);
    for (const TCase& c : cases) {
        CG729PayloadCutter cutter(payload.data(), c.usLength);
        std::string sFrames;
        EG729FrameType eType {};
        const uint8_t* pFrame = nullptr;
        size_t uiOffset = 0;
        CG729PayloadCutter::EStep eStep;
        while ((eStep = cutter.Next(eType, pFrame)) == CG729PayloadCutter::EStep::Frame) {
            EXPECT_EQ(pFrame, payload.data() + uiOffset) << c.usLength;
            const bool bSpeech = eType == EG729FrameType::Speech;
            sFrames += bSpeech ? 'S' : 'N';
            uiOffset += bSpeech ? 10 : 2;
        }
        EXPECT_EQ(sFrames, c.sFrames) << c.usLength;
        // The loop ends on End or TrailingByte, and only End means the payload was consumed whole.
        EXPECT_EQ(eStep == CG729PayloadCutter::EStep::End, c.bWhole) << c.usLength;
        bool bWhole = false;
        EXPECT_EQ(CG729PayloadCutter::CountFrames(c.usLength, bWhole), static_cast<int>(c.sFrames.size()))
            << c.usLength;
        EXPECT_EQ(bWhole, c.bWhole) << c.usLength;
    }
}

} // namespace
} // namespace VoiceEngine
