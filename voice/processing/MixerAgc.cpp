/*
 * Adjusts a microphone's mixer volume from measured levels and, separately, softens loud samples.
 * Init picks the starting volume and boost, GetStart hands them out, and Step then changes the
 * caller's volume and boost in place. Uninit stores the learned setting under the same key for the
 * next Init. CSoftLimiter shares nothing with this and needs its own Init before Process.
 */
#include "voice/processing/MixerAgc.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace VoiceEngine {

float CMixerAgc::ClipForDevice(const std::string& sCaptureName)
{
    // Compares the first 14 characters, the whole literal, ignoring case, so a longer device name
    // with this prefix matches too.
    return strncasecmp(sCaptureName.c_str(), "santa cruz(tm)", 14) == 0 ? kClipDbSantaCruz : kClipDb;
}

bool CMixerAgc::Init(CDeviceSpecificTable* pConfig, bool bBoostAllowed, const std::string& sKey, float fClip)
{
    m_eState = 0;
    m_pConfig = pConfig;
    m_bBoostAllowed = bBoostAllowed;
    m_strKey = sKey;
    m_fClip = fClip;
    m_nSettle = 0;
    m_nStartVolume = m_nBoostVolume;
    m_bBoost = false;
    SpeakerMicCorrection record;
    if (m_pConfig && m_pConfig->Get(m_strKey, record) == 1) {
        m_nStartVolume = record.MicGain;
        m_bBoost = record.bBoostEnabled;
    }
    // A stored volume may lie outside the current limits.
    m_nStartVolume = std::clamp(m_nStartVolume, m_nMinVolume, m_nMaxVolume);
    m_nVolume = static_cast<uint16_t>(m_nStartVolume);
    m_bInit = true;
    return true;
}

void CMixerAgc::GetStart(int& nVolume, bool& bBoost) const
{
    nVolume = m_nStartVolume;
    bBoost = m_bBoost;
}

void CMixerAgc::Lower(int nStep, int& v, bool& bBoost)
{
    // The step is added, so it has to be negative to lower the volume.
    v += nStep;
    if (v < m_nMinVolume) {
        v = m_nMinVolume;
        // At the bottom of the range, boost is switched off and the volume restarts from the top,
        // which leaves room for further cuts.
        if (m_bBoostAllowed && bBoost) {
            bBoost = false;
            m_bBoost = false;
            v = m_nMaxVolume;
        }
    }
}

// State 0 can raise or cut. Clipping leads to state 1, which never raises; after 151 calls in a
// row without clipping it becomes state 2, where only the guard step still acts.
bool CMixerAgc::Step(float fLevelDb, int& nVolume, bool& bBoost)
{
    bool bChanged = false;
    const bool bClipping = fLevelDb > m_fClip;
    if (bClipping) {
        Lower(m_nGuardStep, nVolume, bBoost);
        bChanged = true;
    }
    if ((m_eState == 0 || m_eState == 1) && bClipping) {
        Lower(m_nCutStep, nVolume, bBoost);
        m_eState = 1;
        m_nSettle = 0;
        m_nVolume = static_cast<uint16_t>(std::clamp(nVolume, 0, 65535));
        return true;
    }
    // Levels of -45 dB or less are ignored, so silence does not drive the volume up. The factor is
    // truncated: 12 dB below target gives 12 / 5 = 2 raise steps, and less than 5 dB gives none.
    if (m_eState == 0 && fLevelDb > -45.0f && fLevelDb < m_fTarget) {
        nVolume += m_nRaiseStep * static_cast<int>((m_fTarget - fLevelDb) / 5.0f);
        if (nVolume > m_nMaxVolume) {
            nVolume = m_nMaxVolume;
            if (m_bBoostAllowed && !bBoost) {
                bBoost = true;
                m_bBoost = true;
                nVolume = m_nBoostVolume;
            }
        }
        m_nVolume = static_cast<uint16_t>(std::clamp(nVolume, 0, 65535));
        return true;
    }
    if (m_eState == 1 && ++m_nSettle > 150)
        m_eState = 2;
    return bChanged;
}

void CMixerAgc::Uninit()
{
    if (!m_bInit)
        return;
    m_bInit = false;
    if (!m_pConfig)
        return;
    SpeakerMicCorrection record;
    // An existing record is read first so that its other fields survive the update.
    if (m_pConfig->Get(m_strKey, record) == 1) {
        record.MicGain = m_nVolume;
        record.bBoostEnabled = m_bBoost;
        m_pConfig->Update(m_strKey, record);
    } else {
        record = SpeakerMicCorrection {0.0, 0, m_nVolume, m_bBoost};
        m_pConfig->Insert(m_strKey, record);
    }
}

void CSoftLimiter::Init(int nKnee, int nCeiling)
{
    m_fKnee = static_cast<float>(nKnee) / 32768.0f;
    m_fCeiling = static_cast<float>(nCeiling) / 32768.0f;
    // Maps knee to full scale onto knee to ceiling. Knee 24576 and ceiling 30720 give 6144 / 8192
    // = 0.75, so 0.875 becomes 0.84375. The knee must stay below 32768.
    m_fSlope = static_cast<float>(nCeiling - nKnee) / static_cast<float>(32768 - nKnee);
}

void CSoftLimiter::Process(float* pSamples, int nCount) const
{
    for (int i = 0; i < nCount; ++i) {
        const float s = pSamples[i];
        const float a = std::fabs(s);
        if (a < m_fKnee)
            continue;
        // NaN fails the knee comparison and arrives here. Infinity must be caught before the test
        // below, which would turn it into a full ceiling sample.
        if (!std::isfinite(a)) {
            pSamples[i] = 0.0f;
            continue;
        }
        if (a >= 1.0f)
            pSamples[i] = s > 0.0f ? m_fCeiling : -m_fCeiling;
        else
            pSamples[i] = s > 0.0f ? m_fKnee + m_fSlope * (s - m_fKnee) : (m_fKnee + s) * m_fSlope - m_fKnee;
    }
}

} // namespace VoiceEngine
