#pragma once
// WebRTC's audio processing (0.3) as a peer of tests and benchmarks: 10 ms frames, so one
// 20 ms frame is two calls.
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace Zeq::Testing {

class CWebRtcApm
{
public:
    explicit CWebRtcApm(int nRate)
        : m_nRate(nRate)
        , m_pApm(webrtc::AudioProcessing::Create())
    {
    }
    webrtc::AudioProcessing& Apm() { return *m_pApm; }
    // The speaker frame the echo canceller hears, 20 ms.
    void Reverse(const int16_t* pFrame)
    {
        for (int half = 0; half < 2; ++half) {
            Load(pFrame + half * m_nRate / 100);
            m_pApm->ProcessReverseStream(&m_frame);
        }
    }
    // One 20 ms microphone frame in place; true when either half had voice.
    bool Capture(int16_t* pFrame, int iDelayMs = 0)
    {
        bool bVoice = false;
        const size_t uiHalf = static_cast<size_t>(m_nRate / 100);
        for (int half = 0; half < 2; ++half) {
            Load(pFrame + half * m_nRate / 100);
            m_pApm->set_stream_delay_ms(iDelayMs);
            m_pApm->ProcessStream(&m_frame);
            std::memcpy(pFrame + half * m_nRate / 100, m_frame.data_, uiHalf * sizeof(int16_t));
            bVoice = bVoice || (m_pApm->voice_detection()->is_enabled() && m_pApm->voice_detection()->stream_has_voice());
        }
        return bVoice;
    }

private:
    void Load(const int16_t* pSamples)
    {
        m_frame.sample_rate_hz_ = m_nRate;
        m_frame.num_channels_ = 1;
        m_frame.samples_per_channel_ = static_cast<size_t>(m_nRate / 100);
        std::memcpy(m_frame.data_, pSamples, m_frame.samples_per_channel_ * sizeof(int16_t));
    }
    int m_nRate;
    std::unique_ptr<webrtc::AudioProcessing> m_pApm;
    webrtc::AudioFrame m_frame;
};

} // namespace Zeq::Testing
