#pragma once
// The frames of ITU-T G.729 Annex A with the silence descriptors of Annex B:
// a 10-byte speech frame holds eleven parameter words, a 2-byte SID frame
// four. Bit 0 is the most significant bit of byte 0 and every field is
// stored most significant bit first. Also the pitch parity and the 16-bit
// random generator of the standard. Any thread may call.
#include <cstddef>
#include <cstdint>

namespace VoiceEngine {

inline constexpr int kG729SpeechFrameBytes = 10;
inline constexpr int kG729SidFrameBytes = 2;
inline constexpr int kG729SpeechParams = 11;
inline constexpr int kG729SidParams = 4;
inline constexpr int kG729FrameSamples = 80;

// The frame type codes of the decoder state.
enum class EG729FrameType : int16_t { Sid = 1, Speech = 3 };

// Reads fields of up to 16 bits, most significant bit first.
class CG729BitReader
{
public:
    explicit CG729BitReader(const uint8_t* pBytes)
        : m_pByte(pBytes)
    {
    }
    uint16_t Read(int iBits);

private:
    const uint8_t* m_pByte;
    int m_iBit = 0;
};

// Words 0-10: L0·128 + L1, L2·32 + L3, P1, P0, C1, S1, GA1·16 + GB1, P2, C2, S2, GA2·16 + GB2.
void ReadG729SpeechFrame(const uint8_t* pFrame, int16_t params[kG729SpeechParams]);
void WriteG729SpeechFrame(const int16_t params[kG729SpeechParams], uint8_t* pFrame);
// Words 0-3: L0, L1, L2 and the gain index; the fill bit is not read.
void ReadG729SidFrame(const uint8_t* pFrame, int16_t params[kG729SidParams]);

// P0 for a pitch delay index P1: 1 xor the parity of its bits 2 to 7.
int16_t G729PitchParity(int16_t sP1);

// seed = seed x 31821 + 13849 (mod 2^16), as signed 16 bits; returns the new seed.
int16_t G729Random(int16_t& sSeed);

// Cuts a received payload into frames: 10 bytes or more left make a speech
// frame, 2 to 9 a SID frame; a single byte left ends the payload with an error.
class CG729PayloadCutter
{
public:
    enum class EStep { Frame, End, TrailingByte };

    CG729PayloadCutter(const uint8_t* pPayload, uint16_t usLength)
        : m_pPayload(pPayload)
        , m_usLength(usLength)
    {
    }
    // The next frame's type and bytes; End when everything was consumed.
    EStep Next(EG729FrameType& eType, const uint8_t*& pFrame);
    // Frames the payload yields and whether it is consumed whole.
    static int CountFrames(uint16_t usLength, bool& bWhole);

private:
    const uint8_t* m_pPayload;
    uint16_t m_usLength;
    uint16_t m_usConsumed = 0;
};

} // namespace VoiceEngine
