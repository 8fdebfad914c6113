/*
 * Feeds a call's frames to a wave-out device by way of the speaker buffer. Init ties the two
 * together: Play hands a frame to the buffer, and the buffer reaches the device through
 * WriteCallback. Play does nothing until Init has succeeded, and nothing again after Close.
 */
#include "voice/engine/Speaker_waveout.h"

#include "voice/engine/base/VoiceTrace.h"

namespace VoiceEngine {

bool CSpeaker_waveout::Init(Zeq::Platform::CRecursiveMutex* pLock, ISpeakerBufferMixer* pMixer, int iFrameBytes,
    int iRate, int iTotalMs, int iDeviceId, const std::string& sDeviceName)
{
    m_pLock = pLock;
    m_iRate = iRate;
    m_iTotalMs = iTotalMs;
    // Milliseconds from bytes of 16-bit mono: 640 bytes at 16000 Hz give 640 * 500 / 16000 = 20.
    const int iFrameMs = iFrameBytes * 500 / iRate;
    if (!m_speakerBuffer.Init(pMixer, this, &WriteCallback, iRate, 3000, iFrameMs, 8 * iFrameMs))
        return false;
    if (!m_waveOut.Open(pLock, iDeviceId, iRate, m_iBufferMs, iTotalMs)) {
        // The buffer is already set up at this point, so a failed open has to undo it.
        m_speakerBuffer.Release();
        return false;
    }
    m_bInitialised = true;
    Trace::Message("Init [%s] ok", sDeviceName.c_str());
    return true;
}

bool CSpeaker_waveout::ChangeDevice(int iDeviceId)
{
    m_waveOut.Close();
    m_speakerBuffer.Reset();
    // The new device opens with the lock, rate and lengths that Init used.
    if (m_waveOut.Open(m_pLock, iDeviceId, m_iRate, m_iBufferMs, m_iTotalMs))
        return true;
    m_speakerBuffer.Release();
    return false;
}

void CSpeaker_waveout::Close()
{
    m_waveOut.Close();
    m_speakerBuffer.Release();
    m_bInitialised = false;
}

int CSpeaker_waveout::GetBufferedBytes()
{
    return m_bInitialised ? static_cast<int>(m_waveOut.GetBufferedBytes()) : 0;
}

void CSpeaker_waveout::Play(const int16_t* pSamples, int iBytes)
{
    if (m_bInitialised)
        m_speakerBuffer.WriteFrame(pSamples, iBytes);
}

void CSpeaker_waveout::WriteCallback(void* pUser, const int16_t* pSamples, int iBytes, int& iWritten, bool& bUnderrun)
{
    static_cast<CSpeaker_waveout*>(pUser)->m_waveOut.Write(pSamples, iBytes, iWritten, bUnderrun);
}

} // namespace VoiceEngine
