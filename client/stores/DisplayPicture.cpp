/*
 * Turns user names into paths of PNG files and loads those files into an image. A path is made in
 * two steps: the folder is found and checked, then the encoded name is put behind it. An empty
 * string from either step means there is no path, and loading stops there before it opens a file.
 * The free functions check the folder on each call, while the holder class keeps the checked one
 * in its members. The byte sum takes a full path and shares no state with the rest.
 */
#include "client/stores/DisplayPicture.h"

#include "client/stores/Contact.h"
#include "client/stores/FileNameEncoding.h"
#include "platform/Files.h"
#include "platform/Folders.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Zeq::Ng {
namespace {

constexpr char kPictureFolder[] = "Display Pictures";
// Far above any display picture the service hands out.
constexpr size_t kMaxPictureBytes = 32u << 20;

bool IsRealFolder(const std::string& sPath)
{
    // lstat describes a link itself and not what it points to, so a link to a folder fails S_ISDIR
    // here; stat would let it pass.
    struct stat info {};
    return ::lstat(sPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The pictures folder, created when missing; refused when it is anything
// but a real folder, so a planted link cannot lead the files elsewhere.
// One already there costs a single lstat, not the whole path made again.
bool GetPictureFolder(std::string& sFolder)
{
    std::string sDataFolder;
    std::string sError;
    if (!Platform::GetFolderPath(Platform::EFolder::Data, sDataFolder, sError))
        return false;
    sFolder = sDataFolder + "/" + kPictureFolder;
    if (IsRealFolder(sFolder))
        return true;
    if (!Platform::GetFolder(Platform::EFolder::Data, sDataFolder, sError))
        return false;
    sFolder = sDataFolder + "/" + kPictureFolder;
    // The result is not looked at: the check that follows decides, and it also covers a link or
    // file that already holds the name.
    Platform::CreateFolders(sFolder, sError);
    return IsRealFolder(sFolder);
}

std::string PicturePathIn(const std::string& sFolder, const std::string& sUserName)
{
    std::string sName = sUserName;
    std::replace(sName.begin(), sName.end(), '*', '@');
    std::string sPath;
    if (!BuildPathInFolder(sFolder, "", sName, ".png", sPath))
        return {};
    return sPath;
}

} // namespace

std::string GetDisplayPicturePath(const std::string& sUserName)
{
    std::string sFolder;
    if (!GetPictureFolder(sFolder))
        return {};
    return PicturePathIn(sFolder, sUserName);
}

std::string GetDisplayPicturePathIn(const std::string& sFolder, const std::string& sUserName)
{
    return PicturePathIn(sFolder, sUserName);
}

std::string CDisplayPictureFolder::GetPicturePath(const std::string& sUserName)
{
    const std::string sFolder = GetFolder();
    return sFolder.empty() ? std::string {} : PicturePathIn(sFolder, sUserName);
}

std::string CDisplayPictureFolder::GetFolder()
{
    std::string sDataFolder;
    std::string sError;
    if (!Platform::GetFolderPath(Platform::EFolder::Data, sDataFolder, sError))
        return {};
    // An empty m_sFolder forces the check, so a failed call is tried again by the next one.
    if (m_sFolder.empty() || sDataFolder != m_sDataFolder) {
        if (!GetPictureFolder(m_sFolder)) {
            // The failed call may have written a path already. Without the clear, the next call
            // could return that unchecked folder when the data folder matches the remembered one.
            m_sFolder.clear();
            return {};
        }
        m_sDataFolder = sDataFolder;
    }
    return m_sFolder;
}

bool LoadContactDisplayPicture(const std::string& sUserName, IDisplayPictureImage& image)
{
    const std::string sPath = GetDisplayPicturePath(sUserName);
    if (sPath.empty())
        return false;
    std::string sContent;
    std::string sError;
    if (!Platform::ReadWholeFile(sPath, sContent, sError, kMaxPictureBytes))
        return false;
    return image.LoadFromMemory(reinterpret_cast<const uint8_t*>(sContent.data()), sContent.size());
}

bool TContact::LoadDisplayPicture(const TContact& contact, IDisplayPictureImage& image)
{
    return LoadContactDisplayPicture(contact.userName, image);
}

bool ComputeFileByteSum(const std::string& sPath, uint32_t& uiSum)
{
    // Set before the file is opened, so a failed open leaves 0 and not the caller's old value.
    uiSum = 0;
    std::string sError;
    Platform::CFileDescriptor file = Platform::OpenFile(sPath, Platform::EOpenMode::Read, sError);
    if (!file.IsOpen())
        return false;
    bool bHadContent = false;
    unsigned char buffer[1024];
    for (;;) {
        const ssize_t iRead = ::read(file.Get(), buffer, sizeof buffer);
        // A signal can interrupt the read before a byte has arrived; that is not the end of the
        // file, so the read is repeated.
        if (iRead < 0 && errno == EINTR)
            continue;
        if (iRead <= 0)
            break;
        bHadContent = true;
        // The buffer is unsigned so that a byte 0xFF adds 255; with a signed char it would take 1
        // away.
        for (ssize_t i = 0; i < iRead; ++i)
            uiSum += buffer[i];
    }
    return bHadContent;
}

} // namespace Zeq::Ng
