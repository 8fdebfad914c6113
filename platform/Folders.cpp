/*
 * Works out where the program's data, state, config and runtime folders lie, and creates them on
 * request. FolderPath only builds the path, from an XDG variable or the home folder. GetFolder
 * then creates each missing level and checks the owner and mode of the result, while GetFolderPath
 * stops at the path and leaves the disk alone.
 */
#include "platform/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "BuildInfo.h"

namespace Zeq::Platform {
namespace {

// An empty or relative HOME is ignored in favour of the user database. An empty result means that
// neither is known.
std::string GetHome()
{
    const char* pszHome = std::getenv("HOME");
    if (pszHome && pszHome[0] == '/')
        return pszHome;
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* pEntry = nullptr;
    // A return of 0 with a null pEntry means there is no such user. The strings lie in buffer, so
    // the path is copied into the result before buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &pEntry) == 0 && pEntry && pEntry->pw_dir)
        return pEntry->pw_dir;
    return {};
}

// A folder of ours must belong to this user; a looser mode is tightened to 0700.
bool OwnFolder(const std::string& sPath, std::string& sError)
{
    struct stat info
    {
    };
    if (stat(sPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        sError = sPath + " is not a folder";
        return false;
    }
    // Checked before chmod, since root could otherwise change the mode of another user's folder.
    if (info.st_uid != geteuid()) {
        sError = sPath + " belongs to another user";
        return false;
    }
    if ((info.st_mode & 0777) != 0700 && chmod(sPath.c_str(), 0700) != 0) {
        sError = "cannot make " + sPath + " private: " + std::strerror(errno);
        return false;
    }
    return true;
}

// The folder's path; sOwner receives the folder of ours it lies in when
// that must exist first (the runtime fallback inside the State folder).
bool FolderPath(EFolder eFolder, std::string& sPath, std::string& sOwner, std::string& sError)
{
    std::string sBase;
    switch (eFolder) {
    case EFolder::Data:
        if (!BaseFolder("XDG_DATA_HOME", "/.local/share", sBase, sError))
            return false;
        // The two literals are joined at compile time, so the macro must be a string literal.
        sPath = sBase + "/" ZD_PRODUCT_NAME;
        break;
    case EFolder::State:
        if (!BaseFolder("XDG_STATE_HOME", "/.local/state", sBase, sError))
            return false;
        sPath = sBase + "/" ZD_PRODUCT_NAME;
        break;
    case EFolder::Config:
        if (!BaseFolder("XDG_CONFIG_HOME", "/.config", sBase, sError))
            return false;
        sPath = sBase + "/" ZD_PRODUCT_NAME;
        break;
    case EFolder::Runtime: {
        const char* pszRuntime = std::getenv("XDG_RUNTIME_DIR");
        if (pszRuntime && pszRuntime[0] == '/') {
            // Used as it is, without a subfolder of ours, and sOwner stays empty.
            sPath = pszRuntime;
            break;
        }
        // Without a runtime folder, keep sockets and locks in our own folder
        // rather than in a shared one such as /tmp.
        std::string sNone;
        // Recurses only once: the State case sets no owner, so sNone stays empty.
        if (!FolderPath(EFolder::State, sOwner, sNone, sError))
            return false;
        sPath = sOwner + "/run";
        break;
    }
    }
    return true;
}

} // namespace

bool BaseFolder(const char* pszVariable, const char* pszFallback, std::string& sPath, std::string& sError)
{
    const char* pszValue = std::getenv(pszVariable);
    // A relative value counts as unset. With HOME at /home/u, the Data folder's base is then
    // /home/u/.local/share.
    if (pszValue && pszValue[0] == '/') {
        sPath = pszValue;
        return true;
    }
    const std::string sHome = GetHome();
    if (sHome.empty()) {
        sError = std::string("neither ") + pszVariable + " nor the home folder is known";
        return false;
    }
    sPath = sHome + pszFallback;
    return true;
}

const char* GetFolderName(EFolder eFolder)
{
    switch (eFolder) {
    case EFolder::Data:
        return "Data";
    case EFolder::State:
        return "State";
    case EFolder::Config:
        return "Config";
    case EFolder::Runtime:
        return "Runtime";
    }
    return "Unknown";
}

bool CreateFolders(const std::string& sPath, std::string& sError)
{
    if (sPath.empty()) {
        sError = "empty folder path";
        return false;
    }
    // Starts at 1 so that a leading slash gives no empty part: "/a/b" creates "/a", then "/a/b",
    // where npos makes substr take the whole path.
    for (size_t uiPos = sPath.find('/', 1);; uiPos = sPath.find('/', uiPos + 1)) {
        const std::string sPart = sPath.substr(0, uiPos);
        if (mkdir(sPart.c_str(), 0700) != 0 && errno != EEXIST) {
            sError = "cannot create folder " + sPart + ": " + std::strerror(errno);
            return false;
        }
        if (uiPos == std::string::npos)
            break;
    }
    struct stat info
    {
    };
    // mkdir reports EEXIST for a plain file too, so the end result is checked here.
    if (stat(sPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        sError = sPath + " is not a folder";
        return false;
    }
    return true;
}

bool GetFolder(EFolder eFolder, std::string& sPath, std::string& sError)
{
    std::string sOwner;
    if (!FolderPath(eFolder, sPath, sOwner, sError))
        return false;
    // The owner folder comes first: creating sPath would make it as well, but without checking
    // whose it is.
    if (!sOwner.empty() && !(CreateFolders(sOwner, sError) && OwnFolder(sOwner, sError)))
        return false;
    return CreateFolders(sPath, sError) && OwnFolder(sPath, sError);
}

bool GetFolderPath(EFolder eFolder, std::string& sPath, std::string& sError)
{
    std::string sOwner;
    return FolderPath(eFolder, sPath, sOwner, sError);
}

} // namespace Zeq::Platform
