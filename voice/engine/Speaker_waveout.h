/*
 * Joins the device and the speaker buffer behind the playout interface. Play and GetBufferedBytes
 * are the overrides the jitter buffer side calls; the inline methods pass straight on to one of
 * the two members and take no lock themselves. m_bInitialised guards Play, GetBufferedBytes and
 * GetPlayPosition, while the other calls reach their member even before Init.
 */
#pragma once
// The loudspeaker of a call over wave-out: the jitter buffer's playout sink
// with the speaker buffer in front of the device, which keeps what was
// played as the echo reference.
#include <string>

#include "voice/engine/JitterBufferPlayout.h"
#include "voice/engine/SpeakerBufBase.h"
#include "voice/engine/WaveOut.h"

namespace VoiceEngine {

class CSpeaker_waveout final : public CJitterBufferPlayout
{
public:
    bool Init(Zeq::Platform::CRecursiveMutex* pLock, ISpeakerBufferMixer* pMixer, int iFrameBytes, int iRate,
        int iTotalMs, int iDeviceId, const std::string& sDeviceName);
    bool ChangeDevice(int iDeviceId);
    void Close();

    void SetMute(bool bMuted) { m_waveOut.SetMute(bMuted); }
    bool IsMuted() const { return m_waveOut.IsMuted(); }
    uint32_t GetPlayPosition(uint64_t uiTime) const
    {
        // Gives 0 before Init and after Close; the cast keeps the low 32 bits of the device's
        // position.
        return m_bInitialised ? static_cast<uint32_t>(m_waveOut.GetPlayPosition(uiTime)) : 0;
    }
    const int16_t* GetLastSpeakerFrame(uint32_t uiPlayPos, bool& bAhead, bool& bUnderrun)
    {
        return m_speakerBuffer.GetLastSpeakerFrame(uiPlayPos, bAhead, bUnderrun);
    }
    const int16_t* GetLastSpeakerFrameMix(uint32_t uiPlayPos, bool& bAhead, bool& bUnderrun)
    {
        return m_speakerBuffer.GetLastSpeakerFrameMix(uiPlayPos, bAhead, bUnderrun);
    }
    int GetLatency() const { return 60; }
    bool GetPlayoutRatio(double* pdRatio) const { return m_waveOut.GetPlayoutRatio(pdRatio); }
    CWaveOut& GetWaveOut() { return m_waveOut; }

    int GetBufferedBytes() override;
    void Play(const int16_t* pSamples, int iBytes) override;

private:
    // Static so that it can serve as a plain function pointer; the speaker itself comes back as
    // pUser.
    static void WriteCallback(void* pUser, const int16_t* pSamples, int iBytes, int& iWritten, bool& bUnderrun);

    bool m_bInitialised = false;
    Zeq::Platform::CRecursiveMutex* m_pLock = nullptr;
    CWaveOut m_waveOut;
    CSpeakerBufBase m_speakerBuffer;
    // The rate and total length outlive Init so that ChangeDevice can reopen with them.
    int m_iRate = 0;
    int m_iBufferMs = 20;
    int m_iTotalMs = 3000;
};

} // namespace VoiceEngine
