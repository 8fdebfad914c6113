#pragma once
// For tests: a call leg's transport or engine on in-memory devices (two
// microphones, two speakers) with the trace recorded, on either audio
// path; the path and the wave-out mixer tables are put back afterwards.
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "testing/audio/MemoryAudioBackend.h"
#include "voice/engine/VoipTransport.h"
#include "voice/engine/WaveOutMixer.h"
#include "voice/engine/base/VoiceTraceTesting.h"

namespace VoiceEngine {

class VoipDevicesFixture : public VoiceTraceFixture
{
protected:
    void SetUp() override
    {
        VoiceTraceFixture::SetUp();
        using Zeq::Platform::Audio::EDataFlow;
        m_pMicrophone = &m_backend.AddDevice(EDataFlow::Capture, "Microphone", "Microphone");
        m_pMicrophone2 = &m_backend.AddDevice(EDataFlow::Capture, "Headset microphone", "Headset microphone");
        m_pSpeaker = &m_backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers");
        m_pSpeaker2 = &m_backend.AddDevice(EDataFlow::Render, "Headphones", "Headphones");
        RefreshWaveOutDevices();
    }
    void TearDown() override
    {
        SetAudioPath(EAudioPath::CoreAudio);
        ClearWaveOutMixers();
        VoiceTraceFixture::TearDown();
    }

    bool Traced(const std::string& sLine)
    {
        const auto v = m_trace.Messages();
        return std::find(v.begin(), v.end(), sLine) != v.end();
    }
    // Streams and wave handles open on every device.
    int OpenHandles() const
    {
        int iCount = 0;
        for (const auto* p : {m_pMicrophone, m_pMicrophone2, m_pSpeaker, m_pSpeaker2})
            iCount += p->OpenClients() + p->OpenWaveDevices();
        return iCount;
    }

    static void OnFrame(void* pContext, uint8_t*, int32_t iSize)
    {
        static_cast<std::vector<int>*>(pContext)->push_back(iSize);
    }
    static void OnEvent(void*, int32_t, int32_t) { }

    Zeq::Testing::Audio::CMemoryAudioBackend m_backend;
    Zeq::Platform::Audio::CScopedAudioBackend m_scope {m_backend};
    Zeq::Platform::CRecursiveMutex m_lock;
    Zeq::Testing::Audio::CMemoryAudioDevice* m_pMicrophone = nullptr;
    Zeq::Testing::Audio::CMemoryAudioDevice* m_pMicrophone2 = nullptr;
    Zeq::Testing::Audio::CMemoryAudioDevice* m_pSpeaker = nullptr;
    Zeq::Testing::Audio::CMemoryAudioDevice* m_pSpeaker2 = nullptr;
    std::vector<int> m_frames;
};

} // namespace VoiceEngine
