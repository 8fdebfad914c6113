/*
 * Turns the typed text into search criteria for the frame and swaps "Search" for "Stop Search"
 * while the search runs. StartSearch switches the buttons and calls the frame; the frame's
 * finished message leads to OnSearchFinished, which switches them back. The page keeps no
 * searching flag of its own: it asks the frame, or goes by the state of its buttons.
 */
#include "ui/contacts/AddContactPageP2P.h"

#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "ui/app/base/AppTexts.h"
#include "ui/contacts/AddContactV4Dlg.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr uint32_t IDS_SEARCH_FAILED = 450;
// No upper age (0xFFFF on the wire).
constexpr int16_t kAnyAge = -1;

} // namespace

BEGIN_MESSAGE_MAP(CAddContactPageP2P, COptionsPage)
ON_EN_CHANGE(CAddContactPageP2P::kSearchTextId, OnSearchTextChanged)
ON_BN_CLICKED(CAddContactPageP2P::kSearchButton, StartSearch)
ON_BN_CLICKED(CAddContactPageP2P::kStopButton, OnStopSearch)
ON_MESSAGE(CAddContactPageP2P::kSearchFinishedMsg, OnSearchFinished)
END_MESSAGE_MAP()

CAddContactPageP2P::CAddContactPageP2P(CAddContactV4Dlg& frame)
    : COptionsPage(IDD)
    , m_frame(frame)
{
}

// The window goes while the member controls bound to it still exist; they are destroyed after this
// body.
CAddContactPageP2P::~CAddContactPageP2P()
{
    DestroyWindow();
}

// The search field is bound twice: as the control m_edit and as the text m_sSearchText, which is
// only as fresh as the last UpdateData(true).
void CAddContactPageP2P::DoDataExchange(CDataExchange* pDX)
{
    COptionsPage::DoDataExchange(pDX);
    DDX_Control(pDX, kExplanationId, m_explanation);
    DDX_Control(pDX, kSearchTextId, m_edit);
    DDX_Text(pDX, kSearchTextId, m_sSearchText);
}

bool CAddContactPageP2P::OnInitDialog()
{
    COptionsPage::OnInitDialog();
    m_edit.LimitText(kSearchTextLimit);
    GetTranslator().TranslateWindow(this, false);
    return true;
}

void CAddContactPageP2P::Retranslate()
{
    if (GetSafeHwnd() != kNoWindow)
        GetTranslator().TranslateWindow(this, false);
}

void CAddContactPageP2P::SetExplanation(const std::string& sHtml)
{
    m_explanation.SetWindowText(sHtml);
}

// Leaves the enabled state of "Search" to the caller, since it depends on the text.
void CAddContactPageP2P::ShowSearchButton(bool bSearch)
{
    CWnd* pSearch = GetDlgItem(kSearchButton);
    CWnd* pStop = GetDlgItem(kStopButton);
    pSearch->ShowWindow(bSearch ? SW_SHOW : SW_HIDE);
    pStop->ShowWindow(bSearch ? SW_HIDE : SW_SHOW);
    pStop->EnableWindow(!bSearch);
}

void CAddContactPageP2P::SetSearchText(const std::string& sText)
{
    ShowSearchButton(true);
    m_edit.SetWindowText(sText);
    // Disabled after the text is set, because setting it can raise a change notification that
    // enables the button again.
    GetDlgItem(kSearchButton)->EnableWindow(false);
    m_edit.SetSel(0, -1);
}

void CAddContactPageP2P::OnSearchTextChanged()
{
    // While a search runs the buttons belong to it.
    if (m_frame.IsSearching())
        return;
    GetDlgItem(kSearchButton)->EnableWindow(!m_edit.GetWindowText().empty());
}

void CAddContactPageP2P::StartSearch()
{
    UpdateData(true);
    CVoipSignalingMessageV2::IESearchInfoV2 criteria;
    criteria.sText1 = m_sSearchText;
    criteria.uiValue1 = 0;
    criteria.uiValue2 = 0;
    criteria.uiByte = 0;
    criteria.iValue1 = 0;
    criteria.iValue2 = kAnyAge;
    // Switched before the frame starts, so that a search it refuses at once
    // (and reports as ended) leaves "Search" usable.
    GetDlgItem(kSearchButton)->EnableWindow(false);
    ShowSearchButton(false);
    m_frame.SearchUsers(criteria);
}

// Does not touch the buttons; they change back in OnSearchFinished.
void CAddContactPageP2P::OnStopSearch()
{
    m_frame.StopSearch();
}

LRESULT CAddContactPageP2P::OnSearchFinished(WPARAM wParam, LPARAM)
{
    if (wParam != 0)
        AppMessageBox(this, LoadTranslatedString(IDS_SEARCH_FAILED), nullptr, MB_OK);
    // The text may have been edited during the search, when OnSearchTextChanged ignores changes,
    // so it is read again before "Search" is enabled by it.
    UpdateData(true);
    ShowSearchButton(true);
    GetDlgItem(kSearchButton)->EnableWindow(!m_sSearchText.empty());
    return 0;
}

// Enter starts a search only while "Search" is both shown and enabled, so it cannot start a second
// one during a search. The key is swallowed either way and does not reach the base class.
bool CAddContactPageP2P::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        if (GetDlgItem(kSearchButton)->IsWindowEnabled() && GetDlgItem(kSearchButton)->IsWindowVisible())
            StartSearch();
        return true;
    }
    return COptionsPage::PreTranslateMessage(pMsg);
}

} // namespace Zeq::Ng
