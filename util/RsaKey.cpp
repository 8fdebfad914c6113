/*
 * Wraps OpenSSL RSA keys: makes or imports a key, exports it, and encrypts and decrypts with
 * PKCS#1 v1.5 padding. Generate, SetPublic and ImportPrivate build the new key first and replace
 * the held one only on success, so a failed call leaves the object as it was. m_bPrivate records
 * whether the private half is there, and Decrypt and ExportPrivate refuse without it. Imported
 * keys also pass through a process-wide store of known keys, guarded by g_knownLock, in which each
 * entry owns a reference of its own.
 */
#include "util/RsaKey.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <array>
#include <map>
#include <mutex>

namespace Zeq::Ng {

namespace {
constexpr size_t kMaxModulusBytes = 2048; // 16,384 bits

// Decoding a private key sets up a decoder and checking it tests its primes,
// milliseconds of work that every call would repeat for the same key: keys
// found sound are kept by their digest and shared by reference count.
using TDigest = std::array<unsigned char, 32>;
constexpr size_t kMaxKnownKeys = 16;

std::mutex g_knownLock;

// Never destroyed: OpenSSL may be cleaned up before static destructors run.
std::map<TDigest, EVP_PKEY*>& KnownKeys()
{
    static auto& keys = *new std::map<TDigest, EVP_PKEY*>;
    return keys;
}

// When this fails, ImportPrivate still works but neither looks up nor keeps the key.
bool Digest(std::string_view sDer, TDigest& digest)
{
    unsigned int uiLength = 0;
    return EVP_Digest(sDer.data(), sDer.size(), digest.data(), &uiLength, EVP_sha256(), nullptr) == 1
        && uiLength == digest.size();
}

// A new reference to the known key, or null.
EVP_PKEY* FindKnownKey(const TDigest& digest)
{
    // The reference is taken under the lock, because another thread may be emptying the store and
    // freeing its references.
    std::lock_guard lock(g_knownLock);
    const auto it = KnownKeys().find(digest);
    if (it == KnownKeys().end() || EVP_PKEY_up_ref(it->second) != 1)
        return nullptr;
    return it->second;
}

void KeepKnownKey(const TDigest& digest, EVP_PKEY* pKey)
{
    std::lock_guard lock(g_knownLock);
    auto& keys = KnownKeys();
    // A full store is emptied as a whole: with 16 keys held, the next one leaves a store of one.
    // Keys in use survive, as their CRsaKey objects hold their own references.
    if (keys.size() >= kMaxKnownKeys) {
        for (const auto& [known, pKnown] : keys)
            EVP_PKEY_free(pKnown);
        keys.clear();
    }
    // Two threads can import the same new key at once. The second emplace then finds the digest
    // taken, and the extra reference is given back.
    if (EVP_PKEY_up_ref(pKey) == 1 && !keys.emplace(digest, pKey).second)
        EVP_PKEY_free(pKey);
}

bool IsSoundPrivateKey(EVP_PKEY* pKey)
{
    EVP_PKEY_CTX* pContext = EVP_PKEY_CTX_new_from_pkey(nullptr, pKey, nullptr);
    const bool bValid = pContext && EVP_PKEY_check(pContext) == 1;
    EVP_PKEY_CTX_free(pContext);
    return bValid;
}
} // namespace

// Owns one reference to the key and releases it when destroyed.
struct CRsaKey::TKey
{
    explicit TKey(EVP_PKEY* p)
        : pKey(p)
    {
    }
    ~TKey() { EVP_PKEY_free(pKey); }
    EVP_PKEY* pKey;
};

// These are defaulted here and not in the class, because destroying the held TKey needs its full
// definition.
CRsaKey::CRsaKey() = default;
CRsaKey::~CRsaKey() = default;
CRsaKey::CRsaKey(CRsaKey&&) noexcept = default;
CRsaKey& CRsaKey::operator=(CRsaKey&&) noexcept = default;

bool CRsaKey::Generate(int iBits)
{
    EVP_PKEY* pKey = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(iBits));
    if (!pKey)
        return false;
    m_pKey = std::make_unique<TKey>(pKey);
    m_bPrivate = true;
    return true;
}

bool CRsaKey::SetPublic(const std::vector<uint8_t>& modulus, uint32_t uiExponent)
{
    // The size limit also keeps the cast to int below in range. An RSA exponent must be odd and
    // above 1, so 3 is the smallest accepted.
    if (modulus.empty() || modulus.size() > kMaxModulusBytes || uiExponent < 3 || (uiExponent & 1) == 0)
        return false;
    BIGNUM* pN = BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr);
    BIGNUM* pE = BN_new();
    OSSL_PARAM_BLD* pBuild = OSSL_PARAM_BLD_new();
    OSSL_PARAM* pParams = nullptr;
    EVP_PKEY_CTX* pContext = nullptr;
    EVP_PKEY* pKey = nullptr;
    // The chain stops at the first step that fails and leaves pKey null. The cleanup below serves
    // both outcomes, since these OpenSSL free functions accept null.
    if (pN && pE && pBuild && BN_set_word(pE, uiExponent) == 1 && !BN_is_zero(pN)
        && OSSL_PARAM_BLD_push_BN(pBuild, OSSL_PKEY_PARAM_RSA_N, pN) == 1
        && OSSL_PARAM_BLD_push_BN(pBuild, OSSL_PKEY_PARAM_RSA_E, pE) == 1
        && (pParams = OSSL_PARAM_BLD_to_param(pBuild)) != nullptr
        && (pContext = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)) != nullptr
        && EVP_PKEY_fromdata_init(pContext) == 1)
        EVP_PKEY_fromdata(pContext, &pKey, EVP_PKEY_PUBLIC_KEY, pParams);
    EVP_PKEY_CTX_free(pContext);
    OSSL_PARAM_free(pParams);
    OSSL_PARAM_BLD_free(pBuild);
    BN_free(pE);
    BN_free(pN);
    if (!pKey)
        return false;
    m_pKey = std::make_unique<TKey>(pKey);
    m_bPrivate = false;
    return true;
}

int CRsaKey::GetBits() const
{
    return m_pKey ? EVP_PKEY_get_bits(m_pKey->pKey) : 0;
}

bool CRsaKey::GetPublic(std::vector<uint8_t>& modulus, uint32_t& uiExponent) const
{
    if (!m_pKey)
        return false;
    BIGNUM* pN = nullptr;
    BIGNUM* pE = nullptr;
    // An exponent of more than 32 bits is refused, as it would not fit uiExponent.
    bool bOk = EVP_PKEY_get_bn_param(m_pKey->pKey, OSSL_PKEY_PARAM_RSA_N, &pN) == 1
        && EVP_PKEY_get_bn_param(m_pKey->pKey, OSSL_PKEY_PARAM_RSA_E, &pE) == 1 && BN_num_bits(pE) <= 32;
    if (bOk) {
        // The size is rounded up to whole bytes, 2048 bits giving 256 and 1023 giving 128.
        // BN_bn2binpad fills up with leading zeros, so the length depends on the key size alone.
        modulus.assign(static_cast<size_t>((GetBits() + 7) / 8), 0);
        bOk = BN_bn2binpad(pN, modulus.data(), static_cast<int>(modulus.size())) > 0;
        uiExponent = static_cast<uint32_t>(BN_get_word(pE));
    }
    BN_free(pN);
    BN_free(pE);
    return bOk;
}

bool CRsaKey::Encrypt(const uint8_t* pData, size_t uiLength, std::vector<uint8_t>& out) const
{
    if (!m_pKey)
        return false;
    EVP_PKEY_CTX* pContext = EVP_PKEY_CTX_new_from_pkey(nullptr, m_pKey->pKey, nullptr);
    size_t uiOut = 0;
    // The call without an output buffer only asks for the size. The padding takes at least 11
    // bytes, so a 2048-bit key encrypts at most 256 - 11 = 245 bytes at once.
    bool bOk = pContext && EVP_PKEY_encrypt_init(pContext) == 1
        && EVP_PKEY_CTX_set_rsa_padding(pContext, RSA_PKCS1_PADDING) == 1
        && EVP_PKEY_encrypt(pContext, nullptr, &uiOut, pData, uiLength) == 1;
    if (bOk) {
        out.assign(uiOut, 0);
        bOk = EVP_PKEY_encrypt(pContext, out.data(), &uiOut, pData, uiLength) == 1;
        out.resize(uiOut);
    }
    EVP_PKEY_CTX_free(pContext);
    return bOk;
}

bool CRsaKey::Decrypt(const uint8_t* pData, size_t uiLength, std::vector<uint8_t>& out) const
{
    if (!m_pKey || !m_bPrivate)
        return false;
    EVP_PKEY_CTX* pContext = EVP_PKEY_CTX_new_from_pkey(nullptr, m_pKey->pKey, nullptr);
    size_t uiOut = 0;
    bool bOk = pContext && EVP_PKEY_decrypt_init(pContext) == 1
        && EVP_PKEY_CTX_set_rsa_padding(pContext, RSA_PKCS1_PADDING) == 1
        && EVP_PKEY_decrypt(pContext, nullptr, &uiOut, pData, uiLength) == 1;
    if (bOk) {
        out.assign(uiOut, 0);
        bOk = EVP_PKEY_decrypt(pContext, out.data(), &uiOut, pData, uiLength) == 1;
        // The size asked for first is an upper bound; the second call sets the true length, and
        // the buffer is cut to it. A failure here leaves out empty.
        out.resize(bOk ? uiOut : 0);
    }
    EVP_PKEY_CTX_free(pContext);
    return bOk;
}

bool CRsaKey::ExportPrivate(std::string& sDer) const
{
    if (!m_pKey || !m_bPrivate)
        return false;
    // A null pointer makes i2d_PrivateKey allocate the buffer, which is then ours to free.
    unsigned char* pDer = nullptr;
    int iLength = i2d_PrivateKey(m_pKey->pKey, &pDer);
    if (iLength <= 0)
        return false;
    sDer.assign(reinterpret_cast<const char*>(pDer), static_cast<size_t>(iLength));
    // Wipes the private key bytes before the memory is released; the copy in sDer is the caller's
    // to protect.
    OPENSSL_clear_free(pDer, static_cast<size_t>(iLength));
    return true;
}

bool CRsaKey::ImportPrivate(std::string_view sDer)
{
    TDigest digest {};
    const bool bDigest = Digest(sDer, digest);
    // A hit skips both decoding and checking, which is why only keys that passed the check may be
    // kept.
    EVP_PKEY* pKey = bDigest ? FindKnownKey(digest) : nullptr;
    if (!pKey) {
        const auto* p = reinterpret_cast<const unsigned char*>(sDer.data());
        pKey = d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(sDer.size()));
        if (!pKey)
            return false;
        // A damaged file can hold a key that decodes but whose parts do not fit.
        if (!IsSoundPrivateKey(pKey)) {
            EVP_PKEY_free(pKey);
            return false;
        }
        if (bDigest)
            KeepKnownKey(digest, pKey);
    }
    // Found or decoded, pKey carries one reference for this object, and TKey takes it over.
    m_pKey = std::make_unique<TKey>(pKey);
    m_bPrivate = true;
    return true;
}

} // namespace Zeq::Ng
