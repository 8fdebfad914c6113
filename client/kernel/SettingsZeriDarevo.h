#pragma once
// The settings of one account, kept in the registry below the application
// key in a subkey named after the account's user name, and the transport's
// learned values in the application key's "Zav" subkey (shared by all
// accounts). Every member access, Load, Save and Reset runs under the
// framework lock; the transport values touch only the registry.
#include <cstdint>
#include <string>

#include "vtp/OsInterfaces.h"

namespace Zeq::Ng {

// The members of one settings object share one dirty flag.
struct TSettingsGuard
{
    bool bDirty = false;
};

// One member: Set marks the settings dirty only when the value changes.
template <typename T>
class CSettingValue
{
public:
    CSettingValue(TSettingsGuard& guard, T defaultValue)
        : m_guard(guard)
        , m_default(defaultValue)
        , m_value(defaultValue)
    {
    }
    // True when the value changed.
    bool Set(const T& value);
    T Get() const;

private:
    friend class CSettingsZeriDarevo;
    TSettingsGuard& m_guard;
    const T m_default;
    T m_value;
};

// The pass phrase that stored proxy passwords were written under.
inline constexpr const char* kDefaultProxyPasswordPassphrase = "Qp7#Lw2!mZ9@xT4$vN8%";

class CSettingsZeriDarevo : public Zav::IVtpStorage
{
public:
    CSettingsZeriDarevo();

    // Under the framework lock: no account, every member to its default.
    void Reset();
    // Reads the account's sections that exist. A name that could not be a
    // single registry key name (empty, separators, "..", NUL) loads nothing.
    void Load(const std::string& sUserName);
    // Writes every member but the proxy values, only when something changed.
    void Save();
    // Writes the three proxy values as the user set them, the password
    // encrypted under the pass phrase; false without an account or when a
    // write failed.
    bool SaveProxy();
    bool IsDirty() const;
    void ClearDirty();
    const std::string& GetAccountKeyPath() const { return m_sAccountKeyPath; }

    // The pass phrase of the stored proxy password.
    void SetProxyPasswordPassphrase(const std::string& sPassphrase) { m_sProxyPassphrase = sPassphrase; }

    // The transport's values: REG_SZ in the application key's "Zav" subkey.
    void WriteVtpValue(const std::string& sName, const std::string& sValue);
    // False when the subkey or the value is missing or not text; creates nothing.
    bool ReadVtpValue(const std::string& sName, std::string& sValue);
    void WriteValue(const std::string& sName, const std::string& sValue) override { WriteVtpValue(sName, sValue); }
    bool ReadValue(const std::string& sName, std::string& sValue) override { return ReadVtpValue(sName, sValue); }

    bool GetProxyAuthentication() const { return m_bProxyAuthentication.Get(); }
    bool SetProxyAuthentication(bool b) { return m_bProxyAuthentication.Set(b); }
    std::string GetProxyUsername() const { return m_sProxyUsername.Get(); }
    bool SetProxyUsername(const std::string& s) { return m_sProxyUsername.Set(s); }
    std::string GetProxyPassword() const { return m_sProxyPassword.Get(); }
    bool SetProxyPassword(const std::string& s) { return m_sProxyPassword.Set(s); }
    bool GetNextTimeConnectViaVtp() const { return m_bNextTimeConnectViaVtp.Get(); }
    bool SetNextTimeConnectViaVtp(bool b) { return m_bNextTimeConnectViaVtp.Set(b); }
    bool GetVoiceMailEnabled() const { return m_bVoiceMailEnabled.Get(); }
    bool SetVoiceMailEnabled(bool b) { return m_bVoiceMailEnabled.Set(b); }
    int GetVoiceMailDelay() const { return m_iVoiceMailDelay.Get(); }
    bool SetVoiceMailDelay(int i) { return m_iVoiceMailDelay.Set(i); }
    bool GetNotifyBySms() const { return m_bNotifyBySms.Get(); }
    bool SetNotifyBySms(bool b) { return m_bNotifyBySms.Set(b); }
    std::string GetNotifyNumbers() const { return m_sNotifyNumbers.Get(); }
    bool SetNotifyNumbers(const std::string& s) { return m_sNotifyNumbers.Set(s); }
    bool GetRemotePlayback() const { return m_bRemotePlayback.Get(); }
    bool SetRemotePlayback(bool b) { return m_bRemotePlayback.Set(b); }
    std::string GetRemotePlaybackNumbers() const { return m_sRemotePlaybackNumbers.Get(); }
    bool SetRemotePlaybackNumbers(const std::string& s) { return m_sRemotePlaybackNumbers.Set(s); }
    bool GetUseCustomWelcomeMessage() const { return m_bUseCustomWelcomeMessage.Get(); }
    bool SetUseCustomWelcomeMessage(bool b) { return m_bUseCustomWelcomeMessage.Set(b); }
    std::string GetCallerIdForSMS() const { return m_sCallerIdForSMS.Get(); }
    bool SetCallerIdForSMS(const std::string& s) { return m_sCallerIdForSMS.Set(s); }
    std::string GetCallerIdForCalls() const { return m_sCallerIdForCalls.Get(); }
    bool SetCallerIdForCalls(const std::string& s) { return m_sCallerIdForCalls.Set(s); }
    std::string GetMyDisplayPicture() const { return m_sMyDisplayPicture.Get(); }
    bool SetMyDisplayPicture(const std::string& s) { return m_sMyDisplayPicture.Set(s); }
    std::string GetExpandedGroups() const { return m_sExpandedGroups.Get(); }
    bool SetExpandedGroups(const std::string& s) { return m_sExpandedGroups.Set(s); }
    int GetChatHistoryStyleSheet() const { return m_iChatHistoryStyleSheet.Get(); }
    bool SetChatHistoryStyleSheet(int i) { return m_iChatHistoryStyleSheet.Set(i); }
    bool GetShowMostUsedContactList() const { return m_bShowMostUsedContactList.Get(); }
    bool SetShowMostUsedContactList(bool b) { return m_bShowMostUsedContactList.Set(b); }
    bool GetShowYourOutlookContacts() const { return m_bShowYourOutlookContacts.Get(); }
    bool SetShowYourOutlookContacts(bool b) { return m_bShowYourOutlookContacts.Set(b); }
    int GetMaxMostUsedContactListItems() const { return m_iMaxMostUsedContactListItems.Get(); }
    bool SetMaxMostUsedContactListItems(int i) { return m_iMaxMostUsedContactListItems.Set(i); }
    int GetCashedBestWanNumber() const { return m_iCashedBestWanNumber.Get(); }
    bool SetCashedBestWanNumber(int i) { return m_iCashedBestWanNumber.Set(i); }

private:
    std::string m_sAccountKeyPath;
    std::string m_sProxyPassphrase = kDefaultProxyPasswordPassphrase;
    TSettingsGuard m_guard;
    CSettingValue<bool> m_bProxyAuthentication {m_guard, false};
    CSettingValue<std::string> m_sProxyUsername {m_guard, {}};
    CSettingValue<std::string> m_sProxyPassword {m_guard, {}};
    CSettingValue<bool> m_bNextTimeConnectViaVtp {m_guard, false};
    CSettingValue<bool> m_bVoiceMailEnabled {m_guard, false};
    CSettingValue<int> m_iVoiceMailDelay {m_guard, 25};
    CSettingValue<bool> m_bNotifyBySms {m_guard, false};
    CSettingValue<std::string> m_sNotifyNumbers {m_guard, {}};
    CSettingValue<bool> m_bRemotePlayback {m_guard, false};
    CSettingValue<std::string> m_sRemotePlaybackNumbers {m_guard, {}};
    CSettingValue<bool> m_bUseCustomWelcomeMessage {m_guard, false};
    CSettingValue<std::string> m_sCallerIdForSMS {m_guard, {}};
    CSettingValue<std::string> m_sCallerIdForCalls {m_guard, {}};
    CSettingValue<std::string> m_sMyDisplayPicture {m_guard, {}};
    CSettingValue<std::string> m_sExpandedGroups {m_guard, {}};
    CSettingValue<int> m_iChatHistoryStyleSheet {m_guard, 1};
    CSettingValue<bool> m_bShowMostUsedContactList {m_guard, true};
    CSettingValue<bool> m_bShowYourOutlookContacts {m_guard, false};
    CSettingValue<int> m_iMaxMostUsedContactListItems {m_guard, 10};
    CSettingValue<int> m_iCashedBestWanNumber {m_guard, -1};
};

// The process-wide settings, built on first use.
CSettingsZeriDarevo& GetSettingsZeriDarevo();

} // namespace Zeq::Ng
