/*
 * Encrypts a password with AES-256-GCM under a random key kept in a file of its own, and decrypts
 * it again. Seal reads the key, or makes one when none can be read, and returns nonce, ciphertext
 * and tag as one blob. Open takes such a blob apart and never makes a key, since a new one could
 * not open an old blob. Whoever loses or changes the key file has to type the password again.
 */
#include "ui/dialogs/PasswordVault.h"

#include <sys/stat.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "client/kernel/WipeString.h"
#include "framework/core/ZeqBase.h"
#include "platform/FileAside.h"
#include "platform/Files.h"
#include "platform/Folders.h"

namespace Zeq::Ng {

namespace {

constexpr char kKeyFileName[] = "account.key";

using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Empty when the config folder cannot be found. ReadKey and MakeKey both refuse an empty path, so
// Seal and Open then fail.
std::string GetDefaultKeyPath()
{
    std::string sFolder;
    std::string sError;
    if (!Platform::GetFolder(Platform::EFolder::Config, sFolder, sError))
        return {};
    return sFolder + "/" + kKeyFileName;
}

// Wipes the key when it goes out of scope.
struct TKeyBuffer
{
    std::vector<uint8_t> key;
    ~TKeyBuffer() { WipeBytes(key); }
};

} // namespace

CKeyFileVault::CKeyFileVault()
    : m_sKeyPath(GetDefaultKeyPath())
{
}

CKeyFileVault::CKeyFileVault(std::string sKeyPath)
    : m_sKeyPath(std::move(sKeyPath))
{
}

// Success is judged by the size of key, so the caller must pass it empty. A file of any other
// length than kKeyBytes counts as holding no key.
bool CKeyFileVault::ReadKey(std::vector<uint8_t>& key) const
{
    if (m_sKeyPath.empty())
        return false;
    std::string sContent;
    std::string sError;
    const bool bRead = Platform::ReadWholeFile(m_sKeyPath, sContent, sError, kKeyBytes);
    if (bRead && sContent.size() == kKeyBytes)
        key.assign(sContent.begin(), sContent.end());
    WipeString(sContent);
    return key.size() == kKeyBytes;
}

// Tries to create the file, then to use a key that is already there, and only then to replace the
// file. On failure key may already hold random bytes, so callers must go by the result.
bool CKeyFileVault::MakeKey(std::vector<uint8_t>& key) const
{
    if (m_sKeyPath.empty())
        return false;
    key.assign(kKeyBytes, 0);
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        return false;
    const std::string_view content(reinterpret_cast<const char*>(key.data()), key.size());
    std::string sError;
    // A new file first, so that two programs starting together agree on one
    // key; a file that holds no key is replaced whole.
    Platform::CFileDescriptor file = Platform::OpenFile(m_sKeyPath, Platform::EOpenMode::CreateNew, sError);
    if (file.IsOpen())
        return Platform::WriteAll(file.Get(), content, sError);
    std::vector<uint8_t> existing;
    if (ReadKey(existing)) {
        // After the swap, existing holds the random bytes that were not needed, and those are
        // wiped.
        key.swap(existing);
        WipeBytes(existing);
        return true;
    }
    // What holds no key is kept for the user, never replaced unseen.
    std::string sAside;
    if (!Platform::KeepFileAside(m_sKeyPath, false, sAside)) {
        CZeqBase::GetInstance().Log("Password vault: %s holds no key and cannot be kept aside; no password is "
                                    "stored", m_sKeyPath.c_str());
        return false;
    }
    if (!sAside.empty())
        CZeqBase::GetInstance().Log("Password vault: %s held no key; it was kept as %s and a new key is made",
            m_sKeyPath.c_str(), sAside.c_str());
    // Reached only once the old content has been dealt with.
    return Platform::SaveFileAtomically(m_sKeyPath, content, sError);
}

bool CKeyFileVault::Seal(const std::string& sPassword, std::vector<uint8_t>& blob) const
{
    blob.clear();
    // Keeps the finished blob within kMaxBlobBytes, the limit Open enforces, so whatever is sealed
    // here also passes the size check there.
    if (sPassword.size() > kMaxBlobBytes - kNonceBytes - kTagBytes)
        return false;
    TKeyBuffer key;
    if (!ReadKey(key.key) && !MakeKey(key.key))
        return false;

    // For a password of 6 bytes the ciphertext starts at kNonceBytes and the tag at kNonceBytes +
    // 6. GCM adds no padding, so the lengths stay equal.
    std::vector<uint8_t> out(kNonceBytes + sPassword.size() + kTagBytes);
    // A fresh nonce for each call: GCM loses its protection if a nonce is used twice with the same
    // key.
    if (RAND_bytes(out.data(), static_cast<int>(kNonceBytes)) != 1)
        return false;
    TCipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int iLength = 0;
    // The order is fixed by GCM: the tag can be fetched only after the final step. The && chain
    // stops at the first call that fails.
    const bool bSealed = context
        && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.key.data(), out.data()) == 1
        && EVP_EncryptUpdate(context.get(), out.data() + kNonceBytes, &iLength,
               reinterpret_cast<const uint8_t*>(sPassword.data()), static_cast<int>(sPassword.size()))
            == 1
        && EVP_EncryptFinal_ex(context.get(), out.data() + kNonceBytes + iLength, &iLength) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
               out.data() + kNonceBytes + sPassword.size())
            == 1;
    if (!bSealed)
        return false;
    blob.swap(out);
    return true;
}

// Leaves sPassword untouched unless the tag matches. A blob of exactly nonce and tag is valid and
// gives an empty password.
bool CKeyFileVault::Open(const std::vector<uint8_t>& blob, std::string& sPassword) const
{
    if (blob.size() < kNonceBytes + kTagBytes || blob.size() > kMaxBlobBytes)
        return false;
    TKeyBuffer key;
    if (!ReadKey(key.key)) {
        struct stat info {};
        // A key file that does not exist is no damage and is not logged. For other cases the flag
        // limits the log to one line until a password opens again.
        if (::lstat(m_sKeyPath.c_str(), &info) == 0 && !m_bDamageLogged.exchange(true))
            CZeqBase::GetInstance().Log("Password vault: %s holds no key; the stored password cannot be read and "
                                        "must be typed again", m_sKeyPath.c_str());
        return false;
    }

    const size_t uiTextBytes = blob.size() - kNonceBytes - kTagBytes;
    std::string sText(uiTextBytes, '\0');
    std::vector<uint8_t> tag(blob.end() - kTagBytes, blob.end());
    TCipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int iLength = 0;
    // The tag has to be set before the final step, which compares it. Until that succeeds the text
    // in sText is unverified, so it is wiped on failure.
    const bool bOpened = context
        && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.key.data(), blob.data()) == 1
        && EVP_DecryptUpdate(context.get(), reinterpret_cast<uint8_t*>(sText.data()), &iLength,
               blob.data() + kNonceBytes, static_cast<int>(uiTextBytes))
            == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data())
            == 1
        && EVP_DecryptFinal_ex(context.get(), reinterpret_cast<uint8_t*>(sText.data()) + iLength, &iLength)
            == 1;
    if (!bOpened) {
        // Another key than the one that sealed it (the key file changed):
        // the key is kept, the password is asked for again.
        if (!m_bDamageLogged.exchange(true))
            CZeqBase::GetInstance().Log("Password vault: the stored password does not open with the key in %s; it "
                                        "must be typed again", m_sKeyPath.c_str());
        WipeString(sText);
        return false;
    }
    // Allows a later failure to be logged again.
    m_bDamageLogged = false;
    sPassword.swap(sText);
    return true;
}

} // namespace Zeq::Ng
