#pragma once
// The CryptoAPI key blobs the service's peers exchange, byte for byte:
//   PUBLICKEYBLOB  06 02 0000 | alg (LE32) | "RSA1" | bit length (LE32) |
//                  public exponent (LE32) | modulus, little-endian
//   SIMPLEBLOB     01 02 0000 | key alg (LE32) | wrapping alg (LE32) |
//                  PKCS #1 v1.5 block of the key, little-endian
//   PLAINTEXTKEYBLOB 08 02 0000 | alg (LE32) | key length (LE32) | key
// Failures give the CryptoAPI error number the peers' logs use. Any thread.
#include "util/RsaKey.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Zeq::Ng {

inline constexpr uint8_t kSimpleBlob = 0x1;
inline constexpr uint8_t kPublicKeyBlob = 0x6;
inline constexpr uint8_t kPlainTextKeyBlob = 0x8;
inline constexpr uint8_t kCurBlobVersion = 2;

inline constexpr uint32_t kCalgRc4 = 0x6801;
inline constexpr uint32_t kCalgRsaKeyx = 0xA400;
inline constexpr uint32_t kCalgRsaSign = 0x2400;
inline constexpr uint32_t kCalgAes192 = 0x660F;
inline constexpr uint32_t kCalgAes256 = 0x6610;
inline constexpr uint32_t kRsa1Magic = 0x31415352; // "RSA1"

inline constexpr uint32_t kNteBadKey = 0x80090003;
inline constexpr uint32_t kNteBadLen = 0x80090004;
inline constexpr uint32_t kNteBadData = 0x80090005;
inline constexpr uint32_t kNteBadVer = 0x80090007;
inline constexpr uint32_t kNteBadAlgid = 0x80090008;
inline constexpr uint32_t kNteBadType = 0x8009000A;
inline constexpr uint32_t kNteNoKey = 0x8009000D;
inline constexpr uint32_t kNteBadKeyset = 0x80090016;
inline constexpr uint32_t kNteFail = 0x80090020;

// 0 on success, else the error number.
uint32_t BuildPublicKeyBlob(const CRsaKey& key, std::vector<uint8_t>& blob);
uint32_t ParsePublicKeyBlob(const uint8_t* pBlob, size_t uiLength, CRsaKey& key);

// Wraps an RC4 key for the peer's public key.
uint32_t BuildSimpleBlob(
    const uint8_t* pKey, size_t uiKeyLength, const CRsaKey& peer, std::vector<uint8_t>& blob);
// Unwraps an RC4 key with our private key.
uint32_t ParseSimpleBlob(
    const uint8_t* pBlob, size_t uiLength, const CRsaKey& own, std::vector<uint8_t>& key);

void BuildPlainTextKeyBlob(
    uint32_t uiAlgId, const uint8_t* pKey, size_t uiKeyLength, std::vector<uint8_t>& blob);
// The key of a PLAINTEXTKEYBLOB of the expected algorithm.
uint32_t ParsePlainTextKeyBlob(
    const uint8_t* pBlob, size_t uiLength, uint32_t uiAlgId, std::vector<uint8_t>& key);

} // namespace Zeq::Ng
