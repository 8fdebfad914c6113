#include "voice/engine/DeviceChangeThread.h"

namespace VoiceEngine {

bool CDeviceChangeThread::Start(std::string_view sName, std::function<void()> body, std::string& sError)
{
    const std::lock_guard lock(m_mutex);
    if (m_bClosed || m_thread.IsJoinable())
        return true;
    return m_thread.Start(sName, std::move(body), sError);
}

void CDeviceChangeThread::Close()
{
    {
        const std::lock_guard lock(m_mutex);
        m_bClosed = true;
    }
    // Joined without the mutex: a re-open on the thread may wait for a
    // session notification that is itself waiting in Start. Once closed,
    // Start leaves the thread object alone.
    m_thread.Join();
}

} // namespace VoiceEngine
