/*
 * Resolves an item name from a skin to a real path by walking it part by part, starting at the
 * skin's folder. Each part is matched against the disk by FindEntry, and the spelling found there
 * is added to the path. LoadSkinFolderItem then reads the file at that path. The output path is
 * written only once the whole name has been resolved.
 */
#include "ui/skin/base/SkinFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "ui/skin/base/BitmapFunctions.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {
namespace {

// A real folder or file (no link) at sPath.
bool IsPlainEntry(const std::string& sPath, bool bFolder)
{
    // lstat describes a link itself rather than its target, so links fail both tests below.
    struct stat status {};
    if (lstat(sPath.c_str(), &status) != 0)
        return false;
    return bFolder ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode);
}

// The entry of sFolder spelled as sPart without regard to case.
bool FindEntry(const std::string& sFolder, std::string_view sPart, bool bFolder, std::string& sEntry)
{
    if (IsPlainEntry(sFolder + "/" + std::string(sPart), bFolder)) {
        sEntry.assign(sPart);
        return true;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> pDir(opendir(sFolder.c_str()), closedir);
    if (pDir == nullptr)
        return false;
    // Of names that differ only by case, the first in byte order, whatever
    // order the folder lists them in.
    bool bFound = false;
    while (const dirent* pEntry = readdir(pDir.get())) {
        const std::string_view sName(pEntry->d_name);
        // The cheap name test comes first, so lstat runs only for better candidates.
        if (EqualsIgnoringAsciiCase(sName, sPart) && (!bFound || sName < sEntry)
            && IsPlainEntry(sFolder + "/" + std::string(sName), bFolder)) {
            sEntry.assign(sName);
            bFound = true;
        }
    }
    return bFound;
}

} // namespace

bool FindSkinFolderItem(const std::string& sFolder, std::string_view sName, std::string& sPath)
{
    // A NUL would end the path early in the system calls, so the file opened would not be the one
    // named.
    if (sFolder.empty() || sName.empty() || sName.front() == '/' || sName.front() == '\\'
        || sName.find(':') != std::string_view::npos || sName.find('\0') != std::string_view::npos)
        return false;
    std::string sResult = sFolder;
    size_t uiStart = 0;
    while (uiStart < sName.size()) {
        const size_t uiEnd = std::min(sName.find_first_of("/\\", uiStart), sName.size());
        const std::string_view sPart = sName.substr(uiStart, uiEnd - uiStart);
        if (sPart.empty() || sPart == "." || sPart == "..")
            return false;
        std::string sEntry;
        // A separator after the part means it must be a folder; the last part must be a regular
        // file.
        if (!FindEntry(sResult, sPart, uiEnd < sName.size(), sEntry))
            return false;
        sResult += "/" + sEntry;
        uiStart = uiEnd + 1;
    }
    // Only a trailing separator ends here: "fonts/" leaves uiStart at 6, its length, while
    // "ok.png" leaves 7, one past its length.
    if (uiStart == sName.size())
        return false;
    sPath = std::move(sResult);
    return true;
}

bool LoadSkinFolderItem(const std::string& sFolder, std::string_view sName, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    std::string sPath;
    return FindSkinFolderItem(sFolder, sName, sPath) && LoadFileBytes(sPath, bytes);
}

} // namespace Zeq::Ng
