// The main window's backup and restore of the contact list: the file
// dialogs start the contacts file's runs, whose answers come back as
// kContactsFileMsg; a restore asks the user once before it adds.
#include <cstdlib>

#include "client/kernel/TextFormat.h"
#include "platform/Files.h"
#include "platform/ui/DesktopDialogs.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/SessionKernel.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/import/ContactsFile.h"
#include "ui/panes/KernelUi.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr const char* kContactsFileFilter = "VCard Files (*.vcf)|*.vcf|Voip contacts (*.vcc)|*.vcc||";
constexpr const char* kDefaultExtension = "vcf";
constexpr const char* kFileErrorCaption = "File open error";
constexpr const char* kAskToAddText = "Contacts in the file that are not in your contact list: %d.\r\n"
                                      "Add them to your contact list?";

// The extension of the path's file name, without the dot; empty for none.
std::string ExtensionOf(const std::string& sPath)
{
    const std::string sName = sPath.substr(sPath.find_last_of('/') + 1);
    const size_t uiDot = sName.find_last_of('.');
    return uiDot == std::string::npos || uiDot == 0 ? std::string() : sName.substr(uiDot + 1);
}

} // namespace

void CZeriDarevoDlg::UseContactsFileKernel(IContactsFileKernel& kernel)
{
    m_pContactsFile = std::make_unique<CContactsFile>(kernel);
}

void CZeriDarevoDlg::OnBackupContacts()
{
    StartContactsFile(Export);
}

void CZeriDarevoDlg::OnRestoreContacts()
{
    StartContactsFile(Import);
}

void CZeriDarevoDlg::StartContactsFile(int iOperation)
{
    if (!m_pSessionKernel->IsLoggedOn())
        return;
    TFileChooserRequest request;
    request.bSave = iOperation == Export;
    request.sTitle = iOperation == Export ? "Backup Contacts to File" : "Restore Contacts from File";
    request.sFilter = kContactsFileFilter;
    if (const char* pszHome = std::getenv("HOME"); pszHome != nullptr && pszHome[0] == '/')
        request.sFolder = pszHome;
    // The account's name proposes the file's, when it can name one file.
    const std::string sUserName = GetKernelUi().GetLoggedOnUserName();
    if (IsPlainName(sUserName))
        request.sFileName = sUserName;
    std::string sPath;
    if (!GetFileChooser().ChooseFile(this, request, &sPath) || sPath.empty())
        return;
    std::string sExtension = ExtensionOf(sPath);
    if (sExtension.empty() && iOperation == Export) {
        sExtension = kDefaultExtension;
        sPath += std::string(".") + kDefaultExtension;
    }
    m_pContactsFile->Start(GetSafeHwnd(), kContactsFileMsg, iOperation, sPath, sExtension);
}

LRESULT CZeriDarevoDlg::OnContactsFileResult(WPARAM wParam, LPARAM lParam)
{
    const TPayloadPtr pPayload = std::move(GetPayload());
    switch (wParam) {
    case AskToAdd: {
        std::string sQuestion = FormatTextWith(kAskToAddText, int64_t(lParam));
        if (const auto* pNote = dynamic_cast<const TContactsFileTextPayload*>(pPayload.get()))
            sQuestion = pNote->sText + "\r\n\r\n" + sQuestion;
        const int iAnswer = m_links.ShowMessageBox(this, sQuestion, GetProductName(), MB_YESNO | MB_ICONQUESTION);
        m_pContactsFile->ConfirmAdd(iAnswer == IDYES);
        break;
    }
    case ImportFailed:
    case ExportFailed: {
        const auto* pText = dynamic_cast<const TContactsFileTextPayload*>(pPayload.get());
        if (pText != nullptr && !pText->sText.empty())
            m_links.ShowMessageBox(this, pText->sText, kFileErrorCaption, MB_OK);
        break;
    }
    case NoContactAdded: {
        // A restore that left every contact out as too long says so.
        const auto* pNote = dynamic_cast<const TContactsFileTextPayload*>(pPayload.get());
        if (pNote != nullptr && !pNote->sText.empty())
            m_links.ShowMessageBox(this, pNote->sText, GetProductName(), MB_OK | MB_ICONWARNING);
        break;
    }
    default:
        // A run that ended well, or an answer to a restore's add request:
        // nothing to show. A finished run's thread is collected by the next
        // run of its kind (stopping here could end a newer run).
        break;
    }
    return 0;
}

} // namespace Zeq::Ng
