#pragma once
// The two lists from which the connection control picks the proxy to try.
//
// CProxyList: the normal proxies, searched in passes over a window that
// starts as the first group and grows by one group at a time, at most once
// per slow-down time; the window (search position) is persisted with the
// UTC time it was set, so it survives restarts. A pause longer than the
// reset time-out starts a new pass.
//
// CEmergencyProxyList: tried when the normal list has nothing to offer; its
// last entry is held back for the release time after the last-but-one was
// first used.
//
// Both read their settings and lists from the configuration store and count
// time in seconds of the transport's UTC clock. Called under the framework
// lock by the connection control.
#include "vtp/OsInterfaces.h"
#include "vtp/PASClientMessage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Zav {

// A setting as the C library's atoi reads it (0 without digits, saturated
// at the int range); false, value untouched, when it is not set.
bool ReadIntegerSetting(IOs_Configuration& configuration, const char* pszName, int& iValue);

class CProxyList
{
public:
    static constexpr int kDefaultGroupSize = 2;
    static constexpr int kDefaultSlowDownSeconds = 14400;
    static constexpr int kDefaultResetTimeoutSeconds = 120;
    static constexpr int kMinResetTimeoutSeconds = 10;

    // Reads the persisted position (made anew at position 0 when missing)
    // and the list.
    void Init(IOs_Configuration* pConfiguration, IOs_UtcTime* pClock);
    // Takes a changed, non-empty stored list (with bResetSearchPosition the
    // pass and the position start again) and reads the settings again.
    void ReloadProxyList(bool bResetSearchPosition);
    // The next proxy of this pass. False when the pass is over: with
    // bTimeLimit the window may not grow yet, without it the list is used up.
    bool NextProxy(std::string& sAddress, std::string& sServiceName, bool& bTimeLimit);
    // The proxy handed out last passed probing: the window moves to its group.
    void MarkGood();
    // Clears the request and fills the PasInfoRequest's type, unique key and
    // the first group as failed when the good proxy lies outside it.
    void FillFailedProxies(Zeq::Ng::Connections::Zav::CPASClientMessage& request);
    // The next request starts a new pass.
    void ResetNext() { m_iNext = 0; }

    const std::vector<TStringPair>& GetEntries() const { return m_entries; }
    int GetSearchStart() const { return m_iSearchStart; }
    uint32_t GetSearchStartTime() const { return m_uiSearchStartTime; }
    int GetGroupSize() const { return m_iGroupSize; }
    int GetSlowDownSeconds() const { return m_iSlowDownSeconds; }
    int GetResetTimeoutSeconds() const { return m_iResetTimeoutSeconds; }
    int GetLastGood() const { return m_iLastGood; }

private:
    void ResetSearchPosition(uint32_t uiNow);

    int m_iNext = 0;
    int m_iLastGood = 0;
    int m_iSearchStart = 0;
    uint32_t m_uiSearchStartTime = 0;
    uint32_t m_uiLastRequestTime = 0;
    int m_iSlowDownSeconds = kDefaultSlowDownSeconds;
    int m_iGroupSize = kDefaultGroupSize;
    int m_iResetTimeoutSeconds = kDefaultResetTimeoutSeconds;
    IOs_Configuration* m_pConfiguration = nullptr;
    IOs_UtcTime* m_pClock = nullptr;
    std::vector<TStringPair> m_entries;
};

class CEmergencyProxyList
{
public:
    static constexpr int kDefaultReleaseSeconds = 604800;

    void Init(IOs_Configuration* pConfiguration, IOs_UtcTime* pClock);
    // Takes a changed, non-empty stored list (the cursor starts again) and
    // reads the release time again.
    void ReloadProxyList();
    bool NextProxy(std::string& sAddress, std::string& sServiceName);
    // An emergency or enforced proxy connected: start again from the first.
    void Reset()
    {
        m_iCursor = 0;
        m_uiHeldBackStart = 0;
    }

    const std::vector<TStringPair>& GetEntries() const { return m_entries; }
    int GetReleaseSeconds() const { return m_iReleaseSeconds; }

private:
    int m_iReleaseSeconds = kDefaultReleaseSeconds;
    int m_iCursor = 0;
    uint32_t m_uiHeldBackStart = 0;
    IOs_Configuration* m_pConfiguration = nullptr;
    IOs_UtcTime* m_pClock = nullptr;
    std::vector<TStringPair> m_entries;
};

} // namespace Zav
