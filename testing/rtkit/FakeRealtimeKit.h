#pragma once
// For tests: the real-time broker (rtkit) on a message bus of its own
// (dbus-daemon listening on a socket in a folder the test names). It
// publishes its two limits, puts a thread it is asked for in the real-time
// class (the test runs as root) and records each request.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/Thread.h"

namespace Zeq::Testing {

class CFakeRealtimeKit
{
public:
    struct TRequest
    {
        uint64_t uiThread = 0;
        uint32_t uiPriority = 0;
        // The caller's RLIMIT_RTTIME (soft, µs) when it asked; -1 unlimited.
        int64_t iRealTimeLimit = -1;
    };

    // The bus listens on sFolder/bus; other users may connect.
    CFakeRealtimeKit(const std::string& sFolder, int iMaxPriority, int64_t iMaxRealTimeUs);
    ~CFakeRealtimeKit();
    CFakeRealtimeKit(const CFakeRealtimeKit&) = delete;
    CFakeRealtimeKit& operator=(const CFakeRealtimeKit&) = delete;

    // False when dbus-daemon is missing or the broker did not take its name.
    bool IsServing() const { return m_bServing; }
    static std::string AddressIn(const std::string& sFolder) { return "unix:path=" + sFolder + "/bus"; }
    // The requests so far once there are uiCount, or what came within iTimeoutMs.
    std::vector<TRequest> WaitForRequests(size_t uiCount, int iTimeoutMs);

private:
    void Serve(const std::string& sAddress);

    const int m_iMaxPriority;
    const int64_t m_iMaxRealTimeUs;
    pid_t m_daemon = -1;
    Platform::CThread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bReady = false;
    bool m_bServing = false;
    bool m_bStop = false;
    std::vector<TRequest> m_requests;
};

} // namespace Zeq::Testing
