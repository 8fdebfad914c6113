#pragma once
// The echo canceller of one call leg: per frame two activity detectors
// classify the frame (1 silence, 2 near end only, 3 far end only, 4 both),
// the adaptive filter removes the echo, the drift estimator refines the
// reference's resampling ratio and the noise suppressor post-filters the
// output. Frames are floats with full scale 1.0. Defined at 8000 and
// 16000 Hz (128 ms of echo tail). Everything runs on the capture thread
// except the two switches and GetFilter, which any thread may call.
#include "voice/processing/DriftEstimator.h"
#include "voice/processing/NoiseSuppressor.h"
#include "voice/processing/VoiceActivityDetector.h"
#include "voice/processing/StatFdaf.h"

#include <atomic>
#include <string>

namespace VoiceEngine {

struct TEchoLevels
{
    float fMicPeakDb = -100.0f;
    float fMicEnergyDb = -100.0f;
    float fSpkPeakDb = -100.0f;
    float fSpkEnergyDb = -100.0f;
};

class CEchoCanceler
{
public:
    CEchoCanceler() = default;
    ~CEchoCanceler() { Uninit(); }
    CEchoCanceler(const CEchoCanceler&) = delete;
    CEchoCanceler& operator=(const CEchoCanceler&) = delete;

    // False at rates other than 8000 and 16000 Hz and when a block fails.
    bool Init(int nSampleRate, int nFrameLen);
    void Uninit();
    // Returns the activity state; dDoubleTalk is always 0.0.
    int Process(const float* pReference, const float* pMicrophone, float* pOutput, double& dRatio, double& dDoubleTalk,
        TEchoLevels& levels);
    void Reset();
    void ResetDrift();
    void ResetFilter();
    bool ShiftFilter(int nAmount);
    void GetFilter(float* pDst, int nMaxCount, int* pCount) const { m_fdaf.GetFilter(pDst, nMaxCount, pCount); }
    void FreezeAdaptation(bool bFreeze) { m_bFreeze = bFreeze; }
    bool IsAdaptationFrozen() const { return m_bFreeze; }
    void EnablePostFilter(bool bEnable) { m_bPostFilter = bEnable; }
    bool IsPostFilterEnabled() const { return m_bPostFilter; }
    void SetMicVadRecording(bool bOn, const std::string& sFile) { MicVad.SetRecording(bOn, sFile); }
    void SetSpkVadRecording(bool bOn, const std::string& sFile) { SpkVad.SetRecording(bOn, sFile); }
    bool IsInit() const { return m_bInit; }

    static int FilterLengthForRate(int nSampleRate);

private:
    bool m_bInit = false;
    std::atomic<bool> m_bFreeze {false};
    std::atomic<bool> m_bPostFilter {true};
    int m_nState = 1;
    CStatFdaf m_fdaf;
    CSpectralVad MicVad;
    bool m_bMicActive = false;
    CSpectralVad SpkVad;
    CDriftEstimator m_drift;
    int m_nFrameLen = 0;
    CNoiseSuppressor m_postFilter;
    float m_fMicNoiseDb = -100.0f;
    float m_fSpkNoiseDb = -100.0f;
};

} // namespace VoiceEngine
