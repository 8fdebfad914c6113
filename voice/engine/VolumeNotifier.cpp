/*
 * Opens a render device just to reach the volume and mute of one audio session, and hands reported
 * changes to a plain callback. CVolumeNotifier keeps an implementer only if it became ready, so
 * its volume and mute calls need just a null check and return false while nothing is held.
 */
#include "voice/engine/VolumeNotifier.h"

namespace VoiceEngine {

CAudioImplementer::CAudioImplementer(
    const Audio::TGuid* pSessionGuid, const std::string& sDeviceName, void* pUser, VolumeCallback pfnCallback)
    : m_pUser(pUser)
    , m_pfnCallback(pfnCallback)
{
    std::string sError;
    Audio::TAudioFormat mixFormat;
    int iLatencyMs = 0;
    // The stream is tried only on a device found by name; if either step fails, Close releases
    // what was opened.
    if (OpenByName(pSessionGuid, sDeviceName, eRender, sError) && OpenRenderStream(1000, mixFormat, iLatencyMs, sError))
        m_bReady = true;
    else
        Close();
}

CAudioImplementer::~CAudioImplementer()
{
    m_bReady = false;
    // Close waits out a callback in delivery before the callback is cleared.
    Close();
    m_pUser = nullptr;
    m_pfnCallback = nullptr;
}

void CAudioImplementer::OnVolumeChanged(float fVolume, bool bMuted)
{
    // A null user pointer silences the callback too.
    if (m_pUser && m_pfnCallback)
        m_pfnCallback(m_pUser, fVolume, bMuted);
}

CVolumeNotifier::~CVolumeNotifier()
{
    Stop();
}

bool CVolumeNotifier::Start(
    const Audio::TGuid* pSessionGuid, const std::string& sDeviceName, void* pUser, VolumeCallback pfnCallback)
{
    // The old device is closed before the new one is opened, so the two never overlap.
    Stop();
    auto pImplementer = std::make_unique<CAudioImplementer>(pSessionGuid, sDeviceName, pUser, pfnCallback);
    if (!pImplementer->IsReady())
        return false;
    m_pImplementer = std::move(pImplementer);
    return true;
}

void CVolumeNotifier::Stop()
{
    m_pImplementer.reset();
}

bool CVolumeNotifier::SetVolume(float fLevel)
{
    return m_pImplementer && m_pImplementer->SetSessionVolume(fLevel);
}

bool CVolumeNotifier::GetVolume(float* pfLevel) const
{
    return m_pImplementer && m_pImplementer->GetSessionVolume(pfLevel);
}

bool CVolumeNotifier::SetMute(bool bMute)
{
    return m_pImplementer && m_pImplementer->SetSessionMute(bMute);
}

bool CVolumeNotifier::GetMute(bool* pbMuted) const
{
    return m_pImplementer && m_pImplementer->GetSessionMute(pbMuted);
}

} // namespace VoiceEngine
