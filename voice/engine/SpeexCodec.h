#pragma once
// Speex narrow band (8000 Hz, 160 samples) and wide band (16000 Hz, 320
// samples) over libspeex: quality 8 when encoding, enhancement on when
// decoding.
#include <speex/speex_bits.h>

#include <cstdint>

namespace VoiceEngine {

class CSpeexDecoder
{
public:
    CSpeexDecoder() = default;
    ~CSpeexDecoder() { Release(); }
    CSpeexDecoder(const CSpeexDecoder&) = delete;
    CSpeexDecoder& operator=(const CSpeexDecoder&) = delete;

    bool Setup(bool bWide);
    void Release();
    bool Ready() const { return m_pState != nullptr; }
    // One frame from the payload; false for a corrupt stream or too little room.
    bool Decode(const uint8_t* pPayload, int iPayloadBytes, int16_t* pPcm, int iPcmCapacityBytes, int& iPcmBytes);

private:
    void* m_pState = nullptr;
    SpeexBits m_bits {};
    int m_iFrameSize = 0;
};

class CSpeexEncoder
{
public:
    CSpeexEncoder() = default;
    ~CSpeexEncoder() { Release(); }
    CSpeexEncoder(const CSpeexEncoder&) = delete;
    CSpeexEncoder& operator=(const CSpeexEncoder&) = delete;

    // Fails when iPcmBytes is not the mode's frame (320 narrow, 640 wide).
    bool Setup(bool bWide, int iPcmBytes);
    void Release();
    bool Ready() const { return m_pState != nullptr; }
    // One frame of exactly the set-up size; false when the payload would not fit iRoom.
    bool Encode(const int16_t* pPcm, int iPcmBytes, uint8_t* pPayload, int iRoom, int& iPayloadBytes);

private:
    void* m_pState = nullptr;
    SpeexBits m_bits {};
    int m_iPcmBytes = 0;
};

} // namespace VoiceEngine
