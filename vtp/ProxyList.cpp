/*
 * Picks which proxy to try next and remembers, in the configuration store, how far the search has
 * got. In the normal list, NextProxy walks a cursor through a window of entries and widens it by a
 * group once the slow-down time is over; MarkGood then places the window by the entry handed out
 * last, and FillFailedProxies uses that same result for its report. The emergency list has its own
 * cursor and a start time for holding back its last entry. Init must come first in both classes,
 * because the other methods use the configuration and clock pointers it stores.
 */
#include "vtp/ProxyList.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Zav {

using Zeq::Ng::Connections::Zav::CPASClientMessage;

// Clamping before the cast matters where long is wider than int: 99999999999 becomes 2147483647,
// while a bare cast would typically keep the low 32 bits, 1215752191.
bool ReadIntegerSetting(IOs_Configuration& configuration, const char* pszName, int& iValue)
{
    std::string sText;
    if (!configuration.GetSetting(pszName, sText)) {
        return false;
    }
    const long lValue = std::strtol(sText.c_str(), nullptr, 10);
    iValue = static_cast<int>(std::clamp<long>(lValue, INT_MIN, INT_MAX));
    return true;
}

// ---- normal proxies

void CProxyList::Init(IOs_Configuration* pConfiguration, IOs_UtcTime* pClock)
{
    m_pConfiguration = pConfiguration;
    m_pClock = pClock;
    m_iNext = 0;
    m_iLastGood = 0;
    m_uiLastRequestTime = m_pClock->GetUtcTime();
    // Without a stored position the slow-down time starts counting now, so a first run stays
    // within the first group until it has passed.
    if (!m_pConfiguration->GetSearchPosition(m_uiSearchStartTime, m_iSearchStart)) {
        ResetSearchPosition(m_pClock->GetUtcTime());
    }
    // The first load always differs from the empty m_entries, so passing true here would overwrite
    // the position just read from the store.
    ReloadProxyList(false);
}

void CProxyList::ResetSearchPosition(uint32_t uiNow)
{
    m_iSearchStart = 0;
    m_uiSearchStartTime = uiNow;
    m_pConfiguration->SetSearchPosition(m_uiSearchStartTime, 0);
}

void CProxyList::ReloadProxyList(bool bResetSearchPosition)
{
    std::vector<TStringPair> entries;
    m_pConfiguration->GetProxyList(entries);
    // An empty stored list never replaces a usable one, and an identical one leaves the running
    // pass alone.
    if (!entries.empty() && entries != m_entries) {
        if (bResetSearchPosition) {
            m_iNext = 0;
            ResetSearchPosition(m_pClock->GetUtcTime());
        }
        m_entries = std::move(entries);
    }
    // A group below one would never end a window; times below zero mean none.
    m_iGroupSize = kDefaultGroupSize;
    ReadIntegerSetting(*m_pConfiguration, "Proxy_GroupSize", m_iGroupSize);
    m_iGroupSize = std::max(m_iGroupSize, 1);
    m_iSlowDownSeconds = kDefaultSlowDownSeconds;
    ReadIntegerSetting(*m_pConfiguration, "Proxy_SlowDownTimeSeconds", m_iSlowDownSeconds);
    m_iSlowDownSeconds = std::max(m_iSlowDownSeconds, 0);
    m_iResetTimeoutSeconds = kDefaultResetTimeoutSeconds;
    ReadIntegerSetting(*m_pConfiguration, "Proxy_ResetSearchPositionTimeoutSeconds", m_iResetTimeoutSeconds);
    m_iResetTimeoutSeconds = std::max(m_iResetTimeoutSeconds, kMinResetTimeoutSeconds);
}

bool CProxyList::NextProxy(std::string& sAddress, std::string& sServiceName, bool& bTimeLimit)
{
    bTimeLimit = false;
    const auto iCount = static_cast<int>(m_entries.size());
    if (iCount == 0) {
        return false;
    }
    const uint32_t uiNow = m_pClock->GetUtcTime();
    // With the default of 120 seconds, a pause of exactly 120 continues the pass and 121 starts
    // again at entry 0.
    if (uiNow > m_uiLastRequestTime + static_cast<uint32_t>(m_iResetTimeoutSeconds)) {
        m_iNext = 0;
    }
    m_uiLastRequestTime = uiNow;
    // Also catches a cursor left beyond the end when a shorter list was taken without a reset.
    if (m_iNext >= iCount) {
        return false;
    }
    sAddress = m_entries[m_iNext].first;
    sServiceName = m_entries[m_iNext].second;
    ++m_iNext;
    // m_iNext already counts the entry just picked. With start 0 and group size 2, entries 0 and 1
    // pass here, and the third request (m_iNext 3) goes on to the time check.
    if (m_iNext <= m_iSearchStart + m_iGroupSize) {
        return true;
    }
    // The signed difference keeps the window closed when the clock has been set back: start 1000
    // and now 990 give -10, where an unsigned difference would be huge and let the window grow.
    if (static_cast<int32_t>(uiNow - m_uiSearchStartTime) < m_iSlowDownSeconds) {
        bTimeLimit = true;
        m_iNext = 0;
        return false;
    }
    m_uiSearchStartTime = uiNow;
    // The growth is stored even if this pass ends here. With 3 entries and group size 2, the third
    // request moves the start to 2 but returns false, as m_iNext is already 3; the next pass then
    // reaches entry 2.
    m_iSearchStart = std::min(m_iSearchStart + m_iGroupSize, iCount);
    m_pConfiguration->SetSearchPosition(uiNow, m_iSearchStart);
    return m_iNext < iCount;
}

// Relies on m_iNext still being one past the entry handed out, so it has to run before ResetNext
// or another NextProxy.
void CProxyList::MarkGood()
{
    m_iLastGood = m_iNext - 1;
    const auto iCount = static_cast<int>(m_entries.size());
    for (int g = 0; g < iCount; g += m_iGroupSize) {
        // The upper bound is inclusive and the lowest matching group wins: with group size 2,
        // index 2 gives start 0, index 4 gives 2 and index 5 gives 4.
        if (g <= m_iLastGood && m_iLastGood <= g + m_iGroupSize) {
            m_iSearchStart = g;
            m_uiSearchStartTime = m_pClock->GetUtcTime();
            break;
        }
    }
    m_iNext = 0;
    m_pConfiguration->SetSearchPosition(m_uiSearchStartTime, m_iSearchStart);
}

void CProxyList::FillFailedProxies(CPASClientMessage& request)
{
    request.Clear();
    request.SetMessageType(CPASClientMessage::CMessageType::PasInfoRequest);
    request.clientInfo.sUniqueKey.Set(m_pConfiguration->GetUniqueKey());
    request.clientInfo.SetPresent(true);
    // An index of at least the group size means that the good proxy came after the whole first
    // group, so those entries are the ones reported.
    if (m_iLastGood >= m_iGroupSize) {
        // A reloaded, shorter list may no longer hold the whole first group.
        const int iReported = std::min(m_iGroupSize, static_cast<int>(m_entries.size()));
        for (int k = 0; k < iReported; ++k) {
            auto& failed = request.proxyFailedInfo.GetElement(static_cast<uint32_t>(k));
            failed.sAddress.Set(m_entries[k].first);
            failed.sServiceName.Set(m_entries[k].second);
        }
    }
}

// ---- emergency proxies

void CEmergencyProxyList::Init(IOs_Configuration* pConfiguration, IOs_UtcTime* pClock)
{
    m_pConfiguration = pConfiguration;
    m_pClock = pClock;
    ReloadProxyList();
}

void CEmergencyProxyList::ReloadProxyList()
{
    std::vector<TStringPair> entries;
    m_pConfiguration->GetEmergencyProxyList(entries);
    // The cursor is an index into the old list, so it goes back to 0 together with the swap.
    if (!entries.empty() && entries != m_entries) {
        m_iCursor = 0;
        m_entries = std::move(entries);
    }
    m_iReleaseSeconds = kDefaultReleaseSeconds;
    ReadIntegerSetting(*m_pConfiguration, "Proxy_LastEmergencyProxyReleaseTimeSeconds", m_iReleaseSeconds);
    m_iReleaseSeconds = std::max(m_iReleaseSeconds, 0);
}

bool CEmergencyProxyList::NextProxy(std::string& sAddress, std::string& sServiceName)
{
    const auto iCount = static_cast<int>(m_entries.size());
    if (iCount == 0) {
        return false;
    }
    const uint32_t uiNow = m_pClock->GetUtcTime();
    const int i = m_iCursor;
    if (i < iCount - 1) {
        sAddress = m_entries[i].first;
        sServiceName = m_entries[i].second;
        // Only the first use of the last-but-one entry starts the release time; later rounds find
        // it non-zero and do not prolong the wait.
        if (i == iCount - 2 && m_uiHeldBackStart == 0) {
            m_uiHeldBackStart = uiNow;
        }
        m_iCursor = i + 1;
        return true;
    }
    if (i == iCount - 1) {
        // While the last entry is held back, this ends the round and the next call starts again at
        // entry 0. Once it is released the cursor stays on it, so further calls keep returning it
        // until Reset or a changed list. A single entry comes straight here with a start of 0,
        // which any present-day UTC time exceeds by far more than the default release time.
        if (uiNow < m_uiHeldBackStart + static_cast<uint32_t>(m_iReleaseSeconds)) {
            m_iCursor = 0;
            return false;
        }
        sAddress = m_entries[i].first;
        sServiceName = m_entries[i].second;
        return true;
    }
    m_iCursor = 0;
    return false;
}

} // namespace Zav
