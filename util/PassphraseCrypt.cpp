/*
 * Encrypts and decrypts short values through one path: DeriveKey turns the pass phrase into a key,
 * and ApplyKey runs RC4 over the buffer. RC4 combines data and key stream by XOR, so the same
 * operation serves both directions, and the encrypt and decrypt functions differ only in how they
 * treat text, copies and lengths. CPassphraseCipher keeps the derived key between calls; the other
 * functions derive it each time. The remaining functions open the user's key container, create its
 * keys and convert bytes to text forms.
 */
#include "util/PassphraseCrypt.h"

#include "util/HexText.h"
#include "util/KeyBlob.h"
#include "util/KeyContainer.h"
#include "util/Rc4Key.h"
#include "util/SecureRandom.h"
#include "util/base64/Base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace Zeq::Ng {

namespace {

constexpr int kUserKeyBits = 1024;

// The key is assigned only after the digest has succeeded, so on failure the caller's vector stays
// as it was. An MD5 digest gives 16 key bytes.
bool DeriveKey(std::string_view sPassphrase, std::vector<uint8_t>& key)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int uiDigest = 0;
    if (EVP_Digest(sPassphrase.data(), sPassphrase.size(), digest, &uiDigest, EVP_md5(), nullptr) != 1)
        return false;
    key.assign(digest, digest + uiDigest);
    return true;
}

// One final operation: the whole buffer from the start of the key stream.
bool ApplyKey(const std::vector<uint8_t>& key, uint8_t* pBuffer, size_t uiLength)
{
    // A new cipher object for each call puts the key stream back at its start; without that,
    // decrypting would not line up with encrypting.
    CRc4Key rc4;
    return rc4.SetKey(key.data(), key.size()) && rc4.Apply(pBuffer, uiLength);
}

bool ApplyPassphrase(std::string_view sPassphrase, uint8_t* pBuffer, size_t uiLength)
{
    std::vector<uint8_t> key;
    bool bOk = DeriveKey(sPassphrase, key) && ApplyKey(key, pBuffer, uiLength);
    std::fill(key.begin(), key.end(), 0);
    return bOk;
}

bool CopyAndApply(
    std::string_view sPassphrase, const uint8_t* pData, size_t uiLength, std::vector<uint8_t>& out)
{
    // Works on a copy, so the input is not changed, and out may even be the vector that pData
    // points into. On failure out is emptied rather than left with old bytes.
    std::vector<uint8_t> buffer(pData, pData + uiLength);
    if (!ApplyPassphrase(sPassphrase, buffer.data(), buffer.size())) {
        out.clear();
        return false;
    }
    out = std::move(buffer);
    return true;
}

} // namespace

bool EncryptStringWithPassphrase(
    std::string_view sPassphrase, std::string_view sText, std::vector<uint8_t>& out)
{
    // A string_view need not end in a zero, so the copy supplies one, and size() + 1 takes it into
    // the ciphertext: "hello" gives 6 bytes and an empty text gives 1.
    std::string sWithZero(sText);
    return CopyAndApply(
        sPassphrase, reinterpret_cast<const uint8_t*>(sWithZero.c_str()), sWithZero.size() + 1, out);
}

bool EncryptBufferWithPassphrase(
    std::string_view sPassphrase, const uint8_t* pData, size_t uiLength, std::vector<uint8_t>& out)
{
    return CopyAndApply(sPassphrase, pData, uiLength, out);
}

bool EncryptInPlaceWithPassphrase(std::string_view sPassphrase, uint8_t* pBuffer, size_t uiLength)
{
    return ApplyPassphrase(sPassphrase, pBuffer, uiLength);
}

bool DecryptWithPassphrase(
    std::string_view sPassphrase, const uint8_t* pData, size_t uiLength, std::string& sText)
{
    std::vector<uint8_t> plain;
    if (!CopyAndApply(sPassphrase, pData, uiLength, plain))
        return false;
    // Without a zero in the plain bytes, the whole buffer becomes the text. sText is not touched
    // when decryption fails.
    sText.assign(plain.begin(), std::find(plain.begin(), plain.end(), uint8_t(0)));
    std::fill(plain.begin(), plain.end(), 0);
    return true;
}

bool DecryptBufferWithPassphrase(
    std::string_view sPassphrase, const uint8_t* pData, size_t uiLength, std::vector<uint8_t>& out)
{
    return CopyAndApply(sPassphrase, pData, uiLength, out);
}

// The length comes back as it went in, since RC4 output is as long as its input.
bool DecryptInPlaceWithPassphrase(std::string_view sPassphrase, uint8_t* pBuffer, size_t& uiLength)
{
    return ApplyPassphrase(sPassphrase, pBuffer, uiLength);
}

bool EncryptStringToBase64WithPassphrase(
    std::string_view sPassphrase, std::string_view sText, std::string& sOut)
{
    std::vector<uint8_t> cipher;
    if (!EncryptStringWithPassphrase(sPassphrase, sText, cipher))
        return false;
    BytesToBase64(cipher.data(), cipher.size(), sOut);
    return true;
}

bool DecryptBase64WithPassphrase(std::string_view sPassphrase, std::string_view sBase64, std::string& sText)
{
    std::vector<uint8_t> cipher;
    // Text that is not Base64 stops here, before any decryption, and leaves sText as it was.
    return Base64ToBytes(sBase64, cipher)
        && DecryptWithPassphrase(sPassphrase, cipher.data(), cipher.size(), sText);
}

bool AcquireDefaultContext(CKeyContainer& container, uint32_t& uiError)
{
    if (container.Open("", false, uiError))
        return true;
    // Only the error for a missing container leads to creation. Any other failure is returned with
    // its number, so a container that exists but cannot be opened is not answered with a new one.
    return uiError == kNteBadKeyset && container.Open("", true, uiError);
}

bool EnsureUserKeys()
{
    CKeyContainer container;
    uint32_t uiError = 0;
    if (!AcquireDefaultContext(container, uiError))
        return false;
    CRsaKey key;
    // The signature key comes first; if it fails, the key-exchange key is not tried. The same key
    // object receives both, as only their existence matters here.
    return container.GetOrCreateUserKey(EKeySpec::Signature, kUserKeyBits, key, uiError)
        && container.GetOrCreateUserKey(EKeySpec::KeyExchange, kUserKeyBits, key, uiError);
}

void BytesToHexWithSeparator(const uint8_t* pData, size_t uiLength, char cSeparator, std::string& sOut)
{
    sOut.clear();
    // Two digits and a separator for each byte. The separator after the last one makes the length
    // exactly three times the byte count, which HexWithSeparatorToBytes relies on.
    sOut.reserve(uiLength * 3);
    for (size_t i = 0; i < uiLength; ++i) {
        AppendHex(sOut, pData + i, 1);
        sOut += cSeparator;
    }
}

bool HexWithSeparatorToBytes(std::string_view sText, std::string_view sSeparators, std::vector<uint8_t>& out)
{
    // The expected count comes from the text length alone: "0a:ff:" has 6 characters and so must
    // give 2 bytes, while "0a:ff" has 5, allows 1 and fails at its second token.
    const size_t uiExpected = sText.size() / 3;
    out.clear();
    size_t uiPos = 0;
    while (uiPos < sText.size()) {
        // Tokens between separators; empty tokens are skipped.
        size_t uiStart = sText.find_first_not_of(sSeparators, uiPos);
        if (uiStart == std::string_view::npos)
            break;
        size_t uiEnd = sText.find_first_of(sSeparators, uiStart);
        if (uiEnd == std::string_view::npos)
            uiEnd = sText.size();
        std::string_view sToken = sText.substr(uiStart, uiEnd - uiStart);
        // Like "%02x": one or two leading hex digits, the rest is ignored.
        int iHigh = HexDigitValue(sToken[0]);
        // -1 marks a second character that is absent or not a hex digit; the first digit then
        // stands alone, so "a" gives 10, just as "0a" does.
        int iLow = sToken.size() > 1 ? HexDigitValue(sToken[1]) : -1;
        // The count is tested before the push, so out never grows past the expected number.
        if (iHigh < 0 || out.size() == uiExpected) {
            out.clear();
            return false;
        }
        out.push_back(static_cast<uint8_t>(iLow < 0 ? iHigh : iHigh * 16 + iLow));
        uiPos = uiEnd;
    }
    // The test for empty is needed besides the count: an empty text expects 0 bytes and reads 0,
    // yet must fail.
    if (out.empty() || out.size() != uiExpected) {
        out.clear();
        return false;
    }
    return true;
}

void BytesToBase64(const uint8_t* pData, size_t uiLength, std::string& sOut)
{
    Base64EncodeToString(pData, uiLength, sOut, true);
}

bool Base64ToBytes(std::string_view sText, std::vector<uint8_t>& out)
{
    return Base64DecodeString(sText, out);
}

uint32_t RandomNonZero()
{
    // Two random bytes give 0 to 65535. A zero is drawn again, and if the source fails the result
    // is 1, so callers never receive 0.
    uint16_t usValue = 0;
    while (usValue == 0) {
        if (!GetSecureRandomBytes(&usValue, sizeof usValue))
            return 1;
    }
    return usValue;
}

bool CPassphraseCipher::Init(std::string_view sPassphrase)
{
    // Drops the old key first, so a failed derivation leaves no key held instead of the previous
    // one.
    Release();
    return DeriveKey(sPassphrase, m_key);
}

bool CPassphraseCipher::EncryptInPlace(uint8_t* pBuffer, size_t& uiLength)
{
    return !m_key.empty() && ApplyKey(m_key, pBuffer, uiLength);
}

bool CPassphraseCipher::DecryptInPlace(uint8_t* pBuffer, size_t& uiLength)
{
    return !m_key.empty() && ApplyKey(m_key, pBuffer, uiLength);
}

void CPassphraseCipher::Release()
{
    // An empty m_key is the sign that no key is held, which both in-place calls test. Calling this
    // twice, or without Init, is harmless.
    std::fill(m_key.begin(), m_key.end(), 0);
    m_key.clear();
}

} // namespace Zeq::Ng
