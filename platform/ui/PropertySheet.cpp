/*
 * Runs a wizard as one modal dialog with its pages as child dialogs inside it. DoModal measures
 * the page templates and builds the frame's template in memory; OnInitDialog then creates the page
 * windows and shows the first page that accepts. Button clicks reach OnCommand, which passes them
 * to Back, Next or Finish; the first two ask the active page where to go and whether it may be
 * left, then let Activate switch. m_iActive ties these together and is -1 whenever no page is
 * active. Pages have to be added before DoModal, since sizes and windows are settled there.
 */
#include "platform/ui/PropertySheet.h"

#include <algorithm>

#include "platform/ui/Controls.h"

namespace Zeq::Platform {

CPropertyPage::CPropertyPage(UINT uiTemplateId)
    : CDialog(uiTemplateId, nullptr)
{
}

bool CPropertyPage::OnSetActive()
{
    return true;
}

bool CPropertyPage::OnKillActive()
{
    // A false from UpdateData keeps the user on the page, because Back, Next and SetActivePage all
    // stop on it. Finish does not come through here, so a page that needs its data at the end has
    // to take it in OnWizardFinish.
    return UpdateData(true);
}

LRESULT CPropertyPage::OnWizardBack()
{
    return 0;
}

LRESULT CPropertyPage::OnWizardNext()
{
    return 0;
}

bool CPropertyPage::OnWizardFinish()
{
    return true;
}

bool CPropertyPage::PreTranslateMessage(MSG* pMsg)
{
    // Goes straight to CWnd, so whatever CDialog does with messages at this point is passed over
    // for a page.
    return CWnd::PreTranslateMessage(pMsg);
}

const TDialogTemplate* CPropertyPage::FindTemplate(UINT uiTemplateId) const
{
    const TDialogTemplate* pTemplate = CDialog::FindTemplate(uiTemplateId);
    if (pTemplate == nullptr)
        return nullptr;
    // Works on a copy so that the program's template stays as it is. The returned pointer refers
    // to this member and holds the latest lookup only.
    m_childTemplate = *pTemplate;
    // WS_CHILD cannot be combined with WS_POPUP. Without WS_VISIBLE each page starts hidden until
    // Activate shows it; otherwise all pages would appear on top of each other.
    m_childTemplate.dwStyle = (pTemplate->dwStyle & ~(WS_POPUP | WS_CAPTION | WS_VISIBLE)) | WS_CHILD;
    m_childTemplate.x = 0;
    m_childTemplate.y = 0;
    return &m_childTemplate;
}

BEGIN_MESSAGE_MAP(CPropertySheet, CDialog)
ON_MESSAGE(PSM_SETWIZBUTTONS, OnSetWizButtons)
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet(std::string_view sCaption, CWnd* pParentWnd, UINT uiSelectPage)
    : CDialog(0, pParentWnd)
    , m_sCaption(sCaption)
    , m_uiStartPage(uiSelectPage)
{
}

void CPropertySheet::AddPage(CPropertyPage* pPage)
{
    pPage->m_pSheet = this;
    m_pages.push_back(pPage);
}

CPropertyPage* CPropertySheet::GetPage(int iPage) const
{
    // The -1 of an inactive sheet falls outside the range too, which is how GetActivePage comes to
    // answer nullptr.
    return iPage >= 0 && iPage < GetPageCount() ? m_pages[static_cast<size_t>(iPage)] : nullptr;
}

INT_PTR CPropertySheet::DoModal()
{
    if (m_pages.empty())
        return -1;
    // The page area holds the largest page; the button row lies below it,
    // its buttons at the right.
    int32_t iPageCx = 0;
    int32_t iPageCy = 0;
    for (const CPropertyPage* pPage : m_pages) {
        if (const TDialogTemplate* pTemplate = FindDialogTemplate(pPage->m_uiTemplateId)) {
            iPageCx = std::max(iPageCx, pTemplate->cx);
            iPageCy = std::max(iPageCy, pTemplate->cy);
        }
    }
    // In dialog units, for a largest page of 200 by 100: the line is at y 111 and the buttons at y
    // 119, the sheet is 214 wide and 140 high, and Cancel, Next and Back start at x 157, 103 and
    // 53. Back and Next touch; Cancel stands 4 apart.
    const int32_t iLineY = kMargin + iPageCy + 4;
    const int32_t iRowY = iLineY + 1 + kMargin;
    const int32_t iCx = iPageCx + 2 * kMargin;
    const int32_t iCancelX = iCx - kMargin - kButtonWidth;
    const int32_t iNextX = iCancelX - 4 - kButtonWidth;
    const int32_t iBackX = iNextX - kButtonWidth;
    constexpr DWORD kButton = WS_CHILD | WS_TABSTOP;
    // Finish shares Next's position and starts without WS_VISIBLE; OnSetWizButtons shows one of
    // the two at a time.
    m_items = {
        {"Static", "", 0xFFFF, WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, 0, kMargin, iLineY, iPageCx, 1},
        {"Button", "< &Back", ID_WIZBACK, kButton | WS_VISIBLE | BS_PUSHBUTTON, 0, iBackX, iRowY, kButtonWidth,
            kButtonHeight},
        {"Button", "&Next >", ID_WIZNEXT, kButton | WS_VISIBLE | BS_DEFPUSHBUTTON, 0, iNextX, iRowY, kButtonWidth,
            kButtonHeight},
        {"Button", "Finish", ID_WIZFINISH, kButton | BS_PUSHBUTTON, 0, iNextX, iRowY, kButtonWidth, kButtonHeight},
        {"Button", "Cancel", IDCANCEL, kButton | WS_VISIBLE | BS_PUSHBUTTON, 0, iCancelX, iRowY, kButtonWidth,
            kButtonHeight},
    };
    // The template points into m_sCaption and m_items, so it is filled after m_items, and neither
    // may change while the template is in use.
    m_template = {0, WS_POPUP | WS_CAPTION, 0, 0, 0, iCx, iRowY + kButtonHeight + kMargin, m_sCaption.c_str(),
        nullptr, "MS Shell Dlg", 8, 0, m_items.data(), m_items.size()};
    m_pageArea = DialogUnitsToPixels({kMargin, kMargin, kMargin + iPageCx, kMargin + iPageCy});
    m_iActive = -1;
    const INT_PTR iResult = CDialog::DoModal();
    m_iActive = -1;
    return iResult;
}

const TDialogTemplate* CPropertySheet::FindTemplate(UINT) const
{
    // The id is ignored because the sheet's only template is the one DoModal builds; before that
    // there is none to give.
    return m_items.empty() ? nullptr : &m_template;
}

bool CPropertySheet::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (CPropertyPage* pPage : m_pages) {
        if (!pPage->Create(pPage->m_uiTemplateId, this)) {
            EndDialog(-1);
            return false;
        }
        pPage->MoveWindow(m_pageArea, false);
    }
    // A start index past the end falls back to the last page: 9 with three pages becomes 2. The
    // search then runs forwards only, and if no page from there on accepts, the sheet ends as
    // cancelled.
    const int iStart = std::min(static_cast<int>(m_uiStartPage), GetPageCount() - 1);
    if (!Activate(iStart, 1))
        EndDialog(IDCANCEL);
    return true;
}

bool CPropertySheet::SetActivePage(int iPage)
{
    // Without a window the index is only remembered. It is not checked against the page count, as
    // pages may still be added; OnInitDialog limits it later.
    if (GetSafeHwnd() == kNoWindow) {
        if (iPage < 0)
            return false;
        m_uiStartPage = static_cast<UINT>(iPage);
        return true;
    }
    if (GetPage(iPage) == nullptr)
        return false;
    if (CPropertyPage* pActive = GetActivePage(); pActive != nullptr && !pActive->OnKillActive())
        return false;
    return Activate(iPage, iPage >= m_iActive ? 1 : -1);
}

bool CPropertySheet::Activate(int iFrom, int iStep)
{
    for (int i = iFrom; i >= 0 && i < GetPageCount(); i += iStep) {
        CPropertyPage* pPage = m_pages[static_cast<size_t>(i)];
        // During OnSetActive the page before is still the active one and still visible. If every
        // page tried refuses, it simply stays.
        if (!pPage->OnSetActive())
            continue;
        if (CPropertyPage* pBefore = GetActivePage(); pBefore != nullptr && pBefore != pPage)
            pBefore->ShowWindow(SW_HIDE);
        m_iActive = i;
        const std::string sTitle = pPage->GetWindowText();
        SetWindowText(sTitle.empty() ? m_sCaption : sTitle);
        pPage->ShowWindow(SW_SHOW);
        return true;
    }
    return false;
}

int CPropertySheet::IndexOfTemplate(UINT uiTemplateId) const
{
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i]->m_uiTemplateId == uiTemplateId)
            return static_cast<int>(i);
    }
    return -1;
}

void CPropertySheet::SetWizardButtons(LPARAM flags)
{
    PostMessage(PSM_SETWIZBUTTONS, 0, flags);
}

LRESULT CPropertySheet::OnSetWizButtons(WPARAM, LPARAM flags)
{
    // The flags describe the whole button row, so a bit left out switches its button off.
    // PSWIZB_BACK | PSWIZB_DISABLEDFINISH enables Back, hides Next and shows Finish greyed.
    const bool bFinish = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    if (CWnd* pBack = GetDlgItem(ID_WIZBACK))
        pBack->EnableWindow((flags & PSWIZB_BACK) != 0);
    if (CWnd* pNext = GetDlgItem(ID_WIZNEXT)) {
        pNext->EnableWindow((flags & PSWIZB_NEXT) != 0);
        pNext->ShowWindow(bFinish ? SW_HIDE : SW_SHOW);
    }
    if (CWnd* pFinish = GetDlgItem(ID_WIZFINISH)) {
        pFinish->EnableWindow((flags & PSWIZB_FINISH) != 0);
        pFinish->ShowWindow(bFinish ? SW_SHOW : SW_HIDE);
    }
    return 0;
}

bool CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT uiId = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED || (uiId != ID_WIZBACK && uiId != ID_WIZNEXT && uiId != ID_WIZFINISH))
        return CDialog::OnCommand(wParam, lParam);
    // Enter names Next, also while Finish stands in its place; a button
    // that is hidden or disabled does nothing.
    auto usable = [this](UINT uiButton) {
        const CWnd* pButton = GetDlgItem(uiButton);
        return pButton != nullptr && (pButton->GetStyle() & WS_VISIBLE) != 0 && pButton->IsWindowEnabled();
    };
    if (uiId == ID_WIZBACK && usable(ID_WIZBACK))
        Back();
    else if (uiId == ID_WIZNEXT && usable(ID_WIZNEXT))
        Next();
    else if ((uiId == ID_WIZFINISH || uiId == ID_WIZNEXT) && usable(ID_WIZFINISH))
        Finish();
    // The click counts as handled even when no button was usable, so CDialog never sees these
    // three ids.
    return true;
}

void CPropertySheet::Back()
{
    CPropertyPage* pPage = GetActivePage();
    const LRESULT iAnswer = pPage != nullptr ? pPage->OnWizardBack() : -1;
    const int iTarget = iAnswer == 0 ? m_iActive - 1 : IndexOfTemplate(static_cast<UINT>(iAnswer));
    // The target is checked before OnKillActive, so a page is not asked to leave when there is
    // nowhere to go, as with 0 on the first page. Without an active page the answer is -1, which
    // ends the test before pPage is used.
    if (iAnswer == -1 || iTarget < 0 || !pPage->OnKillActive())
        return;
    Activate(iTarget, iTarget > m_iActive ? 1 : -1);
}

void CPropertySheet::Next()
{
    CPropertyPage* pPage = GetActivePage();
    const LRESULT iAnswer = pPage != nullptr ? pPage->OnWizardNext() : -1;
    const int iTarget = iAnswer == 0 ? m_iActive + 1 : IndexOfTemplate(static_cast<UINT>(iAnswer));
    if (iAnswer == -1 || iTarget < 0 || iTarget >= GetPageCount() || !pPage->OnKillActive())
        return;
    // The direction follows the target, not the button: if Next names an earlier page that
    // refuses, the search goes on towards the front.
    Activate(iTarget, iTarget < m_iActive ? -1 : 1);
}

void CPropertySheet::Finish()
{
    if (CPropertyPage* pPage = GetActivePage(); pPage != nullptr && pPage->OnWizardFinish())
        EndDialog(ID_WIZFINISH);
}

} // namespace Zeq::Platform
