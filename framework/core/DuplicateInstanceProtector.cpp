/*
 * Admits one process per application and instance through flock on a file. Init must run first: it
 * builds the path and opens the file, and WaitForOthers then locks that descriptor. The singleton
 * keeps the descriptor open, and with it the lock, until it is destroyed or the process ends.
 */
#include "framework/core/DuplicateInstanceProtector.h"

#include "framework/core/ApplicationInfo.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/FrameworkOptions.h"
#include "framework/core/FrameworkSplash.h"
#include "platform/Folders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Zeq::Ng {
namespace {

// The application name comes from the executable's file name; keep the lock
// file inside the runtime folder whatever it holds.
std::string MakeFileNamePart(const std::string& sText)
{
    std::string sResult = sText;
    for (char& c : sResult) {
        if (c == '/' || c == '\0') {
            c = '_';
        }
    }
    return sResult == "." || sResult == ".." ? "_" : sResult;
}

} // namespace

CDuplicateInstanceProtector& CDuplicateInstanceProtector::GetInstance()
{
    static CDuplicateInstanceProtector protector;
    return protector;
}

CDuplicateInstanceProtector::~CDuplicateInstanceProtector()
{
    if (iFile >= 0) {
        close(iFile);
    }
}

bool CDuplicateInstanceProtector::Init(const std::string& sApplicationName, const std::string& sInstanceText)
{
    if (GetFrameworkOptions().bNoDuplicateInstanceGuard) {
        return true;
    }
    // A repeated call keeps the open descriptor; replacing it would lose track of a lock already
    // held on it.
    if (iFile >= 0) {
        return true;
    }
    std::string sFolder;
    std::string sError;
    if (!Platform::GetFolder(Platform::EFolder::Runtime, sFolder, sError)) {
        return false;
    }
    sLockPath = sFolder + "/" + MakeFileNamePart(sApplicationName) + "[" + EncodeInstanceName(sInstanceText)
        + "].lock";
    // O_CLOEXEC keeps programs started from here from inheriting the descriptor, which would hold
    // the lock beyond the end of this process. O_NOFOLLOW makes open fail when the file name is a
    // symbolic link.
    iFile = open(sLockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    return iFile >= 0;
}

void CDuplicateInstanceProtector::WaitForOthers()
{
    if (GetFrameworkOptions().bNoDuplicateInstanceGuard || iFile < 0) {
        return;
    }
    // Tried without blocking first, so a free lock needs neither the splash line nor a release of
    // the framework lock.
    if (flock(iFile, LOCK_EX | LOCK_NB) == 0) {
        return;
    }
    AddFrameworkSplashLine("Waiting for duplicate instances to stop...");
    {
        // Scoped so that the framework lock is held again before the splash is written to. An
        // flock interrupted by a signal is called again.
        Synchronization::CFrameworkLockRelease release;
        while (flock(iFile, LOCK_EX) != 0 && errno == EINTR) { }
    }
    AppendFrameworkSplashLine("done.");
}

} // namespace Zeq::Ng
