/*
 * Codes and decodes speech one iLBC block at a time, the PCM size of the frame alone choosing the
 * mode. Both classes own a library instance that Setup creates and Release frees, and refuse work
 * until Setup has succeeded. The decoder keeps the mode it was set up with; the encoder starts its
 * instance afresh when a frame of the other size comes.
 */
#include "voice/engine/IlbcCodec.h"

extern "C" {
#include <tg_owt/modules/audio_coding/codecs/ilbc/ilbc.h>
}

namespace VoiceEngine {
namespace {

// Mode (ms), samples and bytes of a PCM frame size; 0 for other sizes.
int ModeOf(int iPcmBytes)
{
    return iPcmBytes == 320 ? 20 : iPcmBytes == 480 ? 30 : 0;
}

int PayloadBytesOf(int iMode)
{
    return iMode == 20 ? 38 : 50;
}

} // namespace

bool CIlbcDecoder::Setup(int iPcmBytes)
{
    Release();
    const int iMode = ModeOf(iPcmBytes);
    if (iMode == 0 || WebRtcIlbcfix_DecoderCreate(&m_pDecoder) != 0)
        return false;
    if (WebRtcIlbcfix_DecoderInit(m_pDecoder, static_cast<int16_t>(iMode)) != 0) {
        Release();
        return false;
    }
    m_iPcmBytes = iPcmBytes;
    return true;
}

void CIlbcDecoder::Release()
{
    if (m_pDecoder)
        WebRtcIlbcfix_DecoderFree(m_pDecoder);
    // Nulled so that Ready turns false and a second Release, such as the destructor's, frees
    // nothing.
    m_pDecoder = nullptr;
}

bool CIlbcDecoder::Decode(const uint8_t* pPayload, int iPayloadBytes, int16_t* pPcm, int iPcmCapacityBytes, int& iPcmBytes)
{
    iPcmBytes = 0;
    // For a decoder never set up the mode is 0 and this gives 50; the Ready test below refuses
    // before it is used.
    const int iBlockBytes = PayloadBytesOf(ModeOf(m_iPcmBytes));
    if (!Ready() || iPayloadBytes < iBlockBytes || iPcmCapacityBytes < m_iPcmBytes)
        return false;
    // Exactly one block: given more, the library would decode several.
    int16_t sType = 0;
    const int iSamples = WebRtcIlbcfix_Decode(m_pDecoder, pPayload, static_cast<size_t>(iBlockBytes), pPcm, &sType);
    // 160 samples for 320 bytes; an error result fails the same test, and iPcmBytes stays 0.
    if (iSamples != m_iPcmBytes / 2)
        return false;
    iPcmBytes = 2 * iSamples;
    return true;
}

bool CIlbcEncoder::Setup(int iPcmBytes)
{
    Release();
    const int iMode = ModeOf(iPcmBytes);
    if (iMode == 0 || WebRtcIlbcfix_EncoderCreate(&m_pEncoder) != 0)
        return false;
    if (WebRtcIlbcfix_EncoderInit(m_pEncoder, static_cast<int16_t>(iMode)) != 0) {
        Release();
        return false;
    }
    m_iPcmBytes = iPcmBytes;
    return true;
}

void CIlbcEncoder::Release()
{
    if (m_pEncoder)
        WebRtcIlbcfix_EncoderFree(m_pEncoder);
    m_pEncoder = nullptr;
}

bool CIlbcEncoder::Encode(const int16_t* pPcm, int iPcmBytes, uint8_t* pPayload, int iRoom, int& iPayloadBytes)
{
    const int iMode = ModeOf(iPcmBytes);
    if (!Ready() || iMode == 0 || iRoom < PayloadBytesOf(iMode))
        return false;
    if (iPcmBytes != m_iPcmBytes) {
        // Initialising again drops the coder's history, so it happens only on a change of size,
        // say from 320 to 480 bytes.
        if (WebRtcIlbcfix_EncoderInit(m_pEncoder, static_cast<int16_t>(iMode)) != 0)
            return false;
        m_iPcmBytes = iPcmBytes;
    }
    const int iBytes = WebRtcIlbcfix_Encode(m_pEncoder, pPcm, static_cast<size_t>(iPcmBytes / 2), pPayload);
    if (iBytes != PayloadBytesOf(iMode))
        return false;
    iPayloadBytes = iBytes;
    return true;
}

} // namespace VoiceEngine
