#pragma once
// The microphone gain control: moves the device's microphone volume (and,
// where the capture device has one, its boost switch) from the peak level
// of near-end speech — up in steps while speech stays below -10 dB, down
// quickly when it comes close to full scale, then settled. Start and end
// values are kept per device pair in the device configuration. Runs on the
// capture thread; Init and Uninit on the thread that controls the engine.
#include "voice/engine/base/DeviceConfiguration.h"

#include <cstdint>
#include <string>

namespace VoiceEngine {

class CMixerAgc
{
public:
    static constexpr float kClipDb = -4.0f;
    static constexpr float kClipDbSantaCruz = -6.0f;

    // The clip threshold for a capture device: lower on "Santa Cruz(TM)" cards.
    static float ClipForDevice(const std::string& sCaptureName);

    bool Init(CDeviceSpecificTable* pConfig, bool bBoostAllowed, const std::string& sKey, float fClip);
    void GetStart(int& nVolume, bool& bBoost) const;
    // L: the frame's microphone peak in dB; true when volume or boost changed.
    bool Step(float fLevelDb, int& nVolume, bool& bBoost);
    void Uninit();

    int GetState() const { return m_eState; }

private:
    // v lowered by nStep, floored at the minimum; at the floor a boost that
    // is on goes off and the volume returns to the top.
    void Lower(int nStep, int& v, bool& bBoost);

    bool m_bInit = false;
    bool m_bBoostAllowed = false;
    CDeviceSpecificTable* m_pConfig = nullptr;
    int m_eState = 0;
    int m_nRaiseStep = 50;
    int m_nCutStep = -500;
    int m_nGuardStep = -350;
    float m_fTarget = -10.0f;
    float m_fClip = kClipDb;
    int m_nMinVolume = 100;
    int m_nMaxVolume = 65000;
    int m_nBoostVolume = 45000;
    uint16_t m_nVolume = 0;
    int m_nSettle = 0;
    std::string m_strKey;
    int m_nStartVolume = 45000;
    bool m_bBoost = false;
};

// Compresses samples near full scale: below the knee unchanged, above it a
// line of slope z up to the ceiling reached at full scale.
class CSoftLimiter
{
public:
    void Init(int nKnee, int nCeiling);
    void Process(float* pSamples, int nCount) const;

    float GetKnee() const { return m_fKnee; }
    float GetCeiling() const { return m_fCeiling; }
    float GetSlope() const { return m_fSlope; }

private:
    float m_fKnee = 1.0f;
    float m_fCeiling = 1.0f;
    float m_fSlope = 0.0f;
};

} // namespace VoiceEngine
