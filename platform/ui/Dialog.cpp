/*
 * Builds windows from dialog templates and runs them modally or modelessly. DoModal and Create
 * share CreateFromTemplate, which makes the hidden window, then its controls, then calls
 * OnInitDialog and shows the result last. Enter, Escape and WM_CLOSE are turned into WM_COMMAND,
 * so they take the same path as a click: OnCommand, then OnOK or OnCancel, then EndDialog. The DDX
 * functions carry values in the direction CDataExchange holds and report trouble through its flag.
 * The state in m_pModal lives from the creation of a modal window to the end of DoModal, and its
 * presence decides what EndDialog does.
 */
#include "platform/ui/Dialog.h"

#include <atomic>
#include <cassert>
#include <charconv>
#include <strings.h>

#include <QEventLoop>
#include <QWidget>

#include "platform/ui/Controls.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/ModalLockCheck.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {

// State of one modal run. bEnded is kept beside the loop because quit() has no effect on a loop
// that has not started; iResult stays -1 if the window goes without EndDialog.
struct CDialog::TModal
{
    QEventLoop loop;
    int iResult = -1;
    bool bEnded = false;
};

// Edges are converted, not sizes, so the same width can differ by a pixel with its place: one unit
// at x 0 gives 0 to 1, at x 1 it gives 1 to 3.
RECT DialogUnitsToPixels(const RECT& rect)
{
    return {rect.left * 6 / 4, rect.top * 13 / 8, rect.right * 6 / 4, rect.bottom * 13 / 8};
}

CDialog::CDialog() = default;

CDialog::CDialog(UINT uiTemplateId, CWnd* pParentWnd)
    : m_uiTemplateId(uiTemplateId)
    , m_pParentWnd(pParentWnd)
{
}

CDialog::~CDialog()
{
    // The derived part is already gone, so virtual calls made from here end in CDialog's versions.
    // m_pModal still exists for WindowProc.
    DestroyWindow();
}

bool CDialog::CreateFromTemplate(UINT uiTemplateId, CWnd* pParentWnd, bool bModal)
{
    const TDialogTemplate* pTemplate = FindTemplate(uiTemplateId);
    // An object has one window at a time; a second creation is refused before anything is made.
    if (pTemplate == nullptr || m_hWnd != kNoWindow)
        return false;
    // A modal dialog is never a child, whatever its template says; the style is stripped below.
    const bool bChild = !bModal && pParentWnd != nullptr && (pTemplate->dwStyle & WS_CHILD) != 0;
    const RECT rect = DialogUnitsToPixels(
        {pTemplate->x, pTemplate->y, pTemplate->x + pTemplate->cx, pTemplate->y + pTemplate->cy});
    const char* pszClass = pTemplate->pszClass != nullptr && *pTemplate->pszClass != '\0' ? pTemplate->pszClass
                                                                                          : "#32770";
    // Left hidden so that the controls are made and filled before anything shows. The template's
    // own WS_VISIBLE is looked at again at the end.
    const DWORD dwStyle = pTemplate->dwStyle & ~WS_VISIBLE & (bChild ? ~DWORD {0} : ~WS_CHILD);
    if (!CreateEx(pTemplate->dwExStyle, pszClass, pTemplate->pszCaption != nullptr ? pTemplate->pszCaption : "",
            dwStyle, rect, pParentWnd, 0))
        return false;
    if (!bChild) {
        // The menu bar first, so the window is centred with it: on the
        // owner while it shows, else on the work area.
        if (pTemplate->uiMenu != 0)
            ShowTemplateMenu(*CWindowRecord::Find(m_hWnd), pTemplate->uiMenu);
        // Half of the spare room goes on each side: a 300 wide window in an area from 0 to 1920
        // starts at 810.
        RECT area = GetScreen().GetWorkArea();
        if (pParentWnd != nullptr && pParentWnd->IsWindowVisible())
            pParentWnd->GetWindowRect(&area);
        RECT window;
        GetWindowRect(&window);
        MoveWindow(area.left + (area.Width() - window.Width()) / 2, area.top + (area.Height() - window.Height()) / 2,
            window.Width(), window.Height(), false);
    }
    // Set afresh, as the object may have had another template before. Without a default button
    // Enter means IDOK.
    m_uiDefaultId = IDOK;
    for (size_t i = 0; i < pTemplate->uiItems; ++i) {
        const TDialogItemTemplate& item = pTemplate->pItems[i];
        const RECT rect = DialogUnitsToPixels({item.x, item.y, item.x + item.cx, item.y + item.cy});
        if (CWindowRecord::Create(item.dwExStyle, item.pszClass, item.pszText, item.dwStyle | WS_CHILD, rect,
                m_hWnd, item.uiId)
            == kNoWindow) {
            // A dialog lacking one of its controls is not kept.
            DestroyWindow();
            return false;
        }
        // The button type is a number within the style, not a flag, so it is masked and compared
        // whole. The last default button wins.
        if (std::string_view(item.pszClass) == "Button" && (item.dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            m_uiDefaultId = item.uiId;
    }
    // Must exist before OnInitDialog, so that an EndDialog called there is remembered with its
    // code.
    if (bModal)
        m_pModal = std::make_unique<TModal>();
    OnInitDialog();
    // OnInitDialog may have destroyed the window or ended the run, and then nothing may show. A
    // modal dialog shows even without WS_VISIBLE.
    if (m_hWnd != kNoWindow && (bModal || (pTemplate->dwStyle & WS_VISIBLE) != 0) && !(bModal && m_pModal->bEnded))
        ShowWindow(SW_SHOW);
    return m_hWnd != kNoWindow;
}

namespace {

// Null while no check is installed. Atomic, so installing and reading may happen on different
// threads.
std::atomic<TModalLockCheck> g_modalLockCheck {nullptr};

} // namespace

void SetModalLockCheck(TModalLockCheck check)
{
    g_modalLockCheck.store(check);
}

bool IsModalRunForbidden()
{
    // Loaded once, so the pointer tested is the one called even if it is replaced in between.
    const TModalLockCheck check = g_modalLockCheck.load();
    return check != nullptr && check();
}

INT_PTR CDialog::DoModal()
{
    assert(!IsModalRunForbidden() && "a modal run must not start under the framework lock");
    // Kept in a local so that the window enabled again is the one disabled, even if m_pParentWnd
    // changes during the run.
    CWnd* pOwner = m_pParentWnd;
    if (!CreateFromTemplate(m_uiTemplateId, pOwner, true)) {
        m_pModal.reset();
        return -1;
    }
    // An owner that was already disabled, as by an outer modal run, must stay so afterwards.
    const bool bOwnerEnabled = pOwner != nullptr && pOwner->IsWindowEnabled();
    if (bOwnerEnabled)
        pOwner->EnableWindow(false);
    // If OnInitDialog ended the dialog, the quit is already past and exec() would wait for
    // another.
    if (!m_pModal->bEnded)
        m_pModal->loop.exec();
    // Read before the modal state is released.
    const int iResult = m_pModal->iResult;
    if (bOwnerEnabled)
        pOwner->EnableWindow(true);
    DestroyWindow();
    m_pModal.reset();
    return iResult;
}

bool CDialog::Create(UINT uiTemplateId, CWnd* pParentWnd)
{
    m_uiTemplateId = uiTemplateId;
    m_pParentWnd = pParentWnd;
    return CreateFromTemplate(uiTemplateId, pParentWnd, false);
}

// Ends a modal run but leaves the window, only hidden, for DoModal to destroy. A repeated call
// replaces the code. A modeless dialog is just hidden and the code is dropped.
void CDialog::EndDialog(int iResult)
{
    if (m_pModal == nullptr) {
        ShowWindow(SW_HIDE);
        return;
    }
    m_pModal->iResult = iResult;
    m_pModal->bEnded = true;
    m_pModal->loop.quit();
    ShowWindow(SW_HIDE);
}

// An override that skips this leaves the controls unfilled and the DDX_Control members unbound.
bool CDialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

// A failed exchange keeps the dialog open. Values stored before the failure are not rolled back.
void CDialog::OnOK()
{
    if (UpdateData(true))
        EndDialog(IDOK);
}

// No exchange takes place, so the members keep their values.
void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*)
{
}

const TDialogTemplate* CDialog::FindTemplate(UINT uiTemplateId) const
{
    return FindDialogTemplate(uiTemplateId);
}

// The exchange functions only ever set the flag, so one failure among many makes the result false.
bool CDialog::UpdateData(bool bSaveAndValidate)
{
    CDataExchange exchange(this, bSaveAndValidate);
    DoDataExchange(&exchange);
    return !exchange.m_bFailed;
}

void CDialog::MapDialogRect(RECT* pRect) const
{
    if (pRect != nullptr)
        *pRect = DialogUnitsToPixels(*pRect);
}

bool CDialog::SetDlgItemText(UINT uiId, std::string_view sText)
{
    CWnd* pItem = GetDlgItem(uiId);
    if (pItem == nullptr)
        return false;
    pItem->SetWindowText(sText);
    return true;
}

std::string CDialog::GetDlgItemText(UINT uiId) const
{
    const CWnd* pItem = GetDlgItem(uiId);
    return pItem != nullptr ? pItem->GetWindowText() : std::string();
}

// The base class goes first; a command it takes, IDOK included, does not reach OnOK or OnCancel.
bool CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CWnd::OnCommand(wParam, lParam))
        return true;
    // Other notifications, such as an edit's change, must not end the dialog when the control's id
    // is IDOK or IDCANCEL.
    if (HIWORD(wParam) != BN_CLICKED)
        return false;
    if (LOWORD(wParam) == IDOK) {
        OnOK();
        return true;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

bool CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message != WM_KEYDOWN)
        return CWnd::PreTranslateMessage(pMsg);
    if (pMsg->wParam == VK_ESCAPE) {
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return true;
    }
    if (pMsg->wParam == VK_RETURN) {
        // A multi-line edit keeps its Enter.
        const CWindowRecord* pFrom = CWindowRecord::Find(pMsg->hwnd);
        // False without asking the base lets the key go on to the edit.
        if (pFrom != nullptr && pFrom->m_pWidget->inherits("QPlainTextEdit"))
            return false;
        SendMessage(WM_COMMAND, MAKEWPARAM(m_uiDefaultId, BN_CLICKED), 0);
        return true;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

LRESULT CDialog::WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam)
{
    if (uiMsg == WM_CLOSE) {
        // Closing a dialog is its Cancel, unless the map handles WM_CLOSE.
        LRESULT lResult = 0;
        // Sent as a command so that overrides of OnCommand and OnCancel see it. The base class
        // does not get the unhandled WM_CLOSE.
        if (!OnWndMsg(uiMsg, wParam, lParam, &lResult))
            SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    }
    // A window destroyed during its run would leave DoModal waiting in the loop. After EndDialog
    // bEnded is set and this is skipped.
    if (uiMsg == WM_DESTROY && m_pModal != nullptr && !m_pModal->bEnded) {
        m_pModal->bEnded = true;
        m_pModal->loop.quit();
    }
    return CWnd::WindowProc(uiMsg, wParam, lParam);
}

void DDX_Text(CDataExchange* pDX, UINT uiId, std::string& sValue)
{
    CWnd* pItem = pDX->m_pDlgWnd->GetDlgItem(uiId);
    if (pItem == nullptr) {
        pDX->m_bFailed = true;
        return;
    }
    if (pDX->m_bSaveAndValidate)
        sValue = pItem->GetWindowText();
    else
        pItem->SetWindowText(sValue);
}

void DDX_Text(CDataExchange* pDX, UINT uiId, int& iValue)
{
    std::string sText = std::to_string(iValue);
    DDX_Text(pDX, uiId, sText);
    // The flag belongs to the whole exchange, so an earlier control's failure also leaves this
    // number unchanged.
    if (!pDX->m_bSaveAndValidate || pDX->m_bFailed)
        return;
    // from_chars skips no blanks, so leading ones are passed over here. " 42" gives 42; "42 ",
    // "+5", an empty text and a number too large for int all fail, and iValue keeps its value.
    const size_t uiStart = sText.find_first_not_of(' ');
    const char* pBegin = sText.data() + (uiStart == std::string::npos ? sText.size() : uiStart);
    const char* pEnd = sText.data() + sText.size();
    int iParsed = 0;
    const auto [pStop, error] = std::from_chars(pBegin, pEnd, iParsed);
    if (error != std::errc() || pStop != pEnd) {
        pDX->m_bFailed = true;
        return;
    }
    iValue = iParsed;
}

void DDX_Check(CDataExchange* pDX, UINT uiId, int& iValue)
{
    if (pDX->m_pDlgWnd->GetDlgItem(uiId) == nullptr) {
        pDX->m_bFailed = true;
        return;
    }
    if (pDX->m_bSaveAndValidate)
        iValue = IsDlgButtonChecked(*pDX->m_pDlgWnd, uiId);
    else
        CheckDlgButton(*pDX->m_pDlgWnd, uiId, iValue);
}

// With radio buttons 20, 21 and 22 in the group, saving with 21 checked gives 1, and loading 2
// checks 22 and clears the others. Loading -1 clears them all.
void DDX_Radio(CDataExchange* pDX, UINT uiFirstId, int& iValue)
{
    const CWindowRecord* pDialog = CWindowRecord::Find(pDX->m_pDlgWnd->m_hWnd);
    const CWindowRecord* pFirst = pDialog != nullptr ? pDialog->FindChild(uiFirstId) : nullptr;
    if (pFirst == nullptr) {
        pDX->m_bFailed = true;
        return;
    }
    if (pDX->m_bSaveAndValidate)
        iValue = -1;
    // The template's order, which is the order the controls were made in.
    const QObjectList& children = pDialog->m_pWidget->children();
    int iIndex = 0;
    for (qsizetype i = children.indexOf(pFirst->m_pWidget); i >= 0 && i < children.size(); ++i) {
        auto* pWidget = qobject_cast<QWidget*>(children[i]);
        const CWindowRecord* pItem = pWidget != nullptr ? CWindowRecord::FromWidget(pWidget) : nullptr;
        if (pItem == nullptr)
            continue;
        // The first button usually carries WS_GROUP itself, so it must not end its own group.
        if (pItem != pFirst && (pItem->m_dwStyle & WS_GROUP) != 0)
            break;
        const DWORD dwType = pItem->m_dwStyle & BS_TYPEMASK;
        // Other controls inside the group are passed over without using up an index.
        if (strcasecmp(pItem->m_sClassName.c_str(), "Button") != 0
            || (dwType != BS_RADIOBUTTON && dwType != BS_AUTORADIOBUTTON))
            continue;
        const UINT uiId = pItem->m_uiId;
        if (pDX->m_bSaveAndValidate) {
            if (IsDlgButtonChecked(*pDX->m_pDlgWnd, uiId) == BST_CHECKED && iValue == -1)
                iValue = iIndex;
        } else {
            CheckDlgButton(*pDX->m_pDlgWnd, uiId, iIndex == iValue ? BST_CHECKED : BST_UNCHECKED);
        }
        ++iIndex;
    }
}

void DDX_CBIndex(CDataExchange* pDX, UINT uiId, int& iValue)
{
    CWnd* pItem = pDX->m_pDlgWnd->GetDlgItem(uiId);
    if (pItem == nullptr) {
        pDX->m_bFailed = true;
        return;
    }
    if (pDX->m_bSaveAndValidate)
        iValue = static_cast<int>(pItem->SendMessage(CB_GETCURSEL));
    else
        pItem->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(iValue));
}

void DDX_Control(CDataExchange* pDX, UINT uiId, CWnd& control)
{
    // Every later exchange, in either direction, comes through here again and must leave the
    // binding alone.
    if (control.m_hWnd != kNoWindow)
        return;
    const CWindowRecord* pDialog = CWindowRecord::Find(pDX->m_pDlgWnd->m_hWnd);
    const CWindowRecord* pItem = pDialog != nullptr ? pDialog->FindChild(uiId) : nullptr;
    if (pItem == nullptr || !control.SubclassWindow(pItem->m_hWnd))
        pDX->m_bFailed = true;
}

} // namespace Zeq::Platform
