/*
 * Shows a notice with the product version and special-build text, driven by two timers in
 * sequence. OnInitDialog fills in the text and starts the show timer; when that fires, OnTimer
 * centres and shows the window and starts the end timer. The end timer, a double click and closing
 * all finish through EndDialog with IDOK.
 */
#include "util/dialogs/TestVersionDlg.h"

#include "desktop/translation/Translator.h"
#include "platform/ui/WindowMove.h"
#include "util/FileVersion.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CTestVersionDlg, CDialog)
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_CLOSE()
END_MESSAGE_MAP()

bool CTestVersionDlg::IsSpecialNote(const std::string& sSpecialBuild)
{
    // Whole texts are compared, so "beta 2" still counts as special while "BeTa" does not.
    return !sSpecialBuild.empty() && !EqualsIgnoringAsciiCase(sSpecialBuild, "beta")
        && !EqualsIgnoringAsciiCase(sSpecialBuild, kEditionLabel);
}

std::string CTestVersionDlg::FormatNotice(const std::string& sProductVersion, const std::string& sSpecialBuild)
{
    std::string sText = "Version: " + sProductVersion + "\r\n";
    if (IsSpecialNote(sSpecialBuild))
        sText += "Special note: " + sSpecialBuild + "\r\n";
    return sText;
}

bool CTestVersionDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    CFileVersionST& version = CFileVersionST::GetInstance();
    std::string sProductVersion;
    version.GetProductVersion(sProductVersion);
    const std::string sText = FormatNotice(sProductVersion, version.GetSpecialBuild());
    if (!sText.empty()) {
        SetDlgItemText(kTextId, sText);
        if (CWnd* pText = GetDlgItem(kTextId))
            pText->ShowWindow(SW_SHOW);
    }
    SetTimer(kShowTimer, kShowDelayMs);
    return true;
}

void CTestVersionDlg::OnTimer(UINT_PTR uiId)
{
    if (uiId == kShowTimer) {
        // Killing the timer makes it fire once; otherwise the window would be centred again and
        // its end timer restarted at every period.
        KillTimer(kShowTimer);
        RECT own;
        GetWindowRect(&own);
        // Without a parent the area is the window's own rectangle, so the centring below leaves it
        // where it is.
        RECT area = own;
        if (m_pParentWnd != nullptr)
            m_pParentWnd->GetWindowRect(&area);
        const int iWidth = own.right - own.left;
        const int iHeight = own.bottom - own.top;
        // Centres on the area: with edges 100 and 500 and a width of 200, the left edge becomes
        // (100 + 500 - 200) / 2 = 200, leaving 100 on both sides.
        MoveWindow((area.left + area.right - iWidth) / 2, (area.top + area.bottom - iHeight) / 2, iWidth, iHeight);
        ShowWindow(SW_SHOW);
        SetTimer(kEndTimer, kShownMs);
    } else if (uiId == kEndTimer) {
        KillTimer(kEndTimer);
        EndDialog(IDOK);
    }
    Default();
}

void CTestVersionDlg::OnLButtonDown(UINT, POINT)
{
    Default();
    StartSystemMove(m_hWnd);
}

void CTestVersionDlg::OnLButtonDblClk(UINT, POINT)
{
    EndDialog(IDOK);
    Default();
}

void CTestVersionDlg::OnClose()
{
    EndDialog(IDOK);
    Default();
}

} // namespace Zeq::Ng
