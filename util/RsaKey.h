#pragma once
// An RSA key pair (or a peer's public key) for the service's key exchange:
// PKCS #1 v1.5 encryption as the peers expect it. The media key is 512 bits
// because the peers speak that size; it keeps session keys from a passive
// listener of little means, not from a determined one. Byte strings here
// are big-endian; the CryptoAPI blobs reverse them (KeyBlob.h).
// One key is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

class CRsaKey
{
public:
    CRsaKey();
    ~CRsaKey();
    CRsaKey(CRsaKey&&) noexcept;
    CRsaKey& operator=(CRsaKey&&) noexcept;
    CRsaKey(const CRsaKey&) = delete;
    CRsaKey& operator=(const CRsaKey&) = delete;

    // A new key pair of iBits with the public exponent 65537.
    bool Generate(int iBits);
    // A public key from its modulus (big-endian) and exponent.
    bool SetPublic(const std::vector<uint8_t>& modulus, uint32_t uiExponent);
    bool IsSet() const { return m_pKey != nullptr; }
    bool HasPrivate() const { return m_bPrivate; }
    int GetBits() const;
    // The modulus (big-endian, GetBits()/8 bytes) and the exponent; false
    // when the exponent does not fit 32 bits.
    bool GetPublic(std::vector<uint8_t>& modulus, uint32_t& uiExponent) const;

    // PKCS #1 v1.5 type 2; the result is one modulus-sized block.
    bool Encrypt(const uint8_t* pData, size_t uiLength, std::vector<uint8_t>& out) const;
    bool Decrypt(const uint8_t* pData, size_t uiLength, std::vector<uint8_t>& out) const;

    // The private key as DER, for the key container file.
    bool ExportPrivate(std::string& sDer) const;
    // False also for a key that decodes but fails the key check.
    bool ImportPrivate(std::string_view sDer);

private:
    struct TKey;
    std::unique_ptr<TKey> m_pKey;
    bool m_bPrivate = false;
};

} // namespace Zeq::Ng
