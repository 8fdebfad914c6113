#pragma once
// The codec layer of one call leg: a decoder half and an encoder half for
// one codec at a time, chosen by codec id. Frames are 20 ms of 16-bit mono
// PCM at the codec's rate. The halves share nothing: decoding and encoding
// may run at once on different threads; Init and Stop not during either.
#include <cstdint>
#include <memory>

namespace VoiceEngine {

enum class EVocoderType : int {
    G711ALaw = 1,
    G726At32 = 2,
    G726At16 = 3,
    G711ULaw = 4,
    Ilbc = 5,
    SpeexNarrow = 6,
    SpeexWide = 7,
    RawPcm8000 = 9,
    ImaAdpcm = 10,
    RawPcm16000 = 11,
    RawPcm22050 = 12,
    G729A = 16,
    Ilbc2 = 18,
    Silk8000 = 22,
    Silk12000 = 23,
    Silk16000 = 24,
};

class CVocoderDecoder;
class CVocoderEncoder;

class CVocoder
{
public:
    // Null when memory is short.
    static std::unique_ptr<CVocoder> Create();
    ~CVocoder();
    CVocoder(const CVocoder&) = delete;
    CVocoder& operator=(const CVocoder&) = delete;

    // Sets up the decoder half, then the encoder half, for the codec;
    // iPcmBytes is the codec's PCM frame size. False when either fails or
    // the id has no coder here.
    bool Init(int iCodec, int iPcmBytes);
    // Releases both halves' coders; the codec id stays.
    void Stop();

    // Decodes one payload into pPcm, which holds iPcmCapacityBytes. False
    // (nothing written, iPcmBytes 0) for a payload that fails to decode or
    // would not fit; G.729A keeps the whole frames it decoded before a
    // trailing byte.
    bool Decode(const uint8_t* pPayload, int iPayloadBytes, int16_t* pPcm, int iPcmCapacityBytes, int& iPcmBytes);
    // Encodes one PCM frame; iPayloadBytes holds the room on entry and the
    // payload length on success. False with nothing written otherwise.
    bool Encode(const int16_t* pPcm, int iPcmBytes, uint8_t* pPayload, int& iPayloadBytes);

    // 8000, 16000 or 22050 for the ids of the table, 0 for the others.
    static int GetSampleRate(int iCodec);

private:
    CVocoder();

    std::unique_ptr<CVocoderDecoder> m_pDecoder;
    std::unique_ptr<CVocoderEncoder> m_pEncoder;
};

} // namespace VoiceEngine
