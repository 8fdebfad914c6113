/*
 * Keeps an owner window alive and out of sight. Creating it runs OnInitDialog, which loads the
 * icon before the factory makes the main window, so the icon is ready for use by then. A later
 * showing is hidden through a posted message, and a repeating timer hides the dialog as well.
 */
#include "desktop/shell/MainDlg.h"

#include "desktop/translation/Translator.h"
#include "framework/core/ZeqBase.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Hides the dialog after Qt has finished showing it.
constexpr UINT kHideSelfMessage = WM_USER + 1;

} // namespace

BEGIN_MESSAGE_MAP(CMainDlg, CDialog)
ON_MESSAGE(WM_SHOWWINDOW, OnShowWindow)
ON_MESSAGE(kHideSelfMessage, OnHideSelf)
ON_WM_TIMER()
END_MESSAGE_MAP()

CMainDlg::CMainDlg(IMainWindowFactory* pFactory)
    : CDialog(kTemplateId, nullptr)
    , m_pFactory(pFactory)
{
}

CMainDlg::~CMainDlg()
{
    // The dialog owns the icon, and windows given it by SetDialogIcons hold the same handle, so
    // they shouldn't outlive this object.
    if (m_hIcon != nullptr)
        DestroyIcon(m_hIcon);
}

bool CMainDlg::CreateHidden()
{
    if (!Create(kTemplateId, nullptr))
        return false;
    MoveWindow(0, 0, 0, 0, false);
    m_bShownOnce = true;
    return true;
}

bool CMainDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    if (m_hIcon == nullptr)
        m_hIcon = LoadIconResource(kIconId);
    SetDialogIcons(*this);
    if (m_pFactory != nullptr)
        m_pFactory->CreateMainWindow(this);
    SetTimer(kHideTimer, kHideIntervalMs);
    return true;
}

void CMainDlg::SetDialogIcons(CWnd& dialog) const
{
    dialog.SetIcon(m_hIcon, false);
    dialog.SetIcon(m_hIcon, true);
}

LRESULT CMainDlg::OnShowWindow(WPARAM wParam, LPARAM)
{
    Default();
    // Hiding also arrives here, with wParam 0; returning early keeps OnHideSelf from posting
    // itself again without end.
    if (wParam == 0)
        return 0;
    if (!m_bShownOnce) {
        m_bShownOnce = true;
    } else {
        ++m_iUnexpectedShowings;
        CZeqBase::GetInstance().Trace("CMainDlg::OnShowWindow - Hidden dialog shown");
    }
    PostMessage(kHideSelfMessage);
    return 0;
}

LRESULT CMainDlg::OnHideSelf(WPARAM, LPARAM)
{
    ShowWindow(SW_HIDE);
    return 0;
}

void CMainDlg::OnTimer(UINT_PTR uiId)
{
    if (uiId == kHideTimer)
        ShowWindow(SW_HIDE);
    Default();
}

} // namespace Zeq::Ng
