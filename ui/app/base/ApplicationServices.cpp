/*
 * Forwards the service interface to the free functions of this directory, apart from the dialog
 * icons, which come from the owner dialog.
 */
#include "ui/app/base/ApplicationServices.h"

#include "desktop/shell/MainDlg.h"
#include "ui/app/base/AppTexts.h"
#include "ui/app/base/DesktopFunctions.h"
#include "ui/app/base/WindowPositions.h"

namespace Zeq::Ng {

CApplicationServices::CApplicationServices(const CMainDlg* pOwnerDialog)
    : m_pOwnerDialog(pOwnerDialog)
{
}

void CApplicationServices::OpenUrl(const std::string& sUrl)
{
    // The Ng:: qualifier is needed here and in the forwards below: without it the name finds the
    // member itself.
    Ng::OpenUrl(sUrl);
}

std::string CApplicationServices::GetLocaleListSeparator() const
{
    return Ng::GetLocaleListSeparator();
}

void CApplicationServices::SaveWindowPosition(Platform::CWnd* pWnd, const std::string& sPrefix, bool bWithSize)
{
    Ng::SaveWindowPosition(pWnd, sPrefix, bWithSize);
}

bool CApplicationServices::RestoreWindowPosition(Platform::CWnd* pWnd, const std::string& sPrefix, bool bWithSize)
{
    return Ng::RestoreWindowPosition(pWnd, sPrefix, bWithSize);
}

void CApplicationServices::SetDialogIcons(Platform::CWnd& dialog)
{
    // With no owner the dialog is left untouched.
    if (m_pOwnerDialog != nullptr)
        m_pOwnerDialog->SetDialogIcons(dialog);
}

} // namespace Zeq::Ng
