/*
 * Turns codec ids into calls on the matching coder. CVocoder passes each call to a decoder or an
 * encoder half, and both are built from one template that holds a coder object for each family.
 * Init picks and sets up the coder, and m_bReady then opens Decode and Encode, which switch on the
 * stored id again. Each half checks sizes itself where a coder is not told the room. After Stop or
 * a failed setup a half refuses work until its next successful Init.
 */
#include "voice/engine/Vocoder.h"

#include "voice/engine/G711.h"
#include "voice/engine/G726Codec.h"
#include "voice/engine/IlbcCodec.h"
#include "voice/engine/ImaAdpcmCodec.h"
#include "voice/engine/SpeexCodec.h"
#include "voice/processing/G729ADecoder.h"
#include "voice/processing/G729AEncoder.h"

#include <cstring>
#include <new>

namespace VoiceEngine {
namespace {

// A wide band frame at the encoder's quality takes 70 bytes, so a longer payload is cut to its
// first frame.
constexpr int kSpeexWideMaxPayload = 70;

// These ids have no coder object; both switches send them to the default branch, which tests them
// here.
bool IsRawPcm(int iCodec)
{
    return iCodec == 9 || iCodec == 11 || iCodec == 12;
}

// Two overloads under one name let the shared template set up either side. The decoder takes its
// frame size from the mode, so the PCM size is dropped.
bool SetupSpeex(CSpeexDecoder& decoder, bool bWide, int)
{
    return decoder.Setup(bWide);
}

bool SetupSpeex(CSpeexEncoder& encoder, bool bWide, int iPcmBytes)
{
    return encoder.Setup(bWide, iPcmBytes);
}

} // namespace

// What both halves hold: a member per codec, of which the current codec's is live.
template <class TIlbc, class TSpeex, class TG729>
class CVocoderHalf
{
public:
    // Stops first, so changing codecs leaves no earlier coder alive. The result starts as the size
    // check, and each case can only turn it false: with iPcmBytes 0 no coder's setup is even
    // called.
    bool Init(int iCodec, int iPcmBytes)
    {
        Stop();
        m_iCodec = iCodec;
        m_iPcmBytes = iPcmBytes;
        bool bOk = iPcmBytes > 0;
        switch (static_cast<EVocoderType>(iCodec)) {
        case EVocoderType::G711ALaw:
        case EVocoderType::G711ULaw:
        case EVocoderType::RawPcm8000:
        case EVocoderType::RawPcm16000:
        case EVocoderType::RawPcm22050:
            // G.711 and raw PCM keep no state between samples, so a positive frame size is all
            // they need.
            break;
        case EVocoderType::G726At32:
        case EVocoderType::G726At16:
            // Id 2 runs at 32000 bits a second, which is 4 bits a sample at 8000 Hz; id 3 at
            // 16000, which is 2 bits.
            bOk = bOk && m_g726.Setup(iCodec == 2 ? 32000 : 16000, iPcmBytes);
            break;
        case EVocoderType::ImaAdpcm:
            bOk = bOk && m_ima.Setup(iPcmBytes);
            break;
        case EVocoderType::Ilbc:
        case EVocoderType::Ilbc2:
            bOk = bOk && m_ilbc.Setup(iPcmBytes);
            break;
        case EVocoderType::SpeexNarrow:
        case EVocoderType::SpeexWide:
            bOk = bOk && SetupSpeex(m_speex, iCodec == 7, iPcmBytes);
            break;
        case EVocoderType::G729A:
            bOk = bOk && m_g729.Init();
            break;
        // Refuses unknown ids and also the Silk ids 22 to 24, which are in the enum but have no
        // coder.
        default:
            bOk = false;
        }
        m_bReady = bOk;
        // A coder may have been partly set up before it failed, so everything is released again.
        if (!bOk)
            Stop();
        return bOk;
    }

    void Stop()
    {
        // Releases every coder, whichever id was set, so there is no need to know which one was
        // live.
        m_g726.Release();
        m_ima.Release();
        m_ilbc.Release();
        m_speex.Release();
        m_g729.Free();
        m_bReady = false;
    }

protected:
    bool m_bReady = false;
    int m_iCodec = 0;
    int m_iPcmBytes = 0;
    CG726Codec m_g726;
    CImaAdpcmCodec m_ima;
    TIlbc m_ilbc;
    TSpeex m_speex;
    TG729 m_g729;
};

// The decoder half.
class CVocoderDecoder : public CVocoderHalf<CIlbcDecoder, CSpeexDecoder, G729ADecoder>
{
public:
    bool Decode(const uint8_t* pPayload, int iPayloadBytes, int16_t* pPcm, int iCapacity, int& iPcmBytes)
    {
        // Cleared before any check, so each refusal below reports 0 bytes.
        iPcmBytes = 0;
        if (!m_bReady || !pPayload || !pPcm || iPayloadBytes < 0 || iCapacity < 0)
            return false;
        switch (static_cast<EVocoderType>(m_iCodec)) {
        case EVocoderType::G711ALaw:
        case EVocoderType::G711ULaw: {
            // One byte becomes one 16-bit sample. With a 320-byte frame at most 160 payload bytes
            // are taken, and they need 320 bytes of room; a shorter payload gives a shorter frame.
            if (iPayloadBytes > m_iPcmBytes / 2 || 2 * iPayloadBytes > iCapacity)
                return false;
            const bool bALaw = m_iCodec == 1;
            for (int i = 0; i < iPayloadBytes; ++i)
                pPcm[i] = bALaw ? ALawToLinear(pPayload[i]) : ULawToLinear(pPayload[i]);
            iPcmBytes = 2 * iPayloadBytes;
            return true;
        }
        case EVocoderType::G726At32:
        case EVocoderType::G726At16:
            return m_g726.Decode(pPayload, iPayloadBytes, pPcm, iCapacity, iPcmBytes);
        case EVocoderType::ImaAdpcm:
            return m_ima.Decode(pPayload, iPayloadBytes, pPcm, iCapacity, iPcmBytes);
        case EVocoderType::Ilbc:
        case EVocoderType::Ilbc2:
            return m_ilbc.Decode(pPayload, iPayloadBytes, pPcm, iCapacity, iPcmBytes);
        case EVocoderType::SpeexNarrow:
            return m_speex.Decode(pPayload, iPayloadBytes, pPcm, iCapacity, iPcmBytes);
        case EVocoderType::SpeexWide:
            return m_speex.Decode(pPayload, iPayloadBytes < kSpeexWideMaxPayload ? iPayloadBytes : kSpeexWideMaxPayload,
                                  pPcm, iCapacity, iPcmBytes);
        case EVocoderType::G729A: {
            // The G.729A decoder counts in 16 bits, so a longer payload is refused rather than cut
            // down by the cast.
            if (iPayloadBytes > 0xFFFF)
                return false;
            // Room in samples, held to 65535 for the same reason; offering less than there is does
            // no harm.
            const int iSamples = iCapacity / 2 < 0xFFFF ? iCapacity / 2 : 0xFFFF;
            uint16_t usCount = 0;
            const bool bOk = m_g729.Decode(pPayload, static_cast<uint16_t>(iPayloadBytes), pPcm,
                                           static_cast<uint16_t>(iSamples), usCount);
            // Set even when decoding fails, to report the whole frames before a trailing byte: 21
            // payload bytes give false with 320 PCM bytes.
            iPcmBytes = 2 * usCount;
            return bOk;
        }
        default:
            // Raw PCM is bounded by the room alone, not by the frame size given to Init.
            if (!IsRawPcm(m_iCodec) || iPayloadBytes > iCapacity)
                return false;
            std::memcpy(pPcm, pPayload, static_cast<size_t>(iPayloadBytes));
            iPcmBytes = iPayloadBytes;
            return true;
        }
    }
};

// The encoder half.
class CVocoderEncoder : public CVocoderHalf<CIlbcEncoder, CSpeexEncoder, G729AEncoder>
{
public:
    bool Encode(const int16_t* pPcm, int iPcmBytes, uint8_t* pPayload, int& iPayloadBytes)
    {
        // iPayloadBytes is room on entry and length on return, so the room is saved before a coder
        // can overwrite it.
        const int iRoom = iPayloadBytes;
        if (!m_bReady || !pPcm || !pPayload || iPcmBytes <= 0)
            return false;
        // iLBC takes 20 or 30 ms frames whatever the set-up size.
        if (m_iCodec == 5 || m_iCodec == 18)
            return m_ilbc.Encode(pPcm, iPcmBytes, pPayload, iRoom, iPayloadBytes);
        // Shorter input than the set-up frame passes here; Speex then insists on its exact size.
        if (iPcmBytes > m_iPcmBytes)
            return false;
        const int n = iPcmBytes / 2;
        switch (static_cast<EVocoderType>(m_iCodec)) {
        case EVocoderType::G711ALaw:
        case EVocoderType::G711ULaw: {
            // One byte per sample: 160 samples need 160 bytes of room.
            if (n > iRoom)
                return false;
            const bool bALaw = m_iCodec == 1;
            for (int i = 0; i < n; ++i)
                pPayload[i] = bALaw ? LinearToALaw(pPcm[i]) : LinearToULaw(pPcm[i]);
            iPayloadBytes = n;
            return true;
        }
        case EVocoderType::G726At32:
        case EVocoderType::G726At16:
            // The coder is not told the room, so it is checked here: 160 samples take 160 * 4 / 8
            // = 80 bytes for id 2 and 40 for id 3.
            if (n * (m_iCodec == 2 ? 4 : 2) / 8 > iRoom)
                return false;
            return m_g726.Encode(pPcm, iPcmBytes, pPayload, iPayloadBytes);
        case EVocoderType::ImaAdpcm:
            // Checked here for the same reason, at two samples a byte: 160 samples need 80.
            if (n / 2 > iRoom)
                return false;
            return m_ima.Encode(pPcm, iPcmBytes, pPayload, iPayloadBytes);
        case EVocoderType::SpeexNarrow:
        case EVocoderType::SpeexWide:
            return m_speex.Encode(pPcm, iPcmBytes, pPayload, iRoom, iPayloadBytes);
        // The room check works out as 160 / 8 = 20 bytes, two G.729A frames. It comes before the
        // encoder runs, so a refusal leaves the encoder's state where it was.
        case EVocoderType::G729A: {
            // 10 bytes for every 80 samples.
            if (n / 8 > iRoom)
                return false;
            uint16_t usSamples = static_cast<uint16_t>(n);
            uint16_t usBytes = 0;
            if (!m_g729.Encode(pPcm, usSamples, pPayload, usBytes))
                return false;
            iPayloadBytes = usBytes;
            return true;
        }
        default:
            if (!IsRawPcm(m_iCodec) || iPcmBytes > iRoom)
                return false;
            std::memcpy(pPayload, pPcm, static_cast<size_t>(iPcmBytes));
            iPayloadBytes = iPcmBytes;
            return true;
        }
    }
};

// Defined here rather than in the header, because unique_ptr can destroy the halves only where
// their types are complete.
CVocoder::CVocoder() = default;
CVocoder::~CVocoder() = default;

std::unique_ptr<CVocoder> CVocoder::Create()
{
    // Plain new with nothrow, as the constructor is private to the class and make_unique could not
    // reach it. If one half cannot be allocated, the return frees the rest.
    std::unique_ptr<CVocoder> pVocoder(new (std::nothrow) CVocoder);
    if (!pVocoder)
        return nullptr;
    pVocoder->m_pDecoder.reset(new (std::nothrow) CVocoderDecoder);
    pVocoder->m_pEncoder.reset(new (std::nothrow) CVocoderEncoder);
    if (!pVocoder->m_pDecoder || !pVocoder->m_pEncoder)
        return nullptr;
    return pVocoder;
}

bool CVocoder::Init(int iCodec, int iPcmBytes)
{
    // The encoder can refuse what the decoder accepted: id 7 with 320 bytes passes the Speex
    // decoder but not the encoder, whose wide frame is 640.
    return m_pDecoder->Init(iCodec, iPcmBytes) && m_pEncoder->Init(iCodec, iPcmBytes);
}

void CVocoder::Stop()
{
    m_pDecoder->Stop();
    m_pEncoder->Stop();
}

bool CVocoder::Decode(const uint8_t* pPayload, int iPayloadBytes, int16_t* pPcm, int iPcmCapacityBytes, int& iPcmBytes)
{
    return m_pDecoder->Decode(pPayload, iPayloadBytes, pPcm, iPcmCapacityBytes, iPcmBytes);
}

bool CVocoder::Encode(const int16_t* pPcm, int iPcmBytes, uint8_t* pPayload, int& iPayloadBytes)
{
    return m_pEncoder->Encode(pPcm, iPcmBytes, pPayload, iPayloadBytes);
}

// A nonzero rate does not mean that Init will take the id: 22 to 24 have rates here but no coder.
int CVocoder::GetSampleRate(int iCodec)
{
    switch (iCodec) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 9: case 10: case 16: case 18: case 22:
        return 8000;
    case 7: case 11: case 23: case 24:
        return 16000;
    case 12:
        return 22050;
    default:
        return 0;
    }
}

} // namespace VoiceEngine
