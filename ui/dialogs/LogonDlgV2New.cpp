/*
 * Drives the new-account form: edits recolour the checked fields and decide whether the host's OK
 * is enabled, and the typed image text must match before the page is left forwards. The controls
 * are the source for colours, OK and the image check, while ReadFields copies their text into the
 * public members for whoever sends the form. The refusals are only read here, through a const
 * reference, so UpdateOkState must run again after their owner changes them. The two check boxes
 * go straight to the profile on a click. SetUserName, RefreshAutoLogonBox and UpdateOkState also
 * work before the window exists.
 */
#include "ui/dialogs/LogonDlgV2New.h"

#include <strings.h>

#include "client/kernel/TranslatedStrings.h"
#include "client/stores/controls/AppProfileStore.h"
#include "desktop/translation/Translator.h"
#include "ui/app/base/AppTexts.h"
#include "ui/app/base/DateComboBoxes.h"
#include "ui/dialogs/AccountInput.h"
#include "ui/dialogs/AccountStore.h"
#include "ui/dialogs/LogonTextIds.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kImageId = 1698;
constexpr UINT kGenderId = 1242;
constexpr UINT kCountryId = 1239;
constexpr UINT kDayId = 1587;
constexpr UINT kMonthId = 1590;
constexpr UINT kYearId = 1589;
constexpr UINT kNewsletterId = 1049;
constexpr UINT kLogonDlgV2NewAutoLogonId = 1048;
// First, middle and last name, home and mobile phone, city.
constexpr UINT kOtherIds[] = {1029, 1584, 1100, 1023, 1024, 1104};
// Parallel to kOtherIds and to the member list in ReadFields: index 1 is the middle name, held to
// 19 characters. A new entry must go into the same position of each list, and the size of m_others
// must follow.
constexpr int kOtherLimits[] = {39, 19, 39, 39, 39, 39};
// Nine ids for the nine elements of m_labels. DoDataExchange loops over the array's size, so a
// shorter list here would be read past its end.
constexpr UINT kLabelIds[] = {1579, 1580, 1619, 1509, 1510, 1302, 1303, 1306, 1300};
constexpr COLORREF kLabelColour = RGB(60, 60, 60);
constexpr int kLabelFontHeight = -9;
constexpr int kUserNameLimit = 39;
constexpr int kPasswordLimit = 39;
constexpr int kEmailLimit = 79;
constexpr int kDateListDepth = 13;

constexpr uint32_t IDS_MALE = 200;
constexpr uint32_t IDS_FEMALE = 201;
constexpr uint32_t IDS_NEWSLETTER = 306;
constexpr uint32_t IDS_EMAIL_CUE = 855;

constexpr const char* kAutoLogonValue = "AutoLogon";
constexpr const char* kNewsletterValue = "NewsLetter";

// The sizes are compared first, so strncasecmp cannot accept a mere prefix: "dave" equals "DAVE"
// but not "dave_b".
bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// A profile flag (default on), written back so that it exists.
bool ReadAndKeepFlag(const char* pszName)
{
    CAppProfileStore profile;
    // Only 1 counts as on. Another stored number, say 2, is written back unchanged and reported as
    // off.
    const int iValue = profile.GetProfileInt(AccountStore::GetSectionName(), pszName, 1);
    profile.WriteProfileInt(AccountStore::GetSectionName(), pszName, iValue);
    return iValue == 1;
}

void WriteFlag(const char* pszName, bool bValue)
{
    CAppProfileStore().WriteProfileInt(AccountStore::GetSectionName(), pszName, bValue ? 1 : 0);
}

} // namespace

BEGIN_MESSAGE_MAP(CLogonDlgV2New, CLogonPage)
ON_EN_CHANGE(CLogonDlgV2New::kUserNameId, OnFieldChanged)
ON_EN_CHANGE(CLogonDlgV2New::kPasswordId, OnFieldChanged)
ON_EN_CHANGE(CLogonDlgV2New::kRetypedId, OnFieldChanged)
ON_EN_CHANGE(CLogonDlgV2New::kEmailId, OnFieldChanged)
ON_EN_CHANGE(CLogonDlgV2New::kImageTextId, OnFieldChanged)
ON_CBN_SELCHANGE(kDayId, OnDateChanged)
ON_CBN_SELCHANGE(kMonthId, OnDateChanged)
ON_CBN_SELCHANGE(kYearId, OnDateChanged)
ON_BN_CLICKED(kLogonDlgV2NewAutoLogonId, OnAutoLogonClicked)
ON_BN_CLICKED(kNewsletterId, OnNewsletterClicked)
END_MESSAGE_MAP()

CLogonDlgV2New::CLogonDlgV2New(const TRegistrationRefusals& refusals, ELogonPageHost eHost)
    : CLogonPage(IDD, eHost)
    , m_refusals(refusals)
{
}

// Only attaches the controls to their ids. No values are exchanged here: ReadFields copies the
// texts, and gender and country are asked for through their getters.
void CLogonDlgV2New::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, kUserNameId, m_userName);
    DDX_Control(pDX, kPasswordId, m_password);
    DDX_Control(pDX, kRetypedId, m_retyped);
    DDX_Control(pDX, kEmailId, m_email);
    DDX_Control(pDX, kImageTextId, m_imageText);
    for (size_t i = 0; i < m_others.size(); ++i)
        DDX_Control(pDX, kOtherIds[i], m_others[i]);
    for (size_t i = 0; i < m_labels.size(); ++i)
        DDX_Control(pDX, kLabelIds[i], m_labels[i]);
    DDX_Control(pDX, kImageId, m_captcha);
    DDX_Control(pDX, kGenderId, m_gender);
    DDX_Control(pDX, kCountryId, m_country);
    DDX_Control(pDX, kDayId, m_day);
    DDX_Control(pDX, kMonthId, m_month);
    DDX_Control(pDX, kYearId, m_year);
    DDX_Control(pDX, kNewsletterId, m_newsletterBox);
    DDX_Control(pDX, kLogonDlgV2NewAutoLogonId, m_autoLogonBox);
}

bool CLogonDlgV2New::OnInitDialog()
{
    // The base call goes first, as in MFC, where it runs DoDataExchange; the lines after it need
    // attached controls.
    CLogonPage::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    m_captcha.SetLength(kImageLength);
    for (CMyStatic& label : m_labels) {
        label.SetTextColor(kLabelColour);
        label.SetFontHeight(kLabelFontHeight);
    }
    // GetGender compares the selected text with these two strings, not the index, so the order in
    // the list carries no meaning.
    m_gender.AddString(LoadTranslatedString(IDS_FEMALE));
    m_gender.AddString(LoadTranslatedString(IDS_MALE));
    // No gender until the user picks one.
    m_gender.SetCurSel(-1);
    m_country.FillCountries(CGdiImage(), kFlagWidth, kFlagHeight, false, false, "");
    m_email.SetCueBanner(" " + LoadTranslatedString(IDS_EMAIL_CUE));
    m_userName.LimitText(kUserNameLimit);
    m_password.LimitText(kPasswordLimit);
    m_email.LimitText(kEmailLimit);
    for (size_t i = 0; i < m_others.size(); ++i)
        m_others[i].LimitText(kOtherLimits[i]);
    // m_date belongs to the page object and not to its window, so a date read by OnDateChanged
    // during an earlier showing is passed in again.
    FillDateComboBoxes(m_day, m_month, m_year, m_date);
    for (CComboBox* pList : {&m_day, &m_month, &m_year})
        pList->SetMinVisibleItems(kDateListDepth);

    // Both boxes are read through ReadAndKeepFlag, so showing the page is enough to create their
    // profile entries.
    m_bAutoLogon = ReadAndKeepFlag(kAutoLogonValue);
    m_autoLogonBox.SetCheck(m_bAutoLogon);
    m_newsletterBox.SetWindowText(FormatTranslatedString(IDS_NEWSLETTER, GetProductName()));
    m_newsletterBox.SetCheck(ReadAndKeepFlag(kNewsletterValue));
    // Delivers a name given to SetUserName before there was a window, or one kept from an earlier
    // showing.
    m_userName.SetWindowText(m_sUserName);
    // Gives the untouched fields their first colour without waiting for a change notification.
    ColourFields();
    return true;
}

// m_date is not copied here because OnDateChanged keeps it current. Call this while the page has
// its window, since the texts come from the controls.
void CLogonDlgV2New::ReadFields()
{
    m_sUserName = m_userName.GetWindowText();
    m_sPassword = m_password.GetWindowText();
    m_sRetyped = m_retyped.GetWindowText();
    m_sEmail = m_email.GetWindowText();
    m_sImageText = m_imageText.GetWindowText();
    // Same order as kOtherIds: index 3, for example, takes control 1023 into m_sHomePhone.
    std::string* const others[] = {&m_sFirstName, &m_sMiddleName, &m_sLastName, &m_sHomePhone, &m_sMobilePhone, &m_sCity};
    for (size_t i = 0; i < m_others.size(); ++i)
        *others[i] = m_others[i].GetWindowText();
    m_bAutoLogon = m_autoLogonBox.GetCheck();
}

// The member is set even without a window; OnInitDialog then puts it into the field.
void CLogonDlgV2New::SetUserName(const std::string& sUserName)
{
    m_sUserName = sUserName;
    if (GetSafeHwnd() != kNoWindow)
        m_userName.SetWindowText(sUserName);
}

void CLogonDlgV2New::RefreshAutoLogonBox()
{
    // A missing entry counts as on, as in ReadAndKeepFlag, but nothing is written back here.
    m_bAutoLogon = CAppProfileStore().GetProfileInt(AccountStore::GetSectionName(), kAutoLogonValue, 1) == 1;
    if (GetSafeHwnd() != kNoWindow)
        m_autoLogonBox.SetCheck(m_bAutoLogon);
}

// Needs no page object: OnNewsletterClicked stores each click at once, so the profile is up to
// date.
bool CLogonDlgV2New::IsNewsletterRequested()
{
    return CAppProfileStore().GetProfileInt(AccountStore::GetSectionName(), kNewsletterValue, 1) == 1;
}

// Reads the control and not m_sImageText, so the result does not depend on an earlier ReadFields.
bool CLogonDlgV2New::CheckImageText()
{
    std::string sTyped = m_imageText.GetWindowText();
    return m_captcha.Check(sTyped);
}

void CLogonDlgV2New::NewImage()
{
    // Setting the length again, even to the same value, is what makes the new code; Invalidate
    // then gets it painted.
    m_captcha.SetLength(kImageLength);
    m_captcha.Invalidate();
    // The old text belongs to the old code. While the box is empty, UpdateOkState keeps OK
    // disabled.
    m_imageText.SetWindowText("");
    m_imageText.SetFocus();
}

void CLogonDlgV2New::FocusField(UINT uiId)
{
    if (CWnd* pField = GetDlgItem(uiId))
        pField->SetFocus();
}

int CLogonDlgV2New::GetGender() const
{
    const int iIndex = m_gender.GetCurSel();
    std::string sText;
    // No selection (index -1) and a failed text read both end as 0, the value for no gender.
    if (iIndex < 0 || m_gender.GetLBText(iIndex, sText) < 0)
        return 0;
    if (sText == LoadTranslatedString(IDS_MALE))
        return 1;
    return sText == LoadTranslatedString(IDS_FEMALE) ? 2 : 0;
}

CVoipCommonTypes::ECountry CLogonDlgV2New::GetCountry() const
{
    return m_country.GetSelectedCountry();
}

// Each field is judged by itself. The retyped password is tested for length only, so a difference
// from the first password does not show in the colours.
void CLogonDlgV2New::ColourFields()
{
    m_userName.SetBackgroundColor(GetFieldColour(HasAcceptableLength(m_userName.GetWindowText())));
    m_password.SetBackgroundColor(GetFieldColour(HasAcceptableLength(m_password.GetWindowText())));
    m_retyped.SetBackgroundColor(GetFieldColour(HasAcceptableLength(m_retyped.GetWindowText())));
    m_email.SetBackgroundColor(GetFieldColour(IsValidEmailAddress(m_email.GetWindowText())));
    m_imageText.SetBackgroundColor(GetFieldColour(!m_imageText.GetWindowText().empty()));
}

// First the five fields must have text, then a refused value must have changed. After "dave" was
// refused, "Dave" leaves OK disabled and "dave_b" enables it.
void CLogonDlgV2New::UpdateOkState()
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    const std::string sUserName = m_userName.GetWindowText();
    const std::string sPassword = m_password.GetWindowText();
    const std::string sEmail = m_email.GetWindowText();
    bool bEnable = !sUserName.empty() && !sPassword.empty() && !m_retyped.GetWindowText().empty() && !sEmail.empty()
        && !m_imageText.GetWindowText().empty();
    // A refused field must change before the form goes out again: in the
    // wizard every refused one, in the log-on dialog the first refusal.
    if (bEnable && IsWizardPage()) {
        // The refusals add up here: with name and address both refused, changing the name alone is
        // not enough.
        bEnable = !(m_refusals.bUserName && SameText(sUserName, m_refusals.sSentUserName))
            && !(m_refusals.bPassword && sPassword == m_refusals.sSentPassword)
            && !(m_refusals.bEmail && SameText(sEmail, m_refusals.sSentEmail));
    } else if (bEnable && m_refusals.bUserName)
        bEnable = !SameText(sUserName, m_refusals.sSentUserName);
    else if (bEnable && m_refusals.bPassword)
        bEnable = sPassword != m_refusals.sSentPassword;
    else if (bEnable && m_refusals.bEmail)
        bEnable = !SameText(sEmail, m_refusals.sSentEmail);
    EnableHostOk(bEnable);
}

bool CLogonDlgV2New::CanLeavePage(int iDirection)
{
    // The tests run from left to right, so the image text is checked only on the way forward and
    // with a window present.
    if (iDirection == kBackward || GetSafeHwnd() == kNoWindow || CheckImageText())
        return true;
    AppMessageBox(this, LoadTranslatedString(IDS_WRONG_IMAGE_TEXT), nullptr, MB_OK);
    // Runs after the message box has closed, so that the focus set by NewImage stays in the text
    // box.
    NewImage();
    return false;
}

// Colour and OK follow different rules: a field coloured as unacceptable can still leave OK
// enabled, because UpdateOkState asks only for text and for changed refused values.
void CLogonDlgV2New::OnFieldChanged()
{
    ColourFields();
    UpdateOkState();
}

void CLogonDlgV2New::OnDateChanged()
{
    // A change in one list re-reads all three, as only together they make a date.
    m_date = ReadDateComboBoxes(m_day, m_month, m_year);
}

void CLogonDlgV2New::OnAutoLogonClicked()
{
    m_bAutoLogon = m_autoLogonBox.GetCheck();
    // Stored on the click and not on OK, so the choice outlives a cancelled form.
    WriteFlag(kAutoLogonValue, m_bAutoLogon);
}

void CLogonDlgV2New::OnNewsletterClicked()
{
    WriteFlag(kNewsletterValue, m_newsletterBox.GetCheck());
}

} // namespace Zeq::Ng
