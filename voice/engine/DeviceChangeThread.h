#pragma once
// The thread that re-opens a device after its endpoint changed format. Such
// changes are rare, so the thread starts with the first request instead of
// with the device: a call keeps no idle thread per device. Start may come
// from the audio session's notification thread; Close from the owner, which
// must stop the request queue first so the thread's body ends.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Thread.h"

namespace VoiceEngine {

class CDeviceChangeThread
{
public:
    CDeviceChangeThread() = default;
    ~CDeviceChangeThread() { Close(); }
    CDeviceChangeThread(const CDeviceChangeThread&) = delete;
    CDeviceChangeThread& operator=(const CDeviceChangeThread&) = delete;

    // Runs body on a thread named sName unless one runs already or the
    // object was closed; false with sError when the system refuses it.
    bool Start(std::string_view sName, std::function<void()> body, std::string& sError);
    // Waits for a started thread; no thread starts afterwards. Not from
    // the thread itself.
    void Close();

private:
    std::mutex m_mutex;
    bool m_bClosed = false;
    Zeq::Platform::CThread m_thread;
};

} // namespace VoiceEngine
