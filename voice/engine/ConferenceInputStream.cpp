/*
 * Turns the payloads of one conference leg into audio at the conference rate. WriteFrame checks a
 * payload's size, decodes it into m_frame, resamples it into m_resampled if the codec's rate
 * differs, and puts it into the jitter buffer, which plays into m_speaker. The mixes then fetch
 * frames from that speaker by position. Init must succeed first; until then, and again after Stop,
 * writes are dropped and reads yield no frame.
 */
#include "voice/engine/ConferenceInputStream.h"

#include "voice/engine/Vocoder.h"
#include "voice/engine/base/VoiceTrace.h"

#include <algorithm>

namespace VoiceEngine {
namespace {

// The payload size a codec must deliver, 0 for codecs without a check.
int ExpectedPayloadBytes(int iCodec)
{
    // A codec found neither here nor in the table below passes WriteFrame with any size that is
    // not negative.
    switch (iCodec) {
    case 1:
    case 4:
        return 160;
    case 2:
    case 10:
        return 80;
    case 3:
        return 40;
    case 5:
    case 6:
    case 18:
        return 38;
    case 7:
        return 70;
    case 9:
        return 320;
    case 11:
        return 640;
    default:
        return 0;
    }
}

// The most a payload without a size check may hold: one 20 ms frame.
int MaxUncheckedPayloadBytes(int iCodec)
{
    switch (iCodec) {
    case static_cast<int>(EVocoderType::G729A):
        // G.729A codes 10 ms into 10 bytes, so 20 ms take 20.
        return 20;
    case static_cast<int>(EVocoderType::RawPcm22050):
        // 22050 Hz * 20 ms = 441 samples of two bytes.
        return 882;
    default:
        return 0;
    }
}

} // namespace

// Defined here and not in the header, because the unique_ptr member needs the complete CVocoder
// type, which the header just declares.
CConferenceInputStream::CConferenceInputStream() = default;

CConferenceInputStream::~CConferenceInputStream()
{
    Stop();
}

bool CConferenceInputStream::Init(Zeq::Platform::CRecursiveMutex* pLock, int iCodec, int iConferenceRate,
    int iSpeakerBufferMs, int iHeaderRoom)
{
    Stop();
    const int iRate = CVocoder::GetSampleRate(iCodec);
    m_iCodecRate = iRate;
    // Bytes of one decoded 20 ms frame: 8000 Hz gives 320, 16000 Hz gives 640.
    m_iPcmBytes = iRate * 2 * 20 / 1000;
    m_bResample = iConferenceRate != iRate;
    m_iHeaderRoom = iHeaderRoom;
    m_iCodec = iCodec;
    // Turns speaker bytes into ms: 16 bit audio takes 32 bytes per ms at 16000 Hz, a shift by 5,
    // and 16 at 8000 Hz, a shift by 4.
    m_iShift = iConferenceRate >= 16000 ? 5 : 4;
    const int f = iConferenceRate * 20 / 1000;

    // The decoder writes a whole frame at the codec's rate, which may be
    // more samples than a conference frame.
    if (f <= 0 || !m_frame.Allocate(static_cast<size_t>(std::max(f, m_iPcmBytes / 2)))) {
        Trace::Message("CConferenceInputStream::Init - Can not alloc framebuffer, probably not enough memory");
        Stop();
        return false;
    }
    if (m_bResample) {
        const int iCodecSamples = std::max(m_iPcmBytes / 2, 1);
        const int iFactor = iRate > 0 ? std::max(iConferenceRate, iRate) / std::min(iConferenceRate, iRate) : 1;
        // Takes the largest of three needs: a conference frame, the codec frame times the whole
        // rate factor, and one sample over the codec frame. From 8000 to 16000 Hz that is 160 * 2
        // = 320 samples; from 22050 to 16000 Hz the factor rounds down to 1 and 441 + 1 = 442
        // wins.
        const int iRoom = std::max({f, iCodecSamples * iFactor, iCodecSamples + 1});
        if (!m_resampled.Allocate(static_cast<size_t>(iRoom))) {
            Trace::Message("CConferenceInputStream::Init - Can not alloc resampling buffer, out of memory");
            Stop();
            return false;
        }
        // A codec without a sample rate ends here: the conference rate is above zero by now, so
        // the rates differ and this branch is taken.
        if (iRate <= 0 || !m_sampler.Init(iRate, iConferenceRate)) {
            Trace::Message("CConferenceInputStream::Init - Can not init resampler, probably not enough memory");
            Stop();
            return false;
        }
    }
    if (!m_pVocoder)
        m_pVocoder = CVocoder::Create();
    if (!m_pVocoder || !m_pVocoder->Init(iCodec, m_iPcmBytes)) {
        Trace::Message("CConferenceInputStream::Init - Can not init codec, probably not enough memory");
        Stop();
        return false;
    }
    // The jitter buffer gets the address of m_speaker, its output, and a frame size of 2 * f
    // bytes.
    if (!m_jitterBuffer.Init(pLock, &m_speaker, iConferenceRate, 16, 2 * f, 20, iHeaderRoom)) {
        Trace::Message("CConferenceInputStream::Init - Can not init jitterbuffer, probably not enough memory");
        Stop();
        return false;
    }
    // The extension is handed over in ms: nine frames.
    if (!m_speaker.Init(kSpeakerExtraFrames * 20, 2 * f, iConferenceRate, iSpeakerBufferMs)) {
        Trace::Message("CConferenceInputStream::Init - Can not init speaker");
        Stop();
        return false;
    }
    m_bInitialised = true;
    return true;
}

void CConferenceInputStream::WriteFrame(const uint8_t* pPayload, int iPayloadBytes, uint16_t usSequence)
{
    if (!m_bInitialised || !pPayload || iPayloadBytes < 0)
        return;
    // For a given codec the exact size or the upper limit applies; a 0 from either table switches
    // that check off.
    const int iExpected = ExpectedPayloadBytes(m_iCodec);
    const int iMax = MaxUncheckedPayloadBytes(m_iCodec);
    if ((iExpected != 0 && iPayloadBytes != iExpected) || (iMax != 0 && iPayloadBytes > iMax)) {
        Trace::Message("CConferenceInputStream::WriteFrame - Invalid datasize [%d] received ignored, %d bytes expected",
            iPayloadBytes, iExpected != 0 ? iExpected : iMax);
        return;
    }
    int iDecodedBytes = 0;
    // A payload that does not decode is a lost packet.
    if (!m_pVocoder->Decode(pPayload, iPayloadBytes, m_frame.Data(), m_iPcmBytes, iDecodedBytes) || iDecodedBytes <= 0)
        return;
    if (m_bResample) {
        int n = 0;
        m_sampler.Process(m_frame.Data(), iDecodedBytes / 2, m_resampled.Data(), n);
        // PutFrame takes bytes and the sampler samples. From 8000 to 16000 Hz, 320 decoded bytes
        // are 160 samples, n becomes 320 and 640 bytes go in.
        m_jitterBuffer.PutFrame(m_resampled.Data(), 2 * n, usSequence, 2 * n + m_iHeaderRoom);
    } else {
        m_jitterBuffer.PutFrame(m_frame.Data(), iDecodedBytes, usSequence, iDecodedBytes + m_iHeaderRoom);
    }
}

void CConferenceInputStream::ChangeCodec(int iCodec)
{
    if (!m_pVocoder)
        return;
    m_pVocoder->Stop();
    // rate * 40 / 1000 is again the byte size of 20 ms, 320 at 8000 Hz. If the vocoder refuses the
    // codec, the stream goes quiet until the next Init.
    if (!m_pVocoder->Init(iCodec, CVocoder::GetSampleRate(iCodec) * 40 / 1000))
        m_bInitialised = false;
    m_iCodec = iCodec;
}

const int16_t* CConferenceInputStream::GetFrameAt(uint64_t uiPosition)
{
    if (!m_bInitialised)
        return nullptr;
    return m_speaker.GetFrameAt(uiPosition);
}

bool CConferenceInputStream::TakeDeviceFrame(int16_t*& pFrame, int iBytes, uint64_t uiPosition)
{
    return m_bInitialised && m_speaker.ReadFrame(pFrame, iBytes, uiPosition);
}

void CConferenceInputStream::GetStatistics(CConferenceLegStatistics& statistics)
{
    m_jitterBuffer.GetStatistics(statistics.jitter);
    // For example, 640 buffered bytes at 8000 Hz are 640 >> 4 = 40 ms.
    statistics.iPlayoutFill = m_speaker.GetBufferedBytes() >> m_iShift;
}

// Also runs at the head of Init and on its failures, so it has to cope with a stream that has no
// vocoder yet.
void CConferenceInputStream::Stop()
{
    // Buffers and the vocoder object stay for the next Init: a leg restarted
    // for the next call sets up only what its codec and rate change.
    m_bInitialised = false;
    // The jitter buffer stops before the speaker it plays into is closed.
    m_jitterBuffer.Stop();
    m_speaker.Close();
    if (m_pVocoder)
        m_pVocoder->Stop();
    m_sampler.Stop();
}

} // namespace VoiceEngine
