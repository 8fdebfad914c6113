/*
 * Gives the UTC time in seconds, from an NTP server once one has answered and from the wall clock
 * until then. Start arms a timer and launches the first fetch; later rounds come through
 * OnTimersDue and OnFetchDue to StartFetch, whose thread runs FetchOnce and FetchFrom. m_lock
 * guards the fetched time that GetUtcTime reads, while m_fetchLock guards the thread and the stop
 * mark.
 */
#include "vtp/UtcTime.h"

#include "platform/TickSource.h"

namespace Zav::Os {

const std::vector<std::string>& GetDefaultNtpServers()
{
    static const std::vector<std::string> servers = {
        "0.pool.ntp.org",
        "1.pool.ntp.org",
        "2.pool.ntp.org",
        "3.pool.ntp.org",
        "0.europe.pool.ntp.org",
        "1.europe.pool.ntp.org",
        "2.europe.pool.ntp.org",
        "3.europe.pool.ntp.org",
        "0.north-america.pool.ntp.org",
        "1.north-america.pool.ntp.org",
        "2.north-america.pool.ntp.org",
        "3.north-america.pool.ntp.org",
        "0.asia.pool.ntp.org",
        "1.asia.pool.ntp.org",
    };
    return servers;
}

CUtcTime::CUtcTime(std::vector<std::string> servers, sntp::CSNTPClient::TWallClock pfnNow)
    : m_servers(std::move(servers))
    , m_pfnNow(pfnNow)
{
}

CUtcTime::~CUtcTime()
{
    Stop();
}

bool CUtcTime::Start(std::string& sError)
{
    m_bSuspended.store(false);
    m_iHolders.store(0);
    {
        std::lock_guard lock(m_fetchLock);
        m_bStopping = false;
    }
    if (!m_timers.Start(&CUtcTime::OnTimersDue, reinterpret_cast<uintptr_t>(this))) {
        sError = "cannot start the internet time's timer";
        return false;
    }
    m_timers.SetTimer(0, 0, 0, 0, kFetchIntervalMs, true);
    if (!StartFetch(sError)) {
        Stop();
        return false;
    }
    return true;
}

void CUtcTime::Stop()
{
    {
        std::lock_guard lock(m_fetchLock);
        m_bStopping = true;
    }
    // The mark is set first, so a round that still comes in starts no thread. m_fetchLock is free
    // here because such a round takes it in StartFetch, and a timer stop that waited for the round
    // would otherwise deadlock.
    m_timers.Stop();
    std::lock_guard lock(m_fetchLock);
    // Joining under m_fetchLock cannot deadlock, since the fetch thread never takes that lock.
    if (m_fetchThread.IsJoinable())
        m_fetchThread.Join();
}

void CUtcTime::OnTimersDue(uintptr_t uiSelf)
{
    auto& self = *reinterpret_cast<CUtcTime*>(uiSelf);
    uint32_t k0 = 0, k1 = 0, k2 = 0, k3 = 0;
    // Takes out all expired timers. The keys are not looked at, as only one timer is ever set.
    while (self.m_timers.GetExpiredTimer(k0, k1, k2, k3))
        self.OnFetchDue();
}

void CUtcTime::OnFetchDue()
{
    std::string sError;
    StartFetch(sError); // a fetch that cannot start now is tried at the next round
}

bool CUtcTime::StartFetch(std::string& sError)
{
    std::lock_guard lock(m_fetchLock);
    if (m_bStopping || m_bFetching.load())
        return !m_bStopping;
    // The last fetch has ended: the join is immediate.
    if (m_fetchThread.IsJoinable())
        m_fetchThread.Join();
    // Set before the thread starts, because FetchOnce clears it at its end. Set afterwards, it
    // could undo that clearing and block each later fetch.
    m_bFetching.store(true);
    if (!m_fetchThread.Start("Vtp utc time", [this] { FetchOnce(); }, sError)) {
        m_bFetching.store(false);
        return false;
    }
    return true;
}

void CUtcTime::FetchOnce()
{
    if (!m_servers.empty()) {
        // The tick count picks the server: 1000 with the 14 default servers gives index 6. The
        // check for an empty list keeps the division from being by zero. Suspension is tested only
        // before the fetch, so one already under way runs to its end.
        const std::string& sServer = m_servers[Zeq::Platform::GetTickCount() % m_servers.size()];
        if (!sServer.empty() && !m_bSuspended.load()) {
            FetchFrom(sServer);
        }
    }
    m_bFetching.store(false);
}

bool CUtcTime::FetchFrom(const std::string& sServer)
{
    const sntp::CSNTPClient client(m_uiTimeoutMs, m_pfnNow);
    sntp::TNtpServerResult result;
    std::string sError;
    int64_t i64Ms = 0;
    if (!client.GetServerTime(sServer, result, sError) || !sntp::UnixMillisecondsFromNtp(result.transmit, i64Ms)) {
        return false;
    }
    // Taken only after the network call, so readers never wait for a server. Time and tick change
    // together, and a failed fetch has returned above and leaves the earlier time in use.
    std::lock_guard lock(m_lock);
    m_bValid = true;
    m_i64InternetMs = i64Ms;
    m_uiMonotonicAtFetch = Zeq::Platform::GetMonotonicMilliseconds();
    return true;
}

bool CUtcTime::IsInternetTimeValid()
{
    std::lock_guard lock(m_lock);
    return m_bValid;
}

uint32_t CUtcTime::GetUtcTime()
{
    int64_t i64Ms = 0;
    {
        std::lock_guard lock(m_lock);
        if (m_bValid) {
            const uint64_t uiNow = Zeq::Platform::GetMonotonicMilliseconds();
            // The comparison keeps the unsigned difference from wrapping to a huge value. A
            // fetched 1700000000400 ms with 600 ms elapsed gives 1700000001 seconds.
            const uint64_t uiElapsed = uiNow >= m_uiMonotonicAtFetch ? uiNow - m_uiMonotonicAtFetch : 0;
            i64Ms = m_i64InternetMs + static_cast<int64_t>(uiElapsed);
        } else {
            i64Ms = m_pfnNow();
        }
    }
    // Parts of a second are cut off, not rounded, and a time before 1970 becomes 0.
    const int64_t i64Seconds = i64Ms >= 0 ? i64Ms / 1000 : 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(i64Seconds));
}

int CUtcTime::SuspendInternetTime()
{
    if (m_iHolders.load() == 0) {
        m_bSuspended.store(true);
    }
    return ++m_iHolders;
}

int CUtcTime::ResumeInternetTime()
{
    int iHolders = m_iHolders.load();
    // The last holder ends the suspension. A call without any holder lands here too, so the count
    // stays at 0 and does not become negative.
    if (iHolders < 2) {
        m_bSuspended.store(false);
        m_iHolders.store(0);
        return 0;
    }
    m_iHolders.store(--iHolders);
    return iHolders;
}

CUtcTime& GetUtcTimeAdapter()
{
    // Built at the first call, which C++ makes thread-safe for a local static.
    static CUtcTime utcTime;
    return utcTime;
}

} // namespace Zav::Os
