/*
 * Encrypts and decrypts texts with OpenSSL, the byte and hex variants being thin layers over
 * Encrypt and Decrypt. Both of these first call Prepare, which settles the key and the IV. A key
 * given to one call stays held for later calls that pass an empty key text. m_bStatus carries the
 * outcome from step to step; input refused before Prepare, such as an empty text, leaves it as it
 * was.
 */
#include "util/AesTextCipher.h"

#include "util/HexText.h"
#include "util/KeyBlob.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace Zeq::Ng {

namespace {

struct TCipherContextFree
{
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, TCipherContextFree>;

} // namespace

CAesTextCipher::~CAesTextCipher()
{
    std::fill(m_key.begin(), m_key.end(), 0);
}

// The length is checked before pKey is read. A refused key leaves the one already held in place.
bool CAesTextCipher::ImportKey(const uint8_t* pKey, size_t uiLength)
{
    m_bStatus = uiLength == kKeyBytes;
    if (!m_bStatus)
        return false;
    // The key travels through its CryptoAPI blob, as stored keys do.
    std::vector<uint8_t> blob, key;
    BuildPlainTextKeyBlob(kCalgAes256, pKey, uiLength, blob);
    m_bStatus = ParsePlainTextKeyBlob(blob.data(), blob.size(), kCalgAes256, key) == 0;
    std::fill(blob.begin(), blob.end(), 0);
    if (m_bStatus) {
        std::fill(m_key.begin(), m_key.end(), 0);
        m_key = std::move(key);
    }
    return m_bStatus;
}

bool CAesTextCipher::CreateKey(std::string_view sKey)
{
    // Only this path sets the error code and text, and a later success does not clear them;
    // GetStatus tells the current outcome.
    if (!ImportKey(reinterpret_cast<const uint8_t*>(sKey.data()), sKey.size())) {
        m_uiErrorCode = kNteBadLen;
        m_sErrorText = "Error creating encryption key";
        return false;
    }
    return true;
}

bool CAesTextCipher::SetKeyBytes(const uint8_t* pKey, size_t uiLength)
{
    return ImportKey(pKey, uiLength);
}

std::vector<uint8_t> CAesTextCipher::TextToBytes(std::string_view sText)
{
    return std::vector<uint8_t>(sText.begin(), sText.end());
}

bool CAesTextCipher::HexToBytes(std::string_view sHex, size_t uiCount, std::vector<uint8_t>& out)
{
    // Digits past 2 * uiCount are ignored: "0a1bff" with a count of 2 gives 0a 1b. The qualified
    // name reaches the free function, since the plain one would find this member.
    return sHex.size() >= 2 * uiCount && Zeq::Ng::HexToBytes(sHex.substr(0, 2 * uiCount), out);
}

bool CAesTextCipher::Prepare(std::string_view sKey, std::string_view sIv, uint8_t (&iv)[kIvBytes])
{
    m_bStatus = true;
    // An empty key text with nothing held also goes to CreateKey, which fails on the length and
    // sets the error. A bad key text makes the call fail even when a good key is held, so nothing
    // is encrypted under a key the caller did not mean.
    if (!sKey.empty() || m_key.empty())
        CreateKey(sKey);
    // One IV block; a shorter IV text is refused rather than padded.
    if (m_bStatus && sIv.size() < kIvBytes)
        m_bStatus = false;
    if (m_bStatus)
        std::memcpy(iv, sIv.data(), kIvBytes);
    return m_bStatus;
}

bool CAesTextCipher::Encrypt(
    std::string_view sText, std::string_view sKey, std::string_view sIv, std::vector<uint8_t>& out)
{
    uint8_t iv[kIvBytes];
    if (!Prepare(sKey, sIv, iv))
        return false;
    CipherContext pContext(EVP_CIPHER_CTX_new());
    // Padding adds 1 to 16 bytes, so one extra block is enough: 13 bytes become 16, and 16 become
    // 32.
    std::vector<uint8_t> cipher(sText.size() + kIvBytes);
    int iOut = 0, iFinal = 0;
    // The chain stops at the first failing step. The final call writes the padded last block
    // behind the iOut bytes already produced.
    m_bStatus = pContext
        && EVP_EncryptInit_ex2(pContext.get(), EVP_aes_256_cbc(), m_key.data(), iv, nullptr) == 1
        && EVP_EncryptUpdate(pContext.get(), cipher.data(), &iOut,
               reinterpret_cast<const uint8_t*>(sText.data()), static_cast<int>(sText.size()))
            == 1
        && EVP_EncryptFinal_ex(pContext.get(), cipher.data() + iOut, &iFinal) == 1;
    if (!m_bStatus) {
        out.clear();
        return false;
    }
    cipher.resize(static_cast<size_t>(iOut + iFinal));
    out = std::move(cipher);
    return true;
}

bool CAesTextCipher::EncryptToBytes(
    std::string_view sText, std::string_view sKey, std::string_view sIv, std::vector<uint8_t>& out)
{
    return !sText.empty() && Encrypt(sText, sKey, sIv, out);
}

bool CAesTextCipher::EncryptToHex(
    std::string_view sText, std::string_view sKey, std::string_view sIv, std::string& sOut)
{
    std::vector<uint8_t> cipher;
    if (sText.empty() || !Encrypt(sText, sKey, sIv, cipher))
        return false;
    // Cleared only after success, because AppendHex adds to what is there; a failed call leaves
    // sOut alone.
    sOut.clear();
    AppendHex(sOut, cipher.data(), cipher.size());
    return true;
}

bool CAesTextCipher::Decrypt(
    const uint8_t* pData, size_t uiLength, std::string_view sKey, std::string_view sIv, std::string& sText)
{
    uint8_t iv[kIvBytes];
    if (!Prepare(sKey, sIv, iv))
        return false;
    CipherContext pContext(EVP_CIPHER_CTX_new());
    // OpenSSL may write up to a block more than its input during an update, hence the extra room;
    // the true length is set after the final call.
    std::string sPlain(uiLength + kIvBytes, '\0');
    auto* pPlain = reinterpret_cast<uint8_t*>(sPlain.data());
    int iOut = 0, iFinal = 0;
    // Padded ciphertext is at least one block and a whole number of blocks, so other lengths are
    // refused before OpenSSL sees them. The final call fails when the padding is malformed, as it
    // mostly is under a wrong key.
    m_bStatus = pContext && uiLength > 0 && uiLength % kIvBytes == 0
        && EVP_DecryptInit_ex2(pContext.get(), EVP_aes_256_cbc(), m_key.data(), iv, nullptr) == 1
        && EVP_DecryptUpdate(pContext.get(), pPlain, &iOut, pData, static_cast<int>(uiLength)) == 1
        && EVP_DecryptFinal_ex(pContext.get(), pPlain + iOut, &iFinal) == 1;
    if (m_bStatus) {
        sPlain.resize(static_cast<size_t>(iOut + iFinal));
        sText.swap(sPlain);
    }
    // After a swap this overwrites the caller's former text; after a failure, the partial
    // plaintext, which has not reached sText.
    std::fill(sPlain.begin(), sPlain.end(), '\0');
    return m_bStatus;
}

bool CAesTextCipher::DecryptBytes(
    const uint8_t* pData, size_t uiLength, std::string_view sKey, std::string_view sIv, std::string& sText)
{
    return Decrypt(pData, uiLength, sKey, sIv, sText);
}

bool CAesTextCipher::DecryptHex(
    std::string_view sHex, std::string_view sKey, std::string_view sIv, std::string& sText)
{
    std::vector<uint8_t> cipher;
    if (sHex.empty() || !HexToBytes(sHex, sHex.size() / 2, cipher))
        return false;
    return Decrypt(cipher.data(), cipher.size(), sKey, sIv, sText);
}

} // namespace Zeq::Ng
