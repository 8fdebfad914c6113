/*
 * Turns texts into hexadecimal cipher texts and back under one key and vector, given at
 * construction or fetched from a reader at the first operation. Encrypt and Decrypt both call
 * LoadSettings, then take the mutex, check the lengths and run the cipher while still holding it.
 */
#include "framework/services/AesV2.h"

#include "framework/config/ConfigurationStore.h"
#include "framework/core/FrameworkLock.h"
#include "platform/TextCodec.h"
#include "util/AesTextCipher.h"
#include "util/HexText.h"

#include <algorithm>

namespace Zeq::Ng::Encryption::_Private {
namespace {

// The default stands in only for a value that is absent or not a string. A configured string of
// the wrong length is returned as it is and makes HasValidKey fail later.
std::string ReadSetting(const char* pszValueName, const char* pszDefault)
{
    Configuration::CConfigurationValue value;
    if (Configuration::CConfigurationStore::GetInstance().GetValue(
            AesImplementation::kSettingsKey, pszValueName, value)
        && value.GetType() == Configuration::CConfigurationValue::eString) {
        return value.GetString();
    }
    return pszDefault;
}

} // namespace

AesImplementation& AesImplementation::GetInstance()
{
    // The lambda is only stored here; it runs in LoadSettings, so obtaining the instance takes no
    // framework lock.
    static AesImplementation instance([] {
        Synchronization::CFrameworkLock lock;
        return std::make_pair(ReadSetting("key", kDefaultKey), ReadSetting("iv", kDefaultIv));
    });
    return instance;
}

AesImplementation::AesImplementation(std::string sKey, std::string sIv)
    : m_sKey(std::move(sKey))
    , m_sIv(std::move(sIv))
{
}

AesImplementation::AesImplementation(TSettingsReader readSettings)
    : m_readSettings(std::move(readSettings))
    , m_bLoaded(false)
{
}

void AesImplementation::LoadSettings()
{
    // Two threads may both pass this test and read the settings; the second test, under the mutex,
    // lets only one pair be stored.
    if (m_bLoaded.load())
        return;
    // Read without the own lock: the reader takes the framework lock, which
    // callers may hold while they wait for this one.
    auto [sKey, sIv] = m_readSettings();
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_bLoaded.load()) {
        m_sKey = std::move(sKey);
        m_sIv = std::move(sIv);
        m_bLoaded.store(true);
    }
    std::fill(sKey.begin(), sKey.end(), '\0');
}

AesImplementation::~AesImplementation()
{
    std::fill(m_sKey.begin(), m_sKey.end(), '\0');
}

bool AesImplementation::HasValidKey() const
{
    return m_sKey.size() == CAesTextCipher::kKeyBytes && m_sIv.size() == CAesTextCipher::kIvBytes;
}

bool AesImplementation::Encrypt(const std::string& sText, std::string& sCipher, bool bRawBytes)
{
    // Must come before the guard: LoadSettings locks the same mutex, which is not recursive.
    LoadSettings();
    std::lock_guard<std::mutex> guard(m_mutex);
    if (sText.empty() || !HasValidKey()) {
        return false;
    }
    // The trip through UTF-16 is what replaces invalid bytes: a lone E9 comes back as EF BF BD.
    const std::string sBytes = bRawBytes ? sText : Platform::Utf16ToUtf8(Platform::Utf8ToUtf16(sText));
    CAesTextCipher cipher;
    return cipher.EncryptToHex(sBytes, m_sKey, m_sIv, sCipher);
}

bool AesImplementation::Decrypt(const std::string& sCipher, std::string& sText)
{
    LoadSettings();
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<uint8_t> bytes;
    if (sCipher.empty() || !HasValidKey() || !HexToBytes(sCipher, bytes)) {
        return false;
    }
    CAesTextCipher cipher;
    // Decrypted into a local string, so that a failure leaves the caller's text alone.
    std::string sPlain;
    if (!cipher.Decrypt(bytes.data(), bytes.size(), m_sKey, m_sIv, sPlain)) {
        return false;
    }
    // Going through c_str() ends the copy at the first zero byte.
    sText.assign(sPlain.c_str());
    std::fill(sPlain.begin(), sPlain.end(), '\0');
    return true;
}

} // namespace Zeq::Ng::Encryption::_Private
