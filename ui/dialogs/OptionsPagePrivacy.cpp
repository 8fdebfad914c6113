/*
 * Exchanges the privacy choices with the page's members and lets the user delete the stored chat
 * history. OnInitDialog enables the clear button only if the user's folder is found and holds
 * history files. OnClearHistory asks first, deletes in that same folder and switches the button
 * off.
 */
#include "ui/dialogs/OptionsPagePrivacy.h"

#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "ui/app/base/AppFolders.h"
#include "ui/app/base/AppTexts.h"
#include "ui/dialogs/ChatHistoryFiles.h"
#include "ui/dialogs/OptionsPageParts.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kTitle = 1162;
constexpr UINT kGroupLabels[] = {1174, 1173};
constexpr UINT kSeparator = 1226;
// Who may call or chat; the chat history.
constexpr TPagePicture kPictures[] = {{1287, 984}, {1493, 985}};
constexpr UINT kClearQuestion = 636;

} // namespace

BEGIN_MESSAGE_MAP(COptionsPagePrivacy, COptionsPage)
ON_BN_CLICKED(COptionsPagePrivacy::kClearHistoryButton, OnClearHistory)
END_MESSAGE_MAP()

COptionsPagePrivacy::COptionsPagePrivacy()
    : COptionsPage(IDD)
{
}

void COptionsPagePrivacy::DoDataExchange(CDataExchange* pDX)
{
    COptionsPage::DoDataExchange(pDX);
    DDX_Control(pDX, kTitle, m_title);
    BindGroupLabels(pDX, m_groupLabels, kGroupLabels);
    DDX_Control(pDX, kSeparator, m_separator);
    BindPagePictures(pDX, m_pictures, kPictures);
    // DDX_Radio stores the position within the button group, so the id must be that of the group's
    // first button, which stands for 0.
    DDX_Radio(pDX, kAnyoneCallsRadio, m_iAllowCalls);
    DDX_Radio(pDX, kAnyoneChatsRadio, m_iAllowChats);
    DDX_Check(pDX, kKeepHistoryCheck, m_iKeepChatHistory);
    DDX_Check(pDX, kErrorReportsCheck, m_iSendErrorReports);
}

bool COptionsPagePrivacy::OnInitDialog()
{
    COptionsPage::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    LoadPagePictures(m_pictures, kPictures);
    SetGroupLabelsBold(m_groupLabels);
    std::string sFolder;
    // The folder is looked into only once it has been found. Nothing here disables the button;
    // otherwise it keeps its state from the template.
    if (GetUserDataFolder(m_sUserName, sFolder) && HasChatHistoryFiles(sFolder))
        GetDlgItem(kClearHistoryButton)->EnableWindow(true);
    return true;
}

void COptionsPagePrivacy::OnClearHistory()
{
    // Any answer but OK leaves the files and the button as they are.
    if (AppMessageBox(this, LoadTranslatedString(kClearQuestion), nullptr, MB_OKCANCEL) != IDOK)
        return;
    std::string sFolder;
    if (GetUserDataFolder(m_sUserName, sFolder))
        DeleteChatHistoryFiles(sFolder);
    GetDlgItem(kClearHistoryButton)->EnableWindow(false);
}

} // namespace Zeq::Ng
