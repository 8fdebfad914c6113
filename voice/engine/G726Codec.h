#pragma once
// G.726 over spandsp (linear 16-bit samples, one code per byte from the
// library) with our packing: at 32 kbit/s two 4-bit codes a byte, the first
// in the high nibble; at 16 kbit/s four 2-bit codes a byte, the first in the
// two low bits. The library scales to 14 bits itself; it is loaded with the
// first Setup, which fails when it is missing.
#include <cstdint>
#include <vector>

struct g726_state_s;

namespace VoiceEngine {

class CG726Codec
{
public:
    CG726Codec() = default;
    ~CG726Codec() { Release(); }
    CG726Codec(const CG726Codec&) = delete;
    CG726Codec& operator=(const CG726Codec&) = delete;

    // iBitRate 32000 or 16000; iPcmBytes the frame size.
    bool Setup(int iBitRate, int iPcmBytes);
    void Release();
    bool Ready() const { return m_pState != nullptr; }

    bool Encode(const int16_t* pPcm, int iPcmBytes, uint8_t* pPayload, int& iPayloadBytes);
    bool Decode(const uint8_t* pPayload, int iPayloadBytes, int16_t* pPcm, int iPcmCapacityBytes, int& iPcmBytes);

    // Packing alone, for the codes of n samples (n a multiple of the codes per byte).
    static void Pack(const uint8_t* pCodes, int iCodes, int iBits, uint8_t* pPayload);
    static void Unpack(const uint8_t* pPayload, int iBytes, int iBits, uint8_t* pCodes);

private:
    g726_state_s* m_pState = nullptr;
    int m_iBits = 0;
    int m_iPcmBytes = 0;
    std::vector<uint8_t> m_codes;
};

} // namespace VoiceEngine
