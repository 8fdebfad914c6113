#pragma once
// The one stored account of the application profile's section "Accounts":
// user name, password blob (sealed by a password vault) and the automatic
// log-on flag. The kernel reads it through IAccountStore once it is
// installed. The password is written to the profile only when the user asked
// to remember it; otherwise it lives, sealed, in memory for this run. It is
// unsealed anew on every call; no clear-text copy is held.
// Any thread may call (the kernel reads while the windows write).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/kernel/AccountStore.h"
#include "ui/dialogs/PasswordVault.h"

namespace Zeq::Ng {

class AccountStore : public IAccountStore
{
public:
    static constexpr size_t kMaxUserNameLength = 39;
    // The log-on page's history of user names.
    static constexpr char kUserNameHistorySection[] = "Usernames";
    static constexpr char kUserNameHistoryPrefix[] = "Name";

    // The process-wide store, over the key-file vault.
    static AccountStore& GetInstance();
    static const char* GetSectionName() { return "Accounts"; }
    // "Username" of the section, empty when absent.
    static std::string ReadLastUserName();

    // Selects the last stored user name. The vault outlives the store.
    explicit AccountStore(const IPasswordVault& vault);
    ~AccountStore() override;
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    // The name, cut to 39 characters, becomes the user name; the stored
    // password and flag are read again. Nothing is written.
    void SelectUser(const std::string& sUserName);

    std::string GetUserName() const override;
    // Empty when no password is held or it does not unseal.
    std::string GetPassword() const override;
    bool IsAutoLogon() const;
    // The password is kept in the profile, not only for this run.
    bool IsRemembered() const;

    // Stores the account with "remember" set.
    bool SetPassword(const std::string& sUserName, std::string sPassword, bool bAutoLogon);
    // Replaces the whole account and saves it; the clear text is wiped. A
    // password that cannot be sealed leaves none held; the name and the
    // flags are saved all the same (false is returned).
    bool StorePassword(const std::string& sUserName, std::string sPassword, bool bRemember, bool bAutoLogon);
    void ClearPassword();

private:
    bool SaveLocked() const;
    void LoadLocked();

    const IPasswordVault& m_vault;
    mutable std::mutex m_mutex;
    std::string m_sUserName;
    std::vector<uint8_t> m_blob;
    bool m_bRemember = true;
    bool m_bAutoLogon = true;
};

} // namespace Zeq::Ng
