/*
 * Runs the pane for a phone-to-phone call, with the caller and destination numbers held in two
 * members that mirror the two input fields. Edit handlers read the fields into the members, while
 * code that picks a number sets the member and then shows it. The connection state opens or closes
 * input, and a log-on also refills the caller list and chooses a caller number, which goes back to
 * the host. A change marks the price as outdated; the next hover over Call asks again, and the
 * answer is matched by query id before it becomes the tip.
 */
#include "ui/panes/ChildDlgDirectCall.h"

#include "client/kernel/KernelNotifications.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/Contact.h"
#include "countries/NumberPrefix.h"
#include "countries/PhoneNumber.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/skin/SkinEdit.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// The text takes the product name and then the access number; both go in escaped, because DrawHtml
// reads the finished note as markup.
constexpr uint32_t IDS_ACCESS_NUMBER_NOTE = 324;
constexpr uint32_t kChargeAnswerType = 134;

// One row per control that OnInitDialog creates. The kind has to suit the casts there: the caller
// row must yield a CSkinComboV2 and the destination row a CSkinEdit, or initialization returns
// false.
struct TDirectCallControl
{
    int32_t iKind;
    const char* pszId;
    UINT uiControl;
};

constexpr TDirectCallControl kControls[] = {
    {15, "directcall.info", 1382},
    {15, "directcall.st_anr", 1444},
    {15, "directcall.st_bnr", 1445},
    {17, "directcall.cb_callerid", CChildDlgDirectCall::kCallerId},
    {3, "directcall.tb_bnr", CChildDlgDirectCall::kDestinationId},
    {1, "directcall.phonebook", CChildDlgDirectCall::kPhoneBookId},
    {1, "directcall.call", CChildDlgDirectCall::kCallId},
    {1, "directcall.help", CChildDlgDirectCall::kHelpId},
};

// "+…" or "00…"; a lone "+" has no country, which the lookup after this
// refuses.
bool IsInternationalForm(const std::string& sText)
{
    // "+31622222222" and "0031622222222" pass; "31622222222" and a single "0" do not.
    return sText.starts_with('+') || sText.starts_with("00");
}

} // namespace

// The tooltip entry spans the whole id range because the Call tool is identified by its window
// handle, not by a control id.
BEGIN_MESSAGE_MAP(CChildDlgDirectCall, CSkinDialog)
ON_MESSAGE(kConnectionStateMsg, OnConnectionState)
ON_MESSAGE(kChargeAnswerMsg, OnChargeAnswer)
ON_MESSAGE(kPhoneBookNumberMsg, OnPhoneBookNumber)
{WM_NOTIFY, TTN_NEEDTEXT, 0, 0xFFFFFFFFu, ZD_MAP_CALL(return self.OnToolTipText(reinterpret_cast<NMHDR*>(lParam)))},
ON_BN_CLICKED(kCallId, OnCall)
ON_BN_CLICKED(kHelpId, OnHelp)
ON_BN_CLICKED(kPhoneBookId, OnPhoneBook)
ON_EN_CHANGE(kDestinationId, OnDestinationChange)
ON_CBN_EDITCHANGE(kCallerId, OnCallerEdit)
ON_CBN_SELCHANGE(kCallerId, OnCallerSelect)
END_MESSAGE_MAP()

CChildDlgDirectCall::CChildDlgDirectCall(IDirectCallPaneHost& host, CWnd* pParent)
    : CSkinDialog(kTemplateId, false, pParent)
    , m_host(host)
{
}

CChildDlgDirectCall::~CChildDlgDirectCall()
{
    m_tooltips.DestroyWindow();
}

bool CChildDlgDirectCall::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    for (const TDirectCallControl& control : kControls)
        if (CreateSkinControl(control.iKind, control.pszId, control.uiControl) == nullptr)
            return false;
    // These pointers are null until now, and m_pCallerIds is the one that several methods test to
    // see whether the controls exist.
    m_pCallerIds = dynamic_cast<CSkinComboV2*>(GetSkinControl("directcall.cb_callerid"));
    m_pDestination = dynamic_cast<CSkinEdit*>(GetSkinControl("directcall.tb_bnr"));
    m_pCall = GetSkinControl("directcall.call");
    if (m_pCallerIds == nullptr || m_pDestination == nullptr || m_pCall == nullptr)
        return false;
    m_pCallerIds->SetEditable(false);
    m_pDestination->SetEditable(false);

    m_tooltips.Create(this);
    m_tooltips.SetMaxTipWidth(10000);
    m_tooltips.AddTextRequestTool(m_pCall);
    m_tooltips.Activate(true);
    // Registered after the control pointers are set, since OnConnectionState works on them.
    m_host.RegisterStateListener(GetSafeHwnd(), kConnectionStateMsg);
    UpdateAccessNumber();
    return true;
}

void CChildDlgDirectCall::ReadControls()
{
    m_sCaller = m_pCallerIds->GetWindowText();
    m_sDestination = m_pDestination->GetWindowText();
}

// Writes the members to the fields, touching a field only when its text differs. Both numbers are
// written, so a stale member would overwrite what the user has typed in the other field.
void CChildDlgDirectCall::ShowMembers()
{
    if (m_pCallerIds->GetWindowText() != m_sCaller)
        m_pCallerIds->SetWindowText(m_sCaller);
    if (m_pDestination->GetWindowText() != m_sDestination)
        m_pDestination->SetWindowText(m_sDestination);
}

void CChildDlgDirectCall::EnableInput(bool bOn)
{
    if (GetSafeHwnd() == kNoWindow || m_pCallerIds == nullptr)
        return;
    m_pCallerIds->SetEditable(bOn);
    m_pDestination->SetEditable(bOn);
    // Switching off empties the member and the field; the number kept by the host is not written
    // here.
    m_sCaller = bOn ? m_host.GetStoredCallerNumber() : std::string();
    ShowMembers();
    UpdateAccessNumber();
}

void CChildDlgDirectCall::SetDestinationNumber(const std::string& sNumber)
{
    if (GetSafeHwnd() == kNoWindow || m_pCallerIds == nullptr)
        return;
    m_pCallerIds->SetEditable(true);
    m_pDestination->SetEditable(true);
    m_sDestination = sNumber;
    ShowMembers();
}

void CChildDlgDirectCall::RefreshCallerIds()
{
    if (GetSafeHwnd() == kNoWindow || m_pCallerIds == nullptr)
        return;
    // Brings the destination member up to date so that ShowMembers below leaves a typed
    // destination alone. The caller read here is replaced by the stored one two steps later.
    ReadControls();
    m_pCallerIds->ForgetHistory();
    m_sCaller = m_host.GetStoredCallerNumber();
    const TContact& own = m_host.GetOwnContact();
    // Each number added goes on top of the list, so the last flagged number ends up at index 0.
    for (const std::string& sNumber : own.numbers)
        if (!sNumber.empty() && own.HasFlaggedNumber(sNumber))
            m_pCallerIds->AddToHistory(sNumber);
    const std::string sConfigured = m_host.GetCallerIdForCalls();
    // With no configured caller id the first flagged number replaces even a stored one; if there
    // is none and the list is empty, the stored number stays.
    if (sConfigured.empty()) {
        if (std::string sFirst; own.GetFirstFlaggedNumber(sFirst))
            m_sCaller = sFirst;
        else if (m_pCallerIds->GetCount() > 0)
            m_pCallerIds->GetLBText(0, m_sCaller);
        ShowMembers();
    } else if (m_sCaller.empty()) {
        // A configured number that is not in the list is not taken, and the caller stays empty.
        if (m_pCallerIds->SelectString(-1, sConfigured) >= 0) {
            m_sCaller = sConfigured;
            ShowMembers();
        }
    } else {
        ShowMembers();
    }
    m_host.StoreCallerNumber(m_sCaller);
    UpdateAccessNumber();
}

// Works out the access number from the caller, then the note, and repaints only when the note
// changes. The prefix test reads the field but the lookups use m_sCaller, so callers must bring
// the two in line first.
void CChildDlgDirectCall::UpdateAccessNumber()
{
    if (m_pCallerIds == nullptr)
        return;
    std::string sAccess;
    // HasNumber gives -1 for a number that is not the user's own. For the own number
    // "+31622222222" the digits lead to the Netherlands, whose access number is then asked of the
    // host.
    if (IsInternationalForm(m_pCallerIds->GetWindowText()) && m_host.GetOwnContact().HasNumber(m_sCaller) != -1) {
        std::string sDigits;
        CleanPhoneNumber(m_sCaller, &sDigits, nullptr, false);
        if (CVoipCommonTypes::ECountry eCountry {}; GetCountryFromInternationalNumber(sDigits, eCountry))
            sAccess = m_host.GetAccessNumber(eCountry);
    }
    if (sAccess == m_sAccessNumber)
        return;
    m_sAccessNumber = sAccess;
    // The access number comes from the service: shown as text, never markup.
    const std::string sNote = sAccess.empty() ? std::string()
                                              : FormatTranslatedString(IDS_ACCESS_NUMBER_NOTE,
                                                    CHtmlDraw::Escape(GetProductName()), CHtmlDraw::Escape(sAccess));
    if (sNote == m_sAccessNote)
        return;
    m_sAccessNote = sNote;
    // The note control only marks the place: its screen rectangle is turned into client
    // coordinates and repainted, and Draw puts the text there.
    if (CWnd* pNote = GetDlgItem(kNoteId)) {
        RECT rect;
        pNote->GetWindowRect(&rect);
        ScreenToClient(&rect);
        InvalidateRect(&rect, true);
    }
}

void CChildDlgDirectCall::Draw(CDC& dc)
{
    CSkinDialog::Draw(dc);
    CWnd* pNote = GetDlgItem(kNoteId);
    if (m_sAccessNote.empty() || pNote == nullptr)
        return;
    RECT rect;
    pNote->GetWindowRect(&rect);
    ScreenToClient(&rect);
    m_html.SetFont(GetFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0x1D, 0x2B, 0x3A));
    m_html.DrawHtml(dc, m_sAccessNote, &rect, 0);
}

void CChildDlgDirectCall::UpdateCallButton()
{
    // Looks at the member, not the field, so m_sDestination has to be current before this is
    // called.
    m_pCall->EnableWindow(!m_sDestination.empty());
}

LRESULT CChildDlgDirectCall::OnConnectionState(WPARAM wParam, LPARAM)
{
    if (m_pCallerIds == nullptr)
        return 0;
    if (static_cast<int>(wParam) == kLoggedOnState) {
        EnableInput(true);
        UpdateCallButton();
        RefreshCallerIds();
        return 0;
    }
    // Losing the log-on counts as a change, so the next hover over an enabled Call asks for the
    // price again.
    m_bChanged = true;
    EnableInput(false);
    m_pCallerIds->ForgetHistory();
    m_pCall->EnableWindow(false);
    return 0;
}

void CChildDlgDirectCall::OnCall()
{
    ReadControls();
    if (m_sDestination.empty())
        return;
    m_host.CallPhoneToPhone(m_sDestination);
}

void CChildDlgDirectCall::OnHelp()
{
    m_host.OpenHelpPage();
}

void CChildDlgDirectCall::OnDestinationChange()
{
    ReadControls();
    UpdateCallButton();
    m_bChanged = true;
}

void CChildDlgDirectCall::OnCallerEdit()
{
    ReadControls();
    m_host.StoreCallerNumber(m_sCaller);
    m_bChanged = true;
    UpdateAccessNumber();
}

void CChildDlgDirectCall::OnCallerSelect()
{
    ReadControls();
    if (const int iSelected = m_pCallerIds->GetCurSel(); iSelected >= 0) {
        // Overrides the caller just read from the field with the text of the chosen list entry.
        m_pCallerIds->GetLBText(iSelected, m_sCaller);
        // The edit field may still show the text from before the choice.
        ShowMembers();
    }
    m_host.StoreCallerNumber(m_sCaller);
    m_bChanged = true;
    UpdateAccessNumber();
}

bool CChildDlgDirectCall::IsCallerIdWindow(HWND hWnd) const
{
    if (m_pCallerIds == nullptr || hWnd == kNoWindow)
        return false;
    // Climbs the parents because the key may go to a child window inside the combo box.
    for (const CWnd* pWnd = CWnd::FromHandle(hWnd); pWnd != nullptr; pWnd = pWnd->GetParent())
        if (pWnd == m_pCallerIds)
            return true;
    return false;
}

bool CChildDlgDirectCall::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && m_host.TranslateShortcutKey(pMsg))
        return true;
    // Enter in the caller-id box is no call.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && IsCallerIdWindow(pMsg->hwnd))
        return true;
    // The move is only observed and still goes on to the base class. Hovering asks for a price
    // just when Call is enabled and something has changed since the last request.
    if (pMsg->message == WM_MOUSEMOVE && m_pCall != nullptr) {
        if (!m_host.WantsChargeInfo()) {
            m_sCharge.clear();
        } else if (pMsg->hwnd == m_pCall->GetSafeHwnd()) {
            m_sTip.clear();
            if (m_pCall->IsWindowEnabled() && m_bChanged)
                RequestCharge();
        }
    }
    return CSkinDialog::PreTranslateMessage(pMsg);
}

void CChildDlgDirectCall::RequestCharge()
{
    ReadControls();
    m_sCharge.clear();
    // Cleared before asking, so a request that fails is not repeated on every mouse move but waits
    // for the next change.
    m_bChanged = false;
    ForgetChargeQuery();
    if (!m_host.RequestCharge(GetSafeHwnd(), kChargeAnswerMsg, m_uiChargeQuery, m_sCaller, m_sDestination))
        m_uiChargeQuery = 0;
}

// Id 0 means that no query is pending. This also runs once an answer has arrived, so the host gets
// a cancel for answered queries too.
void CChildDlgDirectCall::ForgetChargeQuery()
{
    if (m_uiChargeQuery != 0)
        m_host.CancelRequest(m_uiChargeQuery);
    m_uiChargeQuery = 0;
}

LRESULT CChildDlgDirectCall::OnChargeAnswer(WPARAM wParam, LPARAM)
{
    // The high word carries the query id and the low word the kind of notice: MAKEWPARAM(1, 43)
    // ends query 43 without a price.
    const auto uiQuery = static_cast<uint16_t>(HIWORD(static_cast<uintptr_t>(wParam)));
    const auto uiKind = LOWORD(static_cast<uintptr_t>(wParam));
    // An answer to an earlier question.
    if (uiQuery != m_uiChargeQuery || m_uiChargeQuery == 0)
        return 0;
    if (uiKind == 1) {
        ForgetChargeQuery();
        return 0;
    }
    const auto* pAnswer = dynamic_cast<const TKernelMessagePayload*>(GetPayload().get());
    if (uiKind != 0 || pAnswer == nullptr || pAnswer->pMessage == nullptr
        || pAnswer->pMessage->Header.uiMessageType != kChargeAnswerType)
        return 0;
    // The query is closed before the result is checked, so a refused request is finished as well;
    // its charge text stays empty because RequestCharge cleared it.
    ForgetChargeQuery();
    const CVoipSignalingMessageV2& answer = *pAnswer->pMessage;
    if (!answer.HasResultV1 || answer.ResultV1.uiResultCode != 1)
        return 0;
    m_sCharge = m_host.ChargeTextOf(answer);
    // A tip shown now takes the new text.
    m_tooltips.Activate(false);
    m_tooltips.Activate(true);
    return 0;
}

void CChildDlgDirectCall::OnPhoneBook()
{
    m_host.ShowPhoneBook(GetSafeHwnd(), kPhoneBookNumberMsg);
}

LRESULT CChildDlgDirectCall::OnPhoneBookNumber(WPARAM, LPARAM)
{
    const auto* pNumber = dynamic_cast<const TKernelTextPayload*>(GetPayload().get());
    if (pNumber == nullptr || m_pDestination == nullptr)
        return 0;
    m_sDestination = pNumber->sText;
    ShowMembers();
    UpdateCallButton();
    m_bChanged = true;
    return 0;
}

std::string CChildDlgDirectCall::GetCallTip() const
{
    if (m_pCall == nullptr || m_sCharge.empty() || !m_pCall->IsWindowEnabled())
        return {};
    return m_sCharge;
}

LRESULT CChildDlgDirectCall::OnToolTipText(NMHDR* pHeader)
{
    auto* pInfo = reinterpret_cast<NMTTDISPINFO*>(pHeader);
    if ((pInfo->uFlags & TTF_IDISHWND) == 0)
        return 0;
    // The text lives in a member because lpszText points into it after this handler has returned;
    // a local string would be gone by then.
    m_sTip.clear();
    if (m_pCall != nullptr && static_cast<HWND>(pHeader->idFrom) == m_pCall->GetSafeHwnd())
        m_sTip = GetCallTip();
    pInfo->lpszText = m_sTip.c_str();
    return 0;
}

} // namespace Zeq::Ng
