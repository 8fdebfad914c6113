/*
 * Steers a wizard through its pages: a move first asks the active page to let go, then offers
 * activation to the pages beyond it until one accepts, and only then shows that one. Until Start
 * succeeds there is no active page, so moves do nothing; once the wizard is finished or cancelled
 * they do nothing either.
 */
#include "client/kernel/verification/WizardSheet.h"

#include "client/kernel/verification/WizardPage.h"

namespace Zeq::Ng {

CWizardSheet::CWizardSheet(IWizardSheetView& view)
    : m_view(view)
    , m_thread(std::this_thread::get_id())
    , m_hWnd(Platform::CreateWindowHandle(*this))
{
}

CWizardSheet::~CWizardSheet()
{
    Platform::DestroyWindowHandle(m_hWnd);
}

void CWizardSheet::AddPage(CWizardPage& page)
{
    m_pages.push_back(&page);
}

CWizardPage* CWizardSheet::GetActivePage() const
{
    return m_iActive < 0 ? nullptr : m_pages[static_cast<size_t>(m_iActive)];
}

bool CWizardSheet::Start()
{
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i]->OnSetActive()) {
            m_iActive = static_cast<int>(i);
            m_view.ShowPage(m_pages[i]->GetDialogId());
            return true;
        }
    }
    return false;
}

void CWizardSheet::NextPage()
{
    // OnWizardNext is not asked here, so a page that answers -1 to the Next button can still be
    // left this way; OnKillActive keeps its say in Move.
    if (std::this_thread::get_id() != m_thread) {
        Platform::SendNotifyMessage(m_hWnd, WM_WIZARD_NEXTPAGE, 0, 0);
        return;
    }
    Move(+1);
}

void CWizardSheet::Move(int iStep)
{
    CWizardPage* pActive = GetActivePage();
    if (m_eEnd != EEnd::Running || pActive == nullptr || !pActive->OnKillActive())
        return;
    // With pages 0 to 2 and page 1 refusing, a step of +1 from page 0 ends on page 2. m_iActive
    // changes only once a page accepts.
    for (int i = m_iActive + iStep; i >= 0 && i < static_cast<int>(m_pages.size()); i += iStep) {
        if (m_pages[static_cast<size_t>(i)]->OnSetActive()) {
            m_iActive = i;
            m_view.ShowPage(m_pages[static_cast<size_t>(i)]->GetDialogId());
            return;
        }
    }
    // No page takes over: the one left becomes active again.
    pActive->OnSetActive();
}

void CWizardSheet::Next()
{
    CWizardPage* pActive = GetActivePage();
    if (pActive != nullptr && pActive->OnWizardNext() != -1)
        Move(+1);
}

void CWizardSheet::Back()
{
    CWizardPage* pActive = GetActivePage();
    if (pActive != nullptr && pActive->OnWizardBack() != -1)
        Move(-1);
}

void CWizardSheet::Finish()
{
    CWizardPage* pActive = GetActivePage();
    if (m_eEnd == EEnd::Running && pActive != nullptr && pActive->OnWizardFinish())
        m_eEnd = EEnd::Finished;
}

// Ends the wizard even with no active page, and unlike in Finish the page cannot object.
void CWizardSheet::Cancel()
{
    if (m_eEnd != EEnd::Running)
        return;
    if (CWizardPage* pActive = GetActivePage())
        pActive->OnCancel();
    m_eEnd = EEnd::Cancelled;
}

void CWizardSheet::WindowProc(
    Platform::HWND, Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM, Platform::TPayloadPtr&)
{
    if (uiMsg == PSM_SETWIZBUTTONS)
        m_view.SetWizardButtons(static_cast<uint32_t>(wParam));
    else if (uiMsg == WM_WIZARD_NEXTPAGE)
        Move(+1);
}

} // namespace Zeq::Ng
