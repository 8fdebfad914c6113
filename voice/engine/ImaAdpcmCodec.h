#pragma once
// The 4-bit IMA ADPCM coder of codec id 10: 160 samples become 80 bytes,
// two codes a byte, the first in the high nibble; no header. Predictor and
// step index run on from frame to frame on both sides.
#include <cstdint>

namespace VoiceEngine {

class CImaAdpcmCodec
{
public:
    // pcmBytes is the frame size; both states start at predictor 0, index 0.
    bool Setup(int iPcmBytes);
    void Release();
    bool Ready() const { return m_iCapacity > 0; }

    // Codes pcmBytes / 2 samples into pcmBytes / 4 bytes. Refused when the
    // frame exceeds the set-up size, or, after coding, when the count of
    // samples is odd (the state has then advanced).
    bool Encode(const int16_t* pPcm, int iPcmBytes, uint8_t* pPayload, int& iPayloadBytes);
    // Decodes k bytes into 4k PCM bytes; refused above one frame or the capacity given.
    bool Decode(const uint8_t* pPayload, int iPayloadBytes, int16_t* pPcm, int iPcmCapacityBytes, int& iPcmBytes);

    uint8_t EncoderIndex() const { return m_ucEncoderIndex; }

private:
    int32_t m_iDecoderPredictor = 0;
    uint8_t m_ucDecoderIndex = 0;
    int32_t m_iEncoderPredictor = 0;
    uint8_t m_ucEncoderIndex = 0;
    int m_iCapacity = 0;
};

} // namespace VoiceEngine
