/*
 * Gives the import run its window. User acts, timers and kernel answers are handed to m_run, and
 * ShowRun then brings pages, buttons, caption and visibility in line with the run's state. The run
 * calls back through the host methods, and ShowBusy among them waits in a modal loop, so other
 * handlers can run before it returns. For that reason m_uiBusyRun and m_bCloseAfterBusy carry a
 * close across the wait, and code after such a call checks that the window still exists.
 */
#include "ui/import/dialog/ImportContactsDlg.h"

#include "client/kernel/KernelNotifications.h"
#include "desktop/translation/Translator.h"
#include "ui/app/base/AppTexts.h"
#include "ui/import/ImportKernelHost.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kInfoIcon = 0x40; // MB_ICONINFORMATION

} // namespace

BEGIN_MESSAGE_MAP(CImportContactsDlg, CCaptionDialog)
ON_BN_CLICKED(kNextId, OnNext)
ON_BN_CLICKED(kBackId, OnBack)
ON_WM_TIMER()
ON_MESSAGE(CKernelImportHost::kSearchResultMsg, OnSearchResult)
ON_MESSAGE(CKernelImportHost::kAddResultMsg, OnAddContactResult)
ON_MESSAGE(CKernelImportHost::kMailResultMsg, OnMailResult)
ON_MESSAGE(kAddedContactMsg, OnAddedContact)
ON_MESSAGE(kMessagesSentMsg, OnMessagesSent)
END_MESSAGE_MAP()

CImportContactsDlg::CImportContactsDlg(IImportKernel& kernel, IImportDialogOwner& owner, CWnd* pParent)
    : CCaptionDialog(IDD, pParent)
    , m_kernel(kernel)
    , m_owner(owner)
    , m_run(*this)
    , m_info(*this)
    , m_list(*this)
    , m_message(*this)
    , m_busy(this)
{
}

CImportContactsDlg::~CImportContactsDlg()
{
    // Destroyed here, while the run and the pages still exist; when the base destructor runs,
    // these members are gone.
    if (GetSafeHwnd() != kNoWindow)
        DestroyWindow();
}

HWND CImportContactsDlg::EnsureWindow()
{
    if (GetSafeHwnd() == kNoWindow)
        Create(IDD, m_pParentWnd);
    return GetSafeHwnd();
}

bool CImportContactsDlg::OnInitDialog()
{
    // The base call comes first because it runs DoDataExchange, which binds m_separator used
    // below.
    CCaptionDialog::OnInitDialog();
    // The pages fill the client area above the separator.
    RECT separator {};
    // The rectangle arrives in screen coordinates and is converted, since the pages are placed in
    // client ones. A separator at client y 300 gives pages that end at 296.
    m_separator.GetWindowRect(&separator);
    ScreenToClient(&separator);
    RECT client {};
    GetClientRect(&client);
    const RECT pageRect {0, 0, client.right, separator.top - 4};
    m_info.CreatePage(*this, pageRect);
    m_list.CreatePage(*this, pageRect);
    m_message.CreatePage(*this, pageRect);
    return true;
}

void CImportContactsDlg::DoDataExchange(CDataExchange* pDX)
{
    CCaptionDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kSeparatorId, m_separator);
}

void CImportContactsDlg::StartImport(EImportContactsMode eMode)
{
    EnsureWindow();
    // A close left over from an earlier run must not end this one.
    m_bCloseAfterBusy = false;
    m_run.StartImport(eMode, m_owner.GetImportOwner());
    ShowRun();
}

void CImportContactsDlg::ShowDialog()
{
    EnsureWindow();
    m_run.ShowDialog();
    ShowRun();
}

void CImportContactsDlg::ShowFailedRead()
{
    EnsureWindow();
    m_run.OnReaderFailed();
    ShowRun();
    // Above the main window, which the user may have clicked meanwhile.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CImportContactsDlg::HideDialog()
{
    if (GetSafeHwnd() != kNoWindow)
        ShowWindow(SW_HIDE);
}

void CImportContactsDlg::Retranslate()
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    // The pages are windows of their own and are translated one by one. ShowRun comes last so that
    // the texts the run decides are put back over the template's.
    GetTranslator().TranslateWindow(this, true);
    for (CWnd* pPage : {static_cast<CWnd*>(&m_info), static_cast<CWnd*>(&m_list), static_cast<CWnd*>(&m_message)})
        GetTranslator().TranslateWindow(pPage, true);
    ShowRun();
}

void CImportContactsDlg::ShowRun()
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    const CImportRun::TPages& pages = m_run.GetPages();
    m_info.ShowRun(m_run.GetInfoPage());
    m_list.ShowRun(m_run);
    m_message.ShowRun(m_run.GetMessagePage());
    m_info.ShowWindow(pages.bInfo ? SW_SHOW : SW_HIDE);
    m_list.ShowWindow(pages.bList ? SW_SHOW : SW_HIDE);
    m_message.ShowWindow(pages.bMessage ? SW_SHOW : SW_HIDE);
    if (CWnd* pNext = GetDlgItem(kNextId))
        pNext->EnableWindow(m_run.IsNextEnabled());
    if (CWnd* pBack = GetDlgItem(kBackId)) {
        pBack->EnableWindow(m_run.IsBackEnabled());
        pBack->ShowWindow(m_run.IsBackShown() ? SW_SHOW : SW_HIDE);
    }
    // An empty caption leaves the title as it is, and an equal one is not set again, as ShowRun
    // runs after nearly every event.
    if (!m_run.GetCaption().empty() && GetWindowText() != m_run.GetCaption())
        SetWindowText(m_run.GetCaption());
    // Acts only when the visibility changes, so a dialog the user has moved is not centred again
    // at each refresh.
    const bool bVisible = m_run.IsVisible();
    if (bVisible && !IsWindowVisible()) {
        // Centred on its owner when it comes up.
        RECT owner {};
        RECT own {};
        GetWindowRect(&own);
        if (m_pParentWnd != nullptr && m_pParentWnd->GetSafeHwnd() != kNoWindow)
            m_pParentWnd->GetWindowRect(&owner);
        // Without a parent window the rectangle stays zero and the dialog is not moved. With an
        // owner from 100 to 900 and a dialog 300 wide, x is 100 + (800 - 300) / 2 = 350.
        if (owner.right > owner.left) {
            const int x = owner.left + (owner.Width() - own.Width()) / 2;
            const int y = owner.top + (owner.Height() - own.Height()) / 2;
            SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
        ShowWindow(SW_SHOW);
    } else if (!bVisible && IsWindowVisible()) {
        ShowWindow(SW_HIDE);
    }
}

void CImportContactsDlg::OnOK()
{
    // Return works "Next >", the default button.
    OnNext();
}

void CImportContactsDlg::OnCancel()
{
    // The base version is not called: whether the dialog goes away is the run's decision, which
    // ShowRun carries out.
    m_run.OnCancel();
    ShowRun();
}

void CImportContactsDlg::OnNext()
{
    // The run works on its own copies, so the page's text and tick must reach it before Next acts
    // on them.
    if (m_run.GetPages().bMessage) {
        m_run.SetMessageText(m_message.GetText());
        m_run.SetSendMail(m_message.IsSendTicked());
    }
    const EImportNext eNext = m_run.Next();
    // Next can call back into this host, and the window may be gone when it returns.
    if (GetSafeHwnd() == kNoWindow)
        return;
    // Readers start only after Next has returned, so the run has finished its step before the
    // owner is called.
    if (eNext == EImportNext::StartSkypeImporter)
        m_owner.StartSkypeImporter();
    else if (eNext == EImportNext::StartOutlookImporter)
        m_owner.StartOutlookImporter(m_info.GetSafeHwnd());
    ShowRun();
}

void CImportContactsDlg::OnBack()
{
    m_run.OnBack();
    ShowRun();
}

void CImportContactsDlg::OnTimer(UINT_PTR uiId)
{
    // Makes each timer fire once. It is stopped before the run hears of it, so that the run can
    // set the same timer again from its handler.
    CWnd::KillTimer(uiId);
    m_run.OnTimer(EImportContactsTimer(uiId));
    ShowRun();
}

LRESULT CImportContactsDlg::OnSearchResult(WPARAM wParam, LPARAM)
{
    TakeAnswer(CKernelImportHost::kSearchResultMsg, wParam);
    return 0;
}

LRESULT CImportContactsDlg::OnAddContactResult(WPARAM wParam, LPARAM)
{
    TakeAnswer(CKernelImportHost::kAddResultMsg, wParam);
    return 0;
}

LRESULT CImportContactsDlg::OnMailResult(WPARAM wParam, LPARAM)
{
    TakeAnswer(CKernelImportHost::kMailResultMsg, wParam);
    return 0;
}

// The picker's list first, then the outcome's box.
LRESULT CImportContactsDlg::OnAddedContact(WPARAM wParam, LPARAM)
{
    // Held in a local so that pAnswer stays valid for both the run and the owner. A payload of
    // another type, or none, gives a null pAnswer.
    const TPayloadPtr pPayload = std::move(GetPayload());
    const auto* pRecord = dynamic_cast<const TKernelMessagePayload*>(pPayload.get());
    const CVoipSignalingMessageV2* pAnswer = pRecord != nullptr ? pRecord->pMessage.get() : nullptr;
    // Only a visible picker takes the contact; the owner is told in either case.
    if (IsWindowVisible()) {
        m_run.TakeAddedContact(wParam, pAnswer);
        ShowRun();
    }
    m_owner.ShowAddContactResult(wParam, pAnswer);
    return 0;
}

// The answer is the run's to read; it is freed here whatever the run did.
void CImportContactsDlg::TakeAnswer(UINT uiMsg, WPARAM wParam)
{
    const TPayloadPtr pAnswer = std::move(GetPayload());
    CKernelImportHost::Dispatch(m_run, uiMsg, wParam, pAnswer.get());
    ShowRun();
}

LRESULT CImportContactsDlg::OnMessagesSent(WPARAM, LPARAM)
{
    CWnd::KillTimer(UINT_PTR(EImportContactsTimer::SendMessagesTimer));
    // This handler may run inside the busy dialog's loop, where m_uiBusyRun is still set after
    // EndBusy. PostClose then only notes the close, and ShowBusy posts it once DoModal returns;
    // with no wait on, it is posted at once.
    EndBusy();
    PostClose();
    return 0;
}

void CImportContactsDlg::PostClose()
{
    // A close during the busy wait comes after it.
    if (m_uiBusyRun != 0) {
        m_bCloseAfterBusy = true;
        return;
    }
    // Posted rather than sent, so the run's code that asked for the close finishes first.
    PostMessage(WM_CLOSE);
}

void CImportContactsDlg::SetTimer(EImportContactsTimer eTimer, uint32_t uiMs)
{
    CWnd::SetTimer(UINT_PTR(eTimer), uiMs);
}

void CImportContactsDlg::KillTimer(EImportContactsTimer eTimer)
{
    CWnd::KillTimer(UINT_PTR(eTimer));
}

void CImportContactsDlg::ShowBusy(const std::string& sText)
{
    // A second request during a wait is dropped; the first dialog and its text stay.
    if (m_uiBusyRun != 0)
        return;
    // Set before DoModal, because EndBusy and PostClose are called from handlers during the wait
    // and go by it.
    m_uiBusyRun = m_busy.GetRun();
    ShowRun();
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    m_busy.DoModal("%s", sText);
    m_uiBusyRun = 0;
    if (GetSafeHwnd() == kNoWindow)
        return;
    // What happened during the wait is shown; a close it asked for follows.
    ShowRun();
    if (m_bCloseAfterBusy) {
        // Cleared before posting, so one request gives one close.
        m_bCloseAfterBusy = false;
        PostMessage(WM_CLOSE);
    }
}

void CImportContactsDlg::EndBusy()
{
    // Does nothing when no wait is on. m_uiBusyRun is left for ShowBusy to clear, as the wait
    // lasts until DoModal returns.
    if (m_uiBusyRun != 0)
        m_busy.Close(IDOK, m_uiBusyRun);
}

void CImportContactsDlg::ShowMessage(const std::string& sText)
{
    AppMessageBox(this, sText, nullptr, kInfoIcon);
}

void CImportContactsDlg::OnReaderProgress(WPARAM wParam, LPARAM lParam)
{
    m_run.OnReaderProgress(wParam, int64_t(lParam));
    ShowRun();
}

void CImportContactsDlg::OnBoxToggled(int iRow, bool bTicked)
{
    m_run.OnBoxToggled(size_t(iRow), bTicked);
    ShowRun();
}

void CImportContactsDlg::OnRowClick(int iRow, int iX)
{
    m_run.OnRowClick(iRow, iX);
    ShowRun();
}

void CImportContactsDlg::OnSelectAll(bool bTick)
{
    m_run.SelectAll(bTick);
    ShowRun();
}

void CImportContactsDlg::OnPause()
{
    // The run answers whether a search is due now; the dialog then starts it before the pages are
    // refreshed.
    if (m_run.OnPause())
        m_run.SearchNext();
    ShowRun();
}

void CImportContactsDlg::OnMessageEdited(const std::string& sText)
{
    m_run.OnMessageEdited(sText);
    ShowRun();
}

bool CImportContactsDlg::OnMessageReturn(int iCaret, int& iNewCaret)
{
    // The result is kept across ShowRun, so the page already shows the run's new text when its
    // caller gets iNewCaret.
    const bool bTaken = m_run.OnMessageReturn(iCaret, iNewCaret);
    ShowRun();
    return bTaken;
}

void CImportContactsDlg::OnSendToggled(bool bSend)
{
    m_run.SetSendMail(bSend);
}

} // namespace Zeq::Ng
