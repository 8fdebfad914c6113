#include "ui/dialogs/ChatHistoryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string_view>

namespace Zeq::Ng {

namespace {

constexpr std::string_view kPrefix = "ChatHistory_";
constexpr std::string_view kSuffix = ".xml";

bool IsChatHistoryName(std::string_view sName)
{
    return sName.size() >= kPrefix.size() + kSuffix.size() && sName.substr(0, kPrefix.size()) == kPrefix
        && sName.substr(sName.size() - kSuffix.size()) == kSuffix;
}

// Calls visit(folder, name) for every chat history file or link; stops
// when visit returns false. False when the folder cannot be read.
bool ForEachChatHistoryFile(const std::string& sFolder, const std::function<bool(int, const char*)>& visit)
{
    const int iFolder = open(sFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (iFolder < 0)
        return false;
    DIR* pDir = fdopendir(iFolder);
    if (pDir == nullptr) {
        close(iFolder);
        return false;
    }
    while (const dirent* pEntry = readdir(pDir)) {
        if (!IsChatHistoryName(pEntry->d_name))
            continue;
        struct stat info;
        // The entry itself: a link is a name to remove, not a file to follow.
        if (fstatat(iFolder, pEntry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
            continue;
        if (!visit(iFolder, pEntry->d_name))
            break;
    }
    closedir(pDir);
    return true;
}

} // namespace

bool HasChatHistoryFiles(const std::string& sFolder)
{
    bool bFound = false;
    ForEachChatHistoryFile(sFolder, [&](int, const char*) {
        bFound = true;
        return false;
    });
    return bFound;
}

bool DeleteChatHistoryFiles(const std::string& sFolder)
{
    return ForEachChatHistoryFile(sFolder, [](int iFolder, const char* pszName) {
        unlinkat(iFolder, pszName, 0);
        return true;
    });
}

} // namespace Zeq::Ng
