/*
 * Turns the transport's lists, settings and search position into encrypted text for the storage
 * handed in, and back again. A getter goes through Read, which fetches and decrypts, and then
 * through a parser where the value has structure; a setter formats and goes through Write. Both
 * directions need the passphrase, which is loaded from the install id file on first use and then
 * kept in memory. SetStorage has to come first for anything to persist. The enforced proxy and the
 * clock never touch the storage.
 */
#include "vtp/Configuration.h"

#include "framework/core/ZeqBase.h"
#include "util/PassphraseCrypt.h"
#include "vtp/InstallId.h"
#include "vtp/PersistedLists.h"

#include <algorithm>

namespace Zav::Os {
namespace {

constexpr const char* kProxyList = "Vtp0";
constexpr const char* kSearchPosition = "Vtp1";
constexpr const char* kEmergencyList = "Vtp2";

// Standard Base64 to base64url without padding.
std::string ToBase64Url(std::string sBase64)
{
    // The padding can go because the result serves as a value name and is not decoded here. A name
    // of 15 characters plus its zero is 16 bytes, so 24 Base64 characters ending in two '='; 22
    // remain.
    sBase64.erase(std::remove(sBase64.begin(), sBase64.end(), '='), sBase64.end());
    std::replace(sBase64.begin(), sBase64.end(), '+', '-');
    std::replace(sBase64.begin(), sBase64.end(), '/', '_');
    return sBase64;
}

} // namespace

const std::vector<TStringPair>& GetBuiltInEmergencyProxies()
{
    // Placeholders from the documentation ranges (RFC 5737) until the service
    // names its own; the installation's settings replace them.
    static const std::vector<TStringPair> list = {
        {"192.0.2.10", "www.wikipedia.org"},
        {"192.0.2.11", "www.debian.org"},
        {"198.51.100.12", "www.kernel.org"},
        {"198.51.100.13", "www.mozilla.org"},
        {"203.0.113.14", "www.gnu.org"},
    };
    return list;
}

CConfiguration::CConfiguration(std::string sInstallIdPath)
    : m_sInstallIdPath(std::move(sInstallIdPath))
    , m_emergencyCache(GetBuiltInEmergencyProxies())
{
}

std::string CConfiguration::GetPassphrase()
{
    // Only a success is kept, so after a failure each call tries the file again.
    if (m_sPassphrase.empty()) {
        std::string sId;
        std::string sError;
        if (!m_sInstallIdPath.empty() && LoadOrCreateInstallId(m_sInstallIdPath, sId, sError)) {
            m_sPassphrase = sId;
        } else if (!m_sInstallIdPath.empty() && !m_bInstallIdFailureLogged) {
            // The transport's stored values stay unread until the file is mended.
            Zeq::Ng::CZeqBase::GetInstance().Log("VTP install id: %s", sError.c_str());
            // Reads and writes all repeat the attempt; the flag keeps the log to one line per
            // object.
            m_bInstallIdFailureLogged = true;
        }
    }
    return m_sPassphrase;
}

std::string CConfiguration::GetUniqueKey()
{
    const std::string sPassphrase = GetPassphrase();
    return sPassphrase.empty() ? std::string() : UniqueKeyOf(sPassphrase);
}

bool CConfiguration::Encode(const std::string& sText, std::string& sEncoded)
{
    const std::string sPassphrase = GetPassphrase();
    return !sPassphrase.empty() && Zeq::Ng::EncryptStringToBase64WithPassphrase(sPassphrase, sText, sEncoded);
}

bool CConfiguration::Read(const std::string& sValueName, std::string& sText)
{
    std::string sStored;
    // An empty value counts as missing, which SetSearchPosition relies on to cancel a position.
    if (m_pStorage == nullptr || !m_pStorage->ReadValue(sValueName, sStored) || sStored.empty()) {
        return false;
    }
    const std::string sPassphrase = GetPassphrase();
    return !sPassphrase.empty() && Zeq::Ng::DecryptBase64WithPassphrase(sPassphrase, sStored, sText);
}

void CConfiguration::Write(const std::string& sValueName, const std::string& sText)
{
    std::string sEncoded;
    // When encoding fails, the value stored earlier stays as it is.
    if (m_pStorage != nullptr && Encode(sText, sEncoded)) {
        m_pStorage->WriteValue(sValueName, sEncoded);
    }
}

std::string CConfiguration::SettingValueName(const std::string& sName)
{
    std::string sEncoded;
    // GetSetting finds a value again only because a name encrypts to the same text each time under
    // one install id; a random salt would make stored settings unreachable.
    return Encode(sName, sEncoded) ? "VtpS_" + ToBase64Url(sEncoded) : std::string();
}

void CConfiguration::GetProxyList(std::vector<TStringPair>& list)
{
    std::string sText;
    list = Read(kProxyList, sText) ? ParsePairList(sText, m_pTrace) : std::vector<TStringPair>();
}

void CConfiguration::GetEmergencyProxyList(std::vector<TStringPair>& list)
{
    std::string sText;
    // A stored list replaces the cache even when it is empty; the cache answers alone only when
    // nothing readable is stored.
    if (Read(kEmergencyList, sText)) {
        m_emergencyCache = ParsePairList(sText, m_pTrace);
    }
    list = m_emergencyCache;
}

uint64_t CConfiguration::GetMilliseconds()
{
    // Guards the clock alone; the other members rely on the framework lock.
    std::lock_guard lock(m_clockLock);
    return m_clock.Now();
}

bool CConfiguration::GetSearchPosition(uint32_t& uiUtcTime, int& iPosition)
{
    std::string sText;
    return Read(kSearchPosition, sText) && ParseSearchPosition(sText, uiUtcTime, iPosition);
}

bool CConfiguration::GetSetting(const std::string& sName, std::string& sValue)
{
    const std::string sValueName = SettingValueName(sName);
    return !sValueName.empty() && Read(sValueName, sValue);
}

bool CConfiguration::GetWellKnownServer(const std::string& sName, std::vector<TAddressPort>& list)
{
    std::string sText;
    list = Read("VtpWKS_" + sName, sText) ? ParseAddressList(sText, m_pTrace) : std::vector<TAddressPort>();
    return !list.empty();
}

bool CConfiguration::TakeEnforcedProxy(std::string& sAddress, std::string& sServiceName)
{
    if (!m_bEnforced) {
        return false;
    }
    // From here a second call returns false and leaves both outputs untouched.
    m_bEnforced = false;
    sAddress = m_sEnforcedAddress;
    sServiceName = m_sEnforcedServiceName;
    return true;
}

void CConfiguration::SetProxyList(const std::vector<TStringPair>& list)
{
    Write(kProxyList, FormatPairList(list));
}

void CConfiguration::AddEmergencyProxy(const std::string& sAddress, const std::string& sServiceName)
{
    // Matches on the address alone. A known address gets its new service name in memory only,
    // while a new one has the whole cache written.
    for (TStringPair& entry : m_emergencyCache) {
        if (entry.first == sAddress) {
            entry.second = sServiceName;
            return;
        }
    }
    m_emergencyCache.push_back({sAddress, sServiceName});
    SetEmergencyProxyList(m_emergencyCache);
}

void CConfiguration::SetEmergencyProxyList(const std::vector<TStringPair>& list)
{
    // The cache is not changed here; it takes over the stored list at the next
    // GetEmergencyProxyList.
    Write(kEmergencyList, FormatPairList(list));
}

void CConfiguration::SetSearchPosition(uint32_t uiUtcTime, int iPosition)
{
    std::string sEncoded;
    if (m_pStorage == nullptr) {
        return;
    }
    // Without a key the old position must not stay: an empty text reads as none.
    if (!Encode(FormatSearchPosition(uiUtcTime, iPosition), sEncoded)) {
        sEncoded.clear();
    }
    // Calls the storage directly because Write would leave the old position in place when encoding
    // fails.
    m_pStorage->WriteValue(kSearchPosition, sEncoded);
}

void CConfiguration::SetSetting(const std::string& sName, const std::string& sValue)
{
    const std::string sValueName = SettingValueName(sName);
    if (!sValueName.empty()) {
        Write(sValueName, sValue);
    }
}

void CConfiguration::SetWellKnownServer(const std::string& sName, const std::vector<TAddressPort>& list)
{
    Write("VtpWKS_" + sName, FormatAddressList(list));
}

void CConfiguration::SetEnforcedProxy(const std::string& sAddress, const std::string& sServiceName)
{
    m_bEnforced = true;
    m_sEnforcedAddress = sAddress;
    m_sEnforcedServiceName = sServiceName;
}

CConfiguration& GetConfiguration()
{
    // Built once, on the first call, even if several threads arrive together. With an empty path
    // GetPassphrase stays empty and logs nothing.
    static CConfiguration configuration([] {
        std::string sError;
        return GetInstallIdPath(sError);
    }());
    return configuration;
}

} // namespace Zav::Os
