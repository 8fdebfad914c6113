// The main window's display pictures: the user picks one of the own
// pictures in the chooser, and a picture below the size limit becomes the
// account's with its checksum sent to the service; contacts' pictures are
// fetched from their clients when they changed and the contact is in view.
#include <strings.h>
#include <sys/stat.h>

#include "client/kernel/SettingsZeriDarevo.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/TextFormat.h"
#include "client/kernel/web/WebConfig.h"
#include "client/stores/ContactStore.h"
#include "client/stores/DisplayPicture.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/ui/DesktopDialogs.h"
#include "ui/app/ChatWindowList.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/contacts/DisplayPictureDlg.h"
#include "ui/contacts/DisplayPictureRequest.h"
#include "ui/contacts/ProfileDlg.h"
#include "ui/panes/ChildDlgActiveCalls.h"
#include "ui/panes/ChatDlg.h"
#include "ui/panes/KernelUi.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr const char* kNotLoggedOnText
    = "Failed to change your picture.\r\nYou are not logged on anymore, please relogon first";
constexpr const char* kNoSizeText = "Failed to change your displaypicture.\r\nThe file size could not be retrieved, "
                                    "please select another picture.";
// The placeholder takes the limit in units of 1024 bytes.
constexpr const char* kTooBigText
    = "The picture you selected is too big. Please select a displaypicture that is less than %d kByte in size.";

// The own pictures' folder in the data folder, made when missing.
bool GetOwnPictureFolder(std::string& sFolder)
{
    // The error text is dropped; callers learn only that it failed and must not use sFolder then.
    std::string sError;
    if (!GetFolder(EFolder::Data, sFolder, sError))
        return false;
    sFolder += std::string("/") + kOwnPictureFolder;
    return CreateFolders(sFolder, sError);
}

} // namespace

// The chooser and the message boxes run their own message loops, so the command can arrive again
// while one is open. The flag turns such a second command away and is cleared only after the
// picture has been applied or refused.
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

// The chooser starts with the current picture's name. sName is written only on OK, so after a
// cancel the caller's value is unchanged.
bool CZeriDarevoDlg::ChooseDisplayPicture(std::string& sName)
{
    CDisplayPictureDlg dialog(GetKernelUi().GetLoggedOnUserName(), this);
    dialog.m_sPictureName = GetSettingsZeriDarevo().GetMyDisplayPicture();
    if (dialog.DoModal() != IDOK)
        return false;
    sName = dialog.m_sPictureName;
    return true;
}

// Every check comes before the first change, so a refused picture leaves the settings, the chats
// and the service as they were. The log-on is checked here because it can end while the chooser is
// open.
void CZeriDarevoDlg::ApplyDisplayPicture(const std::string& sName)
{
    if (!GetKernelUi().IsLoggedOn()) {
        m_links.ShowMessageBox(this, kNotLoggedOnText, {}, MB_ICONERROR);
        return;
    }
    std::string sFolder;
    // The name becomes part of a path, so it must be a plain file name. This case and a missing
    // folder end without a message.
    if (!IsPlainName(sName + ".png") || !GetOwnPictureFolder(sFolder))
        return;
    const std::string sPath = sFolder + "/" + sName + ".png";
    struct stat status {};
    // lstat does not follow links, so a symbolic link is refused like a folder or a missing file,
    // with the same message.
    if (lstat(sPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        m_links.ShowMessageBox(this, kNoSizeText, {}, MB_ICONERROR);
        return;
    }
    // A file of exactly the limit is refused too, in line with the "less than" in the message.
    if (static_cast<uint64_t>(status.st_size) >= kMaxPictureBytes) {
        m_links.ShowMessageBox(this, FormatTextWith(kTooBigText, int(kMaxPictureBytes / 1024)), {}, MB_ICONERROR);
        return;
    }
    CSettingsZeriDarevo& settings = GetSettingsZeriDarevo();
    // The setting is changed and saved before the broadcast, so a chat window that reads it on the
    // message gets the new name.
    settings.SetMyDisplayPicture(sName);
    settings.Save();
    GetChatWindows().Broadcast(kChatOwnPictureMsg, 0, 0);
    // Only a picture the account took is announced.
    uint32_t uiSum = 0;
    // If the file cannot be read for the sum, the picture stays set but nothing is sent. The cast
    // keeps the sum's 32 bits, so 0xFFFFFFFF goes out as -1.
    if (ComputeFileByteSum(sPath, uiSum))
        GetKernelUi().SendDisplayPictureChecksum(static_cast<int32_t>(uiSum));
}

// In view means listed in the contacts pane, in an open chat, in a call or in the visible profile
// window. The contacts pane may not exist yet, hence the null check before it is used; -1 is the
// kernel's answer for no call.
bool CZeriDarevoDlg::IsContactInView(const std::string& sUserName)
{
    if ((GetPane(kContactsPaneIndex) != nullptr
            && ContactsPane().GetList().Model().FindContact(sUserName, TContact::kAccount) != nullptr)
        || GetChatWindows().FindByUser(sUserName) != nullptr || GetKernel().FindCallByName(sUserName) != -1)
        return true;
    return m_pProfileDlg != nullptr && m_pProfileDlg->IsWindowVisible()
        && strcasecmp(m_pProfileDlg->GetContact().userName.c_str(), sUserName.c_str()) == 0;
}

// Fetches only for an online account in view whose announced checksum is known and differs from
// that of the local copy: with 500 on both sides nothing is asked, with 500 against 0 the picture
// is fetched.
void CZeriDarevoDlg::RequestDisplayPicture(const std::string& sUserName)
{
    const CWebConfig* pConfig = GetWebConfig();
    if (sUserName.empty() || pConfig == nullptr || !pConfig->GetDisplayPictures())
        return;
    TContact contact;
    uint32_t uiKind = TContact::kAccount;
    // The order matters: the contact's fields mean something only after Find has succeeded.
    if (!GetKernelUi().GetContactStore().Find(sUserName, uiKind, contact) || !contact.IsOnline()
        || !IsContactInView(sUserName) || !contact.pictureChecksumKnown
        || contact.pictureChecksum == contact.localPictureSum)
        return;
    auto pRequest = std::make_unique<CDisplayPictureRequest>(GetSafeHwnd(), kPictureArrivedMsg);
    // Once started the request ends itself.
    if (pRequest->Start(sUserName))
        (void)pRequest.release();
}

// Refreshes each place that can show the contact: the contacts list, an open chat, the call's
// entry and the visible profile.
LRESULT CZeriDarevoDlg::OnDisplayPictureArrived(WPARAM wParam, LPARAM)
{
    // The payload is moved out first, so it is taken even when the message is then ignored. The
    // local pointer keeps it alive for sUserName, which refers into it.
    const TPayloadPtr pPayload = std::move(GetPayload());
    const auto* pArrived = dynamic_cast<const TDisplayPictureArrived*>(pPayload.get());
    if (wParam != 1 || pArrived == nullptr || GetSafeHwnd() == kNoWindow)
        return 0;
    const std::string& sUserName = pArrived->sUserName;
    CContactStore& store = GetKernelUi().GetContactStore();
    // The store's sum is renewed before the views are refreshed, so what they and the profile
    // below read from the store is up to date.
    store.RefreshPictureSum(sUserName);
    m_pContactsView->RefreshContact(sUserName, TContact::kAccount, "");
    if (CChatDlg* pChat = GetChatWindows().FindByUser(sUserName))
        pChat->SetContactPicture(sUserName);
    const int32_t iCallId = GetKernel().FindCallByName(sUserName);
    auto* pCalls = static_cast<CChildDlgActiveCalls*>(GetPane(kActiveCallsPaneIndex));
    // The pane can exist without a window, so both are checked before its entry is updated.
    if (iCallId != -1 && pCalls != nullptr && pCalls->GetSafeHwnd() != kNoWindow)
        pCalls->UpdateCall(iCallId);
    TContact contact;
    uint32_t uiKind = TContact::kAccount;
    if (m_pProfileDlg != nullptr && m_pProfileDlg->IsWindowVisible()
        && strcasecmp(m_pProfileDlg->GetContact().userName.c_str(), sUserName.c_str()) == 0
        && store.Find(sUserName, uiKind, contact))
        m_pProfileDlg->ShowContact(this, &contact, false);
    return 0;
}

} // namespace Zeq::Ng
