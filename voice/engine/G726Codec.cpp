/*
 * Codes 16-bit PCM to G.726 and back: spandsp works with one code per byte, and the class packs
 * these into payload bytes or unpacks them. Setup must succeed first, as it creates the codec
 * state and a code buffer for one frame, which Encode and Decode share. The codec is adaptive, so
 * its state carries over from call to call and frames must come in stream order.
 */
#include "voice/engine/G726Codec.h"

#include <dlfcn.h>

extern "C" {
#include <spandsp.h>
}

namespace VoiceEngine {

namespace {

// spandsp is loaded with the first G.726 call, not with the program: it
// brings libtiff and five image libraries (its fax side) that nothing else
// needs. Kept loaded for the process.
struct TSpandspG726
{
    // The types come from spandsp's header, and decltype does not evaluate its operand, so no link
    // to the library arises.
    decltype(&g726_init) pfnInit = nullptr;
    decltype(&g726_free) pfnFree = nullptr;
    decltype(&g726_encode) pfnEncode = nullptr;
    decltype(&g726_decode) pfnDecode = nullptr;
};

const TSpandspG726& SpandspG726()
{
    // Initialized once even when several threads arrive together. A failed load is kept too and
    // not tried again.
    static const TSpandspG726 library = [] {
        TSpandspG726 loaded;
        void* pHandle = dlopen("libspandsp.so.2", RTLD_NOW | RTLD_LOCAL);
        if (pHandle == nullptr)
            return loaded;
        loaded.pfnInit = reinterpret_cast<decltype(&g726_init)>(dlsym(pHandle, "g726_init"));
        loaded.pfnFree = reinterpret_cast<decltype(&g726_free)>(dlsym(pHandle, "g726_free"));
        loaded.pfnEncode = reinterpret_cast<decltype(&g726_encode)>(dlsym(pHandle, "g726_encode"));
        loaded.pfnDecode = reinterpret_cast<decltype(&g726_decode)>(dlsym(pHandle, "g726_decode"));
        // All or nothing: Setup tests only pfnInit, which thereby vouches for the other three.
        if (!loaded.pfnInit || !loaded.pfnFree || !loaded.pfnEncode || !loaded.pfnDecode)
            loaded = {};
        return loaded;
    }();
    return library;
}

} // namespace

bool CG726Codec::Setup(int iBitRate, int iPcmBytes)
{
    Release();
    if ((iBitRate != 32000 && iBitRate != 16000) || iPcmBytes <= 0 || SpandspG726().pfnInit == nullptr)
        return false;
    // With no memory passed in, spandsp allocates the state, which Release hands back to pfnFree.
    m_pState = SpandspG726().pfnInit(nullptr, iBitRate, G726_ENCODING_LINEAR, G726_PACKING_NONE);
    if (!m_pState)
        return false;
    // At 8000 samples per second, 32000 bit/s leave 4 bits per sample and 16000 leave 2.
    m_iBits = iBitRate == 32000 ? 4 : 2;
    m_iPcmBytes = iPcmBytes;
    m_codes.assign(static_cast<size_t>(iPcmBytes / 2), 0);
    return true;
}

void CG726Codec::Release()
{
    if (m_pState)
        SpandspG726().pfnFree(m_pState);
    m_pState = nullptr;
    m_codes.clear();
}

void CG726Codec::Pack(const uint8_t* pCodes, int iCodes, int iBits, uint8_t* pPayload)
{
    const uint8_t ucMask = static_cast<uint8_t>((1 << iBits) - 1);
    // The first 4-bit code takes the high half of the byte, whereas the first 2-bit code takes the
    // lowest bits: 1, 2 give 0x12, and 1, 2, 3, 0 give 0x39. The code count must fill whole bytes,
    // since full groups are read.
    if (iBits == 4) {
        for (int i = 0; i < iCodes; i += 2)
            pPayload[i / 2] = static_cast<uint8_t>((pCodes[i] & ucMask) << 4 | (pCodes[i + 1] & ucMask));
        return;
    }
    for (int i = 0; i < iCodes; i += 4) {
        pPayload[i / 4] = static_cast<uint8_t>((pCodes[i] & ucMask) | (pCodes[i + 1] & ucMask) << 2 |
                                               (pCodes[i + 2] & ucMask) << 4 | (pCodes[i + 3] & ucMask) << 6);
    }
}

void CG726Codec::Unpack(const uint8_t* pPayload, int iBytes, int iBits, uint8_t* pCodes)
{
    // Writes 8 / iBits codes per byte; Decode checks beforehand that they fit into m_codes.
    for (int i = 0; i < iBytes; ++i) {
        const uint8_t b = pPayload[i];
        if (iBits == 4) {
            pCodes[2 * i] = static_cast<uint8_t>(b >> 4);
            pCodes[2 * i + 1] = static_cast<uint8_t>(b & 15);
        } else {
            for (int k = 0; k < 4; ++k)
                pCodes[4 * i + k] = static_cast<uint8_t>((b >> (2 * k)) & 3);
        }
    }
}

bool CG726Codec::Encode(const int16_t* pPcm, int iPcmBytes, uint8_t* pPayload, int& iPayloadBytes)
{
    const int n = iPcmBytes / 2;
    const int iPerByte = 8 / m_iBits;
    // A longer frame would overrun m_codes, and a partial group would make Pack read past the
    // codes.
    if (!Ready() || n <= 0 || iPcmBytes > m_iPcmBytes || n % iPerByte != 0)
        return false;
    if (SpandspG726().pfnEncode(m_pState, m_codes.data(), pPcm, n) != n)
        return false;
    Pack(m_codes.data(), n, m_iBits, pPayload);
    // 160 samples become 80 bytes at 4 bits and 40 at 2.
    iPayloadBytes = n / iPerByte;
    return true;
}

bool CG726Codec::Decode(const uint8_t* pPayload, int iPayloadBytes, int16_t* pPcm, int iPcmCapacityBytes, int& iPcmBytes)
{
    // Cleared first, so a failed call reports no PCM.
    iPcmBytes = 0;
    const int iCodes = iPayloadBytes * 8 / m_iBits;
    const int iPerByte = 8 / m_iBits;
    // Whole groups of codes per byte count, at most one frame.
    if (!Ready() || iPayloadBytes <= 0 || iPayloadBytes % iPerByte != 0 || iCodes > m_iPcmBytes / 2 ||
        2 * iCodes > iPcmCapacityBytes)
        return false;
    Unpack(pPayload, iPayloadBytes, m_iBits, m_codes.data());
    if (SpandspG726().pfnDecode(m_pState, pPcm, m_codes.data(), iCodes) != iCodes)
        return false;
    iPcmBytes = 2 * iCodes;
    return true;
}

} // namespace VoiceEngine
