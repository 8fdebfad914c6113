/*
 * Lets the user edit a profile: personal fields, a display picture, and a list of phone numbers
 * that can be added, verified, deleted or chosen as caller id. LoadValues copies the public
 * members into the controls and SaveValues reads them back, so steps that reload the dialog save
 * first. The number rows are redrawn by RefreshRows from the shared CPhoneInfoList, which is read
 * and changed under the framework lock. Delete requests and the query for verified numbers answer
 * through callbacks; those arriving on another thread are passed on as window messages, so that
 * controls are touched by the dialog's own thread.
 */
#include "ui/dialogs/EditProfileDlg.h"

#include <sys/stat.h>

#include "client/kernel/PhoneInfoList.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/DisplayPicture.h"
#include "client/stores/language/LanguageNames.h"
#include "desktop/translation/Translator.h"
#include "framework/core/FrameworkLock.h"
#include "platform/Files.h"
#include "protocol/service/SharedEnumNames.h"
#include "ui/app/base/AppTexts.h"
#include "ui/app/base/DateComboBoxes.h"
#include "ui/dialogs/DialogAddPhonenumber.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;
using Synchronization::CFrameworkLock;

namespace {

// SaveValues recognises the chosen gender by comparing its text with strings 200 and 201, so the
// combo box must be filled from these same two ids.
constexpr uint32_t IDS_MALE = 200;
constexpr uint32_t IDS_FEMALE = 201;
constexpr uint32_t IDS_INVALID_EMAIL = 224;
constexpr uint32_t IDS_VERIFIED_OTHER = 745;
constexpr uint32_t IDS_VOIPIN_INFO = 793;
constexpr uint32_t IDS_VERIFIED_MOBILE = 812;
constexpr uint32_t IDS_PRESENTATION_RESTRICTED_TEXT = 885;
constexpr uint32_t IDS_PICTURE_TOO_BIG = 941;
constexpr uint32_t IDS_PICTURE_NO_SIZE = 942;
constexpr uint32_t IDS_PICTURE_NOT_LOGGED_ON = 944;
constexpr uint32_t IDS_NO_CALLER_ID = 998;
constexpr uint32_t IDS_NOT_VERIFIED = 999;
constexpr uint32_t IDS_VERIFIED = 1000;
constexpr uint32_t IDS_VOIPIN = 1001;
constexpr uint32_t IDS_HOME = 1002;
constexpr uint32_t IDS_CALLER_ID_INFO = 1003;
constexpr uint32_t IDS_VERIFY_NEEDED = 1004;
constexpr uint32_t IDS_CALLER_ID_MORE = 1005;
constexpr uint32_t IDS_DELETE_NUMBER = 1006;
constexpr uint32_t IDS_ADD_NUMBER = 1007;
constexpr uint32_t IDS_DELETE_FAILED = 1008;

constexpr UINT kFlagStrip = 1002;
constexpr int kFlagCellWidth = 16;
constexpr int kFlagCellHeight = 11;
constexpr UINT kNotVerifiedPng = 1149;
constexpr UINT kVerifiedPng = 1150;
constexpr UINT kInfoImage = 1011;
constexpr uint16_t kDeleteIcon = 1145;
constexpr uint16_t kAddIcon = 1146;
constexpr int kTipWidth = 250;
constexpr UINT kInfoDelayMs = 100;
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr int kSmallFontPoints = 7;
// Compared with iValue1, which for an own number holds its type. It decides which "verified" tip
// is shown and is passed on when the caller id is set.
constexpr int32_t kTypeMobile = 3;
// This and the next two are values of TPhoneInfo::iKind. For an own number, iValue2 is nonzero
// once the number is verified.
constexpr int32_t kOwnNumber = 1;
constexpr int32_t kVoipIn = 2;
constexpr int32_t kNoCallerId = 3;

// The edit fields with their limits, in the order of m_edits.
struct TField
{
    UINT uiId;
    // Longest text the edit accepts; 0 means that OnInitDialog sets no limit.
    int iLimit;
    // A pointer to member, so one loop can load or save the fields through this->*pValue.
    std::string CEditProfileDlg::*pValue;
};
// The index here is also the index in m_edits, so a new row must go in at the same place in both.
// OnOK relies on entry 1 being the e-mail field.
const TField kFields[] = {
    {1019, 0, &CEditProfileDlg::m_sUserName},
    {1101, 79, &CEditProfileDlg::m_sEmail},
    {1102, 39, &CEditProfileDlg::m_sHomepage},
    {1103, 39, &CEditProfileDlg::m_sState},
    {1104, 39, &CEditProfileDlg::m_sCity},
    {1105, 39, &CEditProfileDlg::m_sAddress},
    {1100, 39, &CEditProfileDlg::m_sFirstName},
    {1566, 19, &CEditProfileDlg::m_sMiddleName},
    {1567, 39, &CEditProfileDlg::m_sLastName},
    {1569, 39, &CEditProfileDlg::m_sCompany},
    {1568, 14, &CEditProfileDlg::m_sZipCode},
};
// Grey small texts: "Day", "Month", "Year" and the two explanations.
constexpr UINT kGreyIds[] = {1591, 1592, 1593, 1616, 1549};
// Captions of the number list, hidden together when the host doesn't allow a custom caller id.
// They fill the first four places of m_boldTexts.
constexpr UINT kHeaderIds[] = {1815, 1816, 1817, 1818};
constexpr UINT kSectionIds[] = {1544, 1545, 32884};

// Makes numbers comparable whether or not they were written with a plus: "+4912" and "4912" both
// give "4912".
std::string WithoutPlus(std::string sNumber)
{
    std::erase(sNumber, '+');
    return sNumber;
}

// An answer of the delete request, copied for the dialog's own thread.
struct TDeletedPayload final : TPayload
{
    std::string sNumber;
};

// The delete/add button of a row: a push button showing a 16 x 16 icon.
class CRowButtonPainter
{
public:
    // Draws the frame and then the icon in its middle, moved by one pixel while pressed. On a 24 x
    // 20 button the icon sits at (4, 2), or at (5, 3) when pressed. A disabled button gets the
    // frame without an icon, which is how a row looks while its deletion runs.
    static void Draw(CWnd& button, HICON hIcon, LPDRAWITEMSTRUCT pItem)
    {
        CDC* pDC = CDC::FromHandle(pItem->hDC);
        RECT rect = pItem->rcItem;
        const bool bPressed = (pItem->itemState & ODS_SELECTED) != 0;
        pDC->DrawFrameControl(&rect, DFC_BUTTON, DFCS_BUTTONPUSH | (bPressed ? DFCS_PUSHED : 0));
        if (hIcon != nullptr && button.IsWindowEnabled()) {
            const int iShift = bPressed ? 1 : 0;
            pDC->DrawIcon((rect.right - rect.left - 16) / 2 + iShift, (rect.bottom - rect.top - 16) / 2 + iShift,
                hIcon);
        }
    }
};

// Set in OnInitDialog and cleared by OnDestroy or the destructor, each time only if it still
// points to that same dialog, so a dialog that ends late can't erase the entry of a newer one.
CEditProfileDlg* g_pRunning = nullptr;

} // namespace

CEditProfileDlg* CEditProfileDlg::GetRunning()
{
    return g_pRunning;
}

CEditProfileDlg::CIconButton::~CIconButton()
{
    SetIcon(nullptr);
}

// The button owns its icon: the previous one is destroyed here and the new handle is kept until
// the next call or the destructor. Callers must therefore hand over an icon of their own, not a
// shared one.
void CEditProfileDlg::CIconButton::SetIcon(HICON hIcon)
{
    if (m_hIcon != nullptr)
        DestroyIcon(m_hIcon);
    m_hIcon = hIcon;
    // The destructor also comes through here, possibly when no window exists any more, so
    // repainting is tied to a valid handle.
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

void CEditProfileDlg::CIconButton::DrawItem(LPDRAWITEMSTRUCT pItem)
{
    CRowButtonPainter::Draw(*this, m_hIcon, pItem);
}

// The ranges include both ends: six Verify buttons, but seven row buttons and seven images, since
// the last row has no Verify. Tip requests are accepted from any id because the tool is identified
// by its window handle. The three ON_MESSAGE entries for picture, refresh and failure run on the
// dialog's thread.
BEGIN_MESSAGE_MAP(CEditProfileDlg, CCaptionDialog)
ON_COMMAND_RANGE(CEditProfileDlg::kFirstVerifyId, CEditProfileDlg::kFirstVerifyId + 5, OnVerify)
ON_COMMAND_RANGE(CEditProfileDlg::kFirstButtonId, CEditProfileDlg::kFirstButtonId + 6, OnRowButton)
ON_COMMAND_RANGE(CEditProfileDlg::kFirstImageId, CEditProfileDlg::kFirstImageId + 6, OnImageClicked)
ON_COMMAND(CEditProfileDlg::kChangePictureId, OnChangePicture)
ON_WM_SETCURSOR()
ON_WM_DESTROY()
{WM_NOTIFY, TTN_NEEDTEXT, 0, 0xFFFFFFFFu, ZD_MAP_CALL(return self.OnToolTipText(reinterpret_cast<NMHDR*>(lParam)))},
ON_MESSAGE(CEditProfileDlg::kChangePictureMsg, OnChangePictureMsg)
ON_MESSAGE(CEditProfileDlg::kRefreshMsg, OnRefreshMsg)
ON_MESSAGE(CEditProfileDlg::kDeleteFailedMsg, OnDeleteFailedMsg)
END_MESSAGE_MAP()

CEditProfileDlg::CEditProfileDlg(CWnd* pParent, IEditProfileHost& host, IPhoneNumberRequests& requests)
    : CCaptionDialog(IDD, pParent)
    , m_host(host)
    , m_requests(requests)
    , m_creatingThread(std::this_thread::get_id())
{
}

// Both requests were given this object as the receiver of their answers, so they are cancelled
// before it goes. A running deletion isn't stopped by OnOK or OnCancel; this is where it ends at
// the latest.
CEditProfileDlg::~CEditProfileDlg()
{
    if (g_pRunning == this)
        g_pRunning = nullptr;
    CancelVerifiedNumbers();
    CFrameworkLock lock;
    if (m_pDeleteRequest != nullptr) {
        m_requests.CancelDelete(m_pDeleteRequest);
        m_pDeleteRequest = nullptr;
    }
}

bool CEditProfileDlg::IsBusy() const
{
    // The delete callbacks can change m_bBusy from another thread while they hold this lock.
    CFrameworkLock lock;
    return m_bBusy;
}

bool CEditProfileDlg::IsWaitingForVerifiedNumbers() const
{
    CFrameworkLock lock;
    return m_pVerifiedTask != nullptr;
}

// Only binds controls to members; the values themselves travel through LoadValues and SaveValues.
void CEditProfileDlg::DoDataExchange(CDataExchange* pDX)
{
    CCaptionDialog::DoDataExchange(pDX);
    for (size_t i = 0; i < m_edits.size(); ++i)
        DDX_Control(pDX, kFields[i].uiId, m_edits[i]);
    DDX_Control(pDX, kCountryId, m_country);
    DDX_Control(pDX, kLanguageId, m_language);
    DDX_Control(pDX, kGenderId, m_gender);
    DDX_Control(pDX, kDayId, m_day);
    DDX_Control(pDX, kMonthId, m_month);
    DDX_Control(pDX, kYearId, m_year);
    DDX_Control(pDX, kPictureId, m_picture);
    DDX_Control(pDX, kInfoIconId, m_infoIcon);
    for (int i = 0; i < kRows; ++i) {
        const auto uiRow = static_cast<size_t>(i);
        DDX_Control(pDX, kFirstImageId + UINT(i), m_images[uiRow]);
        DDX_Control(pDX, kFirstButtonId + UINT(i), m_buttons[uiRow]);
        DDX_Control(pDX, kFirstRadioId + UINT(i), m_radios[uiRow]);
    }
    for (size_t i = 0; i < std::size(kGreyIds); ++i)
        DDX_Control(pDX, kGreyIds[i], m_greyTexts[i]);
    // One running index spans three id lists: the headers take places 0 to 3, the add labels
    // follow, and the section titles come last. m_boldTexts must have room for the sum of the
    // three.
    size_t uiBold = 0;
    for (const UINT uiId : kHeaderIds)
        DDX_Control(pDX, uiId, m_boldTexts[uiBold++]);
    for (const UINT uiId : kAddLabelIds)
        DDX_Control(pDX, uiId, m_boldTexts[uiBold++]);
    for (const UINT uiId : kSectionIds)
        DDX_Control(pDX, uiId, m_boldTexts[uiBold++]);
}

// The pointer is dropped with the window, as the dialog object may live on after it.
void CEditProfileDlg::OnDestroy()
{
    if (g_pRunning == this)
        g_pRunning = nullptr;
    CCaptionDialog::OnDestroy();
}

// The order matters: the base class binds the controls, then the lists are filled, and only then
// can LoadValues select entries in them. The query for verified numbers comes last, when the rows
// it will update are ready.
bool CEditProfileDlg::OnInitDialog()
{
    CCaptionDialog::OnInitDialog();
    if (OnCreatingThread())
        g_pRunning = this;
    GetTranslator().TranslateWindow(this, false);
    FillDateComboBoxes(m_day, m_month, m_year, m_birthDate);
    for (CStaticAdvanced& text : m_greyTexts)
        text.SetTextColor(kGrey).SetFontSize(kSmallFontPoints);
    for (CStaticAdvanced& text : m_boldTexts)
        text.SetFontBold(true);

    m_tips.Create(this);
    m_tips.SetMaxTipWidth(kTipWidth);
    // The tips are registered as text requests because a row's meaning changes with the list;
    // GetToolTipText works out the wording when a tip is about to show. The last row has no Verify
    // button, hence the check.
    for (int i = 0; i < kRows; ++i) {
        m_tips.AddTextRequestTool(&m_images[static_cast<size_t>(i)]);
        m_tips.AddTextRequestTool(&m_buttons[static_cast<size_t>(i)]);
        m_tips.AddTextRequestTool(GetDlgItem(kFirstNumberId + UINT(i)));
        if (i < kRows - 1)
            m_tips.AddTextRequestTool(GetDlgItem(kFirstVerifyId + UINT(i)));
    }
    m_tips.Activate(true);
    m_info.Create(this);
    m_info.SetCloseAlways(true);

    // LoadValues selects by position and expects blank at 0, female at 1 and male at 2.
    m_gender.AddString("");
    m_gender.AddString(LoadTranslatedString(IDS_FEMALE));
    m_gender.AddString(LoadTranslatedString(IDS_MALE));
    CGdiImage strip;
    strip.LoadFromResource(kFlagStrip, "PNG");
    m_country.FillCountries(strip, kFlagCellWidth, kFlagCellHeight, false, false, "");
    // The blank entry carries code 0, which stands for no language chosen.
    m_language.SetItemData(m_language.AddString(" "), 0);
    for (uint32_t uiCode = 0; uiCode < 0xFFFF; ++uiCode) {
        // Each entry stores its language code as item data at the index AddString returned, so
        // loading and saving don't depend on the position in the list.
        if (IsKnownLanguage(uiCode))
            m_language.SetItemData(m_language.AddString(GetLanguageName(uiCode, "Unknown")), uiCode);
    }

    for (size_t i = 0; i < m_edits.size(); ++i) {
        if (kFields[i].iLimit > 0)
            m_edits[i].LimitText(kFields[i].iLimit);
    }
    GetDlgItem(kPictureCaptionId)->ShowWindow(SW_SHOW);
    GetDlgItem(kChangePictureId)->ShowWindow(SW_SHOW);
    m_picture.ShowWindow(SW_SHOW);

    // Kept in a member because RefreshRows asks for it too: without this permission it leaves the
    // rows hidden, and the captions, the info icon and the explanation are hidden here to match.
    m_bCustomCallerId = m_host.GetAllowCustomCallerId();
    if (m_bCustomCallerId) {
        m_infoIcon.LoadFromResource(kInfoImage, "PNG");
        m_infoIcon.ShowWindow(SW_SHOW);
    } else {
        for (const UINT uiId : kHeaderIds)
            GetDlgItem(uiId)->ShowWindow(SW_HIDE);
        GetDlgItem(kInfoIconId)->ShowWindow(SW_HIDE);
        GetDlgItem(kExplanationId)->ShowWindow(SW_HIDE);
    }
    LoadValues(true);
    if (m_bCustomCallerId) {
        // The lock covers the call and the storing of the task. An answer from another thread,
        // which arrives with the lock held, thus can't clear m_pVerifiedTask before it has been
        // set. If nothing was started, the pointer is reset so that IsWaitingForVerifiedNumbers is
        // false.
        CFrameworkLock lock;
        if (!m_host.StartGetVerifiedNumbers(m_sUserName, this, m_pVerifiedTask))
            m_pVerifiedTask = nullptr;
    }
    return true;
}

// Reads the controls into the members. With bRows the rows are first redrawn from the list, so
// that the radio buttons are read against its current entries; RefreshRows leaves their check
// marks alone. Callers about to add or delete a number pass false and keep the rows as they stand.
void CEditProfileDlg::SaveValues(bool bRows)
{
    if (bRows)
        RefreshRows();
    for (size_t i = 0; i < m_edits.size(); ++i)
        this->*kFields[i].pValue = m_edits[i].GetWindowText();
    m_eCountry = m_country.GetSelectedCountry();
    m_birthDate = ReadDateComboBoxes(m_day, m_month, m_year);
    // With nothing selected the text stays empty and the gender becomes 0. Otherwise the text
    // decides: male gives 1, female gives 2.
    std::string sGender;
    if (m_gender.GetCurSel() >= 0)
        m_gender.GetLBText(m_gender.GetCurSel(), sGender);
    m_iGender = sGender == LoadTranslatedString(IDS_MALE) ? 1 : sGender == LoadTranslatedString(IDS_FEMALE) ? 2 : 0;
    const int iLanguage = m_language.GetCurSel();
    m_uiLanguage = iLanguage >= 0 ? static_cast<uint32_t>(m_language.GetItemData(iLanguage)) : 0;
    // A radio button in a hidden row may still be checked from earlier, so only visible ones
    // count. The row stays -1 if none is checked.
    m_iCallerIdRow = -1;
    for (int i = 0; i < kRows; ++i) {
        const CButton& radio = m_radios[static_cast<size_t>(i)];
        if (radio.IsWindowVisible() && radio.GetCheck() == BST_CHECKED)
            m_iCallerIdRow = i;
    }
    // Stays empty if no row is chosen, which MarkAndChoose later reads as a withheld caller id.
    m_sCallerId.clear();
    CFrameworkLock lock;
    const auto& elements = CPhoneInfoList::GetInstance().elements;
    // The list may have become shorter than the rows on screen, so the row number is checked
    // before it is used as an index.
    if (m_iCallerIdRow >= 0 && static_cast<size_t>(m_iCallerIdRow) < elements.size()) {
        m_sCallerId = elements[static_cast<size_t>(m_iCallerIdRow)].sNumber;
        m_iCallerIdKind = elements[static_cast<size_t>(m_iCallerIdRow)].iKind;
    }
}

// Writes the members into the controls and overwrites whatever was typed, so anything worth
// keeping must have gone through SaveValues before. With bRows the number rows are redrawn as
// well; otherwise just the list marks and the chosen row are brought up to date.
void CEditProfileDlg::LoadValues(bool bRows)
{
    // The stored values and the list positions are crossed: 1 (male) is entry 2 and 2 (female) is
    // entry 1. Any other value selects the blank entry.
    m_gender.SetCurSel(m_iGender == 1 ? 2 : m_iGender == 2 ? 1 : 0);
    if (m_country.SelectCountry(m_eCountry) < 0)
        m_country.SetCurSel(-1);
    // The first entry is the fallback: a code that isn't in the list leaves it selected.
    m_language.SetCurSel(0);
    for (int i = 0; i < m_language.GetCount(); ++i) {
        if (m_language.GetItemData(i) == m_uiLanguage)
            m_language.SetCurSel(i);
    }
    ShowPicture(GetPicturePath(m_sDisplayPicture));
    if (bRows) {
        SyncRows();
    } else {
        MarkAndChoose();
    }
    for (size_t i = 0; i < m_edits.size(); ++i)
        m_edits[i].SetWindowText(this->*kFields[i].pValue);
    FillDateComboBoxes(m_day, m_month, m_year, m_birthDate);
    // SyncRows has already done this when bRows is true; for false, it is what brings the radio
    // buttons in line with the row MarkAndChoose picked.
    CheckCallerIdRadio();
}

// Applies the numbers verified so far to the shared list and then looks for the row that matches
// m_sCallerId. The marks come first because an own number can be chosen only once it is verified.
void CEditProfileDlg::MarkAndChoose()
{
    CFrameworkLock lock;
    CPhoneInfoList& list = CPhoneInfoList::GetInstance();
    // m_verifiedNumbers remembers what was learnt while the dialog is open, so an entry that lacks
    // its mark gets it here.
    for (const std::string& sVerified : m_verifiedNumbers)
        list.SetVerified(sVerified, true);
    // An empty caller id and the translated "restricted" text both mean that no number is shown;
    // the row is then found by its kind instead of its number.
    const bool bWithheld = m_sCallerId.empty() || m_sCallerId == LoadTranslatedString(IDS_PRESENTATION_RESTRICTED_TEXT);
    int iChosen = -1;
    for (size_t i = 0; i < list.elements.size(); ++i) {
        const CPhoneInfoList::TPhoneInfo& info = list.elements[i];
        if (bWithheld ? info.iKind == kNoCallerId : info.sNumber == m_sCallerId)
            iChosen = static_cast<int>(i);
    }
    if (iChosen >= 0) {
        const CPhoneInfoList::TPhoneInfo& info = list.elements[static_cast<size_t>(iChosen)];
        // An own number with iValue2 == 0 is passed over, and so is a search without a match. In
        // both cases m_iCallerIdRow and m_iCallerIdKind keep their former values.
        if (info.iKind != kOwnNumber || info.iValue2 != 0) {
            m_iCallerIdRow = iChosen;
            m_iCallerIdKind = info.iKind;
        }
    }
}

// RefreshRows draws from the verified marks and the radio buttons follow m_iCallerIdRow, so
// MarkAndChoose has to run before both.
void CEditProfileDlg::SyncRows()
{
    MarkAndChoose();
    RefreshRows();
    CheckCallerIdRadio();
}

// Sets each radio button, so at most one ends up checked; with m_iCallerIdRow at -1 none is.
void CEditProfileDlg::CheckCallerIdRadio()
{
    for (int i = 0; i < kRows; ++i)
        m_radios[static_cast<size_t>(i)].SetCheck(i == m_iCallerIdRow ? BST_CHECKED : BST_UNCHECKED);
}

// Gives the visible rows as one line of text. A chosen number "+4912" followed by the add row
// gives "+4912 (x) | +". The number comes from m_asRowNumbers where possible, because the label on
// screen may be shortened.
std::string CEditProfileDlg::DescribeRows() const
{
    std::string sRows;
    for (int i = 0; i < kRows; ++i) {
        const UINT r = UINT(i);
        std::string sRow;
        if (GetDlgItem(kFirstNumberId + r)->IsWindowVisible())
            sRow = m_asRowNumbers[static_cast<size_t>(i)].empty() ? GetDlgItemText(kFirstNumberId + r)
                                                                  : m_asRowNumbers[static_cast<size_t>(i)];
        if (GetDlgItem(kAddLabelIds[static_cast<size_t>(i)])->IsWindowVisible())
            sRow = "+";
        if (i < kRows - 1 && GetDlgItem(kFirstVerifyId + r)->IsWindowVisible())
            sRow += " [verify]";
        const CButton& radio = m_radios[static_cast<size_t>(i)];
        if (radio.IsWindowVisible() && radio.GetCheck() == BST_CHECKED)
            sRow += " (x)";
        if (!sRow.empty())
            sRows += (sRows.empty() ? "" : " | ") + sRow;
    }
    return sRows;
}

void CEditProfileDlg::ShowRowPart(UINT uiId, bool bShow)
{
    if (CWnd* pPart = GetDlgItem(uiId))
        pPart->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

// Hides the parts of all rows first and then shows what each list entry needs, so nothing is left
// over from a longer list or another kind of entry. It touches neither the radio check marks nor
// m_iCallerIdRow; callers that change the choice call CheckCallerIdRadio afterwards.
void CEditProfileDlg::RefreshRows()
{
    for (int i = 0; i < kRows; ++i) {
        const auto uiRow = static_cast<size_t>(i);
        const UINT r = UINT(i);
        for (const UINT uiId : {kFirstTypeId + r, kFirstNumberId + r, kFirstRadioId + r, kFirstImageId + r,
                 kFirstStatusTextId + r, kFirstVerifyId + r, kFirstButtonId + r, kAddLabelIds[uiRow]}) {
            // Row 6 has no type, status text or Verify; their ids belong to others.
            const bool bOwnPart = i < kRows - 1
                || (uiId != kFirstTypeId + r && uiId != kFirstStatusTextId + r && uiId != kFirstVerifyId + r);
            if (bOwnPart)
                ShowRowPart(uiId, false);
        }
        if (i < kRows - 1) {
            SetDlgItemText(kFirstTypeId + r, LoadTranslatedString(IDS_HOME));
            SetDlgItemText(kFirstStatusTextId + r, LoadTranslatedString(IDS_NOT_VERIFIED));
        }
        SetDlgItemText(kFirstNumberId + r, LoadTranslatedString(IDS_NO_CALLER_ID));
        m_aeImageKinds[uiRow] = kNoImage;
        m_asRowNumbers[uiRow].clear();
    }
    // Works on a copy, so the lock taken here isn't kept during the many window calls below.
    std::vector<CPhoneInfoList::TPhoneInfo> elements;
    {
        CFrameworkLock lock;
        elements = CPhoneInfoList::GetInstance().elements;
    }
    // With no entries, or without permission for a custom caller id, the rows stay hidden,
    // including the one that offers to add a number.
    if (elements.empty() || !m_bCustomCallerId)
        return;
    int iOwn = 0;
    size_t uiShown = 0;
    // uiShown ends as the index of the first free row: three entries fill rows 0 to 2 and leave 3.
    // Entries beyond kRows aren't shown.
    for (size_t uiRow = 0; uiRow < elements.size() && uiRow < size_t(kRows); ++uiRow, ++uiShown) {
        const CPhoneInfoList::TPhoneInfo& info = elements[uiRow];
        const UINT r = UINT(uiRow);
        CGdiImageCtrl& image = m_images[uiRow];
        ShowRowPart(kFirstNumberId + r, true);
        ShowRowPart(kFirstRadioId + r, true);
        ShowRowPart(kFirstImageId + r, true);
        // An earlier pass may have disabled this radio button for an unverified number or made the
        // image clickable, so both are reset before the kind decides.
        GetDlgItem(kFirstRadioId + r)->EnableWindow(true);
        image.SetClickable(false);
        // Holds the full number even where the label below is cut short.
        m_asRowNumbers[uiRow] = info.sNumber;
        if (info.iKind == kOwnNumber) {
            ++iOwn;
            const std::string sType = info.iValue1 == 0 ? "-" : Messaging::Catalogue::PhoneNrTypeName(static_cast<CVoipSignalingMessageV2::EPhoneNrType>(info.iValue1));
            SetDlgItemText(kFirstTypeId + r, sType);
            ShowRowPart(kFirstTypeId + r, true);
            // A longer number is cut to kShownNumberLength characters plus "..."; GetToolTipText
            // then offers the whole number as a tip.
            SetDlgItemText(kFirstNumberId + r, info.sNumber.size() > kShownNumberLength
                    ? info.sNumber.substr(0, kShownNumberLength) + "..."
                    : info.sNumber);
            ShowRowPart(kFirstStatusTextId + r, true);
            m_buttons[uiRow].SetIcon(LoadIconResource(kDeleteIcon));
            // Undoes the disabling in OnRowButton, so redrawing the rows is enough to make
            // deletion possible again.
            m_buttons[uiRow].EnableWindow(true);
            ShowRowPart(kFirstButtonId + r, true);
            const bool bVerified = info.iValue2 != 0;
            SetDlgItemText(kFirstStatusTextId + r, LoadTranslatedString(bVerified ? IDS_VERIFIED : IDS_NOT_VERIFIED));
            image.LoadFromResource(bVerified ? kVerifiedPng : kNotVerifiedPng, "PNG");
            m_aeImageKinds[uiRow] = bVerified ? kVerifiedImage : kNotVerifiedImage;
            // Verify and the radio button are opposites: an unverified number offers verification
            // and can't be chosen, a verified one can be chosen and has no Verify button.
            ShowRowPart(kFirstVerifyId + r, !bVerified);
            GetDlgItem(kFirstRadioId + r)->EnableWindow(bVerified);
        } else if (info.iKind == kVoipIn) {
            // No row button is shown for this kind, so it can't be deleted here. Its image is
            // clickable and opens information through the host.
            SetDlgItemText(kFirstTypeId + r, LoadTranslatedString(IDS_VOIPIN));
            ShowRowPart(kFirstTypeId + r, true);
            SetDlgItemText(kFirstNumberId + r, info.sNumber);
            image.LoadFromResource(kInfoImage, "PNG");
            image.SetClickable(true);
            m_aeImageKinds[uiRow] = kVoipInInfo;
        } else {
            // The remaining kind stands for withholding the number. It shows a fixed text instead
            // of info.sNumber and has neither a type nor a button.
            SetDlgItemText(kFirstNumberId + r, LoadTranslatedString(IDS_NO_CALLER_ID));
            image.LoadFromResource(kInfoImage, "PNG");
            image.SetClickable(true);
            m_aeImageKinds[uiRow] = kCallerIdInfo;
        }
    }
    // Five own numbers at most: the row below the list offers to add one.
    if (iOwn <= 4 && uiShown < size_t(kRows)) {
        // The add row uses the same button as a delete row, with another icon. OnRowButton tells
        // the two apart by the index, which here lies just past the end of the list.
        ShowRowPart(kAddLabelIds[uiShown], true);
        m_buttons[uiShown].SetIcon(LoadIconResource(kAddIcon));
        m_buttons[uiShown].EnableWindow(true);
        ShowRowPart(kFirstButtonId + UINT(uiShown), true);
    }
}

// Finds the control's group by its id range and the list entry by its offset within that range. An
// empty result means there is nothing to say, for example for a number shown in full.
std::string CEditProfileDlg::GetToolTipText(UINT uiId) const
{
    std::vector<CPhoneInfoList::TPhoneInfo> elements;
    {
        CFrameworkLock lock;
        elements = CPhoneInfoList::GetInstance().elements;
    }
    const auto entry = [&](UINT uiFirst) -> const CPhoneInfoList::TPhoneInfo* {
        // The callers have checked the range, so this unsigned subtraction can't wrap. A row past
        // the end of the list gives null.
        const size_t uiRow = uiId - uiFirst;
        return uiRow < elements.size() ? &elements[uiRow] : nullptr;
    };
    if (uiId >= kFirstNumberId && uiId < kFirstNumberId + kRows) {
        const auto* pInfo = entry(kFirstNumberId);
        if (pInfo != nullptr && pInfo->iKind == kOwnNumber && pInfo->sNumber.size() > kShownNumberLength)
            return pInfo->sNumber;
    } else if (uiId >= kFirstVerifyId && uiId < kFirstVerifyId + kRows - 1) {
        const auto* pInfo = entry(kFirstVerifyId);
        if (pInfo != nullptr && pInfo->iKind == kOwnNumber && pInfo->iValue2 == 0)
            return LoadTranslatedString(IDS_VERIFY_NEEDED);
    } else if (uiId >= kFirstButtonId && uiId < kFirstButtonId + kRows) {
        const auto* pInfo = entry(kFirstButtonId);
        // No entry behind a row button means it is the one for adding a number.
        if (pInfo == nullptr)
            return LoadTranslatedString(IDS_ADD_NUMBER);
        if (pInfo->iKind == kOwnNumber)
            return LoadTranslatedString(IDS_DELETE_NUMBER);
    } else if (uiId >= kFirstImageId && uiId < kFirstImageId + kRows) {
        const auto* pInfo = entry(kFirstImageId);
        if (pInfo == nullptr)
            return {};
        if (pInfo->iKind == kVoipIn)
            return LoadTranslatedString(IDS_VOIPIN_INFO);
        if (pInfo->iKind == kNoCallerId)
            return LoadTranslatedString(IDS_CALLER_ID_MORE);
        if (pInfo->iValue2 == 0)
            return LoadTranslatedString(IDS_VERIFY_NEEDED);
        return LoadTranslatedString(pInfo->iValue1 == kTypeMobile ? IDS_VERIFIED_MOBILE : IDS_VERIFIED_OTHER);
    }
    return {};
}

LRESULT CEditProfileDlg::OnToolTipText(NMHDR* pHeader)
{
    auto* pInfo = reinterpret_cast<NMTTDISPINFO*>(pHeader);
    // For these tools idFrom holds a window handle, not a control id, so the id has to be asked of
    // the window.
    CWnd* pTool = CWnd::FromHandle(static_cast<HWND>(pHeader->idFrom));
    // The tip structure receives just a pointer, so the text is kept in a member that outlives
    // this handler.
    m_sTipText = pTool != nullptr ? GetToolTipText(pTool->GetDlgCtrlID()) : std::string();
    pInfo->lpszText = m_sTipText.c_str();
    return 0;
}

// Goes by the image kind RefreshRows stored for the row. The "verified" and "not verified" images
// do nothing when clicked.
void CEditProfileDlg::OnImageClicked(UINT uiId)
{
    const size_t uiRow = uiId - kFirstImageId;
    if (m_aeImageKinds[uiRow] == kVoipInInfo) {
        m_host.OpenVoipInInformation();
    } else if (m_aeImageKinds[uiRow] == kCallerIdInfo) {
        m_images[uiRow].SetFocus();
        m_info.ShowFormattedAt(uiId, kInfoDelayMs, "%s", LoadTranslatedString(IDS_CALLER_ID_INFO).c_str());
    }
}

void CEditProfileDlg::OnVerify(UINT uiId)
{
    // A successful verification ends in LoadValues, which rewrites the edits; without saving
    // first, text typed so far would be lost.
    SaveValues(true);
    const size_t uiRow = uiId - kFirstVerifyId;
    CPhoneInfoList::TPhoneInfo info;
    {
        CFrameworkLock lock;
        const auto& elements = CPhoneInfoList::GetInstance().elements;
        // The list is shared and may have changed since the row was drawn, so the entry is checked
        // again before use.
        if (uiRow >= elements.size() || elements[uiRow].iKind != kOwnNumber)
            return;
        // Copied out so that the wizard runs after this lock is released.
        info = elements[uiRow];
    }
    RunVerification(static_cast<int>(uiRow), info.sNumber, info.iValue1);
}

// Changes nothing unless the wizard succeeds. After that the number is marked as verified in the
// list and made the caller id, and the dialog is reloaded. The mark must be set before LoadValues,
// since MarkAndChoose would refuse an unverified number.
void CEditProfileDlg::RunVerification(int iRow, const std::string& sNumber, int32_t iType)
{
    if (!m_host.RunVerifyNumberWizard(m_sUserName, sNumber))
        return;
    {
        CFrameworkLock lock;
        CPhoneInfoList::GetInstance().SetCallerId(sNumber);
        CPhoneInfoList::GetInstance().SetVerified(sNumber, true);
        m_verifiedNumbers.push_back(sNumber);
    }
    m_host.SetCallerId(sNumber, iType == kTypeMobile);
    // Read back from the host rather than taken from sNumber. If this text matches no list entry,
    // MarkAndChoose finds nothing and the iRow set below stands.
    m_sCallerId = m_host.GetCallerIdForCalls();
    m_iCallerIdKind = kOwnNumber;
    m_iCallerIdRow = iRow;
    LoadValues(true);
}

// Serves both uses of the row button. With two entries, buttons 0 and 1 belong to the entries and
// button 2, past the end, adds a number.
void CEditProfileDlg::OnRowButton(UINT uiId)
{
    const size_t uiRow = uiId - kFirstButtonId;
    size_t uiCount = 0;
    CPhoneInfoList::TPhoneInfo info;
    {
        CFrameworkLock lock;
        const auto& elements = CPhoneInfoList::GetInstance().elements;
        uiCount = elements.size();
        if (uiRow < uiCount)
            info = elements[uiRow];
    }
    if (uiRow >= uiCount) {
        AddNumber();
        return;
    }
    if (info.iKind != kOwnNumber)
        return;
    // The radio choice stays what the user made it while the row goes.
    SaveValues(false);
    // Prevents a second click on the same row while the request runs. RefreshRows enables the
    // button again after success or failure.
    m_buttons[uiRow].EnableWindow(false);
    bool bStarted = false;
    {
        CFrameworkLock lock;
        // There is one delete request at a time: a new one replaces the old, and since the
        // callbacks compare pointers, a late answer to the old one is ignored.
        if (m_pDeleteRequest != nullptr)
            m_requests.CancelDelete(m_pDeleteRequest);
        m_pDeleteRequest = nullptr;
        // Started under the lock so that an answer from another thread can't be compared with
        // m_pDeleteRequest before it is stored.
        bStarted = m_requests.StartDelete(this, m_pDeleteRequest, m_requests.GetUserName(), info.sNumber);
        if (!bStarted)
            m_pDeleteRequest = nullptr;
        // Turns on the busy cursor in OnSetCursor until one of the two callbacks clears it.
        m_bBusy = bStarted;
    }
    // The message box waits for the user, so it opens after the lock is released.
    if (!bStarted)
        ShowDeleteFailure();
}

// Gets a number from m_pAddRunner if one is set, otherwise from the built-in dialog, and goes
// straight on to verification if that number is already listed as unverified.
void CEditProfileDlg::AddNumber()
{
    // Needed because a verification at the end reloads the edits from the members.
    SaveValues(false);
    std::string sResult;
    INT_PTR iResult = IDCANCEL;
    if (m_pAddRunner != nullptr) {
        iResult = m_pAddRunner->Run(this, m_eCountry, sResult);
    } else {
        CDialogAddPhonenumber dialog(this, m_requests);
        dialog.m_eCountry = m_eCountry;
        iResult = dialog.DoModal();
        sResult = dialog.m_sResult;
    }
    if (iResult != IDOK)
        return;
    // Leading zeros are dropped before the search: "004912" becomes "4912", and a result of
    // nothing but zeros becomes empty.
    const size_t uiStart = sResult.find_first_not_of('0');
    const std::string sNumber = uiStart == std::string::npos ? std::string() : sResult.substr(uiStart);
    RefreshRows();
    int iRow = -1;
    CPhoneInfoList::TPhoneInfo info;
    {
        CFrameworkLock lock;
        const CPhoneInfoList& list = CPhoneInfoList::GetInstance();
        // A list with fewer than two entries isn't searched; the result is then the same as for a
        // number not found.
        iRow = list.elements.size() > 1 ? list.Find(sNumber) : -1;
        if (iRow >= 0)
            info = list.elements[static_cast<size_t>(iRow)];
    }
    // The number is listed only once the profile came back from the server.
    if (iRow >= 0 && info.iKind == kOwnNumber && info.iValue2 == 0)
        RunVerification(iRow, info.sNumber, info.iValue1);
}

// An answer to a request that was replaced or cancelled no longer matches m_pDeleteRequest and is
// dropped. On another thread the number travels in a payload to OnRefreshMsg; on the dialog's own
// thread it is applied at once.
void CEditProfileDlg::OnDeleted(CDeletePhoneNumberRequest* pRequest, int32_t, const std::string& sNumber)
{
    // Called with the framework lock held.
    if (pRequest != m_pDeleteRequest)
        return;
    m_pDeleteRequest = nullptr;
    m_bBusy = false;
    if (!OnCreatingThread()) {
        auto pPayload = std::make_unique<TDeletedPayload>();
        pPayload->sNumber = sNumber;
        Platform::SendNotifyMessage(m_hWnd, kRefreshMsg, 0, 0, std::move(pPayload));
        return;
    }
    ApplyDeleted(sNumber);
}

// Passes the result on as OnDeleted does, but without a payload, since the error message doesn't
// name the number.
void CEditProfileDlg::OnFailed(CDeletePhoneNumberRequest* pRequest, int32_t, const std::string&)
{
    if (pRequest != m_pDeleteRequest)
        return;
    m_pDeleteRequest = nullptr;
    m_bBusy = false;
    if (!OnCreatingThread()) {
        Platform::SendNotifyMessage(m_hWnd, kDeleteFailedMsg, 0, 0);
        return;
    }
    ShowDeleteFailure();
}

// Serves two senders: a message with a deletion payload comes from OnDeleted, one without comes
// from OnVerifiedNumbers and just brings the rows up to date.
LRESULT CEditProfileDlg::OnRefreshMsg(WPARAM, LPARAM)
{
    const TPayloadPtr pPayload = std::move(GetPayload());
    if (const auto* pDeleted = dynamic_cast<const TDeletedPayload*>(pPayload.get()))
        ApplyDeleted(pDeleted->sNumber);
    else
        SyncRows();
    return 0;
}

LRESULT CEditProfileDlg::OnDeleteFailedMsg(WPARAM, LPARAM)
{
    ShowDeleteFailure();
    return 0;
}

// Removes the number from the shared list, then finds a new caller id if the deleted number was in
// use, or else finds the row to which the present choice has moved.
void CEditProfileDlg::ApplyDeleted(const std::string& sNumber)
{
    const std::string sDeleted = WithoutPlus(sNumber);
    {
        CFrameworkLock lock;
        CPhoneInfoList& list = CPhoneInfoList::GetInstance();
        // Runs backwards because RemoveAt shifts the later entries down; going forwards would skip
        // the one after each removal.
        for (int i = static_cast<int>(list.elements.size()) - 1; i >= 0; --i) {
            if (WithoutPlus(list.elements[static_cast<size_t>(i)].sNumber) == sDeleted)
                list.RemoveAt(i);
        }
        // The number counts as in use if either the list or this dialog has it as caller id. The
        // kind is checked because m_sCallerId can also hold the "restricted" text instead of a
        // number.
        const bool bWasCallerId
            = WithoutPlus(list.sCallerId) == sDeleted || (m_iCallerIdKind == kOwnNumber && WithoutPlus(m_sCallerId) == sDeleted);
        if (bWasCallerId && !list.elements.empty()) {
            // A first entry of kind kVoipIn becomes the new caller id. Otherwise the number is
            // withheld, and this relies on that entry being last: if A is deleted from {A, B,
            // withheld}, {B, withheld} remains and row 1 is chosen.
            if (list.elements.front().iKind == kVoipIn) {
                m_sCallerId = list.elements.front().sNumber;
                m_iCallerIdRow = 0;
                m_iCallerIdKind = kVoipIn;
            } else {
                m_sCallerId = LoadTranslatedString(IDS_PRESENTATION_RESTRICTED_TEXT);
                m_iCallerIdRow = static_cast<int>(list.elements.size()) - 1;
                m_iCallerIdKind = kNoCallerId;
            }
            list.SetCallerId(m_sCallerId);
        } else if (!bWasCallerId) {
            // The rows below the deleted one moved up.
            const int iRow = list.Find(m_sCallerId);
            // If B was chosen in row 1 and A in row 0 is deleted, Find gives 0 for B. A withheld
            // caller id has no number to search for, so its row is again taken as the last one.
            if (m_iCallerIdKind != kNoCallerId && iRow >= 0)
                m_iCallerIdRow = iRow;
            else if (m_iCallerIdKind == kNoCallerId)
                m_iCallerIdRow = static_cast<int>(list.elements.size()) - 1;
        }
    }
    RefreshRows();
    CheckCallerIdRadio();
}

void CEditProfileDlg::ShowDeleteFailure()
{
    AppMessageBox(this, LoadTranslatedString(IDS_DELETE_FAILED), nullptr, MB_ICONERROR);
    // Also enables the delete button again, which OnRowButton had disabled.
    RefreshRows();
}

// Returning true tells Windows that the cursor has been set; otherwise the default handling would
// replace the busy cursor at once.
bool CEditProfileDlg::OnSetCursor(CWnd*, UINT, UINT)
{
    if (!IsBusy())
        return Default() != 0;
    SetCursor(LoadSystemCursor(IDC_APPSTARTING));
    return true;
}

LRESULT CEditProfileDlg::OnChangePictureMsg(WPARAM, LPARAM)
{
    OnChangePicture();
    return 0;
}

// The steps that can fail come first: login, opening the file and its size. Until these have
// passed neither the host nor the dialog is changed, so the old picture stays after an error.
void CEditProfileDlg::OnChangePicture()
{
    std::string sName;
    if (!m_host.ChooseDisplayPicture(m_host.GetMyDisplayPicture(), sName))
        return;
    if (!m_host.IsLoggedOn()) {
        AppMessageBox(this, LoadTranslatedString(IDS_PICTURE_NOT_LOGGED_ON), nullptr, MB_ICONERROR);
        return;
    }
    const std::string sPath = GetPicturePath(sName);
    std::string sError;
    // A name that GetPicturePath rejects gives an empty path and so a closed descriptor, which
    // leads to the same message as a file that can't be opened.
    CFileDescriptor file = sPath.empty() ? CFileDescriptor() : OpenFile(sPath, EOpenMode::Read, sError);
    struct stat status {};
    if (!file.IsOpen() || fstat(file.Get(), &status) != 0) {
        AppMessageBox(this, LoadTranslatedString(IDS_PICTURE_NO_SIZE), nullptr, MB_ICONERROR);
        return;
    }
    file.Close();
    // The limit itself is already too big: a file of exactly kMaxPictureBytes is refused. The
    // message gives the limit in units of 1024 bytes.
    if (static_cast<uint64_t>(status.st_size) >= kMaxPictureBytes) {
        // Neither shown nor announced: the service would refuse it.
        AppMessageBox(this, FormatTranslatedString(IDS_PICTURE_TOO_BIG, int(kMaxPictureBytes / 1024)), nullptr,
            MB_ICONERROR);
        return;
    }
    m_host.SetMyDisplayPicture(sName);
    m_sDisplayPicture = sName;
    uint32_t uiSum = 0;
    // For an empty file, or if the sum can't be computed, no checksum is sent, but the picture is
    // still set and shown.
    if (status.st_size > 0 && ComputeFileByteSum(sPath, uiSum))
        m_host.SendDisplayPictureChecksum(static_cast<int32_t>(uiSum));
    ShowPicture(sPath);
}

// Builds folder, "/" and name with ".png" added, so "cat" in folder "/p" gives "/p/cat.png". The
// result is empty if there is no name, if the name isn't plain or if the host gives no folder;
// callers treat this as no picture.
std::string CEditProfileDlg::GetPicturePath(const std::string& sName) const
{
    if (sName.empty() || !IsPlainName(sName + ".png"))
        return {};
    const std::string sFolder = m_host.GetOwnPictureFolder(m_sUserName);
    return sFolder.empty() ? std::string() : sFolder + "/" + sName + ".png";
}

// A missing or unreadable picture clears the control, so the previous one doesn't stay on screen.
void CEditProfileDlg::ShowPicture(const std::string& sPath)
{
    if (sPath.empty() || !m_picture.LoadFromFile(sPath))
        m_picture.Clear();
}

// Testing, cancelling and clearing happen under one lock, because an answer on another thread
// clears the same pointer while holding it. Calling this again does no harm, so OnOK, OnCancel and
// the destructor can all use it.
void CEditProfileDlg::CancelVerifiedNumbers()
{
    CFrameworkLock lock;
    if (m_pVerifiedTask != nullptr) {
        m_pVerifiedTask->Cancel();
        m_pVerifiedTask = nullptr;
    }
}

void CEditProfileDlg::OnOK()
{
    SaveValues(true);
    // With an invalid address the dialog stays open with the e-mail text selected. The members
    // already hold the new values by then, and the query for verified numbers goes on.
    if (!IsValidEmailAddress(m_sEmail)) {
        AppMessageBox(this, LoadTranslatedString(IDS_INVALID_EMAIL), nullptr, MB_OK);
        m_edits[1].SetFocus();
        m_edits[1].SetSel(0, -1);
        return;
    }
    CancelVerifiedNumbers();
    CCaptionDialog::OnOK();
}

// Doesn't read the controls, but the members may still differ from their first values, since
// verifying, adding and deleting save into them along the way.
void CEditProfileDlg::OnCancel()
{
    CancelVerifiedNumbers();
    CCaptionDialog::OnCancel();
}

// Marks the numbers in the shared list and also remembers them, so that MarkAndChoose can mark
// them again later. On another thread the redraw is left to OnRefreshMsg, which also chooses the
// caller id row anew; on the dialog's own thread the rows are just redrawn.
void CEditProfileDlg::OnVerifiedNumbers(const std::vector<std::string>& numbers)
{
    // Called with the framework lock held.
    m_pVerifiedTask = nullptr;
    CPhoneInfoList& list = CPhoneInfoList::GetInstance();
    for (const std::string& sNumber : numbers) {
        m_verifiedNumbers.push_back(sNumber);
        list.SetVerified(sNumber, true);
    }
    if (!OnCreatingThread()) {
        Platform::SendNotifyMessage(m_hWnd, kRefreshMsg, 0, 0);
        return;
    }
    RefreshRows();
}

// Nothing to mark, so the rows stay as they are; clearing the task ends the waiting state and
// leaves nothing to cancel.
void CEditProfileDlg::OnNoVerifiedNumbers()
{
    m_pVerifiedTask = nullptr;
}

// A failure is treated like an empty answer and the user sees no message; numbers already marked
// keep their state.
void CEditProfileDlg::OnGetVerifiedNumbersFailed(const std::string&)
{
    m_pVerifiedTask = nullptr;
}

} // namespace Zeq::Ng
