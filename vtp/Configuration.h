#pragma once
// The transport's persisted values behind IOs_Configuration: proxy lists,
// search position, named settings and well-known server lists, kept as text
// through the IVtpStorage the owner of the transport hands in. Every value
// is stored encrypted (RC4 keyed with the MD5 of the install id, over the
// text and its terminating zero) and Base64-encoded:
//   "Vtp0" normal proxy list          "Vtp1" search position
//   "Vtp2" emergency proxy list       "VtpWKS_<server name>" server list
//   "VtpS_<name>" a setting, the name encrypted the same way and written in
//                 base64url without padding (safe in a key name)
// A value that is missing or does not decrypt reads as absent; without an
// install id nothing is written and everything reads as absent.
//
// Also the one-shot enforced proxy (memory only) and the transport's
// millisecond clock. Called under the framework lock, except
// GetMilliseconds, which any thread may call.
#include "platform/MillisecondClock.h"
#include "vtp/OsInterfaces.h"

#include <mutex>
#include <string>
#include <vector>

namespace Zav {
class IVtpTrace;
}

namespace Zav::Os {

// The built-in emergency proxies: address and TLS service name.
const std::vector<TStringPair>& GetBuiltInEmergencyProxies();

class CConfiguration : public IOs_Configuration
{
public:
    // sInstallIdPath: the install id's file, made on first need.
    explicit CConfiguration(std::string sInstallIdPath);

    // Not owned; null stores nothing.
    void SetStorage(IVtpStorage* pStorage) { m_pStorage = pStorage; }
    // Indented around each entry of a list read; null for none.
    void SetTrace(IVtpTrace* pTrace) { m_pTrace = pTrace; }
    // Replaces the emergency list held in memory (at first the built-in
    // one) until a stored list is read.
    void SetEmergencyProxyCache(std::vector<TStringPair> list) { m_emergencyCache = std::move(list); }
    void ClearEnforcedProxy() { m_bEnforced = false; }

    std::string GetPassphrase() override;
    std::string GetUniqueKey() override;
    void GetProxyList(std::vector<TStringPair>& list) override;
    void GetEmergencyProxyList(std::vector<TStringPair>& list) override;
    uint64_t GetMilliseconds() override;
    bool GetSearchPosition(uint32_t& uiUtcTime, int& iPosition) override;
    bool GetSetting(const std::string& sName, std::string& sValue) override;
    bool GetWellKnownServer(const std::string& sName, std::vector<TAddressPort>& list) override;
    bool TakeEnforcedProxy(std::string& sAddress, std::string& sServiceName) override;
    void SetProxyList(const std::vector<TStringPair>& list) override;
    void AddEmergencyProxy(const std::string& sAddress, const std::string& sServiceName) override;
    void SetEmergencyProxyList(const std::vector<TStringPair>& list) override;
    void SetSearchPosition(uint32_t uiUtcTime, int iPosition) override;
    void SetSetting(const std::string& sName, const std::string& sValue) override;
    void SetWellKnownServer(const std::string& sName, const std::vector<TAddressPort>& list) override;
    void SetEnforcedProxy(const std::string& sAddress, const std::string& sServiceName) override;

    // The value name of a setting; empty without an install id.
    std::string SettingValueName(const std::string& sName);

private:
    bool Encode(const std::string& sText, std::string& sEncoded);
    // False when the value is missing, empty or does not decrypt.
    bool Read(const std::string& sValueName, std::string& sText);
    void Write(const std::string& sValueName, const std::string& sText);

    std::string m_sInstallIdPath;
    std::string m_sPassphrase;
    bool m_bInstallIdFailureLogged = false;
    IVtpStorage* m_pStorage = nullptr;
    IVtpTrace* m_pTrace = nullptr;
    std::vector<TStringPair> m_emergencyCache;
    bool m_bEnforced = false;
    std::string m_sEnforcedAddress;
    std::string m_sEnforcedServiceName;
    std::mutex m_clockLock;
    Zeq::Platform::CMillisecondClock m_clock;
};

// The process-wide instance, its install id in the configuration folder.
CConfiguration& GetConfiguration();

} // namespace Zav::Os
