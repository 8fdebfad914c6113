#pragma once
// The transport's UTC clock, independent of the user's clock once the time
// was fetched: an NTP server is asked now and then every ten minutes (a
// server chosen anew each time), and between fetches the fetched time is
// carried forward on the monotonic clock. Until a fetch succeeds the
// system's clock is used. Fetching pauses while a holder (an open voice
// channel) asks for it. Each fetch runs on a thread of its own that ends
// with it; the shared timer-queue thread starts the next.
//
// GetUtcTime, SuspendInternetTime and ResumeInternetTime may be called on
// any thread; Start and Stop by the transport's facade.
#include "framework/core/TimerQueue.h"
#include "platform/Thread.h"
#include "vtp/OsInterfaces.h"
#include "vtp/SntpClient.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace Zav::Os {

// The public NTP pool servers of a normal run.
const std::vector<std::string>& GetDefaultNtpServers();

class CUtcTime : public IOs_UtcTime
{
public:
    static constexpr uint32_t kFetchIntervalMs = 600000;
    static constexpr uint32_t kFetchTimeoutMs = 5000;

    // Servers: names or addresses, each optionally with ":port".
    explicit CUtcTime(std::vector<std::string> servers = GetDefaultNtpServers(),
        sntp::CSNTPClient::TWallClock pfnNow = &sntp::GetSystemUnixMilliseconds);
    ~CUtcTime() override;
    CUtcTime(const CUtcTime&) = delete;
    CUtcTime& operator=(const CUtcTime&) = delete;

    // The server list and a fetch's time-out (settings; tests put loopback
    // servers in). Not while the thread runs.
    void SetServers(std::vector<std::string> servers) { m_servers = std::move(servers); }
    void SetFetchTimeout(uint32_t uiTimeoutMs) { m_uiTimeoutMs = uiTimeoutMs; }

    // Clears the suspension, starts the first fetch and arms the next;
    // false with the reason when that cannot be done.
    bool Start(std::string& sError);
    // Ends the fetching, which may take as long as one fetch.
    void Stop();
    // The ten minutes are over: a fetch starts unless one still runs.
    void OnFetchDue();

    uint32_t GetUtcTime() override;
    int SuspendInternetTime() override;
    int ResumeInternetTime() override;

    bool IsInternetTimeValid();
    bool IsSuspended() const { return m_bSuspended.load(); }
    // One fetch; true when the server's time was taken.
    bool FetchFrom(const std::string& sServer);

private:
    static void OnTimersDue(uintptr_t uiSelf);
    bool StartFetch(std::string& sError);
    void FetchOnce();

    std::vector<std::string> m_servers;
    sntp::CSNTPClient::TWallClock m_pfnNow;
    uint32_t m_uiTimeoutMs = kFetchTimeoutMs;

    std::mutex m_lock;
    bool m_bValid = false;
    int64_t m_i64InternetMs = 0;
    uint64_t m_uiMonotonicAtFetch = 0;

    std::atomic<bool> m_bSuspended {false};
    std::atomic<int> m_iHolders {0};

    Zeq::Ng::CTimerQueue m_timers;
    // Guards the fetch thread's start, join and the stop mark.
    std::mutex m_fetchLock;
    bool m_bStopping = false;
    std::atomic<bool> m_bFetching {false};
    Zeq::Platform::CThread m_fetchThread;
};

// The process-wide instance with the default servers.
CUtcTime& GetUtcTimeAdapter();

} // namespace Zav::Os
