/*
 * Turns a typed national number into its international form, checks it and asks the server to add
 * it. OnOK builds m_sResult, lets Validate set the markers and calls StartAdd; from then on a
 * non-null m_pRequest means that the dialog waits. The answer comes in through OnAdded or
 * OnFailed, which clear that pointer and, when called on another thread, post the rest of the work
 * to the dialog's window. The pointer is shared between threads and therefore used under the
 * framework lock, which the callbacks' caller already holds. Cancelling or destroying the dialog
 * withdraws a pending request.
 */
#include "ui/dialogs/DialogAddPhonenumber.h"

#include "client/kernel/PhoneInfoList.h"
#include "countries/DialingPlan.h"
#include "countries/PhoneNumber.h"
#include "countries/PhoneNumberFiller.h"
#include "desktop/ApplicationServices.h"
#include "framework/core/FrameworkLock.h"
#include "platform/TextCodec.h"
#include "ui/controls/GdiImage.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;
using Synchronization::CFrameworkLock;

namespace {

constexpr UINT kFlagStrip = 1002;
constexpr int kFlagCellWidth = 16;
constexpr int kFlagCellHeight = 11;
// The blank first entry means that no type is chosen, and Validate refuses it. Order and length
// must match kTypeValues, which OnOK indexes with the list's selection: "mobile" is entry 2 and is
// sent as 3.
constexpr const char* kTypes[] = {" ", "home", "mobile"};
// The phone number types sent for the type list's entries.
constexpr int32_t kTypeValues[] = {0, 1, 3};
constexpr char kWhiteSpace[] = " \t\r\n";

std::string Trimmed(const std::string& sText)
{
    const size_t uiFirst = sText.find_first_not_of(kWhiteSpace);
    // Text of nothing but white space ends here; substr would throw for a start of npos.
    if (uiFirst == std::string::npos)
        return {};
    return sText.substr(uiFirst, sText.find_last_not_of(kWhiteSpace) - uiFirst + 1);
}

// The typed number without its fillers (blanks, dashes, brackets ...), so
// that "030 123-45" is sent as digits; other characters stay for the check.
std::string WithoutFillers(const std::string& sNumber)
{
    std::string sResult;
    size_t uiPos = 0;
    while (uiPos < sNumber.size()) {
        // NextUtf8CodePoint moves uiPos past one character, so uiStart to uiPos are its bytes and
        // a kept character of several bytes is copied whole.
        const size_t uiStart = uiPos;
        if (!IsPhoneNumberFiller(NextUtf8CodePoint(sNumber, uiPos)))
            sResult.append(sNumber, uiStart, uiPos - uiStart);
    }
    return sResult;
}

// Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are left out,
// so "ü" (C3 BC) counts as one.
size_t CharacterCount(const std::string& sText)
{
    size_t uiCount = 0;
    for (const char c : sText)
        uiCount += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return uiCount;
}

bool HasKnownCodes(EDialingPlanKind eKind)
{
    return eKind == DialingPlanStandard || eKind == DialingPlanNoTrunkPrefix || eKind == DialingPlanShared;
}

// Not owned. Set in OnInitDialog and cleared when the window or the object goes, whichever is
// first.
CDialogAddPhonenumber* g_pRunning = nullptr;

} // namespace

CDialogAddPhonenumber* CDialogAddPhonenumber::GetRunning()
{
    return g_pRunning;
}

BEGIN_MESSAGE_MAP(CDialogAddPhonenumber, CDialogEx)
ON_CBN_SELCHANGE(CDialogAddPhonenumber::kCountryId, OnCountryChange)
ON_WM_SETCURSOR()
ON_WM_DESTROY()
ON_MESSAGE(CDialogAddPhonenumber::kFailedMsg, OnFailedMsg)
ON_MESSAGE(CDialogAddPhonenumber::kAddedMsg, OnAddedMsg)
END_MESSAGE_MAP()

CDialogAddPhonenumber::CDialogAddPhonenumber(CWnd* pParent, IPhoneNumberRequests& requests)
    : CDialogEx(IDD, pParent)
    , m_requests(requests)
    , m_creatingThread(std::this_thread::get_id())
{
}

CDialogAddPhonenumber::~CDialogAddPhonenumber()
{
    // Another dialog may have registered itself since, and its entry must stay.
    if (g_pRunning == this)
        g_pRunning = nullptr;
    // The request has this object as its listener, so it must be withdrawn before the object is
    // gone.
    CancelRequest();
}

void CDialogAddPhonenumber::OnDestroy()
{
    if (g_pRunning == this)
        g_pRunning = nullptr;
    Default();
}

// For Germany "030 1234567" becomes "0301234567", then "490301234567", loses the trunk 0 to give
// "49301234567" and ends as "0049301234567". Without known codes sResult is the number without its
// fillers and with nothing in front. It is filled in even when the length check returns false.
bool CDialogAddPhonenumber::MakeInternationalNumber(
    CVoipCommonTypes::ECountry country, const std::string& sNumber, std::string& sResult)
{
    std::string sAccess, sTrunk, sCallingCode;
    sResult = WithoutFillers(sNumber);
    if (HasKnownCodes(GetCountryDialingCodes(country, sAccess, sTrunk, sCallingCode))) {
        sResult = sCallingCode + sResult;
        RemoveTrunkAfterCountryCode(sResult, country);
        sResult = sAccess + sResult;
    }
    // Cutting would send another number than the one typed.
    return sResult.size() <= kMaxResultLength;
}

bool CDialogAddPhonenumber::IsWaiting() const
{
    CFrameworkLock lock;
    return m_pRequest != nullptr;
}

void CDialogAddPhonenumber::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, kCountryId, m_country);
    DDX_Control(pDX, kNumberId, m_number);
    DDX_Control(pDX, kTypeId, m_type);
    // Must be in the order of EMarker, because ShowMarker uses the enum value as the index.
    const UINT textIds[kMarkers] = {kCountryErrorId, kNumberErrorId, kListedErrorId, kTypeErrorId, kAddFailedId};
    for (size_t i = 0; i < m_markerTexts.size(); ++i)
        DDX_Control(pDX, textIds[i], m_markerTexts[i]);
    // Four icons for five texts: a bad number and a listed number share icon 1.
    const UINT iconIds[] = {kCountryIconId, kNumberIconId, kTypeIconId, kAddFailedIconId};
    for (size_t i = 0; i < m_markerIcons.size(); ++i)
        DDX_Control(pDX, iconIds[i], m_markerIcons[i]);
}

bool CDialogAddPhonenumber::OnInitDialog()
{
    // Comes first, as it runs the data exchange that attaches the controls used below.
    CDialogEx::OnInitDialog();
    if (std::this_thread::get_id() == m_creatingThread)
        g_pRunning = this;
    if (IApplicationServices* pApp = GetApplicationServices())
        pApp->SetDialogIcons(*this);
    for (CStaticAdvanced& text : m_markerTexts)
        text.SetTextColor(kMarkerColour);
    for (CGdiImageCtrl& icon : m_markerIcons)
        icon.LoadFromResource(kMarkerImage, "PNG");
    // Remembers the icon's normal place, in the client coordinates MoveWindow takes, so that
    // ShowMarker can shift it and put it back.
    RECT icon {};
    m_markerIcons[1].GetWindowRect(&icon);
    ScreenToClient(&icon);
    m_iNumberIconLeft = icon.left;
    m_number.LimitText(kMaxNumberLength);
    CGdiImage strip;
    strip.LoadFromResource(kFlagStrip, "PNG");
    m_country.FillCountries(strip, kFlagCellWidth, kFlagCellHeight, false, false, "");
    m_country.SelectCountry(m_eCountry);
    for (const char* pszType : kTypes)
        m_type.AddString(pszType);
    m_type.SetCurSel(0);
    m_number.SetWindowText("");
    UpdatePrefix();
    return true;
}

void CDialogAddPhonenumber::OnCountryChange()
{
    m_eCountry = m_country.GetSelectedCountry();
    UpdatePrefix();
}

void CDialogAddPhonenumber::UpdatePrefix()
{
    std::string sAccess, sTrunk, sCallingCode;
    // An empty prefix also tells Validate that the country's codes are unknown, which makes the
    // number invalid.
    m_sPrefix = HasKnownCodes(GetCountryDialingCodes(m_eCountry, sAccess, sTrunk, sCallingCode))
        ? "+" + sCallingCode
        : std::string();
    SetDlgItemText(kPrefixId, m_sPrefix);
}

void CDialogAddPhonenumber::OnOK()
{
    // A second request would overwrite m_pRequest, and the first could then no longer be cancelled
    // or matched to its answer.
    if (IsWaiting())
        return;
    // Read again because a preset country that the list does not offer was never selected.
    m_eCountry = m_country.GetSelectedCountry();
    UpdatePrefix();
    const std::string sTyped = Trimmed(GetDlgItemText(kNumberId));
    GetDlgItem(IDOK)->EnableWindow(false);
    // Must run before Validate, which checks m_sResult. Validate is called even when the number is
    // too long, so the other markers are updated too; the number marker is set after it because
    // Validate sets that one itself.
    const bool bFits = MakeInternationalNumber(m_eCountry, sTyped, m_sResult);
    if (!Validate(sTyped) || !bFits) {
        if (!bFits)
            ShowMarker(kNumberMarker, true);
        GetDlgItem(IDOK)->EnableWindow(true);
        return;
    }
    bool bStarted = false;
    {
        // Held until m_pRequest is set: a quick answer from another thread has to wait, and then
        // finds the request it belongs to.
        CFrameworkLock lock;
        bStarted = m_requests.StartAdd(this, m_pRequest, m_requests.GetUserName(),
            kTypeValues[m_type.GetCurSel()], m_sResult);
        if (!bStarted)
            m_pRequest = nullptr;
    }
    if (!bStarted)
        ShowFailure();
}

bool CDialogAddPhonenumber::Validate(const std::string& sTyped)
{
    ShowMarker(kCountryMarker, m_eCountry == 0);
    bool bValid = m_eCountry != 0;
    // The access prefix differs by country ("00", "011", "810"): the check
    // takes the calling code and national number behind a "+".
    std::string sAccess, sTrunk, sCallingCode;
    GetCountryDialingCodes(m_eCountry, sAccess, sTrunk, sCallingCode);
    // "0049301234567" is checked as "+49301234567". An empty access prefix matches as well and
    // cuts nothing.
    const std::string sCandidate
        = "+" + (m_sResult.starts_with(sAccess) ? m_sResult.substr(sAccess.size()) : m_sResult);
    // Counts what was typed, as m_sResult already holds the codes: a lone "3" is refused here.
    bool bBadNumber = m_sPrefix.empty() || CharacterCount(sTyped) < 2;
    if (!bBadNumber)
        bBadNumber = !IsValidPhoneNumber(sCandidate, m_eCountry, true);
    bool bListed = false;
    if (!bBadNumber) {
        CFrameworkLock lock;
        bListed = CPhoneInfoList::GetInstance().Find(sCandidate) != -1;
    }
    ShowMarker(kNumberMarker, bBadNumber);
    ShowMarker(kListedMarker, bListed);
    bValid = bValid && !bBadNumber && !bListed;
    const int iType = m_type.GetCurSel();
    // Covers the blank entry 0 and also -1, no selection, so OnOK never indexes kTypeValues with a
    // negative number.
    ShowMarker(kTypeMarker, iType < 1);
    bValid = bValid && iType >= 1;
    ShowMarker(kFailedMarker, false);
    return bValid;
}

void CDialogAddPhonenumber::ShowMarker(EMarker eMarker, bool bShow)
{
    m_markerTexts[eMarker].ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    switch (eMarker) {
    case kCountryMarker:
        m_markerIcons[0].ShowWindow(bShow ? SW_SHOW : SW_HIDE);
        break;
    case kNumberMarker:
    case kListedMarker: {
        // Looks at both texts instead of bShow, since hiding one marker must not hide the icon
        // while the other still needs it.
        const bool bListed = m_markerTexts[kListedMarker].IsWindowVisible();
        const bool bAny = bListed || m_markerTexts[kNumberMarker].IsWindowVisible();
        if (bListed != m_bIconShifted) {
            RECT icon {};
            m_markerIcons[1].GetWindowRect(&icon);
            ScreenToClient(&icon);
            // Reckoned from the remembered place, so repeated calls do not add up: with 200 as the
            // normal left edge it is 150 while listed, then 200 again.
            const int iLeft = bListed ? m_iNumberIconLeft - kListedIconShift : m_iNumberIconLeft;
            m_markerIcons[1].MoveWindow(iLeft, icon.top, icon.right - icon.left, icon.bottom - icon.top);
            m_bIconShifted = bListed;
        }
        m_markerIcons[1].ShowWindow(bAny ? SW_SHOW : SW_HIDE);
        break;
    }
    case kTypeMarker:
        m_markerIcons[2].ShowWindow(bShow ? SW_SHOW : SW_HIDE);
        break;
    case kFailedMarker:
        m_markerIcons[3].ShowWindow(bShow ? SW_SHOW : SW_HIDE);
        break;
    case kMarkers:
        break;
    }
}

void CDialogAddPhonenumber::ShowFailure()
{
    GetDlgItem(IDOK)->EnableWindow(true);
    ShowMarker(kFailedMarker, true);
}

void CDialogAddPhonenumber::CancelRequest()
{
    // An answer on another thread is either finished by now, leaving nothing to cancel, or finds
    // the pointer cleared and returns.
    CFrameworkLock lock;
    if (m_pRequest != nullptr) {
        m_requests.CancelAdd(m_pRequest);
        m_pRequest = nullptr;
    }
}

void CDialogAddPhonenumber::OnCancel()
{
    CancelRequest();
    CDialogEx::OnCancel();
}

bool CDialogAddPhonenumber::OnSetCursor(CWnd*, UINT, UINT)
{
    if (!IsWaiting())
        return Default() != 0;
    // Returning true keeps the default handling from putting the normal cursor back.
    SetCursor(LoadSystemCursor(IDC_WAIT));
    return true;
}

void CDialogAddPhonenumber::OnAdded(CAddPhoneNumberRequest* pRequest, int32_t)
{
    // Called with the framework lock held.
    if (pRequest != m_pRequest)
        return;
    m_pRequest = nullptr;
    // The lock is held here, so the dialog's thread is only notified and not waited for; waiting
    // could block both threads if that one wants the lock.
    if (std::this_thread::get_id() != m_creatingThread) {
        Platform::SendNotifyMessage(m_hWnd, kAddedMsg, 0, 0);
        return;
    }
    EndDialog(IDOK);
}

// Same path as OnAdded. The server's text is not shown; the dialog has one fixed failure marker.
void CDialogAddPhonenumber::OnFailed(CAddPhoneNumberRequest* pRequest, int32_t, const std::string&)
{
    if (pRequest != m_pRequest)
        return;
    m_pRequest = nullptr;
    if (std::this_thread::get_id() != m_creatingThread) {
        Platform::SendNotifyMessage(m_hWnd, kFailedMsg, 0, 0);
        return;
    }
    ShowFailure();
}

LRESULT CDialogAddPhonenumber::OnFailedMsg(WPARAM, LPARAM)
{
    ShowFailure();
    return 0;
}

LRESULT CDialogAddPhonenumber::OnAddedMsg(WPARAM, LPARAM)
{
    EndDialog(IDOK);
    return 0;
}

} // namespace Zeq::Ng
