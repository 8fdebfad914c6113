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
    const std::lock_guard lock(m_mutex);
    m_bClosed = true;
    m_thread.Join();
}

bool CDeviceChangeThread::IsStarted()
{
    const std::lock_guard lock(m_mutex);
    return m_thread.IsJoinable();
}

} // namespace VoiceEngine
