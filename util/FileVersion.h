#pragma once
// Reads the version block of a file on disk, by default the running
// program's own file, so a reader made after the executable was replaced
// sees the new version while an older reader keeps what it read. Remembers
// the step that failed last (text and error code) so callers can say why no
// version was found. Nothing throws. Queries may run on several threads;
// Load and Free need the reader to themselves.
#include "util/VersionNumber.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Zeq::Ng {

class CVersionBlock;

// Error codes recorded besides errno values.
inline constexpr uint32_t kErrorResourceDataNotFound = 1812;
inline constexpr uint32_t kErrorResourceTypeNotFound = 1813;

// The fixed version record: signature, structure version, file and product
// versions as high and low 32-bit halves, flags, system, type and date.
struct TFixedFileInfo
{
    uint32_t dwSignature = 0;
    uint32_t dwStrucVersion = 0;
    uint32_t dwFileVersionMS = 0;
    uint32_t dwFileVersionLS = 0;
    uint32_t dwProductVersionMS = 0;
    uint32_t dwProductVersionLS = 0;
    uint32_t dwFileFlagsMask = 0;
    uint32_t dwFileFlags = 0;
    uint32_t dwFileOS = 0;
    uint32_t dwFileType = 0;
    uint32_t dwFileSubtype = 0;
    uint32_t dwFileDateMS = 0;
    uint32_t dwFileDateLS = 0;
};
static_assert(sizeof(TFixedFileInfo) == 52);

class CFileVersion
{
public:
    // Loads the running program's file.
    CFileVersion();
    // Loads the named file.
    explicit CFileVersion(const std::string& sPath);
    virtual ~CFileVersion();
    CFileVersion(const CFileVersion&) = delete;
    CFileVersion& operator=(const CFileVersion&) = delete;

    // (Re)loads; an empty path means the running program's file.
    bool Load(const std::string& sPath);
    void Free();
    bool IsValid() const { return m_pVersionData != nullptr; }
    void GetLastErrorInfo(std::string& sText, uint32_t& uiCode) const;

    // Last-write time of the file, seconds since 1970 UTC; 0 until read.
    int64_t GetFileTime() const { return m_iFileTime; }
    int GetRequestVersion() const { return m_iRequestVersion; }
    // Language in the high 16 bits, code page in the low 16 bits.
    uint32_t GetTranslation() const { return m_uiTranslation; }

    // A string value; translation 0 means the stored one. On failure the
    // value is left untouched.
    bool QueryStringValue(std::string& sValue, const std::string& sName, uint32_t uiTranslation = 0);
    std::string GetStringValue(const std::string& sName, uint32_t uiTranslation = 0);

    bool GetFixedFileInfo(TFixedFileInfo& info);
    // "%u,%u,%u,%u" of the fixed record's versions; empty when unreadable.
    std::string GetFixedFileVersionText();
    std::string GetFixedProductVersionText();

    // "FileVersion" / "ProductVersion" read as "%d.%d build %d".
    bool GetFileVersion(int& iMajor, int& iMinor, int& iBuild);
    bool GetProductVersion(int& iMajor, int& iMinor, int& iBuild);
    bool GetProductVersionText(std::string& sText);
    bool GetFileVersionNumber(CVersionNumber& number);
    bool GetProductVersionNumber(CVersionNumber& number);

    std::string GetCompanyNameText() { return GetStringValue("CompanyName"); }
    std::string GetProductNameText() { return GetStringValue("ProductName"); }

private:
    void Record(std::string sText, uint32_t uiCode);
    bool ScanThreeParts(const char* pszKey, const char* pszStep, int& iMajor, int& iMinor, int& iBuild);

    int64_t m_iFileTime = 0;
    int m_iRequestVersion = 2;
    std::unique_ptr<CVersionBlock> m_pVersionData;
    uint32_t m_uiTranslation = 0;
    // The process-wide reader is read from many threads; a failed query
    // records its step, so the record has its own lock.
    mutable std::mutex m_errorLock;
    std::string m_sLastErrorText;
    uint32_t m_uiLastErrorCode = 0;
};

// The process-wide reader of the program's own file, made on first use.
class CFileVersionST : public CFileVersion
{
public:
    static CFileVersionST& GetInstance();

    using CFileVersion::GetProductVersion;
    // The raw "ProductVersion" value.
    void GetProductVersion(std::string& sText) { sText = GetStringValue("ProductVersion"); }
    // The "SpecialBuild" value, empty when absent.
    std::string GetSpecialBuild() { return GetStringValue("SpecialBuild"); }

private:
    CFileVersionST() = default;
};

// The running program's file; "" when it cannot be found.
std::string GetOwnExecutablePath();

} // namespace Zeq::Ng
