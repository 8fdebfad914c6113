/*
 * Deletes leftover temporary files from a folder tree and appends the path of each deleted file to
 * the caller's list. The walk works on open folder descriptors and follows no symbolic link at the
 * entries it visits. What cannot be opened, examined or deleted is passed over without a report.
 */
#include "platform/StaleTemporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <memory>
#include <string_view>

namespace Zeq::Platform {
namespace {

constexpr size_t kSuffixLength = 6; // what mkostemp puts in place of "XXXXXX"
constexpr std::string_view kOwnExtensions[] = {".dat", ".xml", ".key"};

// Accepts "settings.xml.a1B2c3": six alphanumerics after a dot, and a base that ends in a known
// extension. ".xml.a1B2c3" fails, as nothing precedes the extension.
bool IsTemporaryName(std::string_view sName)
{
    // The length test comes first, since the unsigned subtractions would wrap on a shorter name.
    if (sName.size() < kSuffixLength + 2 || sName[sName.size() - kSuffixLength - 1] != '.')
        return false;
    for (const char c : sName.substr(sName.size() - kSuffixLength))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    const std::string_view sBase = sName.substr(0, sName.size() - kSuffixLength - 1);
    for (const std::string_view sExtension : kOwnExtensions)
        if (sBase.size() > sExtension.size() && sBase.ends_with(sExtension))
            return true;
    return false;
}

// A type of its own: the library function's attributes do not carry over
// into a template argument.
struct TCloseFolder
{
    void operator()(DIR* pDir) const { ::closedir(pDir); }
};

// Takes over iFolder, which is closed on every path: by the stream, or by hand when fdopendir
// fails.
void Walk(int iFolder, const std::string& sFolder, int iDepth, std::vector<std::string>& removed)
{
    const std::unique_ptr<DIR, TCloseFolder> pDir(::fdopendir(iFolder));
    if (!pDir) {
        ::close(iFolder);
        return;
    }
    while (const dirent* pEntry = ::readdir(pDir.get())) {
        const std::string_view sName = pEntry->d_name;
        if (sName == "." || sName == "..")
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(pDir.get()), pEntry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::string sPath = sFolder + "/" + pEntry->d_name;
        if (S_ISDIR(info.st_mode)) {
            // Depth 0 covers the folder itself, 1 also its direct subfolders.
            if (iDepth <= 0)
                continue;
            const int iSub
                = ::openat(::dirfd(pDir.get()), pEntry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (iSub >= 0)
                Walk(iSub, sPath, iDepth - 1, removed);
            continue;
        }
        // Exactly 0600 is the mode mkostemp creates with. The unlink stands last, so it runs only
        // after every test has passed.
        if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0600
            && IsTemporaryName(sName) && ::unlinkat(::dirfd(pDir.get()), pEntry->d_name, 0) == 0)
            removed.push_back(sPath);
    }
}

} // namespace

void RemoveStaleTemporaries(const std::string& sFolder, int iDepth, std::vector<std::string>& removed)
{
    const int iFolder = ::open(sFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (iFolder >= 0)
        Walk(iFolder, sFolder, iDepth, removed);
}

} // namespace Zeq::Platform
