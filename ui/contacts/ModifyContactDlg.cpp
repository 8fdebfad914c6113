/*
 * Edits one stored contact in a dialog whose window lives as long as the object and is hidden
 * between uses. ShowContact copies the contact into the exchange members, pushes them to the
 * controls and moves the rows into a phone or an account layout. Typing in a name or number field
 * runs EvaluateOk, which reads the controls back and decides whether OK is available. OnOK checks
 * the numbers, writes the members into m_contact and hands it to the owner under its previous
 * name, while OnCancel leaves m_contact as it was. The layouts move controls relative to their
 * current places, so UndoLayout has to run between two of them.
 */
#include "ui/contacts/ModifyContactDlg.h"

#include <algorithm>

#include "client/kernel/TranslatedStrings.h"
#include "client/stores/TranslatedTexts.h"
#include "countries/PhoneNumber.h"
#include "desktop/translation/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "platform/TextCodec.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/SysColors.h"
#include "ui/contacts/ApproveContactInDlg.h"
#include "ui/contacts/ContactRequestTexts.h"
#include "ui/controls/GdiImage.h"
#include "util/RegistryKey.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr uint32_t IDS_BAD_NUMBER = 756;
constexpr uint32_t IDS_NAME_REQUIRED = 769;
constexpr int kFlagCellWidth = 16;
constexpr int kFlagCellHeight = 11;
constexpr UINT kFlagStrip = 1002;
constexpr COLORREF kAsteriskColour = RGB(255, 0, 0);
constexpr int kTitlePoints = 13;
constexpr UINT kBadNumberDelayMs = 100;
constexpr int kTitleReserve = 6;
// The stored types 1 to 5 by combo index 1 to 5; index 0 is "no type".
constexpr std::array<const char*, 6> kTypeNames {"", "home", "office", "mobile", "voip", "fax"};
constexpr const char* kBlanks = " \t";

// What moves up in either layout.
constexpr std::array<UINT, 13> kOwnRowsAndButtons {
    1474, 1095, 1096, 1097, 1098, 1099, 1020, 1021, 1022, 1023, 1024, IDOK, IDCANCEL};
// The read-only group, its labels and its numbers. The account layout moves these together with
// kOwnRowsAndButtons, the phone layout hides them.
constexpr std::array<UINT, 11> kSuppliedRows {1473, 1475, 1476, 1477, 1478, 1479, 1025, 1026, 1027, 1028, 1029};

// Counts the filled slots of both number lists, whichever kind the contact has. Three entries in
// numbers and one in phoneNrInfoNumbers give 4. MakeStats compares two such counts.
int CountNumbers(const TContact& contact)
{
    int iCount = 0;
    for (int i = 0; i < TContact::kNumberSlots; ++i)
        iCount += (contact.numbers[i].empty() ? 0 : 1) + (contact.phoneNrInfoNumbers[i].empty() ? 0 : 1);
    return iCount;
}

// An empty text counts as blank too, since the search then finds nothing.
bool IsBlank(const std::string& sText)
{
    return sText.find_first_not_of(kBlanks) == std::string::npos;
}

// Removes spaces and tabs at both ends and keeps those inside. For "  +49 40 777  " the first kept
// index is 2 and the last is 11, so substr takes 11 - 2 + 1 = 10 characters.
std::string TrimBlanks(const std::string& sText)
{
    const size_t uiFirst = sText.find_first_not_of(kBlanks);
    // Without this return an all-blank text would call substr with npos, which throws.
    if (uiFirst == std::string::npos)
        return {};
    return sText.substr(uiFirst, sText.find_last_not_of(kBlanks) - uiFirst + 1);
}

} // namespace

// This table drives four steps: binding the edits, exchanging their text, limiting their length
// and copying the values into a phone contact on save. Entry i belongs to m_fieldEdits[i], so the
// array in the header must keep the same size. The members belong to TContactFields, which lets
// one pointer address both m_values and m_contact.
const std::array<CModifyContactDlg::TField, 9> CModifyContactDlg::kFields {{
    {kFirstNameId, 39, &TContactFields::firstName},
    {kMiddleNameId, 19, &TContactFields::middleName},
    {kLastNameId, 39, &TContactFields::lastName},
    {kCompanyId, 39, &TContactFields::company},
    {kEmailId, 79, &TContactFields::email},
    {kAddressId, 39, &TContactFields::street},
    {kZipCodeId, 14, &TContactFields::zipCode},
    {kCityId, 39, &TContactFields::city},
    {kStateId, 39, &TContactFields::province},
}};

// Lists the fields that can change EvaluateOk's answer: the three names, the company and the five
// own numbers (1020 to 1024, the same as kNumberIds). E-mail and address fields are left out
// because OK doesn't depend on them; OnOK reads them through UpdateData.
BEGIN_MESSAGE_MAP(CModifyContactDlg, CDialog)
ON_EN_CHANGE(CModifyContactDlg::kFirstNameId, OnFieldChanged)
ON_EN_CHANGE(CModifyContactDlg::kMiddleNameId, OnFieldChanged)
ON_EN_CHANGE(CModifyContactDlg::kLastNameId, OnFieldChanged)
ON_EN_CHANGE(CModifyContactDlg::kCompanyId, OnFieldChanged)
ON_EN_CHANGE(1020, OnFieldChanged)
ON_EN_CHANGE(1021, OnFieldChanged)
ON_EN_CHANGE(1022, OnFieldChanged)
ON_EN_CHANGE(1023, OnFieldChanged)
ON_EN_CHANGE(1024, OnFieldChanged)
END_MESSAGE_MAP()

CModifyContactDlg::CModifyContactDlg(IModifyContactOwner& owner, CWnd* pOwnerWindow)
    : CDialog(IDD, pOwnerWindow)
    , m_owner(owner)
    , m_pOwnerWindow(pOwnerWindow)
{
    m_contact.Reset();
    m_before.Reset();
    // Runs last because creating the window leads to OnInitDialog, which uses the members and
    // measures the untouched template.
    Create(IDD, pOwnerWindow);
}

CModifyContactDlg::~CModifyContactDlg()
{
    // The window goes while the control members bound to it still exist. Members are destroyed
    // before the base class, so leaving this to the base would be too late for them.
    DestroyWindow();
}

// Assumes one width for all characters and wants room for six more than the title has. " Anna
// Smith" has 11 characters, so at width 10 it stays whole from (11 + 6) * 10 = 170 pixels on. At
// 169 pixels, 169 / 10 - 6 = 10 characters remain, followed by the dots.
std::string CModifyContactDlg::ShortenTitle(const std::string& sTitle, int iWidth, int iCharWidth)
{
    // Keeps the division below from dividing by zero.
    const int iChar = std::max(iCharWidth, 1);
    const auto iLength = static_cast<int>(CountCharacters(sTitle));
    if (iWidth >= (iLength + kTitleReserve) * iChar)
        return sTitle;
    // A width below the reserve would give a negative count: 50 / 10 - 6 is -1, which becomes 0
    // and leaves just the dots.
    const int iKeep = std::max(iWidth / iChar - kTitleReserve, 0);
    std::string sShort;
    size_t uiPos = 0;
    // Copies whole code points, so a multi-byte UTF-8 character is never cut in half.
    for (int i = 0; i < iKeep && uiPos < sTitle.size(); ++i)
        AppendUtf8(sShort, NextUtf8CodePoint(sTitle, uiPos));
    return sShort + "...";
}

// Flag 0 is the don't-ask choice, 1 the e-mail, 2 a higher count of numbers and 3 a change in
// names, address or country. A number that is replaced, removed or given another type leaves flag
// 2 unset, because just the count matters.
CVoipSignalingMessageV2::IEAutoModifyContactStatsV1 CModifyContactDlg::MakeStats(
    uint32_t uiOutcome, bool bDontAsk, const TContact& before, const TContact& after)
{
    CVoipSignalingMessageV2::IEAutoModifyContactStatsV1 stats;
    stats.uiValue = uiOutcome;
    stats.aFlags[0] = bDontAsk;
    // A dismissed dialog saved nothing, so the comparison flags stay at their defaults even if the
    // two contacts differ.
    if (uiOutcome != kSaved)
        return stats;
    stats.aFlags[1] = before.email != after.email;
    stats.aFlags[2] = CountNumbers(after) > CountNumbers(before);
    stats.aFlags[3] = before.firstName != after.firstName || before.middleName != after.middleName
        || before.lastName != after.lastName || before.userName != after.userName || before.company != after.company
        || before.street != after.street || before.zipCode != after.zipCode || before.city != after.city
        || before.province != after.province || before.country != after.country;
    return stats;
}

// Tries the key itself, then numbered variants from 2 upwards, until one is free or is the
// contact's own. If "Anna Jones" is taken, the result is "Anna Jones (2)". The search ends because
// the owner can hold only so many contacts.
std::string CModifyContactDlg::DistinctPhoneKey(
    const std::string& sKey, const std::string& sOwnKey, IModifyContactOwner& owner)
{
    TContact stored;
    // The own key is tested before the lookup: the edited contact is itself stored under it, and
    // saving without a rename would otherwise add a number.
    if (sKey == sOwnKey || !owner.FindContact(sKey, TContact::kPhone, stored))
        return sKey;
    for (int i = 2;; ++i) {
        const std::string sCandidate = sKey + " (" + std::to_string(i) + ")";
        // A contact already called "Anna Jones (2)" keeps that name here instead of moving on to
        // (3).
        if (sCandidate == sOwnKey || !owner.FindContact(sCandidate, TContact::kPhone, stored))
            return sCandidate;
    }
}

// Binds the control objects and moves texts, types and the check box between controls and members,
// in the direction UpdateData asks for. The country isn't exchanged here: ShowContact selects it
// and OnOK reads it from the combo box.
void CModifyContactDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kTitleId, m_title);
    DDX_Control(pDX, kCountryId, m_country);
    for (size_t i = 0; i < kAsteriskIds.size(); ++i)
        DDX_Control(pDX, kAsteriskIds[i], m_asterisks[i]);
    for (size_t i = 0; i < kFields.size(); ++i)
        DDX_Control(pDX, kFields[i].uiId, m_fieldEdits[i]);
    for (int i = 0; i < kRows; ++i) {
        DDX_Control(pDX, kTypeIds[i], m_typeCombos[i]);
        DDX_Control(pDX, kNumberIds[i], m_numberEdits[i]);
    }
    for (const TField& field : kFields)
        DDX_Text(pDX, field.uiId, m_values.*field.pMember);
    for (int i = 0; i < kRows; ++i) {
        DDX_CBIndex(pDX, kTypeIds[i], m_aiTypes[i]);
        DDX_Text(pDX, kNumberIds[i], m_asNumbers[i]);
        // m_asNumbers holds both groups: the editable rows at 0 to 4 and the supplied ones at 5 to
        // 9. OnOK and ShowContact rely on the same split.
        DDX_Text(pDX, kSuppliedIds[i], m_asNumbers[kRows + i]);
        DDX_Text(pDX, kSuppliedLabelIds[i], m_asSuppliedLabels[i]);
    }
    DDX_Check(pDX, kDontAskId, m_iDontAsk);
}

bool CModifyContactDlg::OnInitDialog()
{
    // The base call comes first because the control members used below have to be bound to their
    // windows.
    CDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    m_info.Create(this);
    m_info.SetCloseAlways(true);
    m_title.SetFontSize(kTitlePoints);
    m_title.SetBkColor(GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_BTNFACE), 1);
    m_title.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    CGdiImage strip;
    strip.LoadFromResource(kFlagStrip, "PNG");
    m_country.FillCountries(strip, kFlagCellWidth, kFlagCellHeight, false, false, "");
    for (CStaticAdvanced& asterisk : m_asterisks)
        asterisk.SetFontBold(true).SetTextColor(kAsteriskColour);
    for (CComboBox& combo : m_typeCombos) {
        for (const char* pszType : kTypeNames)
            combo.AddString(pszType);
    }
    // Taken before any layout has changed the window. Each layout and UndoLayout computes its size
    // from this rectangle, so repeated changes don't add up.
    GetWindowRect(&m_fullRect);
    // The phone offset lifts the own rows to where the supplied group starts, the account offset
    // lifts the supplied group to the first name. With tops of, say, 40 for the name, 200 for the
    // supplied group and 320 for the own group, they are 120 and 160.
    m_iPhoneOffset = ControlTop(kOwnGroupId) - ControlTop(kSuppliedGroupId);
    m_iAccountOffset = ControlTop(kSuppliedGroupId) - ControlTop(kFirstNameId);
    for (size_t i = 0; i < kFields.size(); ++i)
        m_fieldEdits[i].LimitText(kFields[i].iLimit);
    for (CEdit& edit : m_numberEdits)
        edit.LimitText(kNumberLimit);
    return true;
}

void CModifyContactDlg::Retranslate()
{
    if (GetSafeHwnd() != kNoWindow)
        GetTranslator().TranslateWindow(this, false);
}

// GetWindowRect answers in screen coordinates; converting them makes the result independent of
// where the dialog stands.
int CModifyContactDlg::ControlTop(UINT uiId)
{
    RECT rect {};
    GetDlgItem(uiId)->GetWindowRect(&rect);
    ScreenToClient(&rect);
    return rect.top;
}

// Loads the contact and shows the dialog, also when it is still open for another contact. The
// steps depend on their order: the old layout is undone, the members are filled, the controls
// follow, and the new layout comes last because its EvaluateOk reads the controls back.
void CModifyContactDlg::ShowContact(const TContact& contact, bool bAutomatic, const std::string& sKeyName)
{
    if (!sKeyName.empty())
        m_sKeyName = sKeyName;
    m_bAutomatic = bAutomatic;
    UndoLayout();
    m_contact = contact;
    m_uiKind = contact.kind;
    // Emptied first because neither branch below fills everything. Otherwise an account contact
    // would take over the e-mail of the phone contact shown before it, and a phone contact the
    // supplied numbers that OnOK also checks.
    m_values = TContactFields();
    m_asNumbers = {};
    m_asSuppliedLabels = {};
    m_iDontAsk = 0;
    const ITranslatedTexts& texts = GetTranslatorTexts();
    // For an account the published numbers go to the read-only rows and phoneNrInfoNumbers to the
    // editable ones. For a phone contact, numbers itself is editable.
    if (m_uiKind == TContact::kAccount) {
        for (int i = 0; i < kRows; ++i) {
            m_asNumbers[kRows + i] = contact.numbers[i];
            GetNumberTypeText(m_asSuppliedLabels[i], contact.numberTypes[i], texts);
            m_asSuppliedLabels[i] += ":";
            m_asNumbers[i] = contact.phoneNrInfoNumbers[i];
            // The type serves as a combo index, and the list has entries 0 to 5. A stored 9 would
            // select 5.
            m_aiTypes[i] = std::clamp(contact.phoneNrInfoTypes[i], 0, 5);
        }
    } else {
        for (int i = 0; i < kRows; ++i) {
            m_asNumbers[i] = contact.numbers[i];
            // Same limit as above, because numberTypes feeds the combo boxes in this branch.
            m_aiTypes[i] = std::clamp(contact.numberTypes[i], 0, 5);
        }
        m_values.company = contact.company;
        m_values.email = contact.email;
        m_values.street = contact.street;
        m_values.zipCode = contact.zipCode;
        m_values.city = contact.city;
        m_values.province = contact.province;
    }
    std::string sTitle;
    FormatContactDescription(sTitle, contact, "FMLC");
    if (sTitle.empty() && !contact.displayName.empty())
        sTitle = contact.displayName;
    // The title falls back from the description to the display name to the user name. A text that
    // differs from the user name only in case gives way to it, so "Bob" for user "bob" is shown as
    // "bob".
    m_sTitle = !sTitle.empty() && !EqualsIgnoringAsciiCase(sTitle, contact.userName) ? sTitle : contact.userName;
    const bool bNoNames = contact.firstName.empty() && contact.middleName.empty() && contact.lastName.empty()
        && contact.company.empty();
    // A contact without names or company gets its title as first name. For a phone contact
    // EvaluateOk would otherwise disable OK at once, and the key OnOK builds would have no name to
    // start from.
    m_values.firstName = bNoNames ? m_sTitle : contact.firstName;
    m_values.middleName = contact.middleName;
    m_values.lastName = contact.lastName;

    // Filling the controls raises change notifications. Were EvaluateOk to act on one, its
    // UpdateData(true) would read controls not filled yet and overwrite the values still waiting
    // in the members.
    m_bFilling = true;
    m_country.SelectCountry(static_cast<CVoipCommonTypes::ECountry>(contact.country));
    UpdateData(false);
    m_bFilling = false;
    ShowTitle();
    if (m_uiKind == TContact::kAccount)
        ApplyAccountLayout();
    else
        ApplyPhoneLayout();
    ShowWindow(SW_SHOW);
    if (m_uiKind != TContact::kAccount) {
        // The first empty field among e-mail and the numbers takes the focus.
        if (m_values.email.empty()) {
            GetDlgItem(kEmailId)->SetFocus();
        } else {
            // If the e-mail and the five numbers are all filled, the focus isn't moved.
            for (int i = 0; i < kRows; ++i) {
                if (m_asNumbers[i].empty()) {
                    m_numberEdits[i].SetFocus();
                    break;
                }
            }
        }
    }
}

// Measures a "0" in the dialog's font and takes it as the width of any character, so the fit is an
// estimate. The space put before the title counts as one of its characters.
void CModifyContactDlg::ShowTitle()
{
    RECT client {};
    m_title.GetClientRect(&client);
    int iCharWidth = 1;
    {
        CClientDC dc(this);
        CFont* pOld = dc.SelectObject(GetFont());
        iCharWidth = std::max(static_cast<int>(dc.GetTextExtent("0").cx), 1);
        // The previous font goes back before the device context is released, as GDI requires.
        dc.SelectObject(pOld);
    }
    m_sTitleShown = ShortenTitle(" " + m_sTitle, client.right - client.left, iCharWidth);
    m_title.SetText(m_sTitleShown);
}

// Shifts the listed controls by iDy pixels from where they are now; a negative value moves them
// up. Since the move is relative, calling it twice moves twice. Entries of 0 are skipped.
void CModifyContactDlg::MoveControls(const UINT* pIds, size_t uiCount, int iDy)
{
    for (size_t i = 0; i < uiCount; ++i) {
        if (pIds[i] == 0)
            continue;
        CWnd* pControl = GetDlgItem(pIds[i]);
        RECT rect {};
        pControl->GetWindowRect(&rect);
        // A child window is placed in its parent's client coordinates, while GetWindowRect gives
        // screen ones.
        ScreenToClient(&rect);
        pControl->MoveWindow(rect.left, rect.top + iDy, rect.right - rect.left, rect.bottom - rect.top, true);
    }
}

void CModifyContactDlg::ShowControls(const UINT* pIds, size_t uiCount, bool bShow)
{
    for (size_t i = 0; i < uiCount; ++i) {
        if (pIds[i] != 0)
            GetDlgItem(pIds[i])->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    }
}

// Hides the supplied rows, closes the gap by lifting the own rows and buttons, and shortens the
// window by the same distance. Expects the controls at their template places, as after UndoLayout.
void CModifyContactDlg::ApplyPhoneLayout()
{
    RECT window {};
    GetWindowRect(&window);
    MoveWindow(window.left, window.top, m_fullRect.right - m_fullRect.left,
        m_fullRect.bottom - m_fullRect.top - m_iPhoneOffset, true);
    MoveControls(kOwnRowsAndButtons.data(), kOwnRowsAndButtons.size(), -m_iPhoneOffset);
    const UINT uiDontAsk = kDontAskId;
    if (m_bAutomatic)
        MoveControls(&uiDontAsk, 1, -m_iPhoneOffset);
    // The don't-ask box belongs to automatic suggestions, so a normal opening hides it.
    ShowControls(&uiDontAsk, 1, m_bAutomatic);
    ShowControls(kSuppliedRows.data(), kSuppliedRows.size(), false);
    ShowControls(kNameFieldIds.data(), kNameFieldIds.size(), true);
    ShowControls(kNameLabelIds.data(), kNameLabelIds.size(), true);
    ShowControls(kAsteriskIds.data(), kAsteriskIds.size(), true);
    // Set before EvaluateOk, which returns at once while no layout is active. The asterisks just
    // shown disappear there again if a name is present.
    m_bPhoneLayout = true;
    EvaluateOk();
}

// Hides names and address and lifts both number groups by the same distance, so the gap between
// them stays as in the template. The window loses that height at the bottom.
void CModifyContactDlg::ApplyAccountLayout()
{
    RECT window {};
    GetWindowRect(&window);
    MoveWindow(window.left, window.top, m_fullRect.right - m_fullRect.left,
        m_fullRect.bottom - m_fullRect.top - m_iAccountOffset, true);
    MoveControls(kSuppliedRows.data(), kSuppliedRows.size(), -m_iAccountOffset);
    MoveControls(kOwnRowsAndButtons.data(), kOwnRowsAndButtons.size(), -m_iAccountOffset);
    ShowControls(kNameFieldIds.data(), kNameFieldIds.size(), false);
    ShowControls(kNameLabelIds.data(), kNameLabelIds.size(), false);
    ShowControls(kAsteriskIds.data(), kAsteriskIds.size(), false);
    ShowControls(kSuppliedRows.data(), kSuppliedRows.size(), true);
    m_bAccountLayout = true;
    EvaluateOk();
}

// Moves the controls back by the distance the active layout used, restores the full size and shows
// the hidden rows again. A second call does nothing because both flags are cleared, so closing the
// dialog and then reopening it undoes a layout once.
void CModifyContactDlg::UndoLayout()
{
    // Only what a layout did is undone, so controls never drift however
    // often the dialog opens and closes.
    if (GetSafeHwnd() == kNoWindow || (!m_bPhoneLayout && !m_bAccountLayout))
        return;
    RECT window {};
    GetWindowRect(&window);
    // Position comes from the current window, size from the template, so the dialog stays where
    // the user moved it.
    MoveWindow(window.left, window.top, m_fullRect.right - m_fullRect.left, m_fullRect.bottom - m_fullRect.top, true);
    if (m_bPhoneLayout) {
        MoveControls(kOwnRowsAndButtons.data(), kOwnRowsAndButtons.size(), m_iPhoneOffset);
        const UINT uiDontAsk = kDontAskId;
        if (m_bAutomatic)
            MoveControls(&uiDontAsk, 1, m_iPhoneOffset);
    } else {
        MoveControls(kSuppliedRows.data(), kSuppliedRows.size(), m_iAccountOffset);
        MoveControls(kOwnRowsAndButtons.data(), kOwnRowsAndButtons.size(), m_iAccountOffset);
    }
    m_bPhoneLayout = false;
    m_bAccountLayout = false;
    ShowControls(kSuppliedRows.data(), kSuppliedRows.size(), true);
    ShowControls(kNameFieldIds.data(), kNameFieldIds.size(), true);
    ShowControls(kNameLabelIds.data(), kNameLabelIds.size(), true);
    ShowControls(kAsteriskIds.data(), kAsteriskIds.size(), true);
}

// A phone contact needs a name or a company and at least one number that isn't blank; an account
// contact needs neither. A missing name is explained by the asterisks and a hint at the company
// field, a missing number just disables OK.
void CModifyContactDlg::EvaluateOk()
{
    if (m_bFilling || GetSafeHwnd() == kNoWindow || (!m_bPhoneLayout && !m_bAccountLayout))
        return;
    UpdateData(true);
    const bool bPhone = m_uiKind != TContact::kAccount;
    // Looks at all ten entries, but for a phone contact the supplied five are empty, so the own
    // rows decide.
    const bool bNoNumber = bPhone && std::all_of(m_asNumbers.begin(), m_asNumbers.end(), IsBlank);
    const bool bNoName = bPhone && m_values.firstName.empty() && m_values.middleName.empty()
        && m_values.lastName.empty() && m_values.company.empty();
    CWnd* pOk = GetDlgItem(IDOK);
    if (bNoName) {
        pOk->EnableWindow(false);
        ShowControls(kAsteriskIds.data(), kAsteriskIds.size(), true);
        m_info.ShowFormatted(GetDlgItem(kCompanyId), 0, "%s", LoadTranslatedString(IDS_NAME_REQUIRED).c_str());
        return;
    }
    pOk->EnableWindow(!bNoNumber);
    ShowControls(kAsteriskIds.data(), kAsteriskIds.size(), false);
    m_info.FadeOut();
}

// Validates everything before touching m_contact, so a rejected number leaves the contact and the
// open dialog as they were. After that the order is: fill the contact, send the update, undo the
// layout, store the don't-ask choice, report and hide.
void CModifyContactDlg::OnOK()
{
    // The command can arrive without a click on the button, so its state is checked here as well.
    if (!GetDlgItem(IDOK)->IsWindowEnabled())
        return;
    UpdateData(true);
    // Kept for MakeStats, which compares this state with the saved one.
    m_before = m_contact;
    const auto country = m_country.GetSelectedCountry();
    const auto home = m_owner.GetHomeCountry();
    for (size_t i = 0; i < m_asNumbers.size(); ++i) {
        const UINT uiId = i < kRows ? kNumberIds[i] : kSuppliedIds[i - kRows];
        m_asNumbers[i] = TrimBlanks(m_asNumbers[i]);
        // The trimmed text goes to the control as well: a change notification makes EvaluateOk
        // read the members back from the controls, which would bring the blanks back.
        SetDlgItemText(uiId, m_asNumbers[i]);
        if (!IsValidPhoneNumber(m_asNumbers[i], home, true)) {
            CWnd* pEdit = GetDlgItem(uiId);
            pEdit->SetFocus();
            m_info.ShowFormatted(pEdit, kBadNumberDelayMs, "%s", LoadTranslatedString(IDS_BAD_NUMBER).c_str());
            return;
        }
    }
    m_info.FadeOut();
    // Saved before the phone branch replaces the name. It identifies the contact in the request
    // and tells DistinctPhoneKey which key is the contact's own.
    const std::string sPreviousName = m_contact.userName;
    // An account contact gives back its own numbers and types; the published numbers, the names
    // and the country in m_contact aren't written.
    if (m_uiKind == TContact::kAccount) {
        for (int i = 0; i < kRows; ++i) {
            m_contact.phoneNrInfoNumbers[i] = m_asNumbers[i];
            m_contact.phoneNrInfoTypes[i] = m_aiTypes[i];
        }
    } else {
        for (int i = 0; i < kRows; ++i) {
            m_contact.numbers[i] = m_asNumbers[i];
            m_contact.numberTypes[i] = m_aiTypes[i];
        }
        for (const TField& field : kFields)
            m_contact.*field.pMember = m_values.*field.pMember;
        m_contact.country = country;
        // Has to follow the field copy, because the new key is built from the new names.
        m_contact.userName = DistinctPhoneKey(m_contact.GetFullName(), sPreviousName, m_owner);
    }
    m_owner.UpdateContactDetails(sPreviousName, m_contact);
    UndoLayout();
    if (m_iDontAsk != 0) {
        // A failed write only means the suggestion comes again.
        CRegistryKey app;
        CRegistryKey settings;
        // The value is named after the contact's key as just saved, so after a rename the new name
        // is the one remembered.
        if (app.OpenAppSubKey(m_sKeyName, true) && settings.OpenSubKey(app, kSettingsSubKey, true))
            (void)settings.SetDword(m_contact.userName, 1);
    }
    if (m_bAutomatic)
        SendStats(kSaved);
    m_info.FadeOut();
    ShowWindow(SW_HIDE);
}

// The edits stay in the exchange members and are replaced by the next ShowContact. An automatic
// opening still reports that it was dismissed.
void CModifyContactDlg::OnCancel()
{
    UndoLayout();
    if (m_bAutomatic) {
        // Needed to get the current state of the don't-ask box, which has no change handler of its
        // own.
        UpdateData(true);
        m_before = m_contact;
        SendStats(kDismissed);
    }
    m_info.FadeOut();
    ShowWindow(SW_HIDE);
}

void CModifyContactDlg::SendStats(uint32_t uiOutcome)
{
    m_owner.SendClientStats(MakeStats(uiOutcome, m_iDontAsk != 0, m_before, m_contact));
}

// Closes an open dialog without an update or statistics, unlike OnCancel. A hidden one has no
// layout left to undo.
void CModifyContactDlg::OnLoggedOff()
{
    if (GetSafeHwnd() == kNoWindow || !IsWindowVisible())
        return;
    UndoLayout();
    m_info.FadeOut();
    ShowWindow(SW_HIDE);
}

// Catches the log-off message when it was posted to the queue. Returning true ends its handling,
// so WindowProc doesn't get it a second time.
bool CModifyContactDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == GetLoggedOffMessage()) {
        OnLoggedOff();
        return true;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

// Catches the log-off message when it was sent, since sent messages go past PreTranslateMessage.
LRESULT CModifyContactDlg::WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam)
{
    if (uiMsg == GetLoggedOffMessage()) {
        OnLoggedOff();
        return 0;
    }
    return CDialog::WindowProc(uiMsg, wParam, lParam);
}

} // namespace Zeq::Ng
