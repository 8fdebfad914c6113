/*
 * Lets the user pick a skin source and keeps the radio buttons, the path edit and the skin list in
 * step with three members. The handlers change the members, some after reading the controls first,
 * and end in ShowMembers, which writes all of them back. That write can look like typing to the
 * path edit, so m_bShowing marks it and OnPathChanged ignores it. Only Apply reaches the owner and
 * the registry, and it leaves the dialog open.
 */
#include "ui/skin/SelectSkinDlg.h"

#include "desktop/translation/Translator.h"
#include "platform/ui/DesktopDialogs.h"
#include "ui/skin/SkinDocument.h"
#include "util/Registry.h"
#include "util/dialogs/BrowseForFolderWrapper.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// The one built-in skin.
constexpr const char* kBuiltInSkins[] = {"Default"};

} // namespace

BEGIN_MESSAGE_MAP(CSelectSkinDlg, CDialog)
ON_BN_CLICKED(CSelectSkinDlg::kBuiltInId, OnBuiltIn)
ON_BN_CLICKED(CSelectSkinDlg::kFileId, OnFile)
ON_BN_CLICKED(CSelectSkinDlg::kFolderId, OnFolder)
ON_CBN_SELCHANGE(CSelectSkinDlg::kInternalSkinId, OnInternalSkinChanged)
ON_EN_CHANGE(CSelectSkinDlg::kPathId, OnPathChanged)
ON_BN_CLICKED(CSelectSkinDlg::kBrowseFileId, OnBrowseFile)
ON_BN_CLICKED(CSelectSkinDlg::kBrowseFolderId, OnBrowseFolder)
ON_BN_CLICKED(CSelectSkinDlg::kApplyId, OnApply)
END_MESSAGE_MAP()

CSelectSkinDlg::CSelectSkinDlg(IMainWindow* pOwner, CWnd* pParent)
    : CDialog(IDD, pParent)
    , m_pOwner(pOwner)
{
}

// The radio exchange stores the index of the checked button in the group that starts at
// kBuiltInId, so the SkinSource values must follow the button order: 0 built-in, 1 file, 2 folder.
void CSelectSkinDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kInternalSkinId, m_internalSkins);
    DDX_Text(pDX, kPathId, m_sSkinPath);
    DDX_Radio(pDX, kBuiltInId, m_iSkinSource);
    DDX_CBIndex(pDX, kInternalSkinId, m_iInternalSkin);
}

bool CSelectSkinDlg::OnInitDialog()
{
    // The list first, so that the data exchange finds the index.
    if (CWnd* pCombo = GetDlgItem(kInternalSkinId)) {
        for (const char* pszSkin : kBuiltInSkins)
            pCombo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pszSkin));
    }
    // The base class fills the path edit during this call, which must not count as typing.
    m_bShowing = true;
    CDialog::OnInitDialog();
    m_bShowing = false;
    GetTranslator().TranslateWindow(this, false);
    // Possible only now, since the data exchange above is what ties m_internalSkins to its
    // control.
    m_internalSkins.SetCurSel(m_iInternalSkin);
    return true;
}

void CSelectSkinDlg::ShowMembers()
{
    m_bShowing = true;
    UpdateData(false);
    m_bShowing = false;
}

void CSelectSkinDlg::OnBuiltIn()
{
    m_iSkinSource = SkinSourceBuiltIn;
    ShowMembers();
}

void CSelectSkinDlg::OnFile()
{
    m_iSkinSource = SkinSourceZipFile;
    ShowMembers();
}

void CSelectSkinDlg::OnFolder()
{
    m_iSkinSource = SkinSourceFolder;
    ShowMembers();
}

void CSelectSkinDlg::OnInternalSkinChanged()
{
    // Also reads the radio button that is still checked, so the source is set after this call; the
    // other way round it would be overwritten.
    UpdateData(true);
    m_iSkinSource = SkinSourceBuiltIn;
    ShowMembers();
}

void CSelectSkinDlg::OnPathChanged()
{
    // Without this return, showing a path for the built-in source would switch the source to
    // folder.
    if (m_bShowing)
        return;
    UpdateData(true);
    // Typing a path means a folder.
    if (m_iSkinSource == SkinSourceBuiltIn)
        m_iSkinSource = SkinSourceFolder;
    ShowMembers();
}

void CSelectSkinDlg::OnBrowseFile()
{
    // Picks up what the controls hold, so that after a cancel ShowMembers writes the same values
    // back.
    UpdateData(true);
    TFileChooserRequest request;
    request.sFilter = kFileFilter;
    std::string sPath;
    if (GetFileChooser().ChooseFile(this, request, &sPath)) {
        m_sSkinPath = sPath;
        m_iSkinSource = SkinSourceZipFile;
    }
    ShowMembers();
}

void CSelectSkinDlg::OnBrowseFolder()
{
    UpdateData(true);
    CBrowseForFolderWrapper browser(this, 0);
    browser.SetTitle(kFolderTitle);
    browser.SetFlags(kFolderFlags);
    browser.SetInitialFolder(m_sSkinPath);
    if (browser.SelectFolder()) {
        m_sSkinPath = browser.GetPath();
        m_iSkinSource = SkinSourceFolder;
    }
    ShowMembers();
}

void CSelectSkinDlg::OnApply()
{
    UpdateData(true);
    // The owner gets the choice before ApplySkin below, which takes no arguments. Without an owner
    // the choice is only stored.
    if (m_pOwner != nullptr)
        m_pOwner->SetSkinChoice({m_sSkinPath, m_iSkinSource, m_iInternalSkin});
    AppRegWriteString(kActiveSkinSection, kSkinPathValue, m_sSkinPath);
    AppRegWriteDword(kActiveSkinSection, kSkinSourceValue, static_cast<uint32_t>(m_iSkinSource));
    AppRegWriteDword(kActiveSkinSection, kInternalSkinValue, static_cast<uint32_t>(m_iInternalSkin));
    if (m_pOwner != nullptr)
        m_pOwner->ApplySkin();
    ShowMembers();
}

} // namespace Zeq::Ng
