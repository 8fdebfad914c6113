/*
 * Holds one account in memory and mirrors it to a section of the application profile. Construction
 * and SelectUser load from the profile; StorePassword replaces the members and writes them back.
 * The password stays sealed in m_blob, and GetPassword asks the vault to open it. Methods that
 * touch the members take m_mutex, which is not recursive: the Locked helpers expect it held and
 * must not call the locking methods.
 */
#include "ui/dialogs/AccountStore.h"

#include "client/kernel/WipeString.h"
#include "ui/dialogs/AccountInput.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {

namespace {

constexpr char kUserNameValue[] = "Username";
constexpr char kPasswordValue[] = "Password";
constexpr char kAutoLogonValue[] = "AutoLogon";
// The section's unnamed value once a password is held in the sealed form.
constexpr char kSealedMarker[] = "1";

} // namespace

AccountStore& AccountStore::GetInstance()
{
    // Constructed before the store and so destroyed after it, which the store's reference needs.
    static const CKeyFileVault vault;
    static AccountStore store(vault);
    return store;
}

std::string AccountStore::ReadLastUserName()
{
    CRegistryKey key;
    if (!key.OpenAppSubKey(GetSectionName()))
        return {};
    return key.GetStringDefault(kUserNameValue, "");
}

AccountStore::AccountStore(const IPasswordVault& vault)
    : m_vault(vault)
{
    SelectUser(ReadLastUserName());
}

AccountStore::~AccountStore()
{
    ClearPassword();
}

void AccountStore::SelectUser(const std::string& sUserName)
{
    const std::lock_guard lock(m_mutex);
    m_sUserName = CutToCharacters(sUserName, kMaxUserNameLength);
    LoadLocked();
}

void AccountStore::LoadLocked()
{
    WipeBytes(m_blob);
    m_blob.clear();
    m_bAutoLogon = false;
    CRegistryKey key;
    if (!key.OpenAppSubKey(GetSectionName()))
        return;
    uint32_t uiSize = 0;
    // The size is checked before the buffer is allocated, so an oversized value is never read and
    // counts as no password.
    if (key.GetValueSize(kPasswordValue, uiSize) && uiSize <= CKeyFileVault::kMaxBlobBytes) {
        std::vector<uint8_t> blob(uiSize);
        // Taken only if the read succeeds and the size still equals the buffer's.
        if (key.GetBinaryInto(kPasswordValue, blob.data(), uiSize) && uiSize == blob.size())
            m_blob.swap(blob);
    }
    m_bAutoLogon = key.GetDwordDefault(kAutoLogonValue, 0) == 1;
}

std::string AccountStore::GetUserName() const
{
    const std::lock_guard lock(m_mutex);
    return m_sUserName;
}

std::string AccountStore::GetPassword() const
{
    const std::lock_guard lock(m_mutex);
    std::string sPassword;
    if (!m_blob.empty() && !m_vault.Open(m_blob, sPassword))
        sPassword.clear();
    return sPassword;
}

bool AccountStore::IsAutoLogon() const
{
    const std::lock_guard lock(m_mutex);
    return m_bAutoLogon;
}

bool AccountStore::IsRemembered() const
{
    const std::lock_guard lock(m_mutex);
    return m_bRemember;
}

bool AccountStore::SetPassword(const std::string& sUserName, std::string sPassword, bool bAutoLogon)
{
    return StorePassword(sUserName, std::move(sPassword), true, bAutoLogon);
}

bool AccountStore::StorePassword(
    const std::string& sUserName, std::string sPassword, bool bRemember, bool bAutoLogon)
{
    const std::lock_guard lock(m_mutex);
    m_sUserName = CutToCharacters(sUserName, kMaxUserNameLength);
    WipeBytes(m_blob);
    m_blob.clear();
    // An empty password needs no sealing and counts as success; the empty blob then makes
    // SaveLocked delete the stored value.
    const bool bSealed = sPassword.empty() || m_vault.Seal(sPassword, m_blob);
    WipeString(sPassword);
    m_bRemember = bRemember;
    m_bAutoLogon = bAutoLogon;
    const bool bSaved = SaveLocked();
    return bSealed && bSaved;
}

bool AccountStore::SaveLocked() const
{
    CRegistryKey key;
    if (!key.OpenAppSubKey(GetSectionName(), true))
        return false;
    // The chain stops at the first write that fails.
    bool bSaved = key.SetDefaultString(kSealedMarker) && key.SetString(kUserNameValue, m_sUserName)
        && key.SetDword(kAutoLogonValue, m_bAutoLogon ? 1 : 0);
    if (m_bRemember && !m_blob.empty()) {
        // SetBinary stands left of && so that the password is written even when an earlier write
        // failed, while the result still reports that failure.
        bSaved = key.SetBinary(kPasswordValue, m_blob.data(), static_cast<uint32_t>(m_blob.size())) && bSaved;
    } else {
        // Absent already is as good as deleted.
        key.DeleteValue(kPasswordValue);
    }
    return bSaved;
}

void AccountStore::ClearPassword()
{
    const std::lock_guard lock(m_mutex);
    WipeBytes(m_blob);
    m_blob.clear();
}

} // namespace Zeq::Ng
