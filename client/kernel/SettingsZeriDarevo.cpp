/*
 * Holds one account's settings in memory and moves them between there and the registry. Load picks
 * the account and fills the members, setters mark the shared dirty flag on a real change, and Save
 * writes back only while that flag is set. The proxy values take their own path through SaveProxy,
 * which ignores the flag. Load does not reset first, so Reset has to run before another account is
 * loaded, or values of the earlier one survive wherever a section is missing. The transport values
 * bypass members, flag and account altogether.
 */
#include "client/kernel/SettingsZeriDarevo.h"

#include <memory>
#include <vector>

#include "framework/core/FrameworkLock.h"
#include "platform/Files.h"
#include "util/PassphraseCrypt.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {

using Synchronization::CFrameworkLock;

template <typename T>
bool CSettingValue<T>::Set(const T& value)
{
    // Load calls Set while it already holds this lock, so the lock must let its own thread enter
    // again.
    CFrameworkLock lock;
    // Storing an equal value leaves the flag alone, so repeating a setting causes no registry
    // write.
    if (m_value == value)
        return false;
    m_value = value;
    m_guard.bDirty = true;
    return true;
}

// Returns a copy made under the lock, so the caller can go on using it after another thread
// changes the member.
template <typename T>
T CSettingValue<T>::Get() const
{
    CFrameworkLock lock;
    return m_value;
}

// Set and Get are defined only in this source file, so other files can link only against the types
// instantiated here. A setting of a new type needs its own line.
template class CSettingValue<bool>;
template class CSettingValue<int>;
template class CSettingValue<std::string>;

namespace {

constexpr const char* kVtpKey = "Zav";

// Readers of one section; a member keeps its value when the section is
// missing, and gets the default when only the value is.
void ReadBool(const CRegistryKey& key, const char* pszName, CSettingValue<bool>& value, bool bDefault)
{
    // Any stored number other than 0 reads as true; Save writes only 1 or 0.
    value.Set(key.GetDwordDefault(pszName, bDefault ? 1 : 0) != 0);
}

void ReadInt(const CRegistryKey& key, const char* pszName, CSettingValue<int>& value, int iDefault)
{
    // The registry holds unsigned 32-bit values, so a negative number makes a round trip: -1 is
    // stored as 4294967295 and comes back as -1.
    value.Set(static_cast<int>(key.GetDwordDefault(pszName, static_cast<uint32_t>(iDefault))));
}

void ReadText(const CRegistryKey& key, const char* pszName, CSettingValue<std::string>& value,
    const std::string& sDefault)
{
    value.Set(key.GetStringDefault(pszName, sDefault));
}

// Unlike ReadText, this keeps the member's current value when the registry value is missing.
void ReadTextIfPresent(const CRegistryKey& key, const char* pszName, CSettingValue<std::string>& value)
{
    std::string sText;
    if (key.GetString(pszName, sText))
        value.Set(sText);
}

} // namespace

CSettingsZeriDarevo& GetSettingsZeriDarevo()
{
    static CSettingsZeriDarevo settings;
    return settings;
}

CSettingsZeriDarevo::CSettingsZeriDarevo()
{
    Reset();
}

void CSettingsZeriDarevo::Reset()
{
    CFrameworkLock lock;
    // Without a path, Save and SaveProxy write nothing until a Load names an account again.
    m_sAccountKeyPath.clear();
    // Assigns the value directly instead of calling Set, so going back to defaults does not count
    // as a change. The pass phrase is not among the values reset.
    auto reset = [](auto& value) { value.m_value = value.m_default; };
    reset(m_bProxyAuthentication);
    reset(m_sProxyUsername);
    reset(m_sProxyPassword);
    reset(m_bNextTimeConnectViaVtp);
    reset(m_bVoiceMailEnabled);
    reset(m_iVoiceMailDelay);
    reset(m_bNotifyBySms);
    reset(m_sNotifyNumbers);
    reset(m_bRemotePlayback);
    reset(m_sRemotePlaybackNumbers);
    reset(m_bUseCustomWelcomeMessage);
    reset(m_sCallerIdForSMS);
    reset(m_sCallerIdForCalls);
    reset(m_sMyDisplayPicture);
    reset(m_sExpandedGroups);
    reset(m_iChatHistoryStyleSheet);
    reset(m_bShowMostUsedContactList);
    reset(m_bShowYourOutlookContacts);
    reset(m_iMaxMostUsedContactListItems);
    reset(m_iCashedBestWanNumber);
    m_guard.bDirty = false;
}

bool CSettingsZeriDarevo::IsDirty() const
{
    CFrameworkLock lock;
    return m_guard.bDirty;
}

void CSettingsZeriDarevo::ClearDirty()
{
    CFrameworkLock lock;
    m_guard.bDirty = false;
}

// Fills the members section by section; the sections are independent, so a missing one does not
// stop those after it. A refused name returns before anything is touched, leaving the earlier
// account path and values in place.
void CSettingsZeriDarevo::Load(const std::string& sUserName)
{
    CFrameworkLock lock;
    // The user name becomes a key name: it may name one key only.
    if (!Platform::IsPlainName(sUserName))
        return;
    // Stored before the key is opened, so the path names this account even if opening fails, and a
    // later Save tries the same key again.
    m_sAccountKeyPath = sUserName;
    CRegistryKey account;
    if (!account.OpenAppSubKey(m_sAccountKeyPath, true))
        return;

    CRegistryKey section;
    if (section.OpenSubKey(account, "Connection")) {
        ReadBool(section, "ProxyAuthentication", m_bProxyAuthentication, false);
        ReadText(section, "ProxyUsername", m_sProxyUsername, {});
        std::unique_ptr<uint8_t[]> pBlock;
        uint32_t uiSize = 0;
        std::string sPassword;
        // The password changes only when the block exists and decrypts under the current pass
        // phrase. A pass phrase other than the default therefore has to be set before Load.
        if (section.GetBinary("ProxyPassword", pBlock, uiSize)
            && DecryptWithPassphrase(m_sProxyPassphrase, pBlock.get(), uiSize, sPassword))
            m_sProxyPassword.Set(sPassword);
        ReadBool(section, "NextTimeConnectViaVtp", m_bNextTimeConnectViaVtp, false);
    }
    // Removed on every Load; no setting here is read from this subkey or written to it.
    account.DeleteSubKey("CallSettings");
    if (section.OpenSubKey(account, "VoiceMail")) {
        ReadBool(section, "Enabled", m_bVoiceMailEnabled, false);
        ReadInt(section, "Delay", m_iVoiceMailDelay, 25);
        ReadBool(section, "NotifyBySms", m_bNotifyBySms, false);
        ReadText(section, "NotifyNumbers", m_sNotifyNumbers, {});
        ReadBool(section, "RemotePlayback", m_bRemotePlayback, false);
        ReadText(section, "RemotePlaybackNumbers", m_sRemotePlaybackNumbers, {});
        ReadBool(section, "UseCustomWelcomeMessage", m_bUseCustomWelcomeMessage, false);
    }
    if (section.OpenSubKey(account, "CallerId")) {
        std::string sText;
        // The new name wins: when it exists, the old value is neither read nor deleted. With
        // neither present the caller id becomes empty.
        if (section.GetString("CallerIdForSMS", sText)) {
            m_sCallerIdForSMS.Set(sText);
        } else if (section.GetString("LastSelectedCallerId", sText)) {
            // The old name of the SMS caller id moves to the new one.
            section.DeleteValue("LastSelectedCallerId");
            // Written to the registry at once, because the dirty flag is cleared at the end of
            // Load and a Save would then skip it.
            section.SetString("CallerIdForSMS", sText);
            m_sCallerIdForSMS.Set(sText);
        } else {
            m_sCallerIdForSMS.Set({});
        }
        ReadText(section, "CallerIdForCalls", m_sCallerIdForCalls, {});
    }
    if (section.OpenSubKey(account, "DisplayPicture"))
        ReadTextIfPresent(section, "MyDisplayPicture", m_sMyDisplayPicture);
    if (section.OpenSubKey(account, "GroupStatus"))
        ReadTextIfPresent(section, "ExpandedGroups", m_sExpandedGroups);
    if (section.OpenSubKey(account, "Revision"))
        ReadInt(section, "ChatHistoryStyleSheet", m_iChatHistoryStyleSheet, 1);
    if (section.OpenSubKey(account, "View")) {
        ReadBool(section, "ShowMostUsedContactList", m_bShowMostUsedContactList, true);
        ReadBool(section, "ShowYourOutlookContacts", m_bShowYourOutlookContacts, false);
    }
    if (section.OpenSubKey(account, "Advanced"))
        ReadInt(section, "MaxMostUsedContactListItems", m_iMaxMostUsedContactListItems, 10);
    if (section.OpenSubKey(account, "Misc"))
        ReadInt(section, "CashedBestWanNumber", m_iCashedBestWanNumber, -1);
    // The readers go through Set and may have marked the settings dirty; values that came from the
    // registry need no writing back.
    m_guard.bDirty = false;
}

// Writes all its sections whichever member changed, since the one flag does not tell which it was.
// The members are read directly because the lock is already held.
void CSettingsZeriDarevo::Save()
{
    CFrameworkLock lock;
    if (m_sAccountKeyPath.empty() || !m_guard.bDirty)
        return;
    CRegistryKey account;
    if (!account.OpenAppSubKey(m_sAccountKeyPath, true))
        return;
    CRegistryKey section;
    auto dword = [](bool b) { return b ? 1u : 0u; };
    // Only this value of the section is written here; the proxy values beside it stay as they are
    // in the registry. A changed proxy value still sets the flag and so triggers a full Save.
    if (section.OpenSubKey(account, "Connection", true))
        section.SetDword("NextTimeConnectViaVtp", dword(m_bNextTimeConnectViaVtp.m_value));
    if (section.OpenSubKey(account, "VoiceMail", true)) {
        section.SetDword("Enabled", dword(m_bVoiceMailEnabled.m_value));
        section.SetDword("Delay", static_cast<uint32_t>(m_iVoiceMailDelay.m_value));
        section.SetDword("NotifyBySms", dword(m_bNotifyBySms.m_value));
        section.SetString("NotifyNumbers", m_sNotifyNumbers.m_value);
        section.SetDword("RemotePlayback", dword(m_bRemotePlayback.m_value));
        section.SetString("RemotePlaybackNumbers", m_sRemotePlaybackNumbers.m_value);
        section.SetDword("UseCustomWelcomeMessage", dword(m_bUseCustomWelcomeMessage.m_value));
    }
    if (section.OpenSubKey(account, "CallerId", true)) {
        section.SetString("CallerIdForSMS", m_sCallerIdForSMS.m_value);
        section.SetString("CallerIdForCalls", m_sCallerIdForCalls.m_value);
    }
    if (section.OpenSubKey(account, "DisplayPicture", true))
        section.SetString("MyDisplayPicture", m_sMyDisplayPicture.m_value);
    if (section.OpenSubKey(account, "GroupStatus", true))
        section.SetString("ExpandedGroups", m_sExpandedGroups.m_value);
    if (section.OpenSubKey(account, "Revision", true))
        section.SetDword("ChatHistoryStyleSheet", static_cast<uint32_t>(m_iChatHistoryStyleSheet.m_value));
    if (section.OpenSubKey(account, "View", true)) {
        section.SetDword("ShowMostUsedContactList", dword(m_bShowMostUsedContactList.m_value));
        section.SetDword("ShowYourOutlookContacts", dword(m_bShowYourOutlookContacts.m_value));
    }
    if (section.OpenSubKey(account, "Advanced", true))
        section.SetDword("MaxMostUsedContactListItems", static_cast<uint32_t>(m_iMaxMostUsedContactListItems.m_value));
    if (section.OpenSubKey(account, "Misc", true))
        section.SetDword("CashedBestWanNumber", static_cast<uint32_t>(m_iCashedBestWanNumber.m_value));
    m_guard.bDirty = false;
}

// Stores the proxy values whether or not the settings are dirty, and leaves the flag as it was, so
// other pending changes still wait for Save.
bool CSettingsZeriDarevo::SaveProxy()
{
    CFrameworkLock lock;
    CRegistryKey account;
    CRegistryKey section;
    std::vector<uint8_t> password;
    // The order matters: the password is encrypted before the first value is written, so a failure
    // up to this point leaves the three stored values unchanged.
    if (m_sAccountKeyPath.empty() || !account.OpenAppSubKey(m_sAccountKeyPath, true)
        || !section.OpenSubKey(account, "Connection", true)
        || !EncryptStringWithPassphrase(m_sProxyPassphrase, m_sProxyPassword.m_value, password))
        return false;
    // Stops at the first failed write; values written before it stay in the registry.
    return section.SetDword("ProxyAuthentication", m_bProxyAuthentication.m_value ? 1u : 0u)
        && section.SetString("ProxyUsername", m_sProxyUsername.m_value)
        && section.SetBinary("ProxyPassword", password.data(), static_cast<uint32_t>(password.size()));
}

// Needs no loaded account and takes no lock, as it touches no member. The subkey is opened by its
// fixed name, so each account sees the same values.
void CSettingsZeriDarevo::WriteVtpValue(const std::string& sName, const std::string& sValue)
{
    CRegistryKey key;
    if (key.OpenAppSubKey(kVtpKey, true))
        key.SetString(sName, sValue);
}

bool CSettingsZeriDarevo::ReadVtpValue(const std::string& sName, std::string& sValue)
{
    CRegistryKey key;
    // The value is looked up only once the subkey has opened.
    return key.OpenAppSubKey(kVtpKey, false) && key.GetString(sName, sValue);
}

} // namespace Zeq::Ng
