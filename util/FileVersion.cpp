/*
 * Reads the version block of an executable file and answers queries on it by keys such as
 * "\StringFileInfo\040904b0\ProductVersion". Load opens the file, notes its write time, reads the
 * block and keeps it only once its translation parses, so a reader holds either a usable block or
 * none. String queries pass through QueryStringValue, which puts the translation into the key; the
 * fixed record is put together from two text values. A failed load step or key lookup leaves its
 * name and a code for GetLastErrorInfo.
 */
#include "util/FileVersion.h"

#include "util/VersionBlock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>

namespace Zeq::Ng {

namespace {

constexpr char kTranslationPath[] = "\\VarFileInfo\\Translation";
constexpr char kRootPath[] = "\\";
constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint32_t kFixedStrucVersion = 0x00010000;

// Owns one descriptor and closes it on every way out of Load. Not copyable, since two owners would
// close the same number twice; a negative value from a failed open is held but not closed.
class CFileDescriptor
{
public:
    explicit CFileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~CFileDescriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// "a.b.c.d" into the two 32-bit halves of a fixed version.
bool ParseFixedVersion(const std::string& sText, uint32_t& uiHigh, uint32_t& uiLow)
{
    unsigned a, b, c, d;
    char cExtra;
    if (std::sscanf(sText.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &cExtra) != 4 || a > 0xFFFF || b > 0xFFFF
        || c > 0xFFFF || d > 0xFFFF)
        return false;
    uiHigh = (a << 16) | b;
    uiLow = (c << 16) | d;
    return true;
}

std::string FormatFixed(uint32_t uiHigh, uint32_t uiLow)
{
    char buffer[48];
    std::snprintf(
        buffer, sizeof buffer, "%u,%u,%u,%u", uiHigh >> 16, uiHigh & 0xFFFF, uiLow >> 16, uiLow & 0xFFFF);
    return buffer;
}

} // namespace

std::string GetOwnExecutablePath()
{
    char buffer[PATH_MAX + 1];
    // readlink writes no terminating null, so the text is built from the returned length. On
    // failure Load records the errno left here.
    ssize_t iLength = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (iLength <= 0)
        return {};
    std::string sPath(buffer, static_cast<size_t>(iLength));
    // The file was replaced while we ran: the new one stands at the old path.
    constexpr std::string_view kDeleted = " (deleted)";
    // "/opt/app (deleted)" becomes "/opt/app".
    if (sPath.ends_with(kDeleted))
        sPath.erase(sPath.size() - kDeleted.size());
    return sPath;
}

CFileVersion::CFileVersion()
{
    Load({});
}

CFileVersion::CFileVersion(const std::string& sPath)
{
    Load(sPath);
}

// Defined here and not in the header, where CVersionBlock is only declared: unique_ptr needs the
// complete type to delete it.
CFileVersion::~CFileVersion() = default;

// Text and code change under one lock, so a reader never sees the text of one failure with the
// code of another.
void CFileVersion::Record(std::string sText, uint32_t uiCode)
{
    std::lock_guard lock(m_errorLock);
    m_sLastErrorText = std::move(sText);
    m_uiLastErrorCode = uiCode;
}

void CFileVersion::GetLastErrorInfo(std::string& sText, uint32_t& uiCode) const
{
    std::lock_guard lock(m_errorLock);
    sText = m_sLastErrorText;
    uiCode = m_uiLastErrorCode;
}

// The recorded failure stays readable after this.
void CFileVersion::Free()
{
    m_pVersionData.reset();
    m_uiTranslation = 0;
}

bool CFileVersion::Load(const std::string& sPath)
{
    // Dropped first, so that a failed reload leaves the reader invalid and not answering from the
    // earlier file.
    Free();
    std::string sFile = sPath;
    if (sFile.empty()) {
        sFile = GetOwnExecutablePath();
        if (sFile.empty()) {
            Record("GetModuleFileName", static_cast<uint32_t>(errno));
            return false;
        }
    }
    CFileDescriptor file(open(sFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) {
        Record("OpenFile", static_cast<uint32_t>(errno));
        return false;
    }
    struct stat status;
    // A missing time is recorded but does not stop the load; the version can still be read.
    if (fstat(file.Get(), &status) != 0)
        Record("GetFileTime", static_cast<uint32_t>(errno));
    else
        m_iFileTime = static_cast<int64_t>(status.st_mtime);

    auto pBlock = std::make_unique<CVersionBlock>();
    switch (ReadVersionBlock(file.Get(), *pBlock)) {
    case EVersionBlockRead::Absent:
        Record("GetFileVersionInfoSize", kErrorResourceTypeNotFound);
        return false;
    case EVersionBlockRead::Unreadable:
        Record("GetFileVersionInfo", kErrorResourceDataNotFound);
        return false;
    case EVersionBlockRead::Found:
        break;
    }
    auto translation = pBlock->Query(kTranslationPath);
    unsigned uiTranslation = 0;
    char cExtra;
    // Exactly eight hex digits are wanted: "040904b0" gives 0x040904b0. The size check refuses
    // shorter text, and %c refuses "040904bz", where %8x stops after seven digits.
    if (!translation || translation->size() != 8
        || std::sscanf(translation->c_str(), "%8x%c", &uiTranslation, &cExtra) != 1) {
        Record(std::string("VerQueryValue - ") + kTranslationPath, kErrorResourceDataNotFound);
        return false;
    }
    // The members are set only after the last check, so IsValid means that the translation is
    // known too.
    m_pVersionData = std::move(pBlock);
    m_uiTranslation = uiTranslation;
    return true;
}

bool CFileVersion::QueryStringValue(std::string& sValue, const std::string& sName, uint32_t uiTranslation)
{
    // Nothing is recorded here, so the reason why Load failed is still there to be read.
    if (!m_pVersionData)
        return false;
    if (uiTranslation == 0)
        uiTranslation = m_uiTranslation;
    char szPrefix[40];
    // For 0x040904b0 and "Comments" the key is "\StringFileInfo\040904b0\Comments". The prefix
    // takes 25 characters and fits the buffer.
    std::snprintf(szPrefix, sizeof szPrefix, "\\StringFileInfo\\%08x\\", uiTranslation);
    std::string sPath = szPrefix + sName;
    auto value = m_pVersionData->Query(sPath);
    if (!value) {
        Record("VerQueryValue - " + sPath, kErrorResourceDataNotFound);
        return false;
    }
    sValue = *value;
    return true;
}

std::string CFileVersion::GetStringValue(const std::string& sName, uint32_t uiTranslation)
{
    // Stays empty on failure, so callers cannot tell a missing value from an empty one.
    std::string sValue;
    QueryStringValue(sValue, sName, uiTranslation);
    return sValue;
}

bool CFileVersion::GetFixedFileInfo(TFixedFileInfo& info)
{
    if (!m_pVersionData)
        return false;
    auto file = m_pVersionData->Query("\\FileVersion");
    auto product = m_pVersionData->Query("\\ProductVersion");
    // Filled locally and copied out at the end, so the caller's record is untouched when either
    // version is missing or malformed.
    TFixedFileInfo fixed;
    if (!file || !product || !ParseFixedVersion(*file, fixed.dwFileVersionMS, fixed.dwFileVersionLS)
        || !ParseFixedVersion(*product, fixed.dwProductVersionMS, fixed.dwProductVersionLS)) {
        Record(std::string("VerQueryValue - ") + kRootPath, kErrorResourceDataNotFound);
        return false;
    }
    fixed.dwSignature = kFixedSignature;
    fixed.dwStrucVersion = kFixedStrucVersion;
    fixed.dwFileFlagsMask = 0x3F;
    fixed.dwFileType = 0x1; // an application
    info = fixed;
    return true;
}

std::string CFileVersion::GetFixedFileVersionText()
{
    TFixedFileInfo info;
    return GetFixedFileInfo(info) ? FormatFixed(info.dwFileVersionMS, info.dwFileVersionLS) : std::string();
}

std::string CFileVersion::GetFixedProductVersionText()
{
    TFixedFileInfo info;
    return GetFixedFileInfo(info) ? FormatFixed(info.dwProductVersionMS, info.dwProductVersionLS)
                                  : std::string();
}

bool CFileVersion::ScanThreeParts(
    const char* pszKey, const char* pszStep, int& iMajor, int& iMinor, int& iBuild)
{
    std::string sText;
    if (!QueryStringValue(sText, pszKey))
        return false;
    // Lower case lets "5.1 Build 23" match the word "build". The cast matters because tolower is
    // undefined for negative char values.
    for (char& c : sText)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ScanVersionWithBuild(sText, iMajor, iMinor, iBuild))
        return true;
    // Code 0 tells text that was found but not understood from a missing key, which
    // QueryStringValue records with its own code.
    Record(pszStep, 0);
    return false;
}

bool CFileVersion::GetFileVersion(int& iMajor, int& iMinor, int& iBuild)
{
    return ScanThreeParts("FileVersion", "GetFileVersion - sscanf", iMajor, iMinor, iBuild);
}

bool CFileVersion::GetProductVersion(int& iMajor, int& iMinor, int& iBuild)
{
    return ScanThreeParts("ProductVersion", "GetProductVersion - sscanf", iMajor, iMinor, iBuild);
}

bool CFileVersion::GetProductVersionText(std::string& sText)
{
    return QueryStringValue(sText, "ProductVersion");
}

bool CFileVersion::GetFileVersionNumber(CVersionNumber& number)
{
    std::string sText;
    return QueryStringValue(sText, "FileVersion") && number.Parse(sText);
}

bool CFileVersion::GetProductVersionNumber(CVersionNumber& number)
{
    std::string sText;
    return QueryStringValue(sText, "ProductVersion") && number.Parse(sText);
}

CFileVersionST& CFileVersionST::GetInstance()
{
    // Initialised once even when several threads call first. It keeps the block read then, so an
    // executable replaced later does not change its answers.
    static CFileVersionST s_instance;
    return s_instance;
}

} // namespace Zeq::Ng
