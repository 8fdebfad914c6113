// The call leg's frame paths: received payloads to the jitter buffer,
// captured frames through the audio computation to the frame callbacks,
// sound insertion and in-band DTMF, and the device services the audio
// computation reaches through the transport.
#include <algorithm>

#include "voice/engine/VoipTransport.h"
#include "voice/engine/base/VoiceTrace.h"
#include "voice/processing/G729ABitstream.h"
#include "voice/processing/dsp/AlignedBuffer.h"

namespace VoiceEngine {

namespace {

// The payload size each codec must deliver per 20 ms; 0 for no check.
int RequiredPayloadSize(int iCodec)
{
    // For the plain waveform codecs the size is samples times bytes. 20 ms at 8 kHz is 160
    // samples, so G.711 at one byte each needs 160 bytes and 16-bit raw PCM needs 320; raw PCM at
    // 16 kHz doubles that to 640.
    switch (static_cast<EVocoderType>(iCodec)) {
    case EVocoderType::G711ALaw:
    case EVocoderType::G711ULaw:
        return 160;
    case EVocoderType::G726At32:
    case EVocoderType::ImaAdpcm:
        return 80;
    case EVocoderType::G726At16:
        return 40;
    case EVocoderType::Ilbc:
    case EVocoderType::SpeexNarrow:
    case EVocoderType::Ilbc2:
        return 38;
    case EVocoderType::SpeexWide:
        return 70;
    case EVocoderType::RawPcm8000:
        return 320;
    case EVocoderType::RawPcm16000:
        return 640;
    // A codec without a fixed size, such as G.729A, gets 0, which sends CheckPayloadSize on to the
    // decode bound.
    default:
        return 0;
    }
}

// The largest payload of an unchecked codec that decodes into iCapacity
// bytes; -1 for a codec whose decoder bounds itself by the frame size.
int LargestPayload(int iCodec, int iCapacity)
{
    switch (static_cast<EVocoderType>(iCodec)) {
    case EVocoderType::G729A:
        // The division must come first, since it drops the partial frame. A capacity of 1466 bytes
        // holds nine decoded frames of 160 bytes, and nine frames of 10 payload bytes give 90.
        return iCapacity / (2 * kG729FrameSamples) * 10;
    case EVocoderType::RawPcm22050:
        return iCapacity;
    default:
        return -1;
    }
}

int DecodedBytes(int iCodec, int iSize)
{
    if (static_cast<EVocoderType>(iCodec) == EVocoderType::G729A) {
        bool bWhole = false;
        // The count takes 16 bits, so the caller must have ruled out sizes above 0xFFFF. What
        // CountFrames reports through bWhole is not used.
        return 2 * kG729FrameSamples * CG729PayloadCutter::CountFrames(static_cast<uint16_t>(iSize), bWhole);
    }
    return iSize;
}

// Whether the first iBytes bytes hold a run of 40 zero bytes.
bool HasZeroRun(const int16_t* pSamples, int iBytes)
{
    // The run is counted in bytes rather than samples, so it may start in the middle of a sample.
    // Any non-zero byte starts the count again, and the fortieth zero in a row ends the scan.
    const auto* p = reinterpret_cast<const uint8_t*>(pSamples);
    int iRun = 0;
    for (int i = 0; i < iBytes; ++i) {
        iRun = p[i] == 0 ? iRun + 1 : 0;
        if (iRun == 40)
            return true;
    }
    return false;
}

} // namespace

bool CVoipTransport::CheckPayloadSize(int iSize, int iCapacity)
{
    // A codec with a fixed size is decided here alone: one byte too few or too many is refused,
    // and the decode bound below is not consulted.
    if (const int iRequired = RequiredPayloadSize(m_iCodec); iRequired != 0) {
        if (iSize == iRequired)
            return true;
        Trace::Message("CVoipTransport::WriteFrame - Invalid datasize [%d] received ignored, %d bytes expected", iSize,
            iRequired);
        return false;
    }
    // A peer must not make the decoder write past the decode buffer.
    const int iLargest = LargestPayload(m_iCodec, iCapacity);
    // The order of the tests matters. A negative limit means the decoder bounds itself, and the
    // 0xFFFF test must precede DecodedBytes, which narrows to 16 bits: 65546 would turn into 10
    // and look like a tiny payload. For G.729A into 1466 bytes, 90 bytes decode to 1440 and pass,
    // while 100 decode to 1600 and are refused.
    if (iLargest < 0 || (iSize <= 0xFFFF && DecodedBytes(m_iCodec, iSize) <= iCapacity))
        return true;
    Trace::Message("CVoipTransport::WriteFrame - Invalid datasize [%d] received ignored, %d bytes expected", iSize,
        iLargest);
    return false;
}

void CVoipTransport::WriteFrame(const uint8_t* pPayload, int iSize, uint16_t usSequence)
{
    // These drops leave no trace, and they come before the size check, so a payload of the wrong
    // size on a held or stopped leg is not reported either.
    if (!m_bInitialised || m_bHold || !IsCapturing() || !pPayload || iSize < 0 || !m_pVocoder)
        return;
    // On a narrowband main leg the decoder writes to a buffer of its own, because the upsampler
    // later fills m_decodeBuffer from it. The capacity has to follow the chosen buffer, as both
    // the size check and the decoder rely on it.
    const bool bNarrowband = m_bConferenceMode && m_bNarrowbandMainLeg;
    int16_t* pDecoded = bNarrowband ? m_narrowbandDecode.data() : m_decodeBuffer.data();
    const int iCapacity = bNarrowband ? static_cast<int>(sizeof(m_narrowbandDecode)) : kBufferBytes;
    if (!CheckPayloadSize(iSize, iCapacity))
        return;
    int iDecodedBytes = 0;
    // A payload that does not decode is a lost packet: concealment plays.
    if (!m_pVocoder->Decode(pPayload, iSize, pDecoded, iCapacity, iDecodedBytes) || iDecodedBytes <= 0)
        return;
    // The filter works in place and counts samples, hence half the byte count. It runs before the
    // zero-run test, which therefore sees filtered audio.
    m_dcFilter.Process(pDecoded, iDecodedBytes / 2);
    if (m_bReceivedAudioProcessing) {
        if (HasZeroRun(pDecoded, iDecodedBytes / 2)) {
            // The reset has to come before ProcessPcm16, so that the frame holding the silence is
            // already processed with the fresh state.
            m_noiseSuppressor.Reset();
            ++m_uiSuppressorResets;
        }
        m_noiseSuppressor.ProcessPcm16(pDecoded);
    }
    // From here on the frame is in m_decodeBuffer on both paths. The byte count must be renewed
    // with it: 160 samples at 8 kHz become 320 samples at 16 kHz, so 320 bytes become 640.
    if (bNarrowband) {
        int iSamples = 0;
        m_upsampler.Process(pDecoded, iDecodedBytes / 2, m_decodeBuffer.data(), iSamples);
        iDecodedBytes = iSamples * 2;
    }
    char cDigit = 0;
    // The digit travels as its character code, so '#' arrives as event 3 with value 35. Going
    // through signed char gives the same value whether or not the platform's char is signed.
    if (m_dtmfDetector.DetectInFrame(m_decodeBuffer.data(), cDigit))
        m_callbackEvents.PostEvent(3, static_cast<int32_t>(static_cast<signed char>(cDigit)));
    m_jitterBuffer.PutFrame(m_decodeBuffer.data(), iDecodedBytes, usSequence, iSize);
    if (!m_bUseCoreAudio) {
        // The minimum delay follows the speaker latency plus 20, so a latency of 60 gives 80.
        // Remembering the last latency keeps the jitter buffer from being set again on every
        // packet.
        if (const int iLatency = m_speaker.GetLatency(); iLatency != m_iLastSpeakerLatency) {
            m_iLastSpeakerLatency = iLatency;
            m_jitterBuffer.SetMinimumDelay(iLatency + 20);
        }
    }
}

void CVoipTransport::WriteConferenceFrame(int iLegId, const uint8_t* pPayload, int iSize, uint16_t usSequence)
{
    if (!m_bConferenceMode)
        return;
    // The main leg is decoded by this transport and shares the path of an ordinary call; the
    // conferencer takes the payloads of the other legs.
    if (iLegId == m_iMainLegId)
        WriteFrame(pPayload, iSize, usSequence);
    else
        m_conferencer.WriteLegFrame(iLegId, pPayload, iSize, usSequence);
}

void CVoipTransport::OnMicFrame(const int16_t* pSamples, int iBytes, uint64_t uiCaptureTime, bool bModified)
{
    if (!pSamples || iBytes <= 0 || iBytes > kBufferBytes)
        return;
    // The caller's samples are const, while the audio computation gets a buffer it may change, so
    // it works on a copy. The size test above keeps that copy within kBufferBytes.
    std::copy(pSamples, pSamples + iBytes / 2, m_captureFrame.data());
    m_audio.ProcessMicFrame(m_captureFrame.data(), iBytes, static_cast<int64_t>(uiCaptureTime), bModified);
}

void CVoipTransport::OnMicFrameThunk(void* pUser, const int16_t* pSamples, int iBytes, uint64_t uiTime,
    bool bModified)
{
    static_cast<CVoipTransport*>(pUser)->OnMicFrame(pSamples, iBytes, uiTime, bModified);
}

void CVoipTransport::OnCoreAudioMicFrame(void* pUser, const int16_t* pSamples, int iBytes, uint64_t uiTime,
    bool bModified)
{
    auto* pThis = static_cast<CVoipTransport*>(pUser);
    // The captured frame is handled first and the playback ring flushed after it, so each capture
    // callback also moves waiting playback data along.
    pThis->OnMicFrame(pSamples, iBytes, uiTime, bModified);
    if (pThis->m_play.FlushRing())
        Trace::Message("Played data from double buffer");
}

void CVoipTransport::EncodeAndSend(int16_t* pFrame, int nBytes)
{
    if (!m_pFrameContext || !m_pVocoder || m_iHeaderReserve < 0 || m_iHeaderReserve > kBufferBytes)
        return;
    // The encoder writes behind the reserved header bytes, which stay free at the front of the
    // same buffer. With a reserve of 18, a 160-byte G.711 payload is delivered as 178 bytes. The
    // guard above keeps both this pointer and the remaining length in range.
    uint8_t* pPayload = m_sendBuffer.data() + m_iHeaderReserve;
    int iLength = kBufferBytes - m_iHeaderReserve;
    bool bEncoded = false;
    if (m_bConferenceMode && m_bNarrowbandMainLeg) {
        int iSamples = 0;
        // The reverse of the step in WriteFrame: the frame is brought down to the main leg's 8 kHz
        // before encoding, and the encoder gets bytes, so twice the sample count.
        m_downsampler.Process(pFrame, nBytes / 2, m_narrowbandCapture.data(), iSamples);
        bEncoded = m_pVocoder->Encode(m_narrowbandCapture.data(), iSamples * 2, pPayload, iLength);
    } else {
        bEncoded = m_pVocoder->Encode(pFrame, nBytes, pPayload, iLength);
    }
    // A failed encode still reaches the callback, with the header reserve as its whole size, so
    // the receiver must expect a frame without payload.
    if (!bEncoded)
        iLength = 0;
    DeliverEncodedFrame(false, m_sendBuffer.data(), iLength + m_iHeaderReserve, m_pFrameContext, m_iMainLegId);
}

void CVoipTransport::DeliverEncodedFrame(bool bFromConferencer, uint8_t* pBuffer, int iSize, void* pContext,
    int iLegId)
{
    // The frame context gates all three routes, including frames from the conferencer. The
    // conference callback gets the context passed in, with the leg's own id or the main leg's; the
    // plain callback gets m_pFrameContext.
    if (!m_pFrameContext)
        return;
    if (bFromConferencer) {
        if (m_pfnConferenceFrame)
            m_pfnConferenceFrame(pContext, iLegId, pBuffer, iSize);
    } else if (m_bConferenceMode) {
        if (m_pfnConferenceFrame)
            m_pfnConferenceFrame(pContext, m_iMainLegId, pBuffer, iSize);
    } else if (m_pfnFrame) {
        m_pfnFrame(m_pFrameContext, pBuffer, iSize);
    }
}

void CVoipTransport::OnConferenceFrame(void* pTransport, void* pLegContext, int iLegId, uint8_t* pBuffer,
    int iSize)
{
    static_cast<CVoipTransport*>(pTransport)->DeliverEncodedFrame(true, pBuffer, iSize, pLegContext, iLegId);
}

void CVoipTransport::PostEvent(int iEvent, int iValue)
{
    if (m_bInitialised)
        m_callbackEvents.PostEvent(iEvent, iValue);
}

void CVoipTransport::OnSoundEvent(void* pUser, int iEvent, int iValue)
{
    static_cast<CVoipTransport*>(pUser)->PostEvent(iEvent, iValue);
}

bool CVoipTransport::InsertSound(const uint8_t* pPcm, int iBytes, int iRate, bool bRepeat, int iSoundId)
{
    // The rate is tested before the cast to unsigned, which would turn a negative rate into a huge
    // one.
    if (!m_bInitialised || iRate <= 0)
        return false;
    TWaveFormat format;
    MakeWaveFormat(false, static_cast<uint32_t>(iRate), 16, format);
    return InsertSoundWithFormat(pPcm, iBytes, format, bRepeat, iSoundId);
}

bool CVoipTransport::InsertSoundWithFormat(const uint8_t* pData, int iBytes, const TWaveFormat& format,
    bool bRepeat, int iSoundId)
{
    if (!m_bInitialised)
        return false;
    // The sound goes to whichever capture device the current audio path uses, so StopInsertedSound
    // has to make the same choice.
    return m_bUseCoreAudio ? m_record.InsertSound(pData, iBytes, format, bRepeat, iSoundId)
                           : m_microphone.InsertSound(pData, iBytes, format, bRepeat, iSoundId);
}

bool CVoipTransport::StopInsertedSound()
{
    if (!m_bInitialised)
        return false;
    return m_bUseCoreAudio ? m_record.StopInsertedSound() : m_microphone.StopInsertedSound();
}

bool CVoipTransport::SendDtmfTone(char cDigit, int iSoundId)
{
    if (!m_bInitialised)
        return false;
    CAlignedBuffer<int16_t> tone;
    int iCount = 0;
    if (!GenerateDtmfTone(cDigit, m_iSampleRate, tone, iCount))
        return false;
    // The tone is generated and announced at the same m_iSampleRate, which keeps its frequencies
    // right. iCount is in samples, so the byte count is twice that.
    return InsertSound(reinterpret_cast<const uint8_t*>(tone.Data()), iCount * 2, m_iSampleRate, false, iSoundId);
}

int64_t CVoipTransport::GetPlayOutPosition(int64_t nCaptureTime)
{
    if (m_bUseCoreAudio)
        return m_play.GetLastSpeakerPlayOutPosition(static_cast<uint64_t>(nCaptureTime));
    return m_speaker.GetPlayPosition(static_cast<uint64_t>(nCaptureTime));
}

const int16_t* CVoipTransport::GetLastSpeakerFrame(int64_t nPosition, bool& bAhead, bool& bUnderrunEnded)
{
    // The speaker history is addressed by 32-bit positions, so only the low 32 bits count:
    // 4294967297 asks for position 1.
    const auto uiPosition = static_cast<uint32_t>(nPosition);
    return m_bUseCoreAudio ? m_play.GetLastSpeakerFrame(uiPosition, bAhead, bUnderrunEnded)
                           : m_speaker.GetLastSpeakerFrame(uiPosition, bAhead, bUnderrunEnded);
}

const int16_t* CVoipTransport::GetLastSpeakerFrameMix(int64_t nPosition, bool& bAhead, bool& bUnderrunEnded)
{
    const auto uiPosition = static_cast<uint32_t>(nPosition);
    return m_bUseCoreAudio ? m_play.GetLastSpeakerFrameMix(uiPosition, bAhead, bUnderrunEnded)
                           : m_speaker.GetLastSpeakerFrameMix(uiPosition, bAhead, bUnderrunEnded);
}

int CVoipTransport::GetPlayoutBufferedBytes()
{
    return m_bUseCoreAudio ? m_play.GetBufferedBytes() : m_speaker.GetBufferedBytes();
}

bool CVoipTransport::HasMicrophoneBoost()
{
    // Boost exists only on the wave path. With Core Audio both queries answer false and
    // SetMicrophoneBoost does nothing.
    return !m_bUseCoreAudio && m_microphone.IsBoostAvailable();
}

bool CVoipTransport::IsMicrophoneBoostOn()
{
    return !m_bUseCoreAudio && m_microphone.IsBoostOn();
}

void CVoipTransport::SetMicrophoneBoost(bool bBoost)
{
    if (!m_bUseCoreAudio)
        m_microphone.SetBoost(bBoost);
}

void CVoipTransport::SetMicrophoneVolume(int nVolume)
{
    // Without the clamp the 16-bit cast would wrap: 70000 would become 4464 instead of the full
    // 65535.
    const int iLevel = std::clamp(nVolume, 0, 65535);
    if (m_bUseCoreAudio)
        m_record.SetVolume(static_cast<uint16_t>(iLevel));
    else
        m_microphone.SetLevel(static_cast<uint32_t>(iLevel));
}

bool CVoipTransport::GetMicrophoneRate(double& dRate)
{
    if (!m_bUseCoreAudio)
        return m_microphone.GetRateRatio(&dRate);
    double dMeasured = 0;
    int iNominal = 0;
    // The Core Audio path has to form the ratio itself: 48024 measured against 48000 nominal gives
    // 1.0005. The test on the nominal rate prevents a division by zero, and on failure dRate keeps
    // its old value.
    if (!m_record.GetMeasuredRate(&dMeasured, &iNominal) || iNominal <= 0)
        return false;
    dRate = dMeasured / iNominal;
    return true;
}

bool CVoipTransport::GetSpeakerRate(double& dRate)
{
    if (!m_bUseCoreAudio)
        return m_speaker.GetPlayoutRatio(&dRate);
    double dMeasured = 0;
    int iNominal = 0;
    if (!m_play.GetMeasuredRate(&dMeasured, &iNominal) || iNominal <= 0)
        return false;
    dRate = dMeasured / iNominal;
    return true;
}

bool CVoipTransport::GetCaptureMeasuredRate(double* pdMeasured, int* piNominal) const
{
    // The device is asked only on an initialised Core Audio leg; otherwise the answer is false and
    // the outputs are left untouched.
    return m_bUseCoreAudio && m_bInitialised && m_record.GetMeasuredRate(pdMeasured, piNominal);
}

bool CVoipTransport::GetRenderMeasuredRate(double* pdMeasured, int* piNominal) const
{
    return m_bUseCoreAudio && m_bInitialised && m_play.GetMeasuredRate(pdMeasured, piNominal);
}

void CVoipTransport::MixFarEnd(int16_t* pFrame, int64_t nPosition)
{
    m_conferencer.MixFarEnd(static_cast<uint64_t>(nPosition), pFrame);
}

void CVoipTransport::MixMicrophone(int16_t* pMicrophone, const int16_t* pMainLeg)
{
    m_conferencer.MixMicrophone(pMicrophone, pMainLeg);
}

void CVoipTransport::PutFrame(const int16_t* pFrame, int nBytes, uint16_t uiSequence, int nPayload)
{
    // Takes PCM that is already decoded, so it skips the size check, DC filter, noise suppression
    // and digit detection of WriteFrame.
    m_jitterBuffer.PutFrame(pFrame, nBytes, uiSequence, nPayload);
}

} // namespace VoiceEngine
