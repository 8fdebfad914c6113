#pragma once
// The G.729A decoder of one call leg: 10-byte speech frames of ITU-T G.729
// Annex A and 2-byte SID frames of Annex B (answered with comfort noise)
// into 8 kHz 16-bit PCM, 80 samples a frame. One thread at a time.
#include "voice/processing/G729ABitstream.h"
#include "voice/processing/G729ADsp.h"
#include "voice/processing/G729ATables.h"

#include <cstdint>

namespace VoiceEngine {

inline constexpr uint32_t kG729DecoderMarker = 0xDEC729;

struct G729ADecoderState
{
    int32_t iSize = 0;
    uint32_t uiMarker = 0;
    int16_t resHistory[G729::kPitchMax + G729::kSubframe] = {};
    int16_t freqPrev[G729::kMaOrder][G729::kOrder] = {};
    int16_t synthBuf[G729::kOrder + G729::kFrame] = {};
    int16_t oldExc[G729::kPitchMax + G729::kInterpolationLength + G729::kFrame] = {};
    int16_t lspOld[G729::kOrder] = {};
    int16_t frameType = 0;
    int16_t params[kG729SpeechParams] = {};
    int16_t memPre = 0;
    int16_t cngSeed = 0;
    int16_t agcGain = 0;
    int16_t sharp = 0;
    int16_t cngGain = 0;
    int16_t sidGain = 0;
    int16_t pastFrameType = 0;
    int16_t lspSid[G729::kOrder] = {};
    int16_t gaussCount = 0;
    G729::THighPassMemory postFilterHp;
    int16_t synthMem[G729::kOrder] = {};
    int16_t postSynthMem[G729::kOrder] = {};
    int16_t gainPitch = 0;
    int16_t gainCode = 0;
    int16_t oldT0 = 0;
    int16_t pastQuaEn[4] = {};

    void Reset();
    bool Valid() const { return iSize > 0 && uiMarker == kG729DecoderMarker; }
};

// Decodes one frame into 80 samples; false for a null pointer or a state
// that fails its check, with nothing changed.
bool G729ADecodeFrame(G729ADecoderState* pState, const uint8_t* pFrame, EG729FrameType eType, int16_t* pOut);

class G729ADecoder
{
public:
    G729ADecoder() = default;
    ~G729ADecoder() { Free(); }
    G729ADecoder(const G729ADecoder&) = delete;
    G729ADecoder& operator=(const G729ADecoder&) = delete;

    bool Init();
    void Free();
    // Decodes a payload of speech and SID frames into pSamples, which holds
    // usCapacity samples. True when the whole payload was decoded. False when
    // the frames would not fit (nothing is written), when one byte is left
    // over (the frames before it stay decoded) or for an unusable state;
    // usCount always counts the samples written.
    bool Decode(const uint8_t* pPayload, uint16_t usLength, int16_t* pSamples, uint16_t usCapacity, uint16_t& usCount);

private:
    G729ADecoderState* m_pState = nullptr;
};

} // namespace VoiceEngine
