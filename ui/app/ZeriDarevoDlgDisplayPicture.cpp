// The main window's change of the own display picture: the user picks one
// of the own pictures in the chooser; a picture below the size limit
// becomes the account's and its checksum goes to the service.
#include <sys/stat.h>

#include "client/kernel/SettingsZeriDarevo.h"
#include "client/kernel/TextFormat.h"
#include "client/stores/DisplayPicture.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/ui/DesktopDialogs.h"
#include "ui/app/ChatWindowList.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/DisplayPictureDlg.h"
#include "ui/panes/ChatDlg.h"
#include "ui/panes/KernelUi.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr const char* kNotLoggedOnText
    = "Failed to change your picture.\r\nYou are not logged on anymore, please relogon first";
constexpr const char* kNoSizeText = "Failed to change your displaypicture.\r\nThe file size could not be retrieved, "
                                    "please select another picture.";
constexpr const char* kTooBigText
    = "The picture you selected is too big. Please select a displaypicture that is less than %d kByte in size.";

// The own pictures' folder in the data folder, made when missing.
bool GetOwnPictureFolder(std::string& sFolder)
{
    std::string sError;
    if (!GetFolder(EFolder::Data, sFolder, sError))
        return false;
    sFolder += std::string("/") + kOwnPictureFolder;
    return CreateFolders(sFolder, sError);
}

} // namespace

void CZeriDarevoDlg::OnChangeDisplayPicture()
{
    if (m_bChangingPicture)
        return;
    m_bChangingPicture = true;
    std::string sName;
    if (ChooseDisplayPicture(sName))
        ApplyDisplayPicture(sName);
    m_bChangingPicture = false;
}

bool CZeriDarevoDlg::ChooseDisplayPicture(std::string& sName)
{
    CDisplayPictureDlg dialog(GetKernelUi().GetLoggedOnUserName(), this);
    dialog.m_sPictureName = GetSettingsZeriDarevo().GetMyDisplayPicture();
    if (dialog.DoModal() != IDOK)
        return false;
    sName = dialog.m_sPictureName;
    return true;
}

void CZeriDarevoDlg::ApplyDisplayPicture(const std::string& sName)
{
    if (!GetKernelUi().IsLoggedOn()) {
        m_links.ShowMessageBox(this, kNotLoggedOnText, {}, MB_ICONERROR);
        return;
    }
    std::string sFolder;
    if (!IsPlainName(sName + ".png") || !GetOwnPictureFolder(sFolder))
        return;
    const std::string sPath = sFolder + "/" + sName + ".png";
    struct stat status {};
    if (lstat(sPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        m_links.ShowMessageBox(this, kNoSizeText, {}, MB_ICONERROR);
        return;
    }
    if (static_cast<uint64_t>(status.st_size) >= kMaxPictureBytes) {
        m_links.ShowMessageBox(this, FormatTextWith(kTooBigText, int(kMaxPictureBytes / 1024)), {}, MB_ICONERROR);
        return;
    }
    CSettingsZeriDarevo& settings = GetSettingsZeriDarevo();
    settings.SetMyDisplayPicture(sName);
    settings.Save();
    GetChatWindows().Broadcast(kChatOwnPictureMsg, 0, 0);
    // Only a picture the account took is announced.
    uint32_t uiSum = 0;
    if (ComputeFileByteSum(sPath, uiSum))
        GetKernelUi().SendDisplayPictureChecksum(static_cast<int32_t>(uiSum));
}

} // namespace Zeq::Ng
