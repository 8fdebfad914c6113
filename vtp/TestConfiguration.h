/*
 * Provides in-memory replacements for storage, clock and configuration, so that tests can set up
 * state and then inspect it. Each getter hands out the public fields and each setter changes them,
 * so a test may either assign a field directly or go through the interface. Time stands still
 * until a test changes it. Some list and search position calls also count themselves, which shows
 * how often the code under test read or wrote. Nothing here locks.
 */
#pragma once
// Tests only: the transport's persisted values and UTC clock in memory, with
// counts of what was written and read, for the proxy lists, the PAS exchange
// and the connection control.
#include "vtp/OsInterfaces.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Zav::Testing {

// The owner's store of persisted values, in memory.
class CMemoryStorage : public IVtpStorage
{
public:
    void WriteValue(const std::string& sName, const std::string& sValue) override { values[sName] = sValue; }
    bool ReadValue(const std::string& sName, std::string& sValue) override
    {
        // A missing name returns false and leaves sValue as the caller had it, unlike a stored
        // empty string, which returns true.
        const auto found = values.find(sName);
        if (found == values.end()) {
            return false;
        }
        sValue = found->second;
        return true;
    }
    std::map<std::string, std::string> values;
};

class CTestClock : public IOs_UtcTime
{
public:
    uint32_t GetUtcTime() override { return uiNow; }
    // Returns the number of holders after the call, so the first suspend gives 1.
    int SuspendInternetTime() override { return ++iHolders; }
    int ResumeInternetTime() override
    {
        // The count stops at zero: 2 becomes 1, 1 becomes 0, and a resume without a suspend stays
        // at 0.
        iHolders = iHolders < 2 ? 0 : iHolders - 1;
        return iHolders;
    }
    uint32_t uiNow = 1000000;
    int iHolders = 0;
};

// The counters start at zero and are not reset here, so a test that looks at one step has to
// compare the values before and after it.
class CTestConfiguration : public IOs_Configuration
{
public:
    std::string GetPassphrase() override { return sPassphrase; }
    // Derived from the passphrase so that changing sPassphrase changes the key too; the default
    // "id" gives "key-of-id".
    std::string GetUniqueKey() override { return "key-of-" + sPassphrase; }
    void GetProxyList(std::vector<TStringPair>& list) override
    {
        ++iProxyListReads;
        list = proxies;
    }
    void GetEmergencyProxyList(std::vector<TStringPair>& list) override
    {
        ++iEmergencyListReads;
        list = emergencyProxies;
    }
    uint64_t GetMilliseconds() override { return uiMilliseconds; }
    bool GetSearchPosition(uint32_t& uiUtcTime, int& iPosition) override
    {
        // Until a position is set, the outputs stay untouched. The flag is needed because time 0
        // and position 0 are also values that can be stored.
        if (!bHasSearchPosition) {
            return false;
        }
        uiUtcTime = uiSearchTime;
        iPosition = iSearchPosition;
        return true;
    }
    bool GetSetting(const std::string& sName, std::string& sValue) override
    {
        const auto found = settings.find(sName);
        if (found == settings.end()) {
            return false;
        }
        sValue = found->second;
        return true;
    }
    bool GetWellKnownServer(const std::string& sName, std::vector<TAddressPort>& list) override
    {
        // An unknown name empties the list, while GetSetting leaves its output alone. A name
        // stored with an empty list also returns false, so the two cases look the same to the
        // caller.
        const auto found = servers.find(sName);
        list = found != servers.end() ? found->second : std::vector<TAddressPort>();
        return !list.empty();
    }
    bool TakeEnforcedProxy(std::string& sAddress, std::string& sServiceName) override
    {
        if (!bEnforced) {
            return false;
        }
        // Taking the proxy uses it up: a second call returns false until SetEnforcedProxy is
        // called again.
        bEnforced = false;
        sAddress = enforced.first;
        sServiceName = enforced.second;
        return true;
    }
    void SetProxyList(const std::vector<TStringPair>& list) override
    {
        ++iProxyListWrites;
        proxies = list;
    }
    void AddEmergencyProxy(const std::string& sAddress, const std::string& sServiceName) override
    {
        // Appends without looking for duplicates and without raising iEmergencyListWrites, which
        // counts only replacements of the whole list.
        emergencyProxies.push_back({sAddress, sServiceName});
    }
    void SetEmergencyProxyList(const std::vector<TStringPair>& list) override
    {
        ++iEmergencyListWrites;
        emergencyProxies = list;
    }
    void SetSearchPosition(uint32_t uiUtcTime, int iPosition) override
    {
        ++iSearchPositionWrites;
        // Set together with the values, since GetSearchPosition reports nothing without it.
        bHasSearchPosition = true;
        uiSearchTime = uiUtcTime;
        iSearchPosition = iPosition;
    }
    void SetSetting(const std::string& sName, const std::string& sValue) override { settings[sName] = sValue; }
    void SetWellKnownServer(const std::string& sName, const std::vector<TAddressPort>& list) override
    {
        servers[sName] = list;
    }
    void SetEnforcedProxy(const std::string& sAddress, const std::string& sServiceName) override
    {
        // A second call before the proxy is taken replaces the first; there is no queue.
        bEnforced = true;
        enforced = {sAddress, sServiceName};
    }

    std::string sPassphrase = "id";
    std::vector<TStringPair> proxies;
    std::vector<TStringPair> emergencyProxies;
    // Moves only when a test assigns it, and is independent of the UTC time in CTestClock.
    uint64_t uiMilliseconds = 0;
    bool bHasSearchPosition = false;
    uint32_t uiSearchTime = 0;
    int iSearchPosition = 0;
    std::map<std::string, std::string> settings;
    std::map<std::string, std::vector<TAddressPort>> servers;
    bool bEnforced = false;
    TStringPair enforced;
    int iProxyListReads = 0;
    int iEmergencyListReads = 0;
    int iProxyListWrites = 0;
    int iEmergencyListWrites = 0;
    int iSearchPositionWrites = 0;
};

} // namespace Zav::Testing
