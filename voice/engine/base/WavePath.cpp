/*
 * Turns a recording's name into the path to open, and an errno from a failed open into a message
 * text.
 */
#include "voice/engine/base/WavePath.h"

#include "platform/Folders.h"

#include <cerrno>

namespace VoiceEngine {

bool ResolveWavePath(const std::string& sPath, std::string& sResolved)
{
    if (sPath.empty())
        return false;
    // One slash anywhere makes it a path that is taken as it stands, so "calls/a.wav" is still
    // relative to the current folder.
    if (sPath.find('/') != std::string::npos) {
        sResolved = sPath;
        return true;
    }
    std::string sFolder;
    std::string sError;
    if (!Zeq::Platform::GetFolder(Zeq::Platform::EFolder::State, sFolder, sError))
        return false;
    sResolved = sFolder + "/" + sPath;
    return true;
}

// Groups the errno values by what the user can do about them. Callers have to test for null before
// they print the result.
const char* GetOpenFailureText(int iErrno)
{
    switch (iErrno) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
        return "The folder path is incorrect";
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:
        return "The file is protected and cannot be opened";
    case ETXTBSY:
    case EBUSY:
        return "The file is being used by another application and is unavailable";
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ETIMEDOUT:
    case ENOLINK:
    case ESTALE:
        return "The network is not responding to the request to open a remote file";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case EISDIR:
    case EINVAL:
    case ENXIO:
        return "Can not open the file for writing";
    default:
        return nullptr;
    }
}

} // namespace VoiceEngine
