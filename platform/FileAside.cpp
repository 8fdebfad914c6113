/*
 * Gives a damaged file a free name beside itself and decides whether a save may go ahead.
 * PrepareSave checks write protection first; then a recorded read problem makes it move the file
 * away through KeepFileAside. The told flags keep a repeated refusal to one log line.
 */
#include "platform/FileAside.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zeq::Platform {

bool KeepFileAside(const std::string& sPath, bool bKeepOriginal, std::string& sAside)
{
    sAside.clear();
    // Tries ".damaged", then ".damaged.1" to ".damaged.99", and gives up when all are taken.
    for (int i = 0; i < 100; ++i) {
        const std::string sName = sPath + ".damaged" + (i == 0 ? std::string() : "." + std::to_string(i));
        // Both calls fail with EEXIST on a taken name, so no separate check can race with another
        // process.
        const int iResult = bKeepOriginal
            ? ::linkat(AT_FDCWD, sPath.c_str(), AT_FDCWD, sName.c_str(), 0)
            : ::renameat2(AT_FDCWD, sPath.c_str(), AT_FDCWD, sName.c_str(), RENAME_NOREPLACE);
        if (iResult == 0) {
            sAside = sName;
            return true;
        }
        if (errno == ENOENT)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool CStoreFileGuard::PrepareSave(const std::string& sPath, std::string& sLog)
{
    sLog.clear();
    struct stat info {};
    if (::lstat(sPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        // Root could write it anyway; the user's wish holds.
        if (!m_bWriteProtectionTold)
            sLog = sPath + " is write-protected; it is not saved";
        m_bWriteProtectionTold = true;
        return false;
    }
    if (m_sReadProblem.empty())
        return true;
    std::string sAside;
    if (!KeepFileAside(sPath, false, sAside)) {
        if (!m_bKeepAsideFailureTold)
            sLog = sPath + " could not be read (" + m_sReadProblem + ") and cannot be kept aside: "
                + std::strerror(errno) + "; it is not saved";
        m_bKeepAsideFailureTold = true;
        return false;
    }
    if (!sAside.empty())
        sLog = sPath + " could not be read (" + m_sReadProblem + "); it was kept as " + sAside;
    // Cleared only after the move, so a failed one is tried again at the next save.
    m_sReadProblem.clear();
    return true;
}

} // namespace Zeq::Platform
