/*
 * Fills in the dialog's hooks: at the start the initial folder becomes both selection and status
 * text, and later each new selection replaces the status text.
 */
#include "util/dialogs/BrowseForFolderWrapper.h"

namespace Zeq::Ng {

CBrowseForFolderWrapper::CBrowseForFolderWrapper(Platform::CWnd* pOwner, Platform::UINT uiTitleId)
    : CBrowseForFolder(pOwner, std::string(), uiTitleId)
{
}

CBrowseForFolderWrapper::~CBrowseForFolderWrapper() = default;

void CBrowseForFolderWrapper::OnInit()
{
    SetSelection(m_sInitialFolder);
    SetStatusText(m_sInitialFolder);
}

void CBrowseForFolderWrapper::OnSelChanged(const std::string& sItem)
{
    SetStatusText(sItem);
}

} // namespace Zeq::Ng
