/*
 * Sends the mix made for one conference leg. Process copies a frame at the conference rate,
 * resamples the copy if the codec runs at another rate, encodes it behind the header room in
 * m_frame and passes the whole buffer to the send operation given to Init. The buffers are sized
 * once in Init, so Process allocates none itself. Before a successful Init and after Stop, Process
 * does nothing.
 */
#include "voice/engine/ConferenceOutputStream.h"

#include "voice/engine/Vocoder.h"
#include "voice/engine/base/VoiceTrace.h"

#include <algorithm>
#include <cstring>

namespace VoiceEngine {

// The vocoder type is complete here, as the unique_ptr member requires.
CConferenceOutputStream::CConferenceOutputStream() = default;

CConferenceOutputStream::~CConferenceOutputStream()
{
    Stop();
}

bool CConferenceOutputStream::Init(void* pTransport, void* pOwner, TSend pfnSend, int iCodec, int iHandle,
    int iConferenceRate, int iHeaderRoom)
{
    Stop();
    m_pTransport = pTransport;
    m_pOwner = pOwner;
    m_pfnSend = pfnSend;
    m_iHandle = iHandle;
    m_iHeaderRoom = std::max(iHeaderRoom, 0);
    m_iFrameSamples = iConferenceRate * 20 / 1000;
    const int iRate = CVocoder::GetSampleRate(iCodec);
    const int e = iRate * 20 / 1000;
    // The size of a 20 ms PCM frame at the codec's rate, 320 bytes at 8000 Hz. It also serves as
    // the room for the encoded payload.
    m_iCodecBytes = 2 * e;

    // The lower bound of 2 keeps the buffer from having no size when the codec has no rate and the
    // header room is 0.
    if (m_iFrameSamples <= 0 || !m_frame.Allocate(static_cast<size_t>(m_iHeaderRoom + std::max(m_iCodecBytes, 2)))
        || !m_input.Allocate(static_cast<size_t>(m_iFrameSamples))) {
        Trace::Message("CConferenceOutputStream::Init - Could not claim memory for frame bufer");
        Stop();
        return false;
    }
    m_bResample = iConferenceRate != iRate;
    if (m_bResample) {
        // Room for what the sampler may write: up to a factor more, or one over.
        const int iFactor = iRate > 0 ? std::max(iConferenceRate, iRate) / std::min(iConferenceRate, iRate) : 1;
        // From 16000 to 8000 Hz, a frame of 320 samples and a factor of 2 give room for 640
        // samples, more than the 160 that e asks for.
        if (!m_resampled.Allocate(static_cast<size_t>(std::max({e, m_iFrameSamples * iFactor, m_iFrameSamples + 1})))) {
            Trace::Message("CConferenceOutputStream::Init - Could not claim memory for frame bufer");
            Stop();
            return false;
        }
        if (iRate <= 0 || !m_sampler.Init(iConferenceRate, iRate)) {
            Trace::Message("CConferenceOutputStream::Init - Could not init resampler, probably not enough memory");
            Stop();
            return false;
        }
    }
    if (!m_pVocoder)
        m_pVocoder = CVocoder::Create();
    if (!m_pVocoder || !m_pVocoder->Init(iCodec, m_iCodecBytes)) {
        Trace::Message("CConferenceOutputStream::Init - Could not init codec, probably not enough memory");
        Stop();
        return false;
    }
    m_bInitialised = true;
    return true;
}

void CConferenceOutputStream::Process(const int16_t* pFrame)
{
    if (!m_bInitialised || !pFrame)
        return;
    // The sampler filters its input in place: it works on a copy.
    std::memcpy(m_input.Data(), pFrame, static_cast<size_t>(m_iFrameSamples) * sizeof(int16_t));
    const int16_t* pPcm = m_input.Data();
    int iPcmBytes = 2 * m_iFrameSamples;
    if (m_bResample) {
        int n = 0;
        m_sampler.Process(m_input.Data(), m_iFrameSamples, m_resampled.Data(), n);
        pPcm = m_resampled.Data();
        iPcmBytes = 2 * n;
    }
    // Starts as the room behind the header and is used as the payload length once Encode has
    // succeeded. If encoding fails, nothing is sent for this frame.
    int iPayloadBytes = m_iCodecBytes;
    if (!m_pVocoder->Encode(pPcm, iPcmBytes, m_frame.Data() + m_iHeaderRoom, iPayloadBytes))
        return;
    if (m_pfnSend)
        m_pfnSend(m_pTransport, m_pOwner, m_iHandle, m_frame.Data(), iPayloadBytes + m_iHeaderRoom);
}

void CConferenceOutputStream::ChangeCodec(int iCodec)
{
    if (!m_pVocoder)
        return;
    m_pVocoder->Stop();
    // 40 / 1000 of the rate is the byte size of a 20 ms frame. A refused codec stops the sending
    // until the next Init.
    if (!m_pVocoder->Init(iCodec, CVocoder::GetSampleRate(iCodec) * 40 / 1000))
        m_bInitialised = false;
}

void CConferenceOutputStream::Stop()
{
    // Buffers and the vocoder object stay for the next Init.
    m_bInitialised = false;
    if (m_pVocoder)
        m_pVocoder->Stop();
    m_sampler.Stop();
}

} // namespace VoiceEngine
