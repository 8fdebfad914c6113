/*
 * Lets the user enter a phone contact and turns the fields into a contact record for the frame.
 * Edits reach UpdateRows, which reads the controls, opens or hides number rows and enables "Add
 * Contact"; AddContact then passes the result of BuildContact to the frame and puts "Clear Fields"
 * in the button's place. Prefill and ClearFields start the page afresh. They and OnInitDialog rely
 * on m_bReady, which keeps UpdateRows from acting while the code itself fills the controls.
 */
#include "ui/contacts/AddContactPagePSTN.h"

#include <cctype>

#include "desktop/translation/Translator.h"
#include "ui/contacts/AddContactV4Dlg.h"
#include "ui/controls/GdiImage.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr int kFlagCellWidth = 16;
constexpr int kFlagCellHeight = 11;
constexpr UINT kFlagStrip = 1002;
constexpr COLORREF kAsteriskColour = RGB(255, 0, 0);
constexpr COLORREF kNoteColour = RGB(128, 128, 128);
// These seven take m_labels[0] to [6] and the two notes below take [7] and [8]. Together they must
// fit the nine places of that array.
constexpr std::array<UINT, 7> kAsteriskIds {1432, 1433, 1434, 1435, 1436, 1439, 1440};
constexpr std::array<UINT, 2> kNoteIds {1437, 1438};
constexpr std::array<UINT, 2> kSeparatorIds {1226, 1227};
// In the order of the stored types 1 to 5.
constexpr std::array<const char*, 5> kTypeNames {"home", "office", "mobile", "voip", "fax"};

} // namespace

// One table drives the binding, limits, clearing and copying of the text fields. Entry i belongs
// to m_fieldEdits[i], so a new field needs both arrays enlarged. The member pointers serve the
// page's own values as well as the contact record.
const std::array<CAddContactPagePSTN::TField, 9> CAddContactPagePSTN::kFields {{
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

// The five phone entries are the ids of kNumberIds in row order. Fields such as e-mail and city
// have no entry because they affect neither the buttons nor the rows.
BEGIN_MESSAGE_MAP(CAddContactPagePSTN, COptionsPage)
ON_EN_CHANGE(CAddContactPagePSTN::kFirstNameId, OnNameChanged)
ON_EN_CHANGE(CAddContactPagePSTN::kMiddleNameId, OnNameChanged)
ON_EN_CHANGE(CAddContactPagePSTN::kLastNameId, OnNameChanged)
ON_EN_CHANGE(CAddContactPagePSTN::kCompanyId, OnNameChanged)
ON_EN_CHANGE(1101, OnPhone1Changed)
ON_EN_CHANGE(1102, OnPhone2Changed)
ON_EN_CHANGE(1514, OnPhone3Changed)
ON_EN_CHANGE(1515, OnPhone4Changed)
ON_EN_CHANGE(1516, OnPhone5Changed)
ON_BN_CLICKED(CAddContactPagePSTN::kAddButton, AddContact)
ON_BN_CLICKED(CAddContactPagePSTN::kClearButton, ClearFields)
END_MESSAGE_MAP()

CAddContactPagePSTN::CAddContactPagePSTN(CAddContactV4Dlg& frame)
    : COptionsPage(IDD)
    , m_frame(frame)
{
}

CAddContactPagePSTN::~CAddContactPagePSTN()
{
    DestroyWindow();
}

// Keeps a "+" wherever it stands and drops all other signs: "+49 (0)30-12" becomes "+4903012". The
// cast is needed because isdigit is undefined for negative char values.
std::string CAddContactPagePSTN::CleanPrefillNumber(const std::string& sNumber)
{
    std::string sClean;
    for (char c : sNumber) {
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '+')
            sClean += c;
    }
    return sClean;
}

// Used in both directions: UpdateData(true) reads the controls into the members, UpdateData(false)
// writes them back. A combo box is exchanged as a 0-based index, not as the stored type.
void CAddContactPagePSTN::DoDataExchange(CDataExchange* pDX)
{
    COptionsPage::DoDataExchange(pDX);
    DDX_Control(pDX, kExplanationId, m_explanation);
    DDX_Control(pDX, kCountryId, m_country);
    for (size_t i = 0; i < kAsteriskIds.size(); ++i)
        DDX_Control(pDX, kAsteriskIds[i], m_labels[i]);
    for (size_t i = 0; i < kNoteIds.size(); ++i)
        DDX_Control(pDX, kNoteIds[i], m_labels[kAsteriskIds.size() + i]);
    for (size_t i = 0; i < kSeparatorIds.size(); ++i)
        DDX_Control(pDX, kSeparatorIds[i], m_separators[i]);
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
    }
}

bool CAddContactPagePSTN::OnInitDialog()
{
    COptionsPage::OnInitDialog();
    for (int i = 0; i < kRows; ++i) {
        for (const char* pszType : kTypeNames)
            m_typeCombos[i].AddString(pszType);
        m_typeCombos[i].SetCurSel(kDefaultTypeIndexes[i]);
    }
    GetTranslator().TranslateWindow(this, false);
    m_info.Create(this);
    m_info.SetCloseAlways(true);
    CGdiImage strip;
    strip.LoadFromResource(kFlagStrip, "PNG");
    m_country.FillCountries(strip, kFlagCellWidth, kFlagCellHeight, false, false, "");
    ApplyColours();
    for (size_t i = 0; i < kFields.size(); ++i)
        m_fieldEdits[i].LimitText(kFields[i].iLimit);
    for (CEdit& edit : m_numberEdits)
        edit.LimitText(kNumberLimit);
    // Set last, so that change notifications raised during the set-up are ignored by UpdateRows.
    m_bReady = true;
    return true;
}

void CAddContactPagePSTN::ApplyColours()
{
    for (size_t i = 0; i < kAsteriskIds.size(); ++i)
        m_labels[i].SetFontBold(true).SetTextColor(kAsteriskColour);
    for (size_t i = 0; i < kNoteIds.size(); ++i)
        m_labels[kAsteriskIds.size() + i].SetTextColor(kNoteColour);
}

void CAddContactPagePSTN::Retranslate()
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    GetTranslator().TranslateWindow(this, false);
}

void CAddContactPagePSTN::SetExplanation(const std::string& sHtml)
{
    m_explanation.SetWindowText(sHtml);
}

// Changes only the members; the controls follow with the caller's UpdateData(false). The country
// and the group mask are not touched.
void CAddContactPagePSTN::ResetValues()
{
    m_aiTypes = kDefaultTypeIndexes;
    for (const TField& field : kFields)
        (m_values.*field.pMember).clear();
    for (std::string& sNumber : m_asNumbers)
        sNumber.clear();
}

void CAddContactPagePSTN::Prefill(
    const std::string& sNumber, const std::string& sName, uint64_t uiGroupMask, CVoipCommonTypes::ECountry country)
{
    ResetValues();
    m_values.firstName = sName;
    m_asNumbers[0] = CleanPrefillNumber(sNumber);
    m_uiGroupMask = uiGroupMask;
    // Writing the edits can raise change notifications. Without this guard UpdateRows would call
    // UpdateData(true) in the middle and overwrite values not yet written with the controls' old
    // text.
    m_bReady = false;
    UpdateData(false);
    m_bReady = true;
    m_country.SelectCountry(country);
    GetDlgItem(kAddButton)->ShowWindow(SW_SHOW);
    GetDlgItem(kAddButton)->EnableWindow(false);
    CWnd* pClear = GetDlgItem(kClearButton);
    pClear->EnableWindow(false);
    pClear->ShowWindow(SW_HIDE);
    for (int i = 1; i < kRows; ++i)
        ShowRow(i, false);
    // With the first row filled, this opens the second, and it enables "Add Contact" if a name was
    // given too. It comes last because it builds on the button and row states set above.
    UpdateRows(0);
}

// Brings the page back to an empty entry but keeps the country and the group mask for the next
// contact. UpdateRows is not needed: with all fields empty, the disabled button and the hidden
// rows are already the right state.
void CAddContactPagePSTN::ClearFields()
{
    CWnd* pClear = GetDlgItem(kClearButton);
    pClear->EnableWindow(false);
    pClear->ShowWindow(SW_HIDE);
    ResetValues();
    m_bReady = false;
    UpdateData(false);
    m_bReady = true;
    GetDlgItem(kAddButton)->ShowWindow(SW_SHOW);
    GetDlgItem(kAddButton)->EnableWindow(false);
    for (int i = 1; i < kRows; ++i)
        ShowRow(i, false);
}

// Rows count from 0. Hiding a row does not clear its text or its type.
void CAddContactPagePSTN::ShowRow(int iRow, bool bShow)
{
    m_typeCombos[iRow].ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    m_numberEdits[iRow].ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

bool CAddContactPagePSTN::IsRowShown(int iRow) const
{
    return m_numberEdits[iRow].IsWindowVisible();
}

// Handles -1 and 0 alike, since the names and the first number together decide on "Add Contact". A
// filled row opens just the one below it; an emptied row hides all below. Emptying row 1, for
// example, hides rows 2, 3 and 4.
void CAddContactPagePSTN::UpdateRows(int iChangedRow)
{
    if (!m_bReady)
        return;
    UpdateData(true);
    if (iChangedRow <= 0) {
        const bool bName = !m_values.firstName.empty() || !m_values.middleName.empty() || !m_values.lastName.empty()
            || !m_values.company.empty();
        const bool bPhone = !m_asNumbers[0].empty();
        // After an add, "Clear Fields" holds the place until used.
        if (GetDlgItem(kAddButton)->IsWindowVisible() || !GetDlgItem(kClearButton)->IsWindowVisible())
            GetDlgItem(kAddButton)->EnableWindow(bName && bPhone);
        ShowRow(1, bPhone);
        if (!bPhone) {
            for (int i = 2; i < kRows; ++i)
                ShowRow(i, false);
        }
        return;
    }
    // The last row, 4, has none below it to open.
    if (iChangedRow >= kRows - 1)
        return;
    const bool bFilled = !m_asNumbers[iChangedRow].empty();
    ShowRow(iChangedRow + 1, bFilled);
    if (!bFilled) {
        for (int i = iChangedRow + 2; i < kRows; ++i)
            ShowRow(i, false);
    }
}

// Reads the controls afresh, so the record does not depend on an earlier UpdateData. The name
// parts must be copied before userName and displayName, which are made from them.
TContact CAddContactPagePSTN::BuildContact()
{
    UpdateData(true);
    TContact contact;
    contact.Reset();
    contact.kind = TContact::kPhone;
    for (const TField& field : kFields)
        contact.*field.pMember = m_values.*field.pMember;
    contact.country = m_country.GetSelectedCountry();
    contact.userName = contact.GetFullName();
    FormatContactDescription(contact.displayName, contact, "FML");
    for (int i = 0; i < kRows; ++i) {
        // A hidden row keeps its text but is not part of the contact.
        if (!IsRowShown(i) || m_asNumbers[i].empty())
            continue;
        // The list index 0 to 4 becomes the stored type 1 to 5, so "mobile" at index 2 is stored
        // as 3. A number keeps the position of its row; skipped rows leave their place as Reset
        // set it.
        contact.numberTypes[i] = m_aiTypes[i] + 1;
        contact.numbers[i] = m_asNumbers[i];
    }
    contact.groupMask = m_uiGroupMask;
    return contact;
}

// The button's enabled state serves as the check that a name and a number are there. If the frame
// refuses the contact, the page stays as it is and the user can correct it. After success "Add
// Contact" stays away until ClearFields or Prefill brings it back.
void CAddContactPagePSTN::AddContact()
{
    if (!GetDlgItem(kAddButton)->IsWindowEnabled())
        return;
    // Faded before the frame is asked, so a message shown through GetInfo during that call is not
    // taken down here.
    m_info.FadeOut();
    if (!m_frame.AddPhoneContact(BuildContact()))
        return;
    CWnd* pAdd = GetDlgItem(kAddButton);
    // Disabled as well as hidden, because AddContact and PreTranslateMessage test only whether it
    // is enabled.
    pAdd->EnableWindow(false);
    pAdd->ShowWindow(SW_HIDE);
    CWnd* pClear = GetDlgItem(kClearButton);
    pClear->EnableWindow(true);
    pClear->ShowWindow(SW_SHOW);
}

// Climbs from the given window through its parents, so an edit field within a combo box counts as
// well. The climb ends at the page itself, or at null for a handle without a window object.
bool CAddContactPagePSTN::IsInsideCombo(HWND hWnd) const
{
    for (CWnd* pWnd = CWnd::FromHandle(hWnd); pWnd != nullptr && pWnd != this; pWnd = pWnd->GetParent()) {
        if (pWnd == &m_country)
            return true;
        for (const CComboBox& combo : m_typeCombos) {
            if (pWnd == &combo)
                return true;
        }
    }
    return false;
}

// Enter adds the contact, or clears the fields once one was added. Inside a combo box the key goes
// on to the base class; elsewhere it is swallowed even when neither button is enabled.
bool CAddContactPagePSTN::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && !IsInsideCombo(pMsg->hwnd)) {
        if (GetDlgItem(kAddButton)->IsWindowEnabled())
            AddContact();
        else if (GetDlgItem(kClearButton)->IsWindowEnabled())
            ClearFields();
        return true;
    }
    return COptionsPage::PreTranslateMessage(pMsg);
}

} // namespace Zeq::Ng
