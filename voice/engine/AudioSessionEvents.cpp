/*
 * Forwards session callbacks to the owning device and drops volume changes that carry the
 * session's own identifier.
 */
#include "voice/engine/AudioSessionEvents.h"

#include "voice/engine/WmAudioDevice.h"

namespace VoiceEngine {

CAudioSessionEvents::CAudioSessionEvents(CWmAudioDevice& owner, const Zeq::Platform::Audio::TGuid& sessionGuid)
    : m_owner(owner)
    , m_sessionGuid(sessionGuid)
{
}

void CAudioSessionEvents::OnSimpleVolumeChanged(float fVolume, bool bMute, const Zeq::Platform::Audio::TGuid* pContext)
{
    // A null context counts as a foreign change; it is tested first because the comparison
    // dereferences it.
    if (!pContext || *pContext != m_sessionGuid)
        m_owner.OnVolumeChanged(fVolume, bMute);
}

void CAudioSessionEvents::OnSessionDisconnected(int iReason)
{
    m_owner.OnDisconnected(iReason);
}

} // namespace VoiceEngine
