/*
 * Builds a mutex that processes share by name out of an flock on a file in the instance folder.
 * Open only prepares the file, Wait takes the lock by trying at intervals, and Release or Close
 * gives it up. The system also drops the lock when the owning process ends, so a crash leaves no
 * mutex held.
 */
#include "platform/instance/NamedMutex.h"

#include "platform/TickSource.h"
#include "platform/instance/RuntimeFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Zeq::Platform {

// "a b" becomes "a%20b.lock". The percent sign is itself encoded, so two names never share a file,
// and a slash cannot lead into another folder.
std::string MakeMutexFileName(const std::string& sName)
{
    std::string sFile;
    for (const char c : sName) {
        const auto uc = static_cast<unsigned char>(c);
        if ((uc >= 'a' && uc <= 'z') || (uc >= 'A' && uc <= 'Z') || (uc >= '0' && uc <= '9') || uc == '-'
            || uc == '_') {
            sFile += c;
        } else {
            char szHex[4];
            std::snprintf(szHex, sizeof(szHex), "%%%02X", uc);
            sFile += szHex;
        }
    }
    return sFile + ".lock";
}

CNamedMutex::~CNamedMutex()
{
    Close();
}

bool CNamedMutex::Open(const std::string& sName, std::string& sError)
{
    Close();
    if (sName.empty() || sName.size() > kMaxNameLength) {
        sError = "mutex names have 1 to " + std::to_string(kMaxNameLength) + " bytes";
        return false;
    }
    std::string sFolder;
    if (!GetInstanceFolder("", sFolder, sError))
        return false;
    const std::string sPath = sFolder + "/" + MakeMutexFileName(sName);
    const int iFile = open(sPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (iFile < 0) {
        sError = "cannot open " + sPath + ": " + std::strerror(errno);
        return false;
    }
    m_iFile = iFile;
    m_sPath = sPath;
    return true;
}

CNamedMutex::EWait CNamedMutex::Wait(uint32_t uiTimeoutMs)
{
    if (m_iFile < 0)
        return EWait::Failed;
    // Waits are not counted: after two of them, a single Release frees the mutex.
    if (m_bOwned)
        return EWait::Owned;
    const uint64_t uiStartMs = GetMonotonicMilliseconds();
    for (;;) {
        if (flock(m_iFile, LOCK_EX | LOCK_NB) == 0) {
            m_bOwned = true;
            return EWait::Owned;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return EWait::Failed;
        // Checked after a try, so a timeout of 0 still makes one attempt.
        if (uiTimeoutMs != kInfinite && GetMonotonicMilliseconds() - uiStartMs >= uiTimeoutMs)
            return EWait::TimedOut;
        const timespec pause {0, static_cast<long>(kPollMs) * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

void CNamedMutex::Release()
{
    if (m_bOwned)
        flock(m_iFile, LOCK_UN);
    m_bOwned = false;
}

// The file stays on disk: if it were removed, one process could lock the old file and another a
// new one of the same name.
void CNamedMutex::Close()
{
    Release();
    if (m_iFile >= 0)
        close(m_iFile);
    m_iFile = -1;
    m_sPath.clear();
}

} // namespace Zeq::Platform
