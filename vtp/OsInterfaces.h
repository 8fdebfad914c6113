#pragma once
// The operating-system adapters of the transport as its logic sees them:
// one-shot timers, the UTC clock, the persisted values, and the store the
// transport's owner gives it for those values. Each has one process-wide
// implementation in the adapters of this folder; tests put fakes in.
#include <cstdint>
#include <string>
#include <vector>

namespace Zav {

// Where the transport keeps its persisted values: text under a name. The
// owner of the transport implements it (the per-account settings).
class IVtpStorage
{
public:
    virtual void WriteValue(const std::string& sName, const std::string& sValue) = 0;
    // False when no value of that name exists.
    virtual bool ReadValue(const std::string& sName, std::string& sValue) = 0;
    virtual ~IVtpStorage() = default;
};

struct TStringPair
{
    std::string first;
    std::string second;
    bool operator==(const TStringPair&) const = default;
};

struct TAddressPort
{
    std::string sAddress;
    int iPort = 0;
    bool operator==(const TAddressPort&) const = default;
};

// A client of the one-shot timers.
class IApplicationTimers
{
public:
    virtual ~IApplicationTimers() = default;
    virtual void OnTimer(int iTimerId) = 0;
};

class IOs_ApplicationTimers
{
public:
    // Starts, or starts again, the one-shot timer of that id and client; the
    // id only needs to be unique per client.
    virtual void SetTimer(int iTimerId, unsigned uiIntervalMs, IApplicationTimers* pClient) = 0;
    virtual void KillTimer(int iTimerId, IApplicationTimers* pClient) = 0;
    virtual ~IOs_ApplicationTimers() = default;
};

class IOs_UtcTime
{
public:
    // UTC seconds since 1970 (low 32 bits), from the internet time once
    // fetched, else from the system clock.
    virtual uint32_t GetUtcTime() = 0;
    // One more holder that wants fetching paused; returns the holder count.
    virtual int SuspendInternetTime() = 0;
    // One holder less; returns the holder count.
    virtual int ResumeInternetTime() = 0;
    virtual ~IOs_UtcTime() = default;
};

class IOs_Configuration
{
public:
    // The key of the stored values' cipher; empty when it is unavailable.
    virtual std::string GetPassphrase() = 0;
    // What the client sends as its unique key: derived from the pass
    // phrase, never the pass phrase itself; empty when it is unavailable.
    virtual std::string GetUniqueKey() = 0;
    // The stored normal proxy list; empty when absent or unreadable.
    virtual void GetProxyList(std::vector<TStringPair>& list) = 0;
    // The emergency list (stored, else the built-in one), as a copy.
    virtual void GetEmergencyProxyList(std::vector<TStringPair>& list) = 0;
    virtual uint64_t GetMilliseconds() = 0;
    virtual bool GetSearchPosition(uint32_t& uiUtcTime, int& iPosition) = 0;
    virtual bool GetSetting(const std::string& sName, std::string& sValue) = 0;
    // True only for a list of at least one entry.
    virtual bool GetWellKnownServer(const std::string& sName, std::vector<TAddressPort>& list) = 0;
    // The enforced pair, once after it was set.
    virtual bool TakeEnforcedProxy(std::string& sAddress, std::string& sServiceName) = 0;
    virtual void SetProxyList(const std::vector<TStringPair>& list) = 0;
    virtual void AddEmergencyProxy(const std::string& sAddress, const std::string& sServiceName) = 0;
    virtual void SetEmergencyProxyList(const std::vector<TStringPair>& list) = 0;
    virtual void SetSearchPosition(uint32_t uiUtcTime, int iPosition) = 0;
    virtual void SetSetting(const std::string& sName, const std::string& sValue) = 0;
    virtual void SetWellKnownServer(const std::string& sName, const std::vector<TAddressPort>& list) = 0;
    virtual void SetEnforcedProxy(const std::string& sAddress, const std::string& sServiceName) = 0;
    virtual ~IOs_Configuration() = default;
};

} // namespace Zav
