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
    m_stop.Reset();
    return m_thread.Start("Vtp utc time", [this] { Run(); }, sError);
}

void CUtcTime::Stop()
{
    if (m_thread.IsJoinable()) {
        m_stop.Set();
        m_thread.Join();
    }
}

void CUtcTime::Run()
{
    for (;;) {
        if (!m_servers.empty()) {
            const std::string& sServer = m_servers[Zeq::Platform::GetTickCount() % m_servers.size()];
            if (!sServer.empty() && !m_bSuspended.load()) {
                FetchFrom(sServer);
            }
        }
        if (m_stop.Wait(kFetchIntervalMs)) {
            return;
        }
    }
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
            const uint64_t uiElapsed = uiNow >= m_uiMonotonicAtFetch ? uiNow - m_uiMonotonicAtFetch : 0;
            i64Ms = m_i64InternetMs + static_cast<int64_t>(uiElapsed);
        } else {
            i64Ms = m_pfnNow();
        }
    }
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
    static CUtcTime utcTime;
    return utcTime;
}

} // namespace Zav::Os
