#pragma once
// The dialog that chooses where the skin comes from: the built-in skin, a
// skin file (".skin" or ".zip") or a skin folder. The owner fills the
// members before DoModal and reads them after OK; Apply stores the choice
// in the profile and has the owner apply it at once. GUI thread only.
#include <string>

#include "desktop/MainWindow.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

namespace Zeq::Ng {

class CSelectSkinDlg : public Platform::CDialog
{
public:
    static constexpr Platform::UINT IDD = 139;
    static constexpr Platform::UINT kPathId = 1015;
    static constexpr Platform::UINT kBuiltInId = 1016;
    static constexpr Platform::UINT kFileId = 1017;
    static constexpr Platform::UINT kFolderId = 1018;
    static constexpr Platform::UINT kBrowseFileId = 1047;
    static constexpr Platform::UINT kBrowseFolderId = 1048;
    static constexpr Platform::UINT kInternalSkinId = 1095;
    static constexpr Platform::UINT kApplyId = 3;
    static constexpr const char* kFileFilter = "All skinfiles (*.skin;*.zip)|*.skin;*.zip|Skinfiles (*.skin)|*.skin|"
                                               "Zipfiles (*.zip)|*.zip|All Files (*.*)|*.*||";
    static constexpr const char* kFolderTitle = "Set the skinfolder";
    // Folders only, with a status line and an edit box, files shown, no
    // new-folder button.
    static constexpr Platform::UINT kFolderFlags = 0xC255;

    explicit CSelectSkinDlg(IMainWindow* pOwner, Platform::CWnd* pParent = nullptr);

    bool OnInitDialog() override;

    std::string m_sSkinPath;
    int m_iSkinSource = 0;
    int m_iInternalSkin = 0;

protected:
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnBuiltIn();
    void OnFile();
    void OnFolder();
    void OnInternalSkinChanged();
    void OnPathChanged();
    void OnBrowseFile();
    void OnBrowseFolder();
    void OnApply();
    DECLARE_MESSAGE_MAP()

private:
    // The members into the controls; a path written here is no typing.
    void ShowMembers();

    IMainWindow* m_pOwner;
    Platform::CComboBox m_internalSkins;
    bool m_bShowing = false;
};

} // namespace Zeq::Ng
