#pragma once
// The G.729A encoder of one call leg: 8 kHz 16-bit PCM into 10-byte speech
// frames of ITU-T G.729 Annex A, 80 samples a frame (voice-activity
// detection off: every frame is a speech frame). One thread at a time.
#include "voice/processing/G729ABitstream.h"
#include "voice/processing/G729ADsp.h"
#include "voice/processing/G729ATables.h"

#include <cstdint>

namespace VoiceEngine {

inline constexpr uint32_t kG729EncoderMarker = 0xECD729;

struct G729AEncoderState
{
    int32_t iSize = 0;
    uint32_t uiMarker = 0;
    int16_t oldSpeech[240] = {};
    int16_t freqPrev[G729::kMaOrder][G729::kOrder] = {};
    int16_t pastQuaEn[4] = {};
    int16_t memW0[G729::kOrder] = {};
    int16_t lspOld[G729::kOrder] = {};
    int16_t lspOldQ[G729::kOrder] = {};
    int16_t sharp = 0;
    int16_t oldWsp[G729::kPitchMax + G729::kFrame] = {};
    int16_t oldExc[G729::kPitchMax + G729::kInterpolationLength + G729::kFrame] = {};
    int16_t params[kG729SpeechParams] = {};
    int16_t oldA[G729::kOrder + 1] = {};
    G729::THighPassMemory preFilter;
    int16_t memW[G729::kOrder] = {};
    int32_t excErr[4] = {};

    void Reset();
    bool Valid() const { return iSize > 0 && uiMarker == kG729EncoderMarker; }
};

// Codes 80 samples into one 10-byte frame; false for a null pointer or a
// state that fails its check, with nothing changed.
bool G729AEncodeFrame(G729AEncoderState* pState, const int16_t* pSamples, uint8_t* pFrame);

class G729AEncoder
{
public:
    static constexpr int32_t kSamplesPerCall = 160;

    G729AEncoder() = default;
    ~G729AEncoder() { Free(); }
    G729AEncoder(const G729AEncoder&) = delete;
    G729AEncoder& operator=(const G729AEncoder&) = delete;

    bool Init();
    void Free();
    // Codes exactly 160 samples into 20 bytes. usSamples is the count given
    // and, on return, the count coded; usBytes the bytes written. Any other
    // count returns false with nothing written.
    bool Encode(const int16_t* pSamples, uint16_t& usSamples, uint8_t* pBytes, uint16_t& usBytes);

private:
    G729AEncoderState* m_pState = nullptr;
};

} // namespace VoiceEngine
