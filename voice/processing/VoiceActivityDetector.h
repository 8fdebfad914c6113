#pragma once
// Decides per frame whether a signal carries activity or only background
// noise, and measures the frame's energy, peak and noise floor in dB. The
// energy is compared with a floor learned from stationary stretches; the
// change of a six-band magnitude spectrum between frames is the second cue.
// Until a floor has been learned every frame counts as active. Samples are
// floats with full scale 1.0. One thread per instance (the capture thread).
#include "voice/engine/base/WaveFileWriter.h"
#include "voice/processing/dsp/AlignedBuffer.h"
#include "voice/processing/dsp/FftTransform.h"

#include <string>

namespace VoiceEngine {

class CSpectralVad
{
public:
    static constexpr int kMaxFrameLen = 8192;

    CSpectralVad() = default;
    ~CSpectralVad() { Uninit(); }
    CSpectralVad(const CSpectralVad&) = delete;
    CSpectralVad& operator=(const CSpectralVad&) = delete;

    // False with GetError set. Buffers of a previous set-up of the same size
    // are kept (zeroed): Uninit keeps the memory for the next call.
    bool Init(int nSampleRate, int nFrameLen);
    void Uninit();
    void Reset();
    // True for activity; when not set up true without measuring.
    bool Process(const float* pFrame, float& fEnergyDb, float& fPeakDb, float& fNoiseDb);
    float GetEnergyDb(const float* pFrame) const;
    float GetPeakDb(const float* pFrame) const;
    void SetRecording(bool bOn, const std::string& sFile);

    const std::string& GetError() const { return m_strError; }
    int GetFftSize() const { return m_nFftSize; }
    int GetBins() const { return m_nBins; }

private:
    void ResetLearning();
    void StartStretch();
    void Commit();
    bool Fail(const char* pszText);
    void Record(const float* pFrame, bool bActive);

    bool m_bInit = false;
    int m_nFrameLen = 0;
    int m_nFftSize = 0;
    int m_nBins = 0;
    int m_nSampleRate = 0;
    std::string m_strError;
    int m_nBands = 6;
    int m_nBinsPerBand = 0;
    CAlignedBuffer<float> m_pMagnitude;
    CAlignedBuffer<CFftTransform::TComplex> m_pSpectrum;
    CAlignedBuffer<float> m_pPrevBands;
    CAlignedBuffer<float> m_pBands;
    float m_fSpectralChange = 0.0f;
    CFftTransform m_fft;
    float m_fNoiseChange = 0.2f;
    int m_nMinStationary = 11;
    int m_nStationary = 0;
    float m_fNoiseMin = 1e-9f;
    float m_fNoise = 1e-8f;
    float m_fStretchMin = 1e6f;
    float m_fStretchMax = 0.0f;
    float m_fOnsetChange = 1.0f;
    float m_fHoldChange = 0.4f;
    int m_nHangover = 3;
    int m_nHangoverLeft = 0;
    int m_nActiveFrames = 0;
    int m_nMaxActiveFrames = 500;
    bool m_bActive = false;
    bool m_bNoiseValid = false;
    bool m_bRecording = false;
    std::string m_strRecordFile;
    CWaveFileWriter m_recorder;
};

} // namespace VoiceEngine
