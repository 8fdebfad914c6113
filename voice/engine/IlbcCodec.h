#pragma once
// iLBC (RFC 3951) over the fixed-point WebRTC coder: the 20 ms mode (160
// samples, 38 bytes) or the 30 ms mode (240 samples, 50 bytes), decoder
// enhancer on.
#include <cstdint>

struct iLBC_encinst_t_;
struct iLBC_decinst_t_;

namespace VoiceEngine {

class CIlbcDecoder
{
public:
    CIlbcDecoder() = default;
    ~CIlbcDecoder() { Release(); }
    CIlbcDecoder(const CIlbcDecoder&) = delete;
    CIlbcDecoder& operator=(const CIlbcDecoder&) = delete;

    // 320 PCM bytes select the 20 ms mode, 480 the 30 ms mode; others fail.
    bool Setup(int iPcmBytes);
    void Release();
    bool Ready() const { return m_pDecoder != nullptr; }
    // One block from the first 38 or 50 bytes of the payload; a shorter
    // payload or too little room is refused.
    bool Decode(const uint8_t* pPayload, int iPayloadBytes, int16_t* pPcm, int iPcmCapacityBytes, int& iPcmBytes);

private:
    iLBC_decinst_t_* m_pDecoder = nullptr;
    int m_iPcmBytes = 0;
};

class CIlbcEncoder
{
public:
    CIlbcEncoder() = default;
    ~CIlbcEncoder() { Release(); }
    CIlbcEncoder(const CIlbcEncoder&) = delete;
    CIlbcEncoder& operator=(const CIlbcEncoder&) = delete;

    bool Setup(int iPcmBytes);
    void Release();
    bool Ready() const { return m_pEncoder != nullptr; }
    // A 320-byte frame codes in the 20 ms mode, a 480-byte one in the 30 ms
    // mode (the encoder switches when the size changes); others are refused.
    bool Encode(const int16_t* pPcm, int iPcmBytes, uint8_t* pPayload, int iRoom, int& iPayloadBytes);

private:
    iLBC_encinst_t_* m_pEncoder = nullptr;
    int m_iPcmBytes = 0;
};

} // namespace VoiceEngine
