/*
 * Shows the verify-number wizard and passes what the user does to the wizard logic. RunModal
 * connects the two: it stores the logic's sheet, which the pages fetch through GetLogic when a
 * button or edit reports. In the other direction the logic sets texts, images and states through
 * the page views, and changes pages and buttons through the sheet view. Those settings are
 * recorded as well as applied, so they can be made before the windows exist and are replayed in
 * OnInitDialog.
 */
#include "ui/panes/VerifyWizardDlg.h"

#include "client/kernel/verification/VerifyWizardPages.h"
#include "desktop/translation/Translator.h"
#include "framework/core/TimersV2.h"
#include "platform/ui/Controls.h"
#include "ui/controls/GdiImageCtrl.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;
using namespace VerifyWizardControls;

namespace {

struct TPageControls
{
    UINT uiTemplateId;
    std::vector<int> images;
    // The code edit; 0 for none.
    int iCodeEdit;
};

// The order matters: the constructor creates the pages in this order, and GetPageDlg and ShowPage
// use a row's position as the page index.
const TPageControls kPages[] = {
    {106, {kImageSms, kImageCall, kImageHaveCode, kErrorImage}, 0},
    {1139, {kSmsStatusImage}, kSmsCode},
    {1140, {kCallStatusImage}, kCallCode},
    {1141, {kHaveCodeStatusImage}, kHaveCode},
    {1142, {kReadyImage}, 0},
};

// The position in this array is the value GetSelectedChoice returns, so the order is part of its
// contract.
constexpr int kChoices[] = {kChoiceSms, kChoiceCall, kChoiceHaveCode};

const TPageControls& ControlsOf(UINT uiTemplateId)
{
    for (const TPageControls& page : kPages)
        if (page.uiTemplateId == uiTemplateId)
            return page;
    // An unknown template gets the first page's controls, so callers have a valid reference in any
    // case.
    return kPages[0];
}

// The innermost wizard inside RunModal. It is a plain global without a lock, which is why wizards
// must stay on the GUI thread.
CVerifyWizardDlg* g_pRunning = nullptr;

} // namespace

CVerifyWizardPageDlg::CVerifyWizardPageDlg(UINT uiTemplateId, CVerifyWizardDlg& wizard)
    : CPropertyPage(uiTemplateId)
    , m_wizard(wizard)
{
    // Made now, so their window class exists when the template is.
    for (const int iImage : ControlsOf(uiTemplateId).images)
        m_imageControls[iImage] = std::make_unique<CGdiImageCtrl>();
}

CVerifyWizardPageDlg::~CVerifyWizardPageDlg() = default;

// Ties the image controls made in the constructor to the template's child windows. Until then they
// have no window, and ApplyImage skips them.
void CVerifyWizardPageDlg::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    for (auto& [iControl, pControl] : m_imageControls)
        DDX_Control(pDX, static_cast<UINT>(iControl), *pControl);
}

// The base call comes first, since the steps after it need the page's controls. The recorded
// settings are then replayed; a control id the template lacks is passed over.
bool CVerifyWizardPageDlg::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // The template's texts first; what the logic set stands above them.
    GetTranslator().TranslateWindow(this, false);
    // A radio button is checked from the start, so the choice page opens with SMS selected, which
    // is choice 0.
    if (m_uiTemplateId == 106)
        CheckDlgButton(*this, kChoiceSms, BST_CHECKED);
    for (const auto& [iControl, sText] : m_texts)
        if (CWnd* pControl = GetDlgItem(static_cast<UINT>(iControl)))
            pControl->SetWindowText(sText);
    for (const auto& [iControl, iImage] : m_images)
        ApplyImage(iControl, iImage);
    for (const auto& [iControl, bEnabled] : m_enabled)
        if (CWnd* pControl = GetDlgItem(static_cast<UINT>(iControl)))
            pControl->EnableWindow(bEnabled);
    for (const auto& [iControl, bShown] : m_shown)
        if (CWnd* pControl = GetDlgItem(static_cast<UINT>(iControl)))
            pControl->ShowWindow(bShown ? SW_SHOW : SW_HIDE);
    return true;
}

// The wish is recorded even when the window exists, so a page whose window is made later, or made
// again, starts in the latest state. EnableControl, SetText and SetImage work the same way.
void CVerifyWizardPageDlg::ShowControl(int iControl, bool bShow)
{
    m_shown[iControl] = bShow;
    if (GetSafeHwnd() == kNoWindow)
        return;
    if (CWnd* pControl = GetDlgItem(static_cast<UINT>(iControl)))
        pControl->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

void CVerifyWizardPageDlg::EnableControl(int iControl, bool bEnable)
{
    m_enabled[iControl] = bEnable;
    if (GetSafeHwnd() == kNoWindow)
        return;
    if (CWnd* pControl = GetDlgItem(static_cast<UINT>(iControl)))
        pControl->EnableWindow(bEnable);
}

void CVerifyWizardPageDlg::SetText(int iControl, const std::string& sText)
{
    m_texts[iControl] = sText;
    if (GetSafeHwnd() == kNoWindow)
        return;
    if (CWnd* pControl = GetDlgItem(static_cast<UINT>(iControl)))
        pControl->SetWindowText(sText);
}

// The live control wins, because what the user types is not written back to m_texts. The recorded
// text answers only while there is no window or no such control.
std::string CVerifyWizardPageDlg::GetText(int iControl)
{
    if (GetSafeHwnd() != kNoWindow)
        if (const CWnd* pControl = GetDlgItem(static_cast<UINT>(iControl)))
            return pControl->GetWindowText();
    const auto it = m_texts.find(iControl);
    return it == m_texts.end() ? std::string() : it->second;
}

void CVerifyWizardPageDlg::SetImage(int iControl, int iImage)
{
    m_images[iControl] = iImage;
    if (GetSafeHwnd() != kNoWindow)
        ApplyImage(iControl, iImage);
}

void CVerifyWizardPageDlg::ApplyImage(int iControl, int iImage)
{
    // Only ids listed for this page in kPages have an image control; for others the image stays
    // recorded but is not drawn.
    const auto it = m_imageControls.find(iControl);
    if (it == m_imageControls.end() || it->second->GetSafeHwnd() == kNoWindow)
        return;
    it->second->LoadFromResource(static_cast<UINT>(iImage), "PNG");
}

int CVerifyWizardPageDlg::GetSelectedChoice()
{
    // Without a window nothing can be checked, and the answer is the same as for the default, SMS.
    if (GetSafeHwnd() == kNoWindow)
        return 0;
    for (size_t i = 0; i < std::size(kChoices); ++i)
        if (IsDlgButtonChecked(*this, static_cast<UINT>(kChoices[i])) == BST_CHECKED)
            return static_cast<int>(i);
    return 0;
}

bool CVerifyWizardPageDlg::IsControlShown(int iControl) const
{
    const CWnd* pControl = GetSafeHwnd() == kNoWindow ? nullptr : GetDlgItem(static_cast<UINT>(iControl));
    // Reads the control's own style bit, so a control counts as shown even while the page around
    // it is hidden.
    return pControl != nullptr && (pControl->GetStyle() & WS_VISIBLE) != 0;
}

int CVerifyWizardPageDlg::GetImage(int iControl) const
{
    const auto it = m_images.find(iControl);
    return it == m_images.end() ? 0 : it->second;
}

bool CVerifyWizardPageDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    CWizardSheet* pLogic = m_wizard.GetLogic();
    CWizardPage* pPage = pLogic != nullptr ? pLogic->GetActivePage() : nullptr;
    const int iControl = LOWORD(wParam);
    // Notifications are passed on only while the logic is on this very page. Others, such as one
    // from a page the logic has left, go to the base class.
    if (pPage != nullptr && pPage->GetDialogId() == static_cast<int>(m_uiTemplateId)) {
        if (HIWORD(wParam) == EN_CHANGE && iControl == ControlsOf(m_uiTemplateId).iCodeEdit) {
            // The cast picks the logic page that has this handler. The notification counts as
            // handled even if the cast fails.
            if (auto* pCodePage = dynamic_cast<CVerifyWizardCodePage*>(pPage))
                pCodePage->OnCodeChanged();
            return true;
        }
        if (HIWORD(wParam) == BN_CLICKED && iControl == kResend) {
            if (auto* pSmsPage = dynamic_cast<CVerifyWizardPageVerificationSms*>(pPage))
                pSmsPage->OnResend();
            return true;
        }
        if (HIWORD(wParam) == BN_CLICKED && iControl == kRedial) {
            if (auto* pCallPage = dynamic_cast<CVerifyWizardPageVerificationNarrator*>(pPage))
                pCallPage->OnRedial();
            return true;
        }
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// The logic may move on, stay or end the wizard. The -1 is returned in each case, so the sheet
// does not also step by itself; a page change has to come through ShowPage.
LRESULT CVerifyWizardPageDlg::OnWizardNext()
{
    if (CWizardSheet* pLogic = m_wizard.GetLogic())
        pLogic->Next();
    return -1;
}

LRESULT CVerifyWizardPageDlg::OnWizardBack()
{
    if (CWizardSheet* pLogic = m_wizard.GetLogic())
        pLogic->Back();
    return -1;
}

bool CVerifyWizardPageDlg::OnWizardFinish()
{
    CWizardSheet* pLogic = m_wizard.GetLogic();
    if (pLogic == nullptr)
        return false;
    // Finish may be refused by the logic, so its end state is read afterwards, and true is
    // returned only for Finished.
    pLogic->Finish();
    return pLogic->GetEnd() == CWizardSheet::EEnd::Finished;
}

CVerifyWizardDlg::CVerifyWizardDlg(CWnd* pParent)
    : CPropertySheet({}, pParent)
{
    for (const TPageControls& page : kPages) {
        // The sheet is handed a raw pointer while m_pages keeps ownership. Holding the pages by
        // unique_ptr keeps their addresses valid when the vector grows.
        m_pages.push_back(std::make_unique<CVerifyWizardPageDlg>(page.uiTemplateId, *this));
        AddPage(m_pages.back().get());
    }
}

CVerifyWizardDlg::~CVerifyWizardDlg()
{
    // Covers a wizard destroyed while still registered, so GetRunning does not return a dangling
    // pointer.
    if (g_pRunning == this)
        g_pRunning = nullptr;
}

// An unknown id yields the first page, never null, whereas ShowPage ignores such an id.
CVerifyWizardPageDlg& CVerifyWizardDlg::GetPageDlg(int iDialogId)
{
    for (size_t i = 0; i < std::size(kPages); ++i)
        if (static_cast<int>(kPages[i].uiTemplateId) == iDialogId)
            return *m_pages[i];
    return *m_pages.front();
}

IWizardPageView& CVerifyWizardDlg::GetPageView(int iDialogId)
{
    return GetPageDlg(iDialogId);
}

void CVerifyWizardDlg::RunModal(CWizardSheet& sheet)
{
    // Remembering the outer wizard lets one run inside another: GetRunning names the inner one
    // until DoModal returns, then the outer one again. The sheet must outlive this call, as it is
    // held by pointer.
    CVerifyWizardDlg* pOuter = g_pRunning;
    m_pLogic = &sheet;
    g_pRunning = this;
    DoModal();
    g_pRunning = pOuter;
    m_pLogic = nullptr;
}

CVerifyWizardDlg* CVerifyWizardDlg::GetRunning()
{
    return g_pRunning;
}

bool CVerifyWizardDlg::OnInitDialog()
{
    CPropertySheet::OnInitDialog();
    // The logic may have set the buttons before the sheet had a window; the stored flags are
    // applied now.
    CPropertySheet::SetWizardButtons(static_cast<LPARAM>(m_uiButtons));
    return true;
}

void CVerifyWizardDlg::SetWizardButtons(uint32_t uiFlags)
{
    m_uiButtons = uiFlags;
    if (GetSafeHwnd() != kNoWindow)
        CPropertySheet::SetWizardButtons(static_cast<LPARAM>(uiFlags));
}

void CVerifyWizardDlg::ShowPage(int iDialogId)
{
    for (size_t i = 0; i < std::size(kPages); ++i)
        if (static_cast<int>(kPages[i].uiTemplateId) == iDialogId)
            SetActivePage(static_cast<int>(i));
}

bool RunVerifyNumberWizardDlg(const std::string& sUserName, int32_t iQevProductNumber, const std::string& sNumber,
    CVoipCommonTypes::ECountry eUserCountry)
{
    // The wizard lives on the stack for the length of the call and serves the logic as its user
    // interface; the result is the logic's own.
    CVerifyWizardDlg wizard;
    return RunVerifyNumberWizard(
        sUserName, iQevProductNumber, sNumber, eUserCountry, wizard, TimersV2::_Private::TimersImplementation::GetInstance());
}

} // namespace Zeq::Ng
