#pragma once
// The folder dialog that opens on an initial folder and shows the path of
// the current selection as its status text (the skin folder's chooser).
#include "util/dialogs/BrowseForFolder.h"

namespace Zeq::Ng {

class CBrowseForFolderWrapper : public CBrowseForFolder
{
public:
    CBrowseForFolderWrapper(Platform::CWnd* pOwner, Platform::UINT uiTitleId);
    ~CBrowseForFolderWrapper() override;

    void SetInitialFolder(const std::string& sFolder) { m_sInitialFolder = sFolder; }

protected:
    void OnInit() override;
    void OnSelChanged(const std::string& sItem) override;

private:
    std::string m_sInitialFolder;
};

} // namespace Zeq::Ng
