#pragma once
// A named mutex shared by the processes of one user, in place of the Win32
// one: an exclusive flock on "<name>.lock" in the program's runtime folder.
// The system drops the lock when its owner ends, however it ends, so a
// waiter gets the mutex of a killed owner. Ownership belongs to the object,
// not to a thread; a second object of the same name, also in the same
// process, waits like another process would.
//
// One object is used by one thread at a time.
#include <cstdint>
#include <string>

namespace Zeq::Platform {

class CNamedMutex
{
public:
    enum class EWait { Owned, TimedOut, Failed };

    CNamedMutex() = default;
    ~CNamedMutex();
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    // Creates or opens the mutex without owning it. Names longer than
    // kMaxNameLength or empty are refused.
    bool Open(const std::string& sName, std::string& sError);
    // Owns the mutex within uiTimeoutMs of the process tick source (0: try
    // once; kInfinite: no end). Owned at once when this object owns it.
    EWait Wait(uint32_t uiTimeoutMs);
    void Release();
    // Releases and closes; the object may be opened again.
    void Close();

    bool IsOpen() const { return m_iFile >= 0; }
    bool IsOwned() const { return m_bOwned; }
    const std::string& GetPath() const { return m_sPath; }

    static constexpr size_t kMaxNameLength = 80;
    // Real time between two attempts of a timed wait.
    static constexpr uint32_t kPollMs = 10;

private:
    int m_iFile = -1;
    bool m_bOwned = false;
    std::string m_sPath;
};

// The lock file's name for a mutex name: letters, digits, '-' and '_' stay,
// every other byte becomes "%XX"; ".lock" follows.
std::string MakeMutexFileName(const std::string& sName);

} // namespace Zeq::Platform
