/*
 * Registers a file type by writing a small XML package into the user's MIME folder and compiling
 * that folder's database. Before writing, it looks for the glob in the compiled lists of the
 * user's and the system's folders and in the user's packages that may not be compiled yet. Globs
 * are compared in lower case throughout. If writing or compiling fails, the new package is removed
 * again, because its mere presence would make the next call report the type as claimed.
 */
#include "platform/filetypes/FileTypes.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Process.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Zeq::Platform {
namespace {

// The system's glob lists are some ten kilobytes and a package a few; a file
// far beyond that is not read.
constexpr size_t kMaxGlobsBytes = 8 << 20;
constexpr size_t kMaxPackageBytes = 1 << 20;
// Counts only names ending in ".xml"; the search stops at the 257th and takes the glob as
// unclaimed by the rest.
constexpr size_t kMaxPackagesRead = 256;

// Works on bytes without the locale, so the bytes of UTF-8 characters outside ASCII pass
// unchanged.
std::string LowerAscii(std::string sText)
{
    for (char& c : sText) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return sText;
}

// Serves both element text and attribute values. The apostrophe is not escaped, so attributes must
// be written in double quotes, as they are here.
std::string EscapeXml(const std::string& sValue)
{
    std::string sOut;
    for (const char c : sValue) {
        switch (c) {
        case '&': sOut += "&amp;"; break;
        case '<': sOut += "&lt;"; break;
        case '>': sOut += "&gt;"; break;
        case '"': sOut += "&quot;"; break;
        default: sOut += c; break;
        }
    }
    return sOut;
}

// The MIME folders the desktop reads: the user's first, then the system's.
std::vector<std::string> MimeFolders()
{
    std::vector<std::string> folders;
    std::string sBase;
    std::string sError;
    if (BaseFolder("XDG_DATA_HOME", "/.local/share", sBase, sError))
        folders.push_back(sBase + "/mime");
    const char* pszDirs = std::getenv("XDG_DATA_DIRS");
    // An empty variable counts like an unset one, as the XDG base directory specification has it.
    const std::string sDirs = (pszDirs != nullptr && *pszDirs != '\0') ? pszDirs : "/usr/local/share:/usr/share";
    size_t uiStart = 0;
    // For "/a:/b/" the first turn takes "/a" and goes on at 3; the second takes "/b/", cuts it to
    // "/b" and sets the start to 7, past the size of 6, which ends the loop.
    while (uiStart <= sDirs.size()) {
        size_t uiEnd = sDirs.find(':', uiStart);
        if (uiEnd == std::string::npos)
            uiEnd = sDirs.size();
        std::string sDir = sDirs.substr(uiStart, uiEnd - uiStart);
        while (sDir.size() > 1 && sDir.back() == '/')
            sDir.pop_back();
        // Relative and empty parts are skipped; the specification allows absolute paths only.
        if (!sDir.empty() && sDir.front() == '/')
            folders.push_back(sDir + "/mime");
        uiStart = uiEnd + 1;
    }
    return folders;
}

// A compiled glob list ("weight:type:glob[:flags]" lines) names the glob.
bool GlobListClaims(const std::string& sPath, const std::string& sLowerGlob)
{
    std::string sContent;
    std::string sError;
    // A folder without a compiled list is normal and claims nothing.
    if (!ReadWholeFile(sPath, sContent, sError, kMaxGlobsBytes))
        return false;
    size_t uiStart = 0;
    while (uiStart < sContent.size()) {
        size_t uiEnd = sContent.find('\n', uiStart);
        if (uiEnd == std::string::npos)
            uiEnd = sContent.size();
        const std::string sLine = sContent.substr(uiStart, uiEnd - uiStart);
        uiStart = uiEnd + 1;
        if (sLine.empty() || sLine[0] == '#')
            continue;
        const size_t uiType = sLine.find(':');
        const size_t uiGlob = uiType == std::string::npos ? uiType : sLine.find(':', uiType + 1);
        if (uiGlob == std::string::npos)
            continue;
        // In "50:text/plain:*.txt:cs" the second colon is at 13 and the third at 19, so 19 - 13 -
        // 1 = 5 characters from 14 give "*.txt". Without flags the find returns npos, the count
        // becomes huge, and substr stops at the line's end.
        const std::string sGlob = sLine.substr(uiGlob + 1, sLine.find(':', uiGlob + 1) - uiGlob - 1);
        if (LowerAscii(sGlob) == sLowerGlob)
            return true;
    }
    return false;
}

// A package of the user's that is not compiled yet names the glob.
bool UserPackagesClaim(const std::string& sFolder, const std::string& sLowerGlob)
{
    DIR* pDir = opendir(sFolder.c_str());
    if (pDir == nullptr)
        return false;
    bool bClaimed = false;
    size_t uiRead = 0;
    // The file is searched as text and not parsed, so the glob is escaped just as
    // FormatMimePackage writes it, and the content is put in lower case before the search.
    const std::string sPattern = "pattern=\"" + EscapeXml(sLowerGlob) + "\"";
    while (const dirent* pEntry = readdir(pDir)) {
        const std::string sName = pEntry->d_name;
        if (sName.size() < 5 || sName.compare(sName.size() - 4, 4, ".xml") != 0)
            continue;
        if (++uiRead > kMaxPackagesRead)
            break;
        std::string sContent;
        std::string sError;
        if (ReadWholeFile(sFolder + "/" + sName, sContent, sError, kMaxPackageBytes)
            && LowerAscii(sContent).find(sPattern) != std::string::npos) {
            bClaimed = true;
            break;
        }
    }
    closedir(pDir);
    return bClaimed;
}

// Uses lstat, so a symbolic link whose target is gone still counts as taking the name.
bool Exists(const std::string& sPath)
{
    struct stat st {};
    return lstat(sPath.c_str(), &st) == 0;
}

// Waits for the tool to end, so that the caller knows the result while it can still take its
// package back.
bool CompileDatabase(const std::string& sMimeFolder, std::string& sError)
{
    pid_t pid = 0;
    if (!StartProcess({"update-mime-database", sMimeFolder}, pid, sError))
        return false;
    int iExitCode = -1;
    if (!WaitForProcess(pid, iExitCode) || iExitCode != 0) {
        sError = "update-mime-database ended with " + std::to_string(iExitCode);
        return false;
    }
    return true;
}

} // namespace

// Every inserted value goes through EscapeXml, and an empty optional field leaves out its whole
// element.
std::string FormatMimePackage(const TFileType& type)
{
    std::string sText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    sText += "  <mime-type type=\"" + EscapeXml(type.sMimeType) + "\">\n";
    sText += "    <comment>" + EscapeXml(type.sComment) + "</comment>\n";
    if (!type.sSubClassOf.empty())
        sText += "    <sub-class-of type=\"" + EscapeXml(type.sSubClassOf) + "\"/>\n";
    if (!type.sIcon.empty())
        sText += "    <icon name=\"" + EscapeXml(type.sIcon) + "\"/>\n";
    sText += "    <glob pattern=\"" + EscapeXml(type.sGlob) + "\"/>\n";
    if (!type.sRootElement.empty())
        sText += "    <root-XML namespaceURI=\"\" localName=\"" + EscapeXml(type.sRootElement) + "\"/>\n";
    sText += "  </mime-type>\n</mime-info>\n";
    return sText;
}

bool IsGlobClaimed(const std::string& sGlob)
{
    const std::string sLowerGlob = LowerAscii(sGlob);
    const std::vector<std::string> folders = MimeFolders();
    for (size_t i = 0; i < folders.size(); ++i) {
        if (GlobListClaims(folders[i] + "/globs2", sLowerGlob))
            return true;
        // Uncompiled packages are looked for in the first folder only, which is the user's when
        // its base folder is known. The others count by their compiled list alone.
        if (i == 0 && UserPackagesClaim(folders[i] + "/packages", sLowerGlob))
            return true;
    }
    return false;
}

EFileTypeRegistration RegisterFileType(const TFileType& type, std::string& sError)
{
    std::string sBase;
    if (!BaseFolder("XDG_DATA_HOME", "/.local/share", sBase, sError))
        return EFileTypeRegistration::Failed;
    const std::string sMimeFolder = sBase + "/mime";
    const std::string sPackages = sMimeFolder + "/packages";
    const std::string sPath = sPackages + "/" + type.sPackage + ".xml";
    // The path is checked as well as the glob, because a file of this name may hold a package for
    // some other glob.
    if (Exists(sPath) || IsGlobClaimed(type.sGlob))
        return EFileTypeRegistration::Claimed;
    // Comes after the claim check, so a glob that is already claimed leaves no new folders behind.
    if (!CreateFolders(sPackages, sError))
        return EFileTypeRegistration::Failed;
    {
        // Never over a file that appeared meanwhile.
        const CFileDescriptor file = OpenFile(sPath, EOpenMode::CreateNew, sError);
        if (!file.IsOpen())
            return EFileTypeRegistration::Failed;
        if (!WriteAll(file.Get(), FormatMimePackage(type), sError)) {
            // A partly written package left here would answer the next call with Claimed, and the
            // type would never be completed.
            unlink(sPath.c_str());
            return EFileTypeRegistration::Failed;
        }
    }
    // The block above has ended the descriptor's life before the compiler reads the package.
    if (!CompileDatabase(sMimeFolder, sError)) {
        // Taken out again, so that a later start tries once more.
        unlink(sPath.c_str());
        return EFileTypeRegistration::Failed;
    }
    return EFileTypeRegistration::Written;
}

} // namespace Zeq::Platform
