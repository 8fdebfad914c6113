#pragma once
// Texts to lower-case hexadecimal AES-256-CBC cipher texts (PKCS #7 padding)
// and back, under a key of 32 and an initialisation vector of 16 printable
// characters. The process-wide instance reads both from the framework
// configuration ("encryption\aesv2" values "key" and "iv") when it first
// encrypts or decrypts, with the program's built-in texts as defaults, so
// it may be handed out before the configuration is up; cipher texts of other
// builds are readable only under the same key and vector. The framework
// context holds a pointer to it once the program plugged it in.
//
// Any thread; each instance serialises its own calls.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

namespace Zeq::Ng::Encryption {

class AesV2
{
public:
    // With bRawBytes false the text is taken as UTF-8 and what is not valid
    // UTF-8 becomes U+FFFD before it is encrypted; with true the bytes go as
    // they are. False, sCipher untouched, for an empty text or a failure.
    virtual bool Encrypt(const std::string& sText, std::string& sCipher, bool bRawBytes) = 0;
    // The bytes up to the first zero byte of the decrypted text. False,
    // sText untouched, for an empty, odd-length or non-hexadecimal cipher
    // text or one that does not decrypt.
    virtual bool Decrypt(const std::string& sCipher, std::string& sText) = 0;

protected:
    ~AesV2() = default;
};

namespace _Private {

class AesImplementation final : public AesV2
{
public:
    static constexpr const char* kSettingsKey = "encryption\\aesv2";
    static constexpr const char* kDefaultKey = "ZeriDarevoFrameworkAesV2Key#2026";
    static constexpr const char* kDefaultIv = "ZeriDarevoAesIV!";

    // Takes the framework lock on first use to read the settings.
    static AesImplementation& GetInstance();

    // A key of other than 32 or a vector of other than 16 characters makes
    // every operation fail.
    AesImplementation(std::string sKey, std::string sIv);
    // Key and vector from the reader, called once before the first operation
    // (outside the instance's own lock).
    using TSettingsReader = std::function<std::pair<std::string, std::string>()>;
    explicit AesImplementation(TSettingsReader readSettings);
    ~AesImplementation();
    AesImplementation(const AesImplementation&) = delete;
    AesImplementation& operator=(const AesImplementation&) = delete;

    bool Encrypt(const std::string& sText, std::string& sCipher, bool bRawBytes) override;
    bool Decrypt(const std::string& sCipher, std::string& sText) override;

private:
    void LoadSettings();
    bool HasValidKey() const;

    TSettingsReader m_readSettings;
    std::atomic<bool> m_bLoaded {true};
    std::mutex m_mutex;
    std::string m_sKey;
    std::string m_sIv;
};

} // namespace _Private
} // namespace Zeq::Ng::Encryption
