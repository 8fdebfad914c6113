#include "client/kernel/verification/WizardPage.h"

#include "client/kernel/verification/VerifyWizardData.h"

namespace Zeq::Ng {

CWizardPage::CWizardPage(EPosition ePosition, int iDialogId, IWizardPageView& view)
    : m_view(view)
    , m_hWnd(Platform::CreateWindowHandle(*this))
    , m_ePosition(ePosition)
    , m_iDialogId(iDialogId)
    , m_thread(std::this_thread::get_id())
{
}

CWizardPage::~CWizardPage()
{
    // Messages still queued for the page are dropped with their texts.
    Platform::DestroyWindowHandle(m_hWnd);
}

bool CWizardPage::OnSetActive()
{
    VerifyWizardData::GetInstance().PostWizardButtons(
        m_ePosition == First ? 0u : m_ePosition == Middle ? 1u : 4u);
    return true;
}

} // namespace Zeq::Ng
