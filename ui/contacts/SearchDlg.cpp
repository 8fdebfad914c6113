/*
 * Runs the user search window: it reads the form, has the kernel send the search and shows the
 * answers in a child list as they come in. OnSearch starts a query, and the kernel reports back
 * through OnAnswer, which hands users to AddUser and the closing answer to EndOfSearch.
 * m_bSearching and m_uiQueryId together decide whether an answer still counts. m_bCollapsed says
 * whether the results area is folded away, and has to be set before SizeDialog, which derives the
 * height from it.
 */
#include "ui/contacts/SearchDlg.h"

#include "client/kernel/KernelNotifications.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/ContactMessage.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SysColors.h"
#include "ui/app/base/AppTexts.h"
#include "ui/app/base/WindowPositions.h"
#include "ui/contacts/SearchKernel.h"
#include "ui/controls/GdiImage.h"
#include "ui/controls/HtmlDraw.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr uint32_t IDS_NOT_LOGGED_ON = 211;
constexpr uint32_t IDS_RESULT_LIMIT = 290;
constexpr uint32_t IDS_NOT_FOUND = 448;
constexpr uint32_t IDS_SEARCH_FAILED = 450;
constexpr uint32_t IDS_ALL_COUNTRIES = 452;
constexpr uint32_t IDS_ALL_LANGUAGES = 453;
constexpr uint32_t IDS_ALL_AGES = 454;
constexpr uint32_t IDS_NO_CRITERIA = 458;
constexpr uint32_t IDS_EXPLANATION = 460;
constexpr uint32_t IDS_NOTHING_FOUND = 464;
constexpr uint32_t IDS_TIMED_OUT = 657;
constexpr const char* kStartFailed = "Failed to start search";
constexpr const char* kPositionName = "Search";
constexpr int kSearchFlagWidth = 16;
constexpr int kSearchFlagHeight = 11;
// The answer's result: found; on the last answer, more exist than came.
constexpr uint16_t kResultOk = 1;
constexpr uint32_t kReasonMoreResults = 1;
constexpr WPARAM kTimedOut = 1;

// Gives null for an empty payload and for one of another type. The result is a borrowed pointer,
// so the caller has to keep the payload while using it.
const CVoipSignalingMessageV2* MessageOf(const TPayload* pPayload)
{
    const auto* pRecord = dynamic_cast<const TKernelMessagePayload*>(pPayload);
    return pRecord != nullptr ? pRecord->pMessage.get() : nullptr;
}

int Height(const RECT& rect)
{
    return rect.bottom - rect.top;
}

} // namespace

// Gender and age have no change handler, because AllowsGenderAndAge does not look at them: picking
// one cannot alter whether they are allowed.
BEGIN_MESSAGE_MAP(CSearchDlg, CCaptionDialog)
ON_WM_LBUTTONDOWN()
ON_WM_SETCURSOR()
ON_WM_PAINT()
ON_WM_SIZE()
ON_MESSAGE(WM_GETMINMAXINFO, OnGetMinMaxInfo)
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenu)
ON_COMMAND(CSearchDlg::kSearchButton, OnSearch)
ON_COMMAND(CSearchDlg::kStopButton, OnStopSearch)
ON_MESSAGE(CSearchDlg::kAnswerMsg, OnAnswer)
ON_CBN_SELCHANGE(CSearchDlg::kCountryId, OnCriteriaChanged)
ON_CBN_SELCHANGE(CSearchDlg::kLanguageId, OnCriteriaChanged)
ON_EN_CHANGE(CSearchDlg::kNameId, OnCriteriaChanged)
ON_EN_CHANGE(CSearchDlg::kStateId, OnCriteriaChanged)
ON_EN_CHANGE(CSearchDlg::kCityId, OnCriteriaChanged)
END_MESSAGE_MAP()

CSearchDlg::CSearchDlg(ISearchKernel& kernel, ISearchOwner& owner, CWnd* pOwnerWindow)
    : CCaptionDialog(IDD, pOwnerWindow)
    , m_kernel(kernel)
    , m_owner(owner)
    , m_pOwnerWindow(pOwnerWindow)
    , m_results(kernel, owner)
    , m_pHtml(std::make_unique<CHtmlDraw>())
{
}

// The query goes first, since the kernel was given this window as the target of its answers.
// Destroying the window here, while the object is still a CSearchDlg with all its members, lets
// OnDestroy run and save the position.
CSearchDlg::~CSearchDlg()
{
    CancelQuery();
    DestroyWindow();
}

// State and city have no control member; the other methods reach them by their ids.
void CSearchDlg::DoDataExchange(CDataExchange* pDX)
{
    CCaptionDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kNameId, m_nameEdit);
    DDX_Control(pDX, kCountryId, m_country);
    DDX_Control(pDX, kLanguageId, m_language);
    DDX_Control(pDX, kGenderId, m_gender);
    DDX_Control(pDX, kAgeId, m_age);
    DDX_Control(pDX, kBusyId, m_busy);
    DDX_Control(pDX, kSearchingId, m_searching);
}

bool CSearchDlg::OnInitDialog()
{
    CCaptionDialog::OnInitDialog();
    RECT rcPlace {};
    if (CWnd* pPlace = GetDlgItem(kPlaceholderId)) {
        pPlace->GetWindowRect(&rcPlace);
        ScreenToClient(&rcPlace);
    }
    // In client coordinates this is also the height of the folded window: everything above the
    // placeholder stays visible.
    m_iResultsTop = rcPlace.top;
    if (m_results.Create(CSearchResultsDlg::IDD, this)) {
        m_results.SetDlgCtrlID(kResultsId);
        m_results.MoveWindow(rcPlace);
        m_results.ShowWindow(SW_SHOW);
    }

    m_busy.SetStepCount(20);
    m_busy.SetInterval(100);
    m_busy.SetRange(-100, 100);
    m_busy.SetMode(CKCBusyProgressCtrl::ModeBusy);
    m_busy.SetBusyType(CKCBusyProgressCtrl::BusyBounce);
    m_busy.SetBackgroundColor(GetSysColor(COLOR_MENU));
    m_busy.SetBlockColor(GetSysColor(COLOR_ACTIVEBORDER));
    m_busy.SetBlockBorderColor(GetSysColor(COLOR_HIGHLIGHT));
    m_busy.SetActiveColor(GetSysColor(COLOR_HIGHLIGHT));
    m_busy.SetActiveBorderColor(GetSysColor(COLOR_BTNFACE));
    m_busy.SetSubSteps(200);
    m_busy.SetBusyFill(CKCBusyProgressCtrl::FillBlock);
    m_searching.SetTextColor(GetSysColor(COLOR_HIGHLIGHT));
    m_busy.ShowWindow(SW_HIDE);
    m_searching.ShowWindow(SW_HIDE);

    RECT rcClient;
    GetClientRect(&rcClient);
    // Has to be measured before Reset folds the window. It serves later as the smallest unfolded
    // size and as the height to unfold to.
    m_initialClient = SIZE {rcClient.right, rcClient.bottom};
    m_resizer.Init(this);
    m_resizer.AddChild(&m_results);
    m_resizer.SetAnchor(&m_results, CDialogResizer::ANCHOR_NEAR | CDialogResizer::ANCHOR_FAR,
        CDialogResizer::ANCHOR_NEAR | CDialogResizer::ANCHOR_FAR);

    m_pHtml->SetFont(GetFont());
    m_sExplanation = FormatTranslatedString(IDS_EXPLANATION, GetProductName().c_str());
    // The lists must be filled before Reset, which selects their first entries.
    FillLists();
    GetTranslator().TranslateWindow(this, false);
    Reset();
    // Without a stored position the window is centred in the work area: one 400 wide in an area
    // from 0 to 1920 starts at 760. As this follows Reset, the folded height is what gets centred.
    if (!RestoreWindowPosition(this, kPositionName, false)) {
        const RECT area = GetScreen().GetWorkArea();
        RECT window;
        GetWindowRect(&window);
        SetWindowPos(nullptr, area.left + (area.right - area.left - (window.right - window.left)) / 2,
            area.top + (area.bottom - area.top - Height(window)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    return true;
}

void CSearchDlg::FillLists()
{
    m_country.FillCountries(CGdiImage(), kSearchFlagWidth, kSearchFlagHeight, false, false, "");
    m_language.ResetContent();
    // A blank entry holds place 0 until FillFirstEntries gives it its translated text.
    m_language.AddString("");
    for (const auto& [uiCode, sName] : GetSearchLanguages()) {
        // AddString returns the place the entry got, and the code must be attached there for
        // ReadCriteria to find it.
        const int iIndex = m_language.AddString(sName);
        m_language.SetItemData(iIndex, uiCode);
    }
    m_age.ResetContent();
    for (size_t i = 0; i < kAgeRanges.size(); ++i) {
        const int iIndex = m_age.AddString(kAgeRanges[i].pszText);
        m_age.SetItemData(iIndex, i);
    }
    FillFirstEntries();
    FillGenderList();
}

// Swaps the text of entry 0 by deleting and inserting it again. The item data is read first
// because it goes with the deleted entry. Each list needs its first entry before this runs, and
// loses the user's selection through it.
void CSearchDlg::FillFirstEntries()
{
    const std::pair<CComboBox*, uint32_t> firsts[] = {
        {&m_country, IDS_ALL_COUNTRIES}, {&m_language, IDS_ALL_LANGUAGES}, {&m_age, IDS_ALL_AGES}};
    for (const auto& [pCombo, uiText] : firsts) {
        const uintptr_t uiData = pCombo->GetItemData(0);
        pCombo->DeleteString(0);
        pCombo->InsertString(0, LoadTranslatedString(uiText));
        pCombo->SetItemData(0, uiData);
        pCombo->SetCurSel(0);
    }
}

void CSearchDlg::FillGenderList()
{
    m_gender.ResetContent();
    for (const TGenderEntry& entry : kGenderEntries) {
        const int iIndex = m_gender.AddString(LoadTranslatedString(entry.uiStringId));
        m_gender.SetItemData(iIndex, entry.uiData);
    }
    m_gender.SetCurSel(0);
}

// The form starts afresh on each call, so earlier criteria and results do not come back. If the
// window cannot be made, nothing happens.
void CSearchDlg::Show(const std::string& sText)
{
    if (GetSafeHwnd() == kNoWindow && !Create(IDD, m_pOwnerWindow))
        return;
    Reset();
    if (!sText.empty()) {
        SetDlgItemText(kNameId, sText);
        // Selects the whole text, so that typing replaces it.
        m_nameEdit.SetSel(0, -1);
    }
    ShowWindow(SW_SHOW);
}

void CSearchDlg::Reset()
{
    GetDlgItem(kSearchButton)->EnableWindow(true);
    for (UINT uiId : {kNameId, kStateId, kCityId})
        SetDlgItemText(uiId, "");
    for (CComboBox* pCombo : {static_cast<CComboBox*>(&m_country), &m_language, &m_gender, &m_age})
        pCombo->SetCurSel(0);
    m_results.ClearList();
    // Set ahead of SizeDialog, which would otherwise keep the room for the results.
    m_bCollapsed = true;
    SetSearching(false);
    m_results.ShowWindow(SW_HIDE);
    SizeDialog();
    OnCriteriaChanged();
}

bool CSearchDlg::CloseIfVisible()
{
    // Read before closing, because OnClose hides the window and SendMessage returns after that is
    // done.
    const bool bVisible = GetSafeHwnd() != kNoWindow && IsWindowVisible();
    if (bVisible)
        SendMessage(WM_CLOSE);
    return bVisible;
}

// Before the window exists there is nothing to do, as OnInitDialog loads the texts itself. Typed
// texts survive a change of language, but the four lists return to their first entries.
void CSearchDlg::Retranslate()
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    FillFirstEntries();
    FillGenderList();
    m_age.SetCurSel(0);
    m_sExplanation = FormatTranslatedString(IDS_EXPLANATION, GetProductName().c_str());
    GetTranslator().TranslateWindow(this, false);
    // The country and language have just been reset. If one of them was the sole reason for
    // allowing gender and age, those two lists must now be disabled.
    OnCriteriaChanged();
    Invalidate();
}

TSearchCriteria CSearchDlg::ReadCriteria() const
{
    TSearchCriteria criteria;
    criteria.sName = GetDlgItemText(kNameId);
    criteria.sState = GetDlgItemText(kStateId);
    criteria.sCity = GetDlgItemText(kCityId);
    criteria.uiCountry = static_cast<uint32_t>(m_country.GetSelectedCountry());
    // No selection (-1) and the first entry (0) both read as 0, the value for no restriction.
    // Further down the item data counts: gender entry 1, "Female", gives 2.
    auto data = [](const CComboBox& combo) {
        const int iSelected = combo.GetCurSel();
        return iSelected > 0 ? static_cast<uint32_t>(combo.GetItemData(iSelected)) : 0u;
    };
    criteria.uiLanguage = data(m_language);
    criteria.uiGender = data(m_gender);
    criteria.uiAgeRange = data(m_age);
    return criteria;
}

void CSearchDlg::OnCriteriaChanged()
{
    // Guards against a change notice that arrives before the gender list is attached to its
    // window.
    if (m_gender.GetSafeHwnd() == kNoWindow)
        return;
    const bool bAllow = AllowsGenderAndAge(ReadCriteria());
    // Clears both lists as well as disabling them, so no hidden choice remains. With "bob" and
    // "Female" set, erasing the name puts the gender back to 0, and the search then counts as
    // empty.
    if (!bAllow) {
        m_gender.SetCurSel(0);
        m_age.SetCurSel(0);
    }
    m_gender.EnableWindow(bAllow && !m_bSearching);
    m_age.EnableWindow(bAllow && !m_bSearching);
}

void CSearchDlg::SetSearching(bool bSearching)
{
    // Must precede OnCriteriaChanged, which reads the flag to keep gender and age disabled during
    // a search.
    m_bSearching = bSearching;
    for (UINT uiId : {kNameId, kStateId, kCityId, kCountryId, kLanguageId})
        GetDlgItem(uiId)->EnableWindow(!bSearching);
    OnCriteriaChanged();
    CWnd* pSearch = GetDlgItem(kSearchButton);
    CWnd* pStop = GetDlgItem(kStopButton);
    pSearch->EnableWindow(!bSearching);
    pSearch->ShowWindow(bSearching ? SW_HIDE : SW_SHOW);
    pStop->EnableWindow(bSearching);
    pStop->ShowWindow(bSearching ? SW_SHOW : SW_HIDE);
    // Back to typing: the name field was enabled above and can take the focus again. The
    // visibility check keeps a hidden window, as during OnInitDialog, from asking for it.
    if (!bSearching) {
        m_nameEdit.SetSel(0, -1);
        if (IsWindowVisible())
            m_nameEdit.SetFocus();
    }
}

void CSearchDlg::StartBusy()
{
    // A bar already running is left alone rather than started again.
    if (m_busy.IsRunning())
        return;
    m_busy.ShowWindow(SW_SHOW);
    m_searching.ShowWindow(SW_SHOW);
    m_busy.Start();
}

void CSearchDlg::StopBusy()
{
    m_busy.Stop();
    m_busy.ShowWindow(SW_HIDE);
    m_searching.ShowWindow(SW_HIDE);
}

// An id of 0 means no search was sent yet. The id is kept after cancelling; the pending check is
// what lets several paths call this for the same query.
void CSearchDlg::CancelQuery()
{
    if (m_uiQueryId != 0 && m_kernel.IsRequestPending(m_uiQueryId))
        m_kernel.CancelRequest(m_uiQueryId);
}

// Folded, the results' top edge is the height. Unfolded, a client area smaller than the template's
// in either direction gets the template's height, and a larger one is kept. With a template height
// of 500 and a fold at 200, unfolding gives 500, while a window the user stretched to 650 stays at
// 650.
int CSearchDlg::WantedClientHeight() const
{
    RECT rcClient;
    GetClientRect(&rcClient);
    if (m_bCollapsed)
        return m_iResultsTop;
    if (rcClient.right < m_initialClient.cx || rcClient.bottom < m_initialClient.cy)
        return m_initialClient.cy;
    return rcClient.bottom;
}

void CSearchDlg::SizeDialog()
{
    RECT rcWindow;
    RECT rcClient;
    GetWindowRect(&rcWindow);
    GetClientRect(&rcClient);
    const int iWanted = WantedClientHeight();
    if (iWanted == rcClient.bottom)
        return;
    // SetWindowPos takes the outer height, so caption and borders are added back: a window of 239
    // with a client area of 200 has a frame of 39, and a wanted 500 becomes 539.
    const int iFrame = Height(rcWindow) - rcClient.bottom;
    SetWindowPos(nullptr, 0, 0, rcWindow.right - rcWindow.left, iWanted + iFrame, SWP_NOMOVE | SWP_NOZORDER);
}

LRESULT CSearchDlg::OnGetMinMaxInfo(WPARAM, LPARAM lParam)
{
    auto* pInfo = reinterpret_cast<MINMAXINFO*>(lParam);
    // Windows also asks this while creating the window, before OnInitDialog has measured the sizes
    // used below.
    if (pInfo == nullptr || !IsWindowVisible())
        return 0;
    // The lower limit follows the fold; with the unfolded minimum the window could not shrink to
    // its folded height.
    const int iClient = m_bCollapsed ? m_iResultsTop : m_initialClient.cy;
    pInfo->ptMinTrackSize.x = m_initialClient.cx + 2 * GetSystemMetrics(SM_CXSIZEFRAME);
    pInfo->ptMinTrackSize.y = iClient + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYSIZEFRAME);
    return 0;
}

void CSearchDlg::OnPaint()
{
    CPaintDC dc(this);
    // The control serves just as a marker for the place; the text is drawn there as HTML, in
    // client coordinates.
    if (CWnd* pPlace = GetDlgItem(kExplanationId)) {
        RECT rect;
        pPlace->GetWindowRect(&rect);
        ScreenToClient(&rect);
        dc.SetBkMode(TRANSPARENT);
        m_pHtml->DrawHtml(dc, m_sExplanation, &rect, 0);
    }
    m_resizer.OnPaint(dc);
}

void CSearchDlg::OnSize(UINT, int, int)
{
    m_resizer.Resize();
}

bool CSearchDlg::OnSetCursor(CWnd*, UINT, UINT)
{
    // The resizer gets the first say on the cursor, and the default handling follows when it
    // declines.
    return m_resizer.OnSetCursor() || Default() != 0;
}

void CSearchDlg::OnLButtonDown(UINT uiFlags, POINT point)
{
    m_resizer.OnLButtonDown(point.x, point.y);
    CCaptionDialog::OnLButtonDown(uiFlags, point);
}

void CSearchDlg::OnSearch()
{
    // Enter arrives here through OnOK even while the Search button is hidden, so a running search
    // has to be checked for.
    if (m_bSearching)
        return;
    if (!m_kernel.IsLoggedOn()) {
        Message(LoadTranslatedString(IDS_NOT_LOGGED_ON), MB_OK);
        return;
    }
    const TSearchCriteria criteria = ReadCriteria();
    if (IsEmptySearch(criteria)) {
        // The hint appears in the results area, which must be unfolded for it.
        m_bCollapsed = false;
        SizeDialog();
        m_results.ShowText(LoadTranslatedString(IDS_NO_CRITERIA));
        return;
    }
    // Kept for EndOfSearch, which needs the name this search was started with.
    m_sName = criteria.sName;
    m_bLimitReached = false;
    // Must come before SearchUsers, which stores the new query's id in m_uiQueryId; after that the
    // old query could no longer be cancelled.
    CancelQuery();
    // Set before sending, as OnAnswer drops whatever arrives while the flag is false.
    SetSearching(true);
    StartBusy();
    m_results.ShowResults(false);
    m_results.ClearList();
    if (!m_kernel.SearchUsers(GetSafeHwnd(), kAnswerMsg, m_uiQueryId, MakeSearchInfo(criteria))) {
        Message(kStartFailed, MB_OK);
        SetSearching(false);
        StopBusy();
    }
}

// Users already listed stay; later answers are ignored because the flag is now false.
void CSearchDlg::OnStopSearch()
{
    CancelQuery();
    SetSearching(false);
    StopBusy();
}

LRESULT CSearchDlg::OnAnswer(WPARAM wParam, LPARAM)
{
    // Taken before the checks, so that the payload of an ignored answer is released too when the
    // method returns. As for wParam, 0x00050001 would mean query 5 and a time-out.
    const TPayloadPtr pPayload = std::move(GetPayload());
    // Only the running search's answers count: one of a search the user
    // stopped or replaced changes nothing.
    if (!m_bSearching || HIWORD(wParam) != m_uiQueryId)
        return 0;
    if (LOWORD(wParam) == kTimedOut) {
        StopBusy();
        m_bCollapsed = true;
        CancelQuery();
        Message(LoadTranslatedString(IDS_TIMED_OUT), MB_OK);
        SetSearching(false);
        return 0;
    }
    const CVoipSignalingMessageV2* pAnswer = MessageOf(pPayload.get());
    // An answer of the wrong type, one without a result and one with another result code all count
    // as failure. The results area is folded away and the query cancelled before the user is told.
    if (pAnswer == nullptr || !pAnswer->HasResultV1 || pAnswer->ResultV1.uiResultCode != kResultOk) {
        StopBusy();
        m_bCollapsed = true;
        SizeDialog();
        m_results.ShowWindow(SW_HIDE);
        CancelQuery();
        Message(LoadTranslatedString(IDS_SEARCH_FAILED), MB_OK);
        SetSearching(false);
        return 0;
    }
    // An answer carries a list of users, a single user or neither, and the last case ends the
    // search. An empty list does not count as users, so the single record is tried next. For that
    // one AddUser gets null instead of a list entry.
    if (pAnswer->HasUserInfoV2List && !pAnswer->UserInfoV2List.empty()) {
        for (const CVoipSignalingMessageV2::IEUserInfoV2& value : pAnswer->UserInfoV2List)
            AddUser(*pAnswer, &value);
    } else if (pAnswer->HasUserInfoV2) {
        AddUser(*pAnswer, nullptr);
    } else {
        EndOfSearch(*pAnswer);
    }
    return 0;
}

void CSearchDlg::AddUser(const CVoipSignalingMessageV2& answer, const CVoipSignalingMessageV2::IEUserInfoV2* pValue)
{
    // Further users are dropped once the list is full, but the search runs on. The flag makes
    // EndOfSearch tell the user about the limit.
    if (m_results.GetCount() >= CSearchResultsDlg::kMaxRows) {
        m_bLimitReached = true;
        return;
    }
    auto pContact = std::make_unique<TContact>();
    UserInfoToContact(answer, *pContact, pValue);
    // The first user unfolds the results area; later ones find it open and leave the size alone.
    if (m_bCollapsed || !m_results.IsWindowVisible()) {
        m_bCollapsed = false;
        SizeDialog();
        m_results.ShowResults(true);
    }
    m_results.AddUser(std::move(pContact));
}

// The order of the cases matters. The limit message comes first, whether the answer or the full
// list reports it; then any rows found. With no rows, a name that is a valid e-mail address leads
// to the invitation, and anything else to a text saying that nothing was found.
void CSearchDlg::EndOfSearch(const CVoipSignalingMessageV2& answer)
{
    StopBusy();
    CancelQuery();
    if (answer.ResultV1.uiResultDetail == kReasonMoreResults || m_bLimitReached) {
        m_bCollapsed = false;
        SizeDialog();
        Message(LoadTranslatedString(IDS_RESULT_LIMIT), MB_OK | MB_ICONWARNING);
    } else if (m_results.GetCount() > 0) {
        m_bCollapsed = false;
        SizeDialog();
        m_results.ShowResults(true);
    } else if (IsValidEmailAddress(m_sName)) {
        m_bCollapsed = true;
        SizeDialog();
        m_results.ShowWindow(SW_HIDE);
        GetContactsImport().StartImport(IContactsImport::kTellAFriend, m_sName);
    } else {
        m_bCollapsed = false;
        SizeDialog();
        // The name is the user's own text: shown literally, never as markup.
        m_results.ShowText(m_sName.empty() ? LoadTranslatedString(IDS_NOTHING_FOUND)
                                           : FormatTranslatedString(IDS_NOT_FOUND, CHtmlDraw::Escape(m_sName).c_str()));
    }
    SetSearching(false);
}

void CSearchDlg::OnClose()
{
    m_results.ClearList();
    CancelQuery();
    // Set directly, not through SetSearching, so the controls stay as they are until Reset enables
    // them at the next Show. Answers still under way are dropped by OnAnswer.
    m_bSearching = false;
    ShowWindow(SW_HIDE);
    StopBusy();
    m_owner.CloseContactProfileDialog();
}

void CSearchDlg::OnDestroy()
{
    // Saved before the base class handles the destruction, while the window still has its
    // position.
    SaveWindowPosition(this, kPositionName, false);
    CCaptionDialog::OnDestroy();
}

int CSearchDlg::Message(const std::string& sText, UINT uiType)
{
    return AppMessageBox(this, sText, nullptr, uiType);
}

} // namespace Zeq::Ng
