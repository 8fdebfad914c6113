#pragma once
// Turns the account's password into a blob that may be stored in the
// profile, and back. The key-file vault seals it with AES-256-GCM under a
// random key kept in a 0600 file of the user's config folder: it keeps the
// password from anyone who reads the profile alone, not from the same user,
// who can read the key file too. Any thread may call.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {

class IPasswordVault
{
public:
    virtual ~IPasswordVault() = default;
    // False, and no blob, when the password cannot be sealed.
    virtual bool Seal(const std::string& sPassword, std::vector<uint8_t>& blob) const = 0;
    // False, and sPassword untouched, for a blob that was not sealed under
    // the current key or was changed since.
    virtual bool Open(const std::vector<uint8_t>& blob, std::string& sPassword) const = 0;
};

class CKeyFileVault : public IPasswordVault
{
public:
    static constexpr size_t kKeyBytes = 32;
    static constexpr size_t kNonceBytes = 12;
    static constexpr size_t kTagBytes = 16;
    // Longer blobs are refused unread.
    static constexpr size_t kMaxBlobBytes = 4096;

    // The key file in the config folder.
    CKeyFileVault();
    explicit CKeyFileVault(std::string sKeyPath);

    // A missing key file, or one that holds no key, is replaced by a new
    // random key: a password sealed under the old one was unreadable anyway.
    bool Seal(const std::string& sPassword, std::vector<uint8_t>& blob) const override;
    bool Open(const std::vector<uint8_t>& blob, std::string& sPassword) const override;

    const std::string& GetKeyPath() const { return m_sKeyPath; }

private:
    bool ReadKey(std::vector<uint8_t>& key) const;
    bool MakeKey(std::vector<uint8_t>& key) const;

    std::string m_sKeyPath;
    // A key file that holds no key, or not the key that sealed the password,
    // is logged once, until a password opens again.
    mutable std::atomic<bool> m_bDamageLogged {false};
};

} // namespace Zeq::Ng
