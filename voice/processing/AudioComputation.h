#pragma once
// The per-frame processing of one call leg's microphone path: the matching
// played frame (resampled to follow the clock drift), the echo canceller or
// a plain level path, gain control and limiter, the drift control's step,
// level maxima, call, mixed and debug recordings, hold, and the hand-over
// to the conferencer and the encoder. ProcessMicFrame runs on the capture
// thread; the switches, recordings and level reads on the transport's
// callers' threads (recordings are switched under a lock that the frame in
// progress holds while it writes; level maxima are atomics).
#include "voice/engine/base/WaveFileWriter.h"
#include "voice/processing/AudioComputationHost.h"
#include "voice/processing/EchoCanceler.h"
#include "voice/processing/MixerAgc.h"
#include "voice/processing/ResamplingControl.h"
#include "voice/processing/SpeakerBufferResampler.h"
#include "voice/processing/VoiceActivityDetector.h"
#include "voice/processing/dsp/AlignedBuffer.h"

#include <atomic>
#include <mutex>
#include <string>

namespace VoiceEngine {

class CAudioComputation : public CResamplingControl
{
public:
    enum EDebugRecording { eMicSpeaker = 0, eEcDtd, eEcStates, eEcPerform, eDebugRecordings };

    CAudioComputation() = default;
    ~CAudioComputation() override;
    CAudioComputation(const CAudioComputation&) = delete;
    CAudioComputation& operator=(const CAudioComputation&) = delete;

    bool Init(IAudioComputationHost* pHost, int nSampleRate, int nFrameBytes, const std::string& sCaptureName,
        const std::string& sDeviceKey, bool bAgcEnabled);
    void Uninit();
    void ProcessMicFrame(int16_t* pFrame, int nBytes, int64_t nCaptureTime, bool bSkipEcho);
    void ChangeDevice(const std::string& sDeviceKey);
    void Hold();
    void Resume();

    void EnableEchoCanceller(bool bEnable) { m_bEchoEnabled = bEnable; }
    bool IsEchoCancellerEnabled() const { return m_bEchoEnabled; }
    void FreezeEchoAdaptation(bool bFreeze) { m_echo.FreezeAdaptation(bFreeze); }
    bool IsEchoAdaptationFrozen() const { return m_echo.IsAdaptationFrozen(); }
    void EnablePostFilter(bool bEnable) { m_echo.EnablePostFilter(bEnable); }
    bool IsPostFilterEnabled() const { return m_echo.IsPostFilterEnabled(); }

    // Microphone peak, microphone energy, speaker peak, speaker energy (dB);
    // the maxima start again at -100.
    void GetSignalLevels(float& fMicPeak, float& fMicEnergy, float& fSpkPeak, float& fSpkEnergy);
    void GetEchoFilter(float* pDst, int nMaxCount, int* pCount) const { m_echo.GetFilter(pDst, nMaxCount, pCount); }
    double GetEffectiveSampleRate() { return m_nSampleRate * GetRatio(); }

    bool StartRecording(const std::string& sPath);
    void StopRecording();
    bool StartMixedRecording(const std::string& sPath);
    void StopMixedRecording();
    void SetDebugRecording(EDebugRecording eWhich, bool bOn, const std::string& sFile);
    void SetMicSpeakerRecording(bool bOn, const std::string& sFile) { SetDebugRecording(eMicSpeaker, bOn, sFile); }
    void SetEcDtdRecording(bool bOn, const std::string& sFile) { SetDebugRecording(eEcDtd, bOn, sFile); }
    void SetEcStatesRecording(bool bOn, const std::string& sFile) { SetDebugRecording(eEcStates, bOn, sFile); }
    void SetEcPerformRecording(bool bOn, const std::string& sFile) { SetDebugRecording(eEcPerform, bOn, sFile); }
    void SetMicVadRecording(bool bOn, const std::string& sFile) { m_echo.SetMicVadRecording(bOn, sFile); }
    void SetSpkVadRecording(bool bOn, const std::string& sFile) { m_echo.SetSpkVadRecording(bOn, sFile); }

    int64_t GetPlayPosition() const { return m_nPlayPos; }
    bool IsEchoPathDefined() const { return m_echo.IsInit(); }
    // The drift control speaks bytes of 16-bit mono samples; the filter taps.
    static int BytesToTaps(int nBytes) { return nBytes / 2; }

protected:
    int64_t GetPlayOutPosition(int64_t nCaptureTime) override;
    bool GetMicrophoneRate(double& dRate) override;
    bool GetSpeakerRate(double& dRate) override;
    void ShiftEchoFilter(int nAmount, bool bResetDrift) override;
    void ResetEchoFilter() override;
    void SaveCorrection(double dRatio, int nFrames) override;

private:
    struct TRecording
    {
        CWaveFileWriter writer;
        bool bOpen = false;
        std::string sFile;
    };

    void StartDriftControl();
    void RaiseLevels(float fMicPeak, float fMicEnergy, float fSpkPeak, float fSpkEnergy);
    void RunAgcStep(float fMicPeakDb);
    void ApplyGainControl(int nVolume, bool bBoost);
    void WriteDebug(EDebugRecording eWhich, const int16_t* pLeft, int16_t nRight);
    void OpenDebug(TRecording& recording);
    void ToPcm(const float* pIn, int16_t* pOut) const;
    void Release();

    IAudioComputationHost* m_pHost = nullptr;
    int m_nFrameSamples = 0;
    int m_nFrameBytes = 0;
    std::atomic<bool> m_bHold {false};
    uint16_t m_nHoldSeq = 0;
    CEchoCanceler m_echo;
    CAlignedBuffer<float> m_fMicSignal;
    CAlignedBuffer<float> m_fSpeakerSignal;
    CAlignedBuffer<float> m_fErrorSignal;
    CAlignedBuffer<int16_t> m_phsConfMixBuffer;
    CAlignedBuffer<int16_t> m_phsCaptured;
    CSpectralVad m_vad;
    CSoftLimiter m_limiter;
    CSpeakerBufferResampler m_resampler;
    CSpeakerBufferResampler m_mixResampler;
    CMixerAgc m_agc;
    int m_nMicVolume = 0;
    bool m_bBoost = false;
    std::atomic<float> m_fLevels[4] {-100.0f, -100.0f, -100.0f, -100.0f};
    std::atomic<bool> m_bEchoEnabled {true};
    bool m_bRestart = false;
    bool m_bAgcEnabled = false;
    bool m_bNearSpeechSeen = false;
    int64_t m_nPlayPos = 0;
    std::string m_strDeviceKey;
    std::mutex m_recordings;
    TRecording m_call;
    TRecording m_mixed;
    CAlignedBuffer<float> m_fMixA;
    TRecording m_debug[eDebugRecordings];
    CAlignedBuffer<int16_t> m_fsTracebuffer;
    int m_nSampleRate = 0;
};

} // namespace VoiceEngine
