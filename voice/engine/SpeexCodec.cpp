/*
 * Wraps libspeex so that each call handles one frame of 16-bit PCM. Setup creates the codec state
 * and the bit buffer together and Release destroys them together, with m_pState telling whether
 * both exist. The codec state carries over from frame to frame, so one object serves one stream in
 * order, while the bit buffer is refilled for each frame.
 */
#include "voice/engine/SpeexCodec.h"

#include <speex/speex.h>

namespace VoiceEngine {
namespace {

constexpr int kQuality = 8;

} // namespace

bool CSpeexDecoder::Setup(bool bWide)
{
    Release();
    m_pState = speex_decoder_init(speex_lib_get_mode(bWide ? SPEEX_MODEID_WB : SPEEX_MODEID_NB));
    if (!m_pState)
        return false;
    int iValue = 1;
    speex_decoder_ctl(m_pState, SPEEX_SET_ENH, &iValue);
    iValue = bWide ? 16000 : 8000;
    speex_decoder_ctl(m_pState, SPEEX_SET_SAMPLING_RATE, &iValue);
    speex_decoder_ctl(m_pState, SPEEX_GET_FRAME_SIZE, &m_iFrameSize);
    speex_bits_init(&m_bits);
    return true;
}

void CSpeexDecoder::Release()
{
    // The bit buffer is initialised only after the state exists, so this one test covers both.
    if (!m_pState)
        return;
    speex_decoder_destroy(m_pState);
    speex_bits_destroy(&m_bits);
    m_pState = nullptr;
}

bool CSpeexDecoder::Decode(const uint8_t* pPayload, int iPayloadBytes, int16_t* pPcm, int iPcmCapacityBytes, int& iPcmBytes)
{
    iPcmBytes = 0;
    // speex_decode_int writes a full frame without knowing the room, so the room is checked first:
    // narrow band needs 320 bytes.
    if (!Ready() || iPayloadBytes <= 0 || 2 * m_iFrameSize > iPcmCapacityBytes)
        return false;
    // Replaces whatever the bit buffer held, so leftovers of one payload never reach the next.
    speex_bits_read_from(&m_bits, reinterpret_cast<const char*>(pPayload), iPayloadBytes);
    if (speex_decode_int(m_pState, &m_bits, pPcm) != 0)
        return false;
    iPcmBytes = 2 * m_iFrameSize;
    return true;
}

bool CSpeexEncoder::Setup(bool bWide, int iPcmBytes)
{
    Release();
    m_pState = speex_encoder_init(speex_lib_get_mode(bWide ? SPEEX_MODEID_WB : SPEEX_MODEID_NB));
    if (!m_pState)
        return false;
    int iValue = kQuality;
    speex_encoder_ctl(m_pState, SPEEX_SET_QUALITY, &iValue);
    iValue = bWide ? 16000 : 8000;
    speex_encoder_ctl(m_pState, SPEEX_SET_SAMPLING_RATE, &iValue);
    int iFrameSize = 0;
    speex_encoder_ctl(m_pState, SPEEX_GET_FRAME_SIZE, &iFrameSize);
    speex_bits_init(&m_bits);
    // Checked only after speex_bits_init, because Release destroys the bit buffer as well.
    if (iPcmBytes != 2 * iFrameSize) {
        Release();
        return false;
    }
    m_iPcmBytes = iPcmBytes;
    return true;
}

void CSpeexEncoder::Release()
{
    if (!m_pState)
        return;
    speex_encoder_destroy(m_pState);
    speex_bits_destroy(&m_bits);
    m_pState = nullptr;
}

bool CSpeexEncoder::Encode(const int16_t* pPcm, int iPcmBytes, uint8_t* pPayload, int iRoom, int& iPayloadBytes)
{
    // speex_encode_int takes no length and reads a whole frame, so a shorter input would be read
    // past its end.
    if (!Ready() || iPcmBytes != m_iPcmBytes)
        return false;
    speex_bits_reset(&m_bits);
    // The library reads but does not change the samples.
    speex_encode_int(m_pState, const_cast<int16_t*>(pPcm), &m_bits);
    speex_bits_insert_terminator(&m_bits);
    const int iNeeded = speex_bits_nbytes(&m_bits);
    // The size is known before anything is written, so a payload that does not fit leaves pPayload
    // and iPayloadBytes as they were.
    if (iNeeded > iRoom || iNeeded > m_iPcmBytes)
        return false;
    iPayloadBytes = speex_bits_write(&m_bits, reinterpret_cast<char*>(pPayload), iNeeded);
    return true;
}

} // namespace VoiceEngine
