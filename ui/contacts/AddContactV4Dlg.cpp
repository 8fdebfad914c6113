/*
 * Runs a modeless dialog that adds a phone contact from typed details or searches for users of the
 * service and lists them. ShowDialog resets the one window for each opening, and AddPhoneContact
 * and SearchUsers then send requests through the kernel. Answers return as window messages whose
 * high word of wParam is matched against the stored query id; an id of zero means nothing is
 * awaited, so clearing it makes late answers fall away. m_iMode and m_bResultsArea describe what
 * is shown, and WantedClientHeight turns them into the height used by both FitHeight and the
 * sizing limits. Closing hides the window, cancels both requests and resets this state for the
 * next opening.
 */
#include "ui/contacts/AddContactV4Dlg.h"

#include <algorithm>

#include "client/kernel/KernelNotifications.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/Contact.h"
#include "client/stores/ContactMessage.h"
#include "countries/PhoneNumber.h"
#include "desktop/ApplicationServices.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SysColors.h"
#include "ui/app/base/AppTexts.h"
#include "ui/app/base/WindowPositions.h"
#include "ui/contacts/AddContactPageP2P.h"
#include "ui/contacts/AddContactPagePSTN.h"
#include "ui/contacts/ContactRequestTexts.h"
#include "ui/controls/HtmlDraw.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr uint32_t IDS_NOT_LOGGED_ON = 211;
constexpr uint32_t IDS_RESULT_LIMIT = 290;
constexpr uint32_t IDS_NOT_FOUND = 448;
constexpr uint32_t IDS_NOTHING_FOUND = 464;
constexpr uint32_t IDS_ACCOUNT_EXPLANATION = 467;
constexpr uint32_t IDS_CALL_PARTY = 495;
constexpr uint32_t IDS_SMS_RECIPIENT = 733;
constexpr uint32_t IDS_PHONE_EXPLANATION = 751;
constexpr uint32_t IDS_BAD_NUMBER = 756;
constexpr uint32_t IDS_SMS_CONTACTS = 943;
// Text the dialog's fields cannot take (too long, or control characters).
constexpr const char* kBadField = "This field is too long or holds characters that cannot be stored.";
// SaveWindowPosition and RestoreWindowPosition must be given the same name, so changing it orphans
// the positions already saved.
constexpr const char* kPositionName = "AddContact";
constexpr UINT kInfoDelayMs = 100;
constexpr uint16_t kResultOk = 1;
constexpr uint32_t kReasonMoreResults = 1;
constexpr WPARAM kSearchFailed = 1;

// Gives null for a null payload, for a payload of another type and for a record without a message,
// so callers must test the result. The pointer is borrowed and is good only while the payload
// lives.
const CVoipSignalingMessageV2* MessageOf(const TPayload* pPayload)
{
    const auto* pRecord = dynamic_cast<const TKernelMessagePayload*>(pPayload);
    return pRecord != nullptr ? pRecord->pMessage.get() : nullptr;
}

bool HasControlCharacters(const std::string& sText)
{
    return std::any_of(sText.begin(), sText.end(), [](char c) {
        // Where char is signed, a byte such as 0xC3 from UTF-8 text would compare as -61 and pass
        // for a control character; the cast keeps it at 195.
        const auto uc = static_cast<unsigned char>(c);
        return uc < 0x20 || uc == 0x7F;
    });
}

// The limit is inclusive and empty text fits. Tabs and line breaks are below 0x20, so they are
// refused whatever the length.
bool FitsField(const std::string& sText, int iLimit)
{
    return CountCharacters(sText) <= static_cast<size_t>(iLimit) && !HasControlCharacters(sText);
}

} // namespace

BEGIN_MESSAGE_MAP(CAddContactV4Dlg, CDialog)
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_TIMER()
ON_MESSAGE(WM_GETMINMAXINFO, OnGetMinMaxInfo)
ON_BN_CLICKED(CAddContactV4Dlg::kPhoneRadio, OnPhoneRadio)
ON_BN_CLICKED(CAddContactV4Dlg::kAccountRadio, OnAccountRadio)
ON_MESSAGE(CAddContactV4Dlg::kSearchAnswerMsg, OnSearchAnswer)
ON_MESSAGE(CAddContactV4Dlg::kAddAnswerMsg, OnAddContactResult)
END_MESSAGE_MAP()

CAddContactV4Dlg::CAddContactV4Dlg(ISearchKernel& kernel, IAddContactOwner& owner, CWnd* pOwnerWindow)
    : CDialog(IDD, pOwnerWindow)
    , m_kernel(kernel)
    , m_owner(owner)
    , m_pOwnerWindow(pOwnerWindow)
    , m_pPhonePage(std::make_unique<CAddContactPagePSTN>(*this))
    , m_pAccountPage(std::make_unique<CAddContactPageP2P>(*this))
    , m_results(kernel, owner)
{
}

// DestroyWindow runs while this class's handlers and the remaining members still exist, so
// OnDestroy can do its work. The pages are already released by then, so nothing reached from
// OnDestroy may use them.
CAddContactV4Dlg::~CAddContactV4Dlg()
{
    CancelSearch();
    CancelAdd();
    m_pPhonePage.reset();
    m_pAccountPage.reset();
    DestroyWindow();
}

void CAddContactV4Dlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kBusyId, m_busy);
    DDX_Control(pDX, kSearchingId, m_searching);
    // The value is the button's position in its group, so 0 stands for the phone radio and 1 for
    // the account radio, the same numbering as m_iMode.
    DDX_Radio(pDX, kPhoneRadio, m_iRadio);
}

bool CAddContactV4Dlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (IApplicationServices* pServices = GetApplicationServices())
        pServices->SetDialogIcons(*this);
    // Taken before anything resizes the window: FitHeight and OnGetMinMaxInfo both use this width
    // as the dialog's normal one.
    GetClientRect(&m_initialClient);

    RECT group {};
    GetDlgItem(kRadioGroupId)->GetWindowRect(&group);
    ScreenToClient(&group);
    const int iTop = group.bottom + 1;
    // The phone page is as tall as its group box, the account page as its
    // own client area.
    auto place = [&](COptionsPage& page, UINT uiTemplate, UINT uiGroupBox, bool bToGroupBox) {
        // A page that cannot be created is left without a window; FitHeight and OnGetMinMaxInfo
        // test the account page's handle before they measure anything.
        if (!page.Create(uiTemplate, this))
            return;
        page.ShowWindow(SW_HIDE);
        RECT client {};
        page.GetClientRect(&client);
        int iHeight = client.bottom;
        if (bToGroupBox) {
            RECT box {};
            page.GetDlgItem(uiGroupBox)->GetWindowRect(&box);
            page.ScreenToClient(&box);
            // In the page's own coordinates the bottom edge of the box is also the height needed
            // to show it from the page's top.
            iHeight = box.bottom;
        }
        page.MoveWindow(0, iTop, m_initialClient.right, iHeight, false);
    };
    place(*m_pPhonePage, CAddContactPagePSTN::IDD, CAddContactPagePSTN::kGroupBoxId, true);
    // The account page is made last because its handle serves elsewhere as the sign that both
    // pages are in place.
    place(*m_pAccountPage, CAddContactPageP2P::IDD, CAddContactPageP2P::kGroupBoxId, false);

    // The frame control only marks where the list goes. It is not given to the resizer, so
    // WantedClientHeight can keep reading the smallest results layout from it.
    RECT frame {};
    GetDlgItem(kResultsFrameId)->GetWindowRect(&frame);
    ScreenToClient(&frame);
    if (m_results.Create(CSearchResultsDlg::IDD, this)) {
        m_results.SetDlgCtrlID(kResultsId);
        m_results.MoveWindow(frame);
        m_results.ShowWindow(SW_HIDE);
    }

    m_busy.SetStepCount(20);
    m_busy.SetGap(1);
    m_busy.SetInterval(75);
    m_busy.SetRange(-100, 100);
    m_busy.SetMode(CKCBusyProgressCtrl::ModeBusy);
    m_busy.SetBusyType(CKCBusyProgressCtrl::BusyBounce);
    m_busy.SetBackgroundColor(GetSysColor(COLOR_BTNFACE));
    m_busy.SetBlockColor(GetSysColor(COLOR_MENU));
    m_busy.SetBlockBorderColor(GetSysColor(COLOR_HIGHLIGHT));
    m_busy.SetActiveColor(GetSysColor(COLOR_HIGHLIGHT));
    m_busy.SetActiveBorderColor(GetSysColor(COLOR_HIGHLIGHT));
    m_busy.SetSubSteps(200);
    m_busy.SetBusyFill(CKCBusyProgressCtrl::FillBlock);
    m_searching.SetTextColor(GetSysColor(COLOR_HIGHLIGHT));
    m_busy.ShowWindow(SW_HIDE);
    m_searching.ShowWindow(SW_HIDE);

    m_resizer.Init(this);
    m_resizer.AddChild(&m_results);
    // Near and far anchors on both axes tie the list to all four sides, so it stretches with the
    // dialog.
    m_resizer.SetAnchor(&m_results, CDialogResizer::ANCHOR_NEAR | CDialogResizer::ANCHOR_FAR,
        CDialogResizer::ANCHOR_NEAR | CDialogResizer::ANCHOR_FAR);

    EnableRadios(true);
    GetTranslator().TranslateWindow(this, false);
    ApplyProductName();
    return true;
}

// Called right after TranslateWindow, so that a placeholder in the translated label gets filled.
// Text without "%s" is left alone, which makes a repeated call harmless.
void CAddContactV4Dlg::ApplyProductName()
{
    const std::string sText = GetDlgItemText(kAccountRadio);
    if (sText.find("%s") != std::string::npos)
        SetDlgItemText(kAccountRadio, FormatTextWith(sText, GetProductName()));
}

// The window is made once and reused, so everything a former opening may have changed is set again
// here: mode, radio, explanations, result routing, page texts and height. The height is fitted
// before the window is placed, because centring depends on it.
void CAddContactV4Dlg::ShowDialog(const std::string& sNumber, const std::string& sName, uint64_t uiGroupMask)
{
    if (GetSafeHwnd() == kNoWindow && !Create(IDD, m_pOwnerWindow))
        return;
    SetMode(0);
    m_iRadio = 0;
    // Writes m_iRadio to the buttons; SetMode switches the pages but does not touch the radios.
    UpdateData(false);
    m_pAccountPage->SetExplanation(LoadTranslatedString(IDS_ACCOUNT_EXPLANATION));

    uint32_t uiExplanation = IDS_PHONE_EXPLANATION;
    bool bAccountAllowed = false;
    // The context decides three things together: the phone page's explanation, whether the account
    // page may be chosen, and whether the add result goes to the window given to SetResultTarget
    // or to the owner.
    switch (m_owner.TakeAddContactContext()) {
    case IAddContactOwner::EContext::SmsContactsList:
        uiExplanation = IDS_SMS_CONTACTS;
        m_bToTarget = true;
        break;
    case IAddContactOwner::EContext::SmsRecipient:
        uiExplanation = IDS_SMS_RECIPIENT;
        m_bToTarget = true;
        break;
    case IAddContactOwner::EContext::CallParty:
        uiExplanation = IDS_CALL_PARTY;
        m_bToTarget = false;
        break;
    case IAddContactOwner::EContext::None:
        bAccountAllowed = true;
        m_bToTarget = false;
        break;
    }
    // Has to be set at each opening, since EnableRadios(true) on closing enables this button
    // whatever the context was.
    GetDlgItem(kAccountRadio)->EnableWindow(bAccountAllowed);
    m_pPhonePage->SetExplanation(LoadTranslatedString(uiExplanation));

    m_results.ShowWindow(SW_HIDE);
    m_bResultsArea = false;
    m_pPhonePage->Prefill(sNumber, sName, uiGroupMask, m_owner.GetHomeCountry());
    m_pAccountPage->SetSearchText(sName);
    FitHeight(false);
    if (!RestoreWindowPosition(this, kPositionName, false)) {
        const RECT area = m_pOwnerWindow != nullptr && m_pOwnerWindow->GetSafeHwnd() != kNoWindow
            ? [&] {
                  RECT owner {};
                  m_pOwnerWindow->GetWindowRect(&owner);
                  return owner;
              }()
            : GetScreen().GetWorkArea();
        RECT window {};
        GetWindowRect(&window);
        // Centres over the owner, or in the work area when there is no owner window. With an owner
        // at left 100 and 1000 wide, a 400 wide dialog goes to 100 + (1000 - 400) / 2 = 400.
        SetWindowPos(nullptr, area.left + (area.Width() - window.Width()) / 2,
            area.top + (area.Height() - window.Height()) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    ShowWindow(SW_SHOW);
    FitHeight(false);
    // SetMode moves the focus only in a visible window, so an opening from the hidden state gets
    // its focus here.
    if (m_iMode == 0)
        m_pPhonePage->GetDlgItem(CAddContactPagePSTN::kFirstNameId)->SetFocus();
}

bool CAddContactV4Dlg::CloseIfVisible()
{
    // Read before the message goes out, because OnClose hides the window. SendMessage returns
    // after OnClose has finished, and a hidden window is sent through the same reset and
    // cancelling.
    const bool bVisible = GetSafeHwnd() != kNoWindow && IsWindowVisible();
    if (GetSafeHwnd() != kNoWindow)
        SendMessage(WM_CLOSE);
    return bVisible;
}

void CAddContactV4Dlg::SetResultTarget(HWND hWnd, UINT uiMsg)
{
    m_hTarget = hWnd;
    m_uiTargetMsg = uiMsg;
}

void CAddContactV4Dlg::Retranslate()
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    GetTranslator().TranslateWindow(this, false);
    ApplyProductName();
    m_pPhonePage->Retranslate();
    m_pAccountPage->Retranslate();
    m_pPhonePage->ApplyColours();
}

// The mode is stored even when there is no window yet. Any mode but 1 passes false to FitHeight,
// which also clears m_bResultsArea, so callers that want a plain account page must clear that flag
// first.
void CAddContactV4Dlg::SetMode(int iMode)
{
    m_iMode = iMode;
    if (GetSafeHwnd() == kNoWindow)
        return;
    m_pPhonePage->GetInfo().FadeOut();
    m_pPhonePage->ShowWindow(iMode == 0 ? SW_SHOW : SW_HIDE);
    m_pAccountPage->ShowWindow(iMode == 1 ? SW_SHOW : SW_HIDE);
    if (IsWindowVisible()) {
        if (iMode == 1)
            m_pAccountPage->GetSearchEdit().SetFocus();
        else
            m_pPhonePage->GetDlgItem(CAddContactPagePSTN::kFirstNameId)->SetFocus();
    }
    FitHeight(iMode == 1 && m_bResultsArea);
}

// Goes through screen coordinates to the dialog's client area, so the page's own offset below the
// radio buttons is included.
int CAddContactV4Dlg::BottomOf(CWnd& page, UINT uiGroupBoxId) const
{
    RECT box {};
    page.GetDlgItem(uiGroupBoxId)->GetWindowRect(&box);
    ScreenToClient(&box);
    return box.bottom;
}

// Depends on m_iMode and m_bResultsArea, so both must be up to date before a call. A group box
// ending at 300 gives 300 + 15 = 315.
int CAddContactV4Dlg::WantedClientHeight() const
{
    if (m_iMode == 0)
        return BottomOf(*m_pPhonePage, CAddContactPagePSTN::kGroupBoxId) + kBottomMargin;
    if (!m_bResultsArea)
        return BottomOf(*m_pAccountPage, CAddContactPageP2P::kGroupBoxId) + kBottomMargin;
    RECT frame {};
    GetDlgItem(kResultsFrameId)->GetWindowRect(&frame);
    ScreenToClient(&frame);
    return frame.bottom + kBottomMargin;
}

void CAddContactV4Dlg::FitHeight(bool bResultsArea)
{
    // Stored before measuring because WantedClientHeight reads it, and stored even if the pages do
    // not exist yet.
    m_bResultsArea = bResultsArea;
    if (m_pAccountPage->GetSafeHwnd() == kNoWindow)
        return;
    RECT window {};
    RECT client {};
    GetWindowRect(&window);
    GetClientRect(&client);
    // The part of the window outside its client area. A window 440 high with a client area of 400
    // gives 40, so a wanted client height of 315 makes a window of 355.
    const int iFrameHeight = window.Height() - client.bottom;
    const int iFrameWidth = window.Width() - client.right;
    int iWidth = m_initialClient.right + iFrameWidth;
    int iHeight = WantedClientHeight() + iFrameHeight;
    if (bResultsArea && m_resultsLayout.Height() > iHeight) {
        // Back to the size the user gave the results.
        iWidth = m_resultsLayout.Width();
        iHeight = m_resultsLayout.Height();
    }
    SetWindowPos(nullptr, 0, 0, iWidth, iHeight, SWP_NOMOVE | SWP_NOZORDER);
    if (bResultsArea)
        GetWindowRect(&m_resultsLayout);
}

LRESULT CAddContactV4Dlg::OnGetMinMaxInfo(WPARAM, LPARAM lParam)
{
    auto* pInfo = reinterpret_cast<MINMAXINFO*>(lParam);
    // Not before the pages are in place.
    if (pInfo == nullptr || m_pAccountPage->GetSafeHwnd() == kNoWindow)
        return 0;
    // The limits count the frame and caption the system draws around.
    const int iWidth = m_initialClient.right + 2 * GetSystemMetrics(SM_CXSIZEFRAME);
    const int iHeight
        = WantedClientHeight() + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYSIZEFRAME);
    // With results on show the wanted size is only the minimum, and the user can enlarge the
    // window up to the size of the work area.
    if (m_iMode == 1 && m_bResultsArea && m_results.IsWindowVisible()) {
        pInfo->ptMinTrackSize = {iWidth, iHeight};
        const RECT area = GetScreen().GetWorkArea();
        pInfo->ptMaxTrackSize = {area.Width(), area.Height()};
        return 0;
    }
    // Equal minimum and maximum stop the user from resizing a layout that has nothing to stretch.
    pInfo->ptMinTrackSize = {iWidth, iHeight};
    pInfo->ptMaxTrackSize = {iWidth, iHeight};
    return 0;
}

void CAddContactV4Dlg::OnPaint()
{
    // Made even when nothing is drawn: constructing it validates the update region, without which
    // Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    if (m_results.GetSafeHwnd() != kNoWindow && m_results.IsWindowVisible())
        m_resizer.OnPaint(dc);
}

void CAddContactV4Dlg::OnSize(UINT, int, int)
{
    if (m_iMode == 1 && IsWindowVisible())
        m_resizer.Resize();
}

bool CAddContactV4Dlg::OnSetCursor(CWnd*, UINT, UINT)
{
    // The resizer is asked first; when it has set a cursor, returning true keeps the default
    // handling from replacing it.
    if (m_iMode == 1 && IsWindowVisible() && m_resizer.OnSetCursor())
        return true;
    return Default() != 0;
}

void CAddContactV4Dlg::OnLButtonDown(UINT uiFlags, POINT point)
{
    if (m_iMode == 1 && IsWindowVisible())
        m_resizer.OnLButtonDown(point.x, point.y);
    (void)uiFlags;
    Default();
}

void CAddContactV4Dlg::OnPhoneRadio()
{
    if (!IsWindowVisible())
        return;
    m_results.ClearList();
    m_results.ShowResults(false);
    m_results.ShowWindow(SW_HIDE);
    m_bResultsArea = false;
    SetMode(0);
}

void CAddContactV4Dlg::OnAccountRadio()
{
    if (!IsWindowVisible())
        return;
    m_results.ClearList();
    m_results.ShowWindow(SW_HIDE);
    // Must be cleared before SetMode(1), which hands the flag to FitHeight; a leftover true would
    // reserve room for a list that has just been hidden.
    m_bResultsArea = false;
    SetMode(1);
}

void CAddContactV4Dlg::EnableRadios(bool bEnable)
{
    GetDlgItem(kPhoneRadio)->EnableWindow(bEnable);
    GetDlgItem(kAccountRadio)->EnableWindow(bEnable);
}

// Tries the key itself, then numbered forms until the kernel knows no phone contact by that key.
// If "anna" and "anna (2)" are stored, the result is "anna (3)". The contact read into stored is
// not used.
std::string CAddContactV4Dlg::DistinctPhoneKey(const std::string& sKey)
{
    TContact stored;
    if (!m_kernel.FindContact(sKey, TContact::kPhone, stored))
        return sKey;
    for (int i = 2;; ++i) {
        const std::string sCandidate = sKey + " (" + std::to_string(i) + ")";
        if (!m_kernel.FindContact(sCandidate, TContact::kPhone, stored))
            return sCandidate;
    }
}

// Checks come before any change to a running request: login, text fields, then numbers, stopping
// at the first refusal with a hint at that field. Only then is an earlier add cancelled and the
// new one sent.
bool CAddContactV4Dlg::AddPhoneContact(const TContact& contact)
{
    if (!m_kernel.IsLoggedOn()) {
        AppMessageBox(this, LoadTranslatedString(IDS_NOT_LOGGED_ON), nullptr, MB_OK);
        return false;
    }
    CAddContactPagePSTN& page = *m_pPhonePage;
    m_uiRefusedField = 0;
    // Text that arrived from elsewhere (a pre-filled name) is held to the
    // fields' limits too: nothing the server would cut or refuse goes out.
    for (const CAddContactPagePSTN::TField& field : CAddContactPagePSTN::kFields) {
        if (!FitsField(contact.*field.pMember, field.iLimit)) {
            CWnd* pEdit = page.GetDlgItem(field.uiId);
            m_uiRefusedField = field.uiId;
            pEdit->SetFocus();
            page.GetInfo().ShowFormatted(pEdit, kInfoDelayMs, "%s", kBadField);
            return false;
        }
    }
    const auto country = m_owner.GetHomeCountry();
    for (int i = 0; i < CAddContactPagePSTN::kRows; ++i) {
        const std::string& sNumber = contact.numbers[i];
        // Unused number rows are skipped, so a contact without any number passes this loop.
        if (sNumber.empty())
            continue;
        if (!FitsField(sNumber, CAddContactPagePSTN::kNumberLimit) || !IsValidPhoneNumber(sNumber, country, true)) {
            CWnd* pEdit = page.GetDlgItem(CAddContactPagePSTN::kNumberIds[i]);
            m_uiRefusedField = CAddContactPagePSTN::kNumberIds[i];
            // A number row can be hidden, and the focus must not go to a control the user cannot
            // see.
            if (pEdit->IsWindowVisible())
                pEdit->SetFocus();
            page.GetInfo().ShowFormatted(pEdit, kInfoDelayMs, "%s", LoadTranslatedString(IDS_BAD_NUMBER).c_str());
            return false;
        }
    }
    // The caller's contact is const, so the key is made distinct in a copy and the caller's object
    // keeps its own.
    TContact request = contact;
    request.userName = DistinctPhoneKey(contact.userName);
    CancelAdd();
    if (!m_kernel.AddContact(GetSafeHwnd(), kAddAnswerMsg, m_uiAddQueryId, request)) {
        m_uiAddQueryId = 0;
        return false;
    }
    // The radios stay off while the answer is awaited; OnAddContactResult turns them on again.
    EnableRadios(false);
    return true;
}

LRESULT CAddContactV4Dlg::OnAddContactResult(WPARAM wParam, LPARAM lParam)
{
    // Taken out before the id is tested, so that the payload of a dropped answer is released here
    // as well.
    TPayloadPtr pPayload = std::move(GetPayload());
    // An answer to an add the dialog no longer waits for (closed, or
    // replaced) shows nothing.
    if (m_uiAddQueryId == 0 || HIWORD(wParam) != m_uiAddQueryId)
        return 0;
    // Cleared before CloseIfVisible, because OnClose calls CancelAdd and would otherwise try to
    // cancel the request that has just been answered.
    m_uiAddQueryId = 0;
    const bool bToTarget = m_bToTarget && m_hTarget != kNoWindow;
    // The routing is copied before closing, since OnClose calls back into the owner; the answer
    // then goes where it was due when it arrived.
    const HWND hTarget = m_hTarget;
    const UINT uiTargetMsg = m_uiTargetMsg;
    CloseIfVisible();
    if (bToTarget)
        Platform::SendNotifyMessage(hTarget, uiTargetMsg, wParam, lParam, std::move(pPayload));
    else
        m_owner.ShowAddContactResult(wParam, MessageOf(pPayload.get()));
    EnableRadios(true);
    return 0;
}

bool CAddContactV4Dlg::SearchUsers(const CVoipSignalingMessageV2::IESearchInfoV2& criteria)
{
    if (!m_kernel.IsLoggedOn()) {
        AppMessageBox(this, LoadTranslatedString(IDS_NOT_LOGGED_ON), nullptr, MB_OK);
        return false;
    }
    // Kept for EndOfSearch, which needs the text to offer an invitation or to name what was not
    // found.
    m_sSearchText = criteria.sText1;
    m_results.ClearList();
    m_results.ShowWindow(SW_HIDE);
    EnableRadios(false);
    m_bResultsArea = false;
    SetMode(1);
    StartBusy();
    // Clears the former search's id before a new one is stored, so answers still on their way for
    // the old search no longer match.
    CancelSearch();
    if (!m_kernel.SearchUsers(GetSafeHwnd(), kSearchAnswerMsg, m_uiSearchQueryId, criteria)) {
        m_uiSearchQueryId = 0;
        StopBusy();
        SearchFinished(true);
        return false;
    }
    // Starting a timer with an id already in use replaces it, so a new search gets the full 20
    // seconds.
    SetTimer(kWatchdogTimer, kWatchdogMs);
    return true;
}

void CAddContactV4Dlg::StartBusy()
{
    if (m_busy.IsRunning())
        return;
    m_busy.ShowWindow(SW_SHOW);
    m_searching.ShowWindow(SW_SHOW);
    m_busy.Reset();
    m_busy.Start();
}

void CAddContactV4Dlg::StopBusy()
{
    if (m_busy.IsRunning())
        m_busy.Stop();
    m_busy.ShowWindow(SW_HIDE);
    m_searching.ShowWindow(SW_HIDE);
}

void CAddContactV4Dlg::CancelSearch()
{
    if (m_uiSearchQueryId != 0 && m_kernel.IsRequestPending(m_uiSearchQueryId))
        m_kernel.CancelRequest(m_uiSearchQueryId);
    // Cleared even when the kernel no longer has the request pending, as its answer may already be
    // waiting in the message queue.
    m_uiSearchQueryId = 0;
}

void CAddContactV4Dlg::CancelAdd()
{
    if (m_uiAddQueryId != 0 && m_kernel.IsRequestPending(m_uiAddQueryId))
        m_kernel.CancelRequest(m_uiAddQueryId);
    m_uiAddQueryId = 0;
}

void CAddContactV4Dlg::SearchFinished(bool bFailed)
{
    m_pAccountPage->SendMessage(CAddContactPageP2P::kSearchFinishedMsg, bFailed ? 1 : 0, 0);
    // An add still in flight keeps the radios off; its own answer enables them.
    EnableRadios(m_uiAddQueryId == 0);
}

// One search can bring several answers. Those that carry users add rows and keep the search open;
// an OK answer without users ends it, as do a failure code and a missing or refused result.
LRESULT CAddContactV4Dlg::OnSearchAnswer(WPARAM wParam, LPARAM)
{
    const TPayloadPtr pPayload = std::move(GetPayload());
    if (m_uiSearchQueryId == 0 || HIWORD(wParam) != m_uiSearchQueryId) {
        // A stale answer may stop the animation only when no search is running, or it would halt
        // that of a newer search.
        if (m_uiSearchQueryId == 0)
            StopBusy();
        return 0;
    }
    const WPARAM uiCode = LOWORD(wParam);
    if (uiCode == kSearchFailed) {
        StopBusy();
        KillTimer(kWatchdogTimer);
        CancelSearch();
        SearchFinished(true);
        return 0;
    }
    // Other codes neither end the search nor restart the watchdog.
    if (uiCode != 0)
        return 0;
    const CVoipSignalingMessageV2* pAnswer = MessageOf(pPayload.get());
    if (pAnswer == nullptr || !pAnswer->HasResultV1 || pAnswer->ResultV1.uiResultCode != kResultOk) {
        StopBusy();
        KillTimer(kWatchdogTimer);
        CancelSearch();
        SearchFinished(false);
        return 0;
    }
    // Users come either as a list or as a single one in the message itself. The list is tested
    // first, so the single form is used only when the list is absent or empty.
    if (pAnswer->HasUserInfoV2List && !pAnswer->UserInfoV2List.empty()) {
        KillTimer(kWatchdogTimer);
        for (const CVoipSignalingMessageV2::IEUserInfoV2& value : pAnswer->UserInfoV2List)
            AddUser(*pAnswer, &value);
        // Started afresh after the rows are added, so the limit runs from the latest users, not
        // from the start of the search. Users arriving at 15 and 30 seconds keep it alive until
        // about 50.
        SetTimer(kWatchdogTimer, kWatchdogMs);
    } else if (pAnswer->HasUserInfoV2) {
        KillTimer(kWatchdogTimer);
        AddUser(*pAnswer, nullptr);
        SetTimer(kWatchdogTimer, kWatchdogMs);
    } else {
        EndOfSearch(*pAnswer);
    }
    return 0;
}

// A null pValue stands for the single user held in the answer itself. The new contact passes to
// the results list, while the height stays without the results area until EndOfSearch makes room.
void CAddContactV4Dlg::AddUser(const CVoipSignalingMessageV2& answer, const CVoipSignalingMessageV2::IEUserInfoV2* pValue)
{
    auto pContact = std::make_unique<TContact>();
    UserInfoToContact(answer, *pContact, pValue);
    m_results.ShowResults(true);
    FitHeight(false);
    m_results.AddUser(std::move(pContact));
}

void CAddContactV4Dlg::EndOfSearch(const CVoipSignalingMessageV2& answer)
{
    StopBusy();
    KillTimer(kWatchdogTimer);
    // The id and the timer are cleared before a message box can open: the box runs its own message
    // loop, in which further answers or a timeout could otherwise reach this search.
    CancelSearch();
    // Tested first, so the limit warning is given whether or not users were collected. The later
    // cases are tried in order: rows found, an e-mail address to invite, and last a text saying
    // that nothing was found.
    if (answer.ResultV1.uiResultDetail == kReasonMoreResults) {
        FitHeight(false);
        AppMessageBox(this, LoadTranslatedString(IDS_RESULT_LIMIT), nullptr, MB_OK | MB_ICONWARNING);
    } else if (m_results.GetCount() > 0) {
        m_results.ShowResults(true);
        // Shown before FitHeight(true), so that OnGetMinMaxInfo, asked during the resize, already
        // applies the limits for a resizable window.
        m_results.ShowWindow(SW_SHOW);
        FitHeight(true);
    } else if (IsValidEmailAddress(m_sSearchText)) {
        FitHeight(false);
        m_results.ShowWindow(SW_HIDE);
        GetContactsImport().StartImport(IContactsImport::kTellAFriend, m_sSearchText);
    } else {
        m_results.ShowWindow(SW_SHOW);
        FitHeight(true);
        // The text is the user's own: shown literally, never as markup.
        m_results.ShowText(m_sSearchText.empty()
                ? LoadTranslatedString(IDS_NOTHING_FOUND)
                : FormatTranslatedString(IDS_NOT_FOUND, CHtmlDraw::Escape(m_sSearchText).c_str()));
    }
    SearchFinished(false);
}

void CAddContactV4Dlg::OnTimer(UINT_PTR uiIdEvent)
{
    if (uiIdEvent != kWatchdogTimer)
        return;
    StopBusy();
    // Windows timers repeat until killed. The timeout ends the search as failed, whereas
    // StopSearch ends it as not failed.
    KillTimer(kWatchdogTimer);
    CancelSearch();
    SearchFinished(true);
}

void CAddContactV4Dlg::StopSearch()
{
    StopBusy();
    KillTimer(kWatchdogTimer);
    CancelSearch();
    SearchFinished(false);
}

void CAddContactV4Dlg::OnClose()
{
    KillTimer(kWatchdogTimer);
    // Goes back to the phone page first, so the position saved below belongs to the layout the
    // next opening starts with.
    SetMode(0);
    m_sSearchText.clear();
    m_pPhonePage->GetInfo().FadeOut();
    m_results.ShowResults(false);
    m_results.ClearList();
    m_results.ShowWindow(SW_HIDE);
    m_bResultsArea = false;
    // Both ids become zero here, which is what makes answers arriving after the close get dropped.
    CancelSearch();
    CancelAdd();
    ShowWindow(SW_HIDE);
    SaveWindowPosition(this, kPositionName, false);
    EnableRadios(true);
    StopBusy();
    m_owner.CloseContactProfileDialog();
}

void CAddContactV4Dlg::OnDestroy()
{
    // Set directly and not through SetMode, which would use the page objects; the destructor has
    // already released them when it destroys the window.
    m_iMode = 0;
    CancelSearch();
    CancelAdd();
    KillTimer(kWatchdogTimer);
    m_results.ClearList();
    SaveWindowPosition(this, kPositionName, false);
    StopBusy();
    Default();
}

} // namespace Zeq::Ng
