#include "util/UpdateManifest.h"

#include "util/HexText.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>

namespace Zeq::Ng {

namespace {

// The label's update-signing key; the service keeps its private half.
constexpr const char* kLabelSigningKey = "-----BEGIN PUBLIC KEY-----\n"
                                         "MCowBQYDK2VwAyEAloawv7+VVQG1j2LzW6M15URB6xDTyaoKnN/4XL9iJXc=\n"
                                         "-----END PUBLIC KEY-----\n";

constexpr std::string_view kHeaderLine = "MANIFEST=1";
constexpr std::string_view kFilePrefix = "FILE=";
constexpr std::string_view kSignaturePrefix = "SIGNATURE=";
constexpr size_t kMaxNameLength = 128;
constexpr size_t kSignatureBytes = 64;

std::mutex g_keyLock;
std::string g_sSigningKey;

struct TKeyFree
{
    void operator()(EVP_PKEY* pKey) const { EVP_PKEY_free(pKey); }
};
struct TBioFree
{
    void operator()(BIO* pBio) const { BIO_free(pBio); }
};
struct TMdFree
{
    void operator()(EVP_MD_CTX* pContext) const { EVP_MD_CTX_free(pContext); }
};
using CKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using CBio = std::unique_ptr<BIO, TBioFree>;
using CMdContext = std::unique_ptr<EVP_MD_CTX, TMdFree>;

// Only an Ed25519 key: the form fixes the signature's length.
CKey ReadKey(const std::string& sPem, bool bPrivate)
{
    CBio pBio(BIO_new_mem_buf(sPem.data(), static_cast<int>(sPem.size())));
    if (!pBio)
        return nullptr;
    CKey pKey(bPrivate ? PEM_read_bio_PrivateKey(pBio.get(), nullptr, nullptr, nullptr)
                       : PEM_read_bio_PUBKEY(pBio.get(), nullptr, nullptr, nullptr));
    if (!pKey || EVP_PKEY_get_id(pKey.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return pKey;
}

std::string SignedText(const std::vector<std::string>& lines, size_t uiCount)
{
    std::string sText;
    for (size_t i = 0; i < uiCount; ++i)
        sText.append(lines[i]).push_back('\n');
    return sText;
}

bool VerifySignature(const std::string& sText, const std::vector<uint8_t>& signature, const std::string& sPem)
{
    const CKey pKey = ReadKey(sPem, false);
    const CMdContext pContext(EVP_MD_CTX_new());
    return pKey && pContext && signature.size() == kSignatureBytes
        && EVP_DigestVerifyInit(pContext.get(), nullptr, nullptr, nullptr, pKey.get()) == 1
        && EVP_DigestVerify(pContext.get(), signature.data(), signature.size(),
               reinterpret_cast<const unsigned char*>(sText.data()), sText.size())
        == 1;
}

bool ParseSize(std::string_view sText, uint64_t& uiSize)
{
    if (sText.empty() || sText.size() > 20 || sText.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const auto result = std::from_chars(sText.data(), sText.data() + sText.size(), uiSize);
    return result.ec == std::errc() && result.ptr == sText.data() + sText.size();
}

bool ParseDigest(std::string_view sHex, TSha256& digest)
{
    std::vector<uint8_t> bytes;
    if (sHex.size() != digest.size() * 2 || sHex.find_first_not_of("0123456789abcdef") != std::string_view::npos
        || !HexToBytes(sHex, bytes))
        return false;
    std::copy(bytes.begin(), bytes.end(), digest.begin());
    return true;
}

bool ParseEntry(std::string_view sLine, TUpdateManifestEntry& entry, std::string& sError)
{
    const std::string_view sFields = sLine.substr(kFilePrefix.size());
    const size_t uiFirst = sFields.find(';');
    const size_t uiSecond = uiFirst == std::string_view::npos ? uiFirst : sFields.find(';', uiFirst + 1);
    if (uiSecond == std::string_view::npos) {
        sError = "a file line has not three fields";
        return false;
    }
    const std::string_view sName = sFields.substr(0, uiFirst);
    if (!IsUpdateFileName(sName)) {
        sError = "a file name is not a plain name";
        return false;
    }
    if (!ParseSize(sFields.substr(uiFirst + 1, uiSecond - uiFirst - 1), entry.uiSize)
        || entry.uiSize > CUpdateManifest::kMaxFileBytes) {
        sError = "the size of " + std::string(sName) + " is not a number up to the bound";
        return false;
    }
    if (!ParseDigest(sFields.substr(uiSecond + 1), entry.sha256)) {
        sError = "the digest of " + std::string(sName) + " is not 64 hex digits";
        return false;
    }
    entry.sName = sName;
    return true;
}

} // namespace

bool IsUpdateFileName(std::string_view sName)
{
    return !sName.empty() && sName.size() <= kMaxNameLength && sName != "." && sName != ".."
        && sName.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-")
        == std::string_view::npos;
}

std::string GetUpdateSigningKey()
{
    const std::lock_guard lock(g_keyLock);
    return g_sSigningKey.empty() ? kLabelSigningKey : g_sSigningKey;
}

void SetUpdateSigningKey(const std::string& sPem)
{
    const std::lock_guard lock(g_keyLock);
    g_sSigningKey = sPem;
}

bool ParseUpdateManifestEntries(
    const std::vector<std::string>& lines, std::vector<TUpdateManifestEntry>& entries, std::string& sError)
{
    entries.clear();
    if (lines.size() > CUpdateManifest::kMaxLines) {
        sError = "the list has more lines than allowed";
        return false;
    }
    if (lines.empty() || lines.front() != kHeaderLine) {
        sError = "the list does not start with its header";
        return false;
    }
    std::set<std::string_view> names;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view sLine = lines[i];
        if (sLine.substr(0, kSignaturePrefix.size()) == kSignaturePrefix) {
            if (i + 1 != lines.size()) {
                sError = "lines follow the signature";
                return false;
            }
            return true;
        }
        TUpdateManifestEntry entry;
        if (sLine.substr(0, kFilePrefix.size()) != kFilePrefix) {
            sError = "a line is neither a file nor the signature";
            return false;
        }
        if (!ParseEntry(sLine, entry, sError))
            return false;
        if (!names.insert(sLine.substr(kFilePrefix.size(), entry.sName.size())).second) {
            sError = entry.sName + " is listed twice";
            return false;
        }
        entries.push_back(std::move(entry));
    }
    sError = "the list has no signature";
    return false;
}

bool CUpdateManifest::Load(const std::vector<std::string>& lines, const std::string& sPublicKeyPem, std::string& sError)
{
    m_entries.clear();
    std::vector<TUpdateManifestEntry> entries;
    if (!ParseUpdateManifestEntries(lines, entries, sError)) {
        entries.clear();
        return false;
    }
    std::vector<uint8_t> signature;
    const std::string_view sSignature = std::string_view(lines.back()).substr(kSignaturePrefix.size());
    if (!HexToBytes(sSignature, signature)
        || !VerifySignature(SignedText(lines, lines.size() - 1), signature, sPublicKeyPem)) {
        sError = "the signature does not verify";
        return false;
    }
    m_entries = std::move(entries);
    return true;
}

const TUpdateManifestEntry* CUpdateManifest::Find(std::string_view sName) const
{
    for (const TUpdateManifestEntry& entry : m_entries) {
        if (entry.sName == sName)
            return &entry;
    }
    return nullptr;
}

bool FormatUpdateManifest(
    const std::vector<TUpdateManifestEntry>& entries, const std::string& sPrivateKeyPem, std::string& sText)
{
    std::vector<std::string> lines {std::string(kHeaderLine)};
    for (const TUpdateManifestEntry& entry : entries) {
        std::string sLine = std::string(kFilePrefix) + entry.sName + ";" + std::to_string(entry.uiSize) + ";";
        AppendHex(sLine, entry.sha256.data(), entry.sha256.size());
        lines.push_back(std::move(sLine));
    }
    const std::string sSigned = SignedText(lines, lines.size());
    const CKey pKey = ReadKey(sPrivateKeyPem, true);
    const CMdContext pContext(EVP_MD_CTX_new());
    uint8_t signature[kSignatureBytes];
    size_t uiLength = sizeof(signature);
    if (!pKey || !pContext || EVP_DigestSignInit(pContext.get(), nullptr, nullptr, nullptr, pKey.get()) != 1
        || EVP_DigestSign(pContext.get(), signature, &uiLength,
               reinterpret_cast<const unsigned char*>(sSigned.data()), sSigned.size())
            != 1)
        return false;
    sText = sSigned + std::string(kSignaturePrefix);
    AppendHex(sText, signature, uiLength);
    sText.push_back('\n');
    return true;
}

bool MakeUpdateSigningKeys(std::string& sPrivatePem, std::string& sPublicPem)
{
    const CKey pKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    const CBio pPrivate(BIO_new(BIO_s_mem()));
    const CBio pPublic(BIO_new(BIO_s_mem()));
    if (!pKey || !pPrivate || !pPublic
        || PEM_write_bio_PrivateKey(pPrivate.get(), pKey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1
        || PEM_write_bio_PUBKEY(pPublic.get(), pKey.get()) != 1)
        return false;
    const auto text = [](BIO* pBio) {
        char* pData = nullptr;
        const long iLength = BIO_get_mem_data(pBio, &pData);
        return std::string(pData, static_cast<size_t>(iLength));
    };
    sPrivatePem = text(pPrivate.get());
    sPublicPem = text(pPublic.get());
    return true;
}

bool HashUpdateFile(const std::string& sPath, uint64_t uiMaxBytes, TSha256& digest, uint64_t& uiSize)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pFile(std::fopen(sPath.c_str(), "rbe"), std::fclose);
    const CMdContext pContext(EVP_MD_CTX_new());
    if (!pFile || !pContext || EVP_DigestInit_ex(pContext.get(), EVP_sha256(), nullptr) != 1)
        return false;
    std::vector<uint8_t> buffer(256 * 1024);
    uint64_t uiTotal = 0;
    for (;;) {
        const size_t uiRead = std::fread(buffer.data(), 1, buffer.size(), pFile.get());
        uiTotal += uiRead;
        if (uiTotal > uiMaxBytes || EVP_DigestUpdate(pContext.get(), buffer.data(), uiRead) != 1)
            return false;
        if (uiRead < buffer.size())
            break;
    }
    unsigned int uiDigestLength = 0;
    if (std::ferror(pFile.get()) || EVP_DigestFinal_ex(pContext.get(), digest.data(), &uiDigestLength) != 1)
        return false;
    uiSize = uiTotal;
    return true;
}

TSha256 HashUpdateBytes(std::string_view sBytes)
{
    TSha256 digest {};
    unsigned int uiLength = 0;
    EVP_Digest(sBytes.data(), sBytes.size(), digest.data(), &uiLength, EVP_sha256(), nullptr);
    return digest;
}

bool MatchesUpdateEntry(const std::string& sPath, const TUpdateManifestEntry& entry)
{
    TSha256 digest {};
    uint64_t uiSize = 0;
    return HashUpdateFile(sPath, entry.uiSize, digest, uiSize) && uiSize == entry.uiSize && digest == entry.sha256;
}

} // namespace Zeq::Ng
