/*
 * Lets a logged-on user change the password in a modal dialog. A password the dialog accepted is
 * handed to m_links only if one was stored before; otherwise a notice appears and a fresh dialog
 * opens, until the user cancels.
 */
#include "client/kernel/TranslatedStrings.h"
#include "client/kernel/WipeString.h"
#include "platform/ui/DesktopDialogs.h"
#include "ui/app/AppTextIds.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/dialogs/ChangePasswordDlg.h"
#include "ui/panes/KernelUi.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr uint32_t IDS_PASSWORD_MANDATORY = 441;

} // namespace

void CZeriDarevoDlg::OnChangePassword()
{
    if (!GetKernelUi().IsLoggedOn()) {
        m_links.ShowMessageBox(this, LoadTranslatedString(IDS_NOT_LOGGED_ON), GetProductName(), MB_OK);
        return;
    }
    for (;;) {
        CChangePasswordDlg dialog(this, *m_pPasswordKernel);
        if (dialog.DoModal() != IDOK)
            return;
        std::string sStored = m_links.GetStoredPassword();
        const bool bNoneStored = sStored.empty();
        // The plain copy served only the emptiness test, whose result is taken first so that it
        // does not depend on what the wipe leaves.
        WipeString(sStored);
        if (!bNoneStored) {
            m_links.StoreChangedPassword(dialog.m_sNewPassword);
            return;
        }
        m_links.ShowMessageBox(
            this, LoadTranslatedString(IDS_PASSWORD_MANDATORY), GetProductName(), MB_ICONINFORMATION);
    }
}

} // namespace Zeq::Ng
