/*
 * Builds and parses key blobs in the Windows CryptoAPI layout: an RSA public key, an RC4 key
 * wrapped with RSA, and a key in plain bytes. All start with the header that PutHeader writes and
 * CheckHeader tests, and their numbers are stored low byte first. RSA values are reversed on the
 * way in and out, because CRsaKey handles them high byte first. The functions that can fail return
 * 0 or an error code, and change their output only on success.
 */
#include "util/KeyBlob.h"

#include <algorithm>

namespace Zeq::Ng {

namespace {

constexpr size_t kBlobHeaderSize = 8;
// Magic, bit count and exponent, four bytes each; the modulus follows.
constexpr size_t kRsaPubKeySize = 12;
constexpr uint32_t kMinRsaBits = 384;
constexpr uint32_t kMaxRsaBits = 16384;
// RC4 keys from 40 to 128 bits, what the peers' providers produce.
constexpr size_t kMinRc4KeyBytes = 5;
constexpr size_t kMaxRc4KeyBytes = 16;

void PutLe32(std::vector<uint8_t>& out, uint32_t uiValue)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(uiValue >> (8 * i)));
}

uint32_t GetLe32(const uint8_t* p)
{
    // The top byte is widened to unsigned first: shifting a value of 0x80 or more by 24 would run
    // into the sign bit of int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

// One byte of type, one of version, two reserved zeros and four of algorithm make the eight header
// bytes.
void PutHeader(std::vector<uint8_t>& out, uint8_t ucType, uint32_t uiAlgId)
{
    out.push_back(ucType);
    out.push_back(kCurBlobVersion);
    out.push_back(0);
    out.push_back(0);
    PutLe32(out, uiAlgId);
}

// After a 0 from here, callers may read the algorithm at offset 4 without checking the length
// again.
uint32_t CheckHeader(const uint8_t* pBlob, size_t uiLength, uint8_t ucType)
{
    if (!pBlob || uiLength < kBlobHeaderSize)
        return kNteBadData;
    if (pBlob[0] != ucType)
        return kNteBadType;
    if (pBlob[1] != kCurBlobVersion)
        return kNteBadVer;
    return 0;
}

} // namespace

uint32_t BuildPublicKeyBlob(const CRsaKey& key, std::vector<uint8_t>& blob)
{
    std::vector<uint8_t> modulus;
    uint32_t uiExponent = 0;
    if (!key.GetPublic(modulus, uiExponent))
        return kNteBadKey;
    blob.clear();
    PutHeader(blob, kPublicKeyBlob, kCalgRsaKeyx);
    PutLe32(blob, kRsa1Magic);
    PutLe32(blob, static_cast<uint32_t>(key.GetBits()));
    PutLe32(blob, uiExponent);
    blob.insert(blob.end(), modulus.rbegin(), modulus.rend());
    return 0;
}

uint32_t ParsePublicKeyBlob(const uint8_t* pBlob, size_t uiLength, CRsaKey& key)
{
    if (uint32_t uiError = CheckHeader(pBlob, uiLength, kPublicKeyBlob))
        return uiError;
    uint32_t uiAlgId = GetLe32(pBlob + 4);
    if (uiAlgId != kCalgRsaKeyx && uiAlgId != kCalgRsaSign)
        return kNteBadAlgid;
    // The length is tested first, so the magic is read only when the fixed fields are all there.
    if (uiLength < kBlobHeaderSize + kRsaPubKeySize || GetLe32(pBlob + 8) != kRsa1Magic)
        return kNteBadData;
    uint32_t uiBits = GetLe32(pBlob + 12);
    // Bounding the bit count keeps the size sums below small. 1024 bits mean 128 modulus bytes, so
    // the blob needs at least 8 + 12 + 128 = 148.
    if (uiBits < kMinRsaBits || uiBits > kMaxRsaBits || uiBits % 8 != 0)
        return kNteBadLen;
    size_t uiModulus = uiBits / 8;
    if (uiLength < kBlobHeaderSize + kRsaPubKeySize + uiModulus)
        return kNteBadLen;
    const uint8_t* pModulus = pBlob + kBlobHeaderSize + kRsaPubKeySize;
    // Starts at the end of the modulus and walks back, which puts the highest byte at index 0.
    std::vector<uint8_t> modulus(
        std::reverse_iterator(pModulus + uiModulus), std::reverse_iterator(pModulus));
    // The modulus must use its declared length: the top byte is not zero.
    if (modulus[0] == 0)
        return kNteBadData;
    // Parsed into a local key, so the caller's key survives a refused modulus or exponent.
    CRsaKey parsed;
    if (!parsed.SetPublic(modulus, GetLe32(pBlob + 16)))
        return kNteBadData;
    key = std::move(parsed);
    return 0;
}

uint32_t BuildSimpleBlob(
    const uint8_t* pKey, size_t uiKeyLength, const CRsaKey& peer, std::vector<uint8_t>& blob)
{
    std::vector<uint8_t> wrapped;
    // Wrapped before the blob is cleared, so a failure leaves the old blob whole.
    if (!peer.Encrypt(pKey, uiKeyLength, wrapped))
        return kNteBadKey;
    blob.clear();
    PutHeader(blob, kSimpleBlob, kCalgRc4);
    PutLe32(blob, kCalgRsaKeyx);
    blob.insert(blob.end(), wrapped.rbegin(), wrapped.rend());
    return 0;
}

uint32_t ParseSimpleBlob(const uint8_t* pBlob, size_t uiLength, const CRsaKey& own, std::vector<uint8_t>& key)
{
    if (uint32_t uiError = CheckHeader(pBlob, uiLength, kSimpleBlob))
        return uiError;
    if (GetLe32(pBlob + 4) != kCalgRc4)
        return kNteBadAlgid;
    if (uiLength < kBlobHeaderSize + 4 || GetLe32(pBlob + 8) != kCalgRsaKeyx)
        return kNteBadAlgid;
    if (!own.HasPrivate())
        return kNteNoKey;
    // Rounded up to whole bytes. A 1024-bit key gives 128, and the blob must then be exactly 8 + 4
    // + 128 = 140 bytes.
    size_t uiModulus = static_cast<size_t>(own.GetBits() + 7) / 8;
    if (uiLength != kBlobHeaderSize + 4 + uiModulus)
        return kNteBadLen;
    const uint8_t* pWrapped = pBlob + kBlobHeaderSize + 4;
    std::vector<uint8_t> wrapped(
        std::reverse_iterator(pWrapped + uiModulus), std::reverse_iterator(pWrapped));
    std::vector<uint8_t> plain;
    if (!own.Decrypt(wrapped.data(), wrapped.size(), plain) || plain.size() < kMinRc4KeyBytes
        || plain.size() > kMaxRc4KeyBytes)
        return kNteBadData;
    key = std::move(plain);
    return 0;
}

void BuildPlainTextKeyBlob(
    uint32_t uiAlgId, const uint8_t* pKey, size_t uiKeyLength, std::vector<uint8_t>& blob)
{
    blob.clear();
    PutHeader(blob, kPlainTextKeyBlob, uiAlgId);
    PutLe32(blob, static_cast<uint32_t>(uiKeyLength));
    blob.insert(blob.end(), pKey, pKey + uiKeyLength);
}

uint32_t ParsePlainTextKeyBlob(
    const uint8_t* pBlob, size_t uiLength, uint32_t uiAlgId, std::vector<uint8_t>& key)
{
    if (uint32_t uiError = CheckHeader(pBlob, uiLength, kPlainTextKeyBlob))
        return uiError;
    if (GetLe32(pBlob + 4) != uiAlgId)
        return kNteBadAlgid;
    // The first test also keeps the subtraction from going below zero. A 16-byte key makes a blob
    // of 28 bytes, and 28 - 8 - 4 must equal the stored 16.
    if (uiLength < kBlobHeaderSize + 4 || GetLe32(pBlob + 8) != uiLength - kBlobHeaderSize - 4)
        return kNteBadLen;
    key.assign(pBlob + kBlobHeaderSize + 4, pBlob + uiLength);
    return 0;
}

} // namespace Zeq::Ng
