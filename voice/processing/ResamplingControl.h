#pragma once
// Decides the ratio by which the played speaker stream is resampled for the
// echo canceller and keeps the read position in that stream aligned with
// the device's real play position. Three phases (start, probing, running),
// each without resampling (the position is moved) or with it (the ratio
// follows the clock drift); a check every 250 frames; what a run learned is
// saved per device pair. The device-facing operations come from the audio
// computation, which derives from this class. Step runs on the capture
// thread; Start and End on the computation's set-up and release.
#include <cstdint>
#include <memory>

namespace VoiceEngine {

// The last 200 ratios seen in the resampling states.
class CRatioHistory
{
public:
    static constexpr int kSize = 200;

    CRatioHistory();
    void Push(double dRatio);
    void Clear() { m_nCount = 0; }
    int GetCount() const { return m_nCount; }
    // True while fewer than 200 values are held or they are not steady near 1.0.
    bool NeedsResampling(double* pStdDev = nullptr, double* pMean = nullptr) const;

private:
    int m_nCount = 0;
    std::unique_ptr<double[]> m_pValues;
};

enum EResamplingState : int {
    Start_NoHistory = 0,
    Start_Normal = 1,
    Start_Resampling = 2,
    Probing_Normal = 3,
    Probing_Resampling = 4,
    Running_Normal = 5,
    Running_Resampling = 6,
};

class CResamplingControl
{
public:
    static constexpr int kCheckFrames = 250;
    static constexpr double kMinRatio = 0.975;
    static constexpr double kMaxRatio = 1.025;
    static constexpr double kMaxCorrection = 0.00025;

    virtual ~CResamplingControl() = default;

    void Start(int nFrameLen, double dCorrection, int nFrames);
    void End();
    double GetRatio();
    // The new read position in bytes.
    int64_t Step(int64_t nPosition, double dRatio, int64_t nCaptureTime);
    static const char* GetStateName(int eState);

    int GetState() const { return m_eState; }
    uint32_t GetFrames() const { return m_nFrames; }
    int GetMoves() const { return m_nMoves; }
    bool IsActive() const { return m_bActive; }
    const CRatioHistory& GetHistory() const { return m_history; }

protected:
    virtual int64_t GetPlayOutPosition(int64_t nCaptureTime) = 0;
    virtual bool GetMicrophoneRate(double& dRate) = 0;
    virtual bool GetSpeakerRate(double& dRate) = 0;
    virtual void ShiftEchoFilter(int nAmount, bool bResetDrift) = 0;
    virtual void ResetEchoFilter() = 0;
    virtual void SaveCorrection(double dRatio, int nFrames) = 0;

private:
    static double ClampRatio(double dRatio);
    void Restart();
    bool StartResampling();
    void Check(int64_t nDiff, bool& bJump);
    void FrequencyCorrection(int64_t nDiff);
    void Move(int64_t nDiff, bool bResetDrift);

    bool m_bActive = false;
    int m_nTolerance = 160;
    int m_nFrameLen = 160;
    double m_dRatio = 1.0;
    uint32_t m_nFrames = 0;
    int m_nLastCorrection = 0;
    int m_nMoves = -3;
    int m_eState = Start_NoHistory;
    CRatioHistory m_history;
};

} // namespace VoiceEngine
