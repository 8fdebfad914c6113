/*
 * Each lookup builds on the one before: a sub-folder asks for the user's folder, which asks for
 * the data folder, so one call makes the whole chain. The user and sub-folder lookups work on
 * local strings and write sPath last, so the caller's value survives a failure. Emptying a folder
 * is separate: a walk removes the entries, then a second look tells whether any are left.
 */
#include "ui/app/base/AppFolders.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "client/stores/FileNameEncoding.h"
#include "platform/Files.h"
#include "platform/Folders.h"

namespace Zeq::Ng {
namespace {

// lstat does not follow links, so a symbolic link to a folder does not count as one.
bool IsFolder(const std::string& sPath)
{
    struct stat info {};
    return ::lstat(sPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Level 0 is the folder itself, which stays. The walk visits contents before their folder, so a
// sub-folder is already empty when its turn comes.
int RemoveBelowTop(const char* pszPath, const struct stat*, int, struct FTW* pWalk)
{
    // A failure leaves that entry; the walk goes on with the rest.
    if (pWalk->level > 0)
        ::remove(pszPath);
    return 0;
}

} // namespace

bool GetAppDataFolder(std::string& sPath)
{
    std::string sError;
    return Platform::GetFolder(Platform::EFolder::Data, sPath, sError);
}

bool GetUserDataFolder(const std::string& sUserName, std::string& sPath)
{
    std::string sData;
    if (!GetAppDataFolder(sData))
        return false;
    std::string sName = sUserName;
    std::replace(sName.begin(), sName.end(), '*', '@');
    std::string sFolder;
    // IsFolder is asked last, about what now stands at the path, so a file or a link there is
    // refused.
    if (!BuildPathInFolder(sData, "", sName, "", sFolder) || !EnsureFolderExists(sFolder) || !IsFolder(sFolder))
        return false;
    sPath = sFolder;
    return true;
}

bool GetUserSubFolder(const std::string& sUserName, const std::string& sSubFolder, std::string& sPath)
{
    std::string sSub = sSubFolder;
    std::replace(sSub.begin(), sSub.end(), '\\', '/');
    const size_t uiFirst = sSub.find_first_not_of('/');
    if (uiFirst == std::string::npos)
        return false;
    // Trims slashes at both ends: "/Recordings/" has its first other character at 1 and its last
    // at 10, which gives the 10 characters of "Recordings".
    sSub = sSub.substr(uiFirst, sSub.find_last_not_of('/') - uiFirst + 1);
    std::string sUserFolder;
    // The sub-folder is checked first, so a refused one does not create the user's folder.
    if (!Platform::IsContainedRelativePath(sSub) || !GetUserDataFolder(sUserName, sUserFolder))
        return false;
    const std::string sFolder = sUserFolder + "/" + sSub;
    if (!EnsureFolderExists(sFolder))
        return false;
    sPath = sFolder;
    return true;
}

bool EnsureFolderExists(const std::string& sPath)
{
    if (sPath.empty() || sPath.front() != '/')
        return false;
    std::string sError;
    return Platform::CreateFolders(sPath, sError);
}

bool DeleteFolderTree(const std::string& sFolder)
{
    if (!IsFolder(sFolder))
        return false;
    ::nftw(sFolder.c_str(), RemoveBelowTop, 16, FTW_DEPTH | FTW_PHYS);
    // What could not be removed is still there.
    bool bEmpty = true;
    if (DIR* pDir = ::opendir(sFolder.c_str())) {
        while (const dirent* pEntry = ::readdir(pDir)) {
            const std::string sName = pEntry->d_name;
            if (sName != "." && sName != "..")
                bEmpty = false;
        }
        ::closedir(pDir);
    }
    return bEmpty;
}

} // namespace Zeq::Ng
