#pragma once
// A damaged file the program replaces is kept for the user first.
#include <string>

namespace Zeq::Platform {

// Keeps a damaged file beside itself as "<path>.damaged" (".damaged.1" and
// on when taken), never replacing a file: moved away, or with bKeepOriginal
// a second name for the same file (a hard link), so that a later atomic
// save leaves the copy as it was. sAside gets the name, or stays empty when
// nothing was there. False when it could not be kept.
bool KeepFileAside(const std::string& sPath, bool bKeepOriginal, std::string& sAside);

// What a store that rewrites its file whole does before a save: a file the
// user made read-only stays as it is, and a file that could not be read
// whole (cut short, a folder or a link in its place) is moved beside the
// new one first. Each event gives one line for the store's log.
class CStoreFileGuard
{
public:
    // After a load: the problem with the file, empty when it read whole or
    // was not there.
    void SetReadProblem(const std::string& sProblem) { m_sReadProblem = sProblem; }
    bool HasReadProblem() const { return !m_sReadProblem.empty(); }
    // Forgets the file (another user's comes next).
    void Reset() { *this = CStoreFileGuard(); }
    // Whether the save may write sPath; sLog gets the line to log, or stays
    // empty when there is nothing to say.
    bool PrepareSave(const std::string& sPath, std::string& sLog);

private:
    std::string m_sReadProblem;
    bool m_bWriteProtectionTold = false;
    bool m_bKeepAsideFailureTold = false;
};

} // namespace Zeq::Platform
