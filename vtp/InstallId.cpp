/*
 * Keeps a random id in a file and derives a key from it. Loading first tries to read the file;
 * only when the name is missing does it create one, and then it reads again, so the value returned
 * is the one on disk. Creation goes through a temporary file and a hard link, which lets several
 * processes start at once and agree on one id.
 */
#include "vtp/InstallId.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "util/SecureRandom.h"

#include <cerrno>
#include <cstring>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zav::Os {
namespace {

// Written as hex this makes 32 characters, the length IsId asks for.
constexpr size_t kIdBytes = 16;
// Part of the HMAC input: changing a single character changes the unique key of every existing id.
constexpr char kUniqueKeyLabel[] = "ZeriDarevo VTP unique key";

// Two lower-case digits per byte, high half first: 0x3F becomes "3f".
std::string ToHex(const uint8_t* pData, size_t uiLength)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string sHex;
    sHex.reserve(uiLength * 2);
    for (size_t i = 0; i < uiLength; ++i) {
        sHex += kDigits[pData[i] >> 4];
        sHex += kDigits[pData[i] & 0x0F];
    }
    return sHex;
}

// Upper-case digits are refused, since ToHex writes none and the key depends on the exact
// characters.
bool IsId(const std::string& sText)
{
    if (sText.size() != kIdBytes * 2) {
        return false;
    }
    for (const char c : sText) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

enum class ERead { Ok, Missing, Invalid };

ERead ReadId(const std::string& sPath, std::string& sId, std::string& sError)
{
    struct stat info {};
    // lstat looks at the name itself, so a dangling symbolic link does not count as missing.
    // Errors other than ENOENT go on to the read.
    if (lstat(sPath.c_str(), &info) != 0 && errno == ENOENT) {
        return ERead::Missing;
    }
    std::string sContent;
    if (!Zeq::Platform::ReadWholeFile(sPath, sContent, sError, 4096)) {
        return ERead::Invalid;
    }
    // Drops the one newline that CreateId appends; a second one would make the id invalid.
    if (!sContent.empty() && sContent.back() == '\n') {
        sContent.pop_back();
    }
    if (!IsId(sContent)) {
        sError = "The file " + sPath + " does not hold an install id";
        return ERead::Invalid;
    }
    sId = sContent;
    return ERead::Ok;
}

// Written beside the target and linked to its name, which fails when the
// name exists: the id appears whole or not at all, never overwritten.
bool CreateId(const std::string& sPath, std::string& sError)
{
    uint8_t random[kIdBytes];
    if (!Zeq::Ng::GetSecureRandomBytes(random, sizeof(random))) {
        sError = "No random bytes for the install id";
        return false;
    }
    const std::string sId = ToHex(random, sizeof(random));
    // The random id in the name keeps concurrent creators off each other's file. It lies in the
    // same folder because a hard link cannot cross file systems.
    const std::string sTemp = sPath + ".tmp." + sId;
    {
        Zeq::Platform::CFileDescriptor file
            = Zeq::Platform::OpenFile(sTemp, Zeq::Platform::EOpenMode::CreateOrTruncate, sError);
        if (!file.IsOpen()) {
            return false;
        }
        // The content is synced before the link, so the final name does not appear on data that
        // may still be lost.
        if (!Zeq::Platform::WriteAll(file.Get(), sId + "\n", sError)
            || fsync(file.Get()) != 0) {
            if (sError.empty()) {
                sError = std::string("fsync failed: ") + std::strerror(errno);
            }
            unlink(sTemp.c_str());
            return false;
        }
    }
    const bool bLinked = link(sTemp.c_str(), sPath.c_str()) == 0;
    // Saved at once, as the unlink below may change errno.
    const int iError = errno;
    unlink(sTemp.c_str());
    // EEXIST counts as success: another process was first, and the caller reads its id.
    if (!bLinked && iError != EEXIST) {
        sError = "Cannot create " + sPath + ": " + std::strerror(iError);
        return false;
    }
    return true;
}

} // namespace

std::string GetInstallIdPath(std::string& sError)
{
    std::string sFolder;
    if (!Zeq::Platform::GetFolder(Zeq::Platform::EFolder::Config, sFolder, sError)) {
        return {};
    }
    return sFolder + "/vtp-install-id";
}

bool LoadOrCreateInstallId(const std::string& sPath, std::string& sId, std::string& sError)
{
    switch (ReadId(sPath, sId, sError)) {
    case ERead::Ok:
        return true;
    case ERead::Invalid:
        return false;
    case ERead::Missing:
        break;
    }
    // Old text from the caller would otherwise hide the fsync message, which is set only when
    // sError is empty.
    sError.clear();
    if (!CreateId(sPath, sError)) {
        return false;
    }
    return ReadId(sPath, sId, sError) == ERead::Ok;
}

// The HMAC key is the 32 characters of the id, not the 16 bytes they stand for. The label goes in
// without its terminating zero, and the 32-byte digest becomes 64 digits. A failed HMAC gives an
// empty string.
std::string UniqueKeyOf(const std::string& sInstallId)
{
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned uiLength = 0;
    if (HMAC(EVP_sha256(), sInstallId.data(), static_cast<int>(sInstallId.size()),
            reinterpret_cast<const uint8_t*>(kUniqueKeyLabel), sizeof(kUniqueKeyLabel) - 1, digest, &uiLength)
        == nullptr) {
        return {};
    }
    return ToHex(digest, uiLength);
}

} // namespace Zav::Os
