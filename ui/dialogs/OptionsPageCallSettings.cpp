/*
 * Carries the forwarding settings, area code and callback number between the host and the page's
 * controls, with the members as the state in between. LoadFromProfile copies the host's values
 * into the members and pushes them out with UpdateData(false). UpdateControlStates,
 * OnAreaCodeChanged and OnApply pull them back with UpdateData(true), so a load must be pushed out
 * before any of these run. OnApply then lays the members over a freshly fetched record.
 */
#include "ui/dialogs/OptionsPageCallSettings.h"

#include <algorithm>

#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "ui/app/base/ControlTexts.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Paired by index with m_titles, as kHtmlTexts is with m_htmlTexts; DoDataExchange loops over the
// member arrays, so each table needs at least as many entries.
constexpr UINT kTitles[] = {1373, 1384, 1378, 1375};
constexpr UINT kHtmlTexts[] = {1377, 1427, 1430};
constexpr UINT kIcon = 1287;
constexpr UINT kIconPng = 1010;
// In the combo box's order: the forwarding modes 0 to 3.
constexpr const char* kForwardModes[] = {
    "Never", "Always", "When offline", "When offline, away or not available"};
// Has to equal the number of entries in kForwardModes, since EntryOfMode uses it as its upper
// bound.
constexpr int kModeCount = 4;
constexpr UINT kChargingText = 541;
constexpr UINT kPhoneToPhoneText = 236;
constexpr UINT kAreaCodeText = 820;
constexpr UINT kDestinationCue = 791;
constexpr UINT kCallbackCue = 790;
constexpr UINT kInvalidCharacterText = 818;
constexpr int kRatesLink = 7;
constexpr int kForwardingLink = 8;
constexpr int kDirectCallLink = 9;
constexpr int kAreaCodeLink = 10;

// The combo entry a mode shows as.
int EntryOfMode(int iMode)
{
    // Mode 2 gives entry 2, while 7 or -1 gives entry 0.
    return iMode >= 1 && iMode < kModeCount ? iMode : 0;
}

} // namespace

BEGIN_MESSAGE_MAP(COptionsPageCallSettings, COptionsPage)
ON_MESSAGE(WM_SHOWWINDOW, OnShowPage)
ON_BN_CLICKED(COptionsPageCallSettings::kForwardFlagCheck, OnForwardFlag)
ON_CBN_SELCHANGE(COptionsPageCallSettings::kForwardModeCombo, OnForwardModeChanged)
ON_EN_CHANGE(COptionsPageCallSettings::kAreaCodeEdit, OnAreaCodeChanged)
ON_MESSAGE(COptionsPageCallSettings::kConnectionStateMsg, OnConnectionState)
ON_MESSAGE(COptionsPage::kApplyMsg, OnApply)
ON_WM_DESTROY()
END_MESSAGE_MAP()

COptionsPageCallSettings::COptionsPageCallSettings()
    : COptionsPage(IDD)
{
}

COptionsPageCallSettings::~COptionsPageCallSettings() = default;

void COptionsPageCallSettings::DoDataExchange(CDataExchange* pDX)
{
    COptionsPage::DoDataExchange(pDX);
    for (size_t i = 0; i < m_titles.size(); ++i)
        DDX_Control(pDX, kTitles[i], m_titles[i]);
    for (size_t i = 0; i < m_htmlTexts.size(); ++i)
        DDX_Control(pDX, kHtmlTexts[i], m_htmlTexts[i]);
    DDX_Control(pDX, kIcon, m_icon);
    DDX_Control(pDX, kForwardModeCombo, m_forwardModes);
    DDX_Control(pDX, kDestinationEdit, m_destination);
    DDX_Control(pDX, kCallbackEdit, m_callback);
    DDX_Control(pDX, kAreaCodeEdit, m_areaCode);
    if (pDX->m_bSaveAndValidate) {
        // An entry the user did not change keeps the stored mode, also one
        // the box cannot show.
        const int iEntry = m_forwardModes.GetCurSel();
        // With a stored 7 the box shows entry 0, which equals EntryOfMode(7), so 7 stays; entry 2
        // differs and replaces it. A negative index means nothing is selected and changes nothing.
        if (iEntry >= 0 && iEntry != EntryOfMode(m_iForwardMode))
            m_iForwardMode = iEntry;
    } else
        m_forwardModes.SetCurSel(EntryOfMode(m_iForwardMode));
    DDX_Check(pDX, kForwardFlagCheck, m_iForwardFlag);
    DDX_Text(pDX, kDestinationEdit, m_sForwardDestination);
    DDX_Text(pDX, kCallbackEdit, m_sPhoneToPhoneNumber);
    DDX_Check(pDX, kCallWaitingCheck, m_iCallWaiting);
    DDX_Text(pDX, kAreaCodeEdit, m_sAreaCode);
}

bool COptionsPageCallSettings::OnInitDialog()
{
    COptionsPage::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    m_icon.LoadFromResource(kIconPng, "PNG");
    m_forwardModes.ResetContent();
    // The position in the box is the mode number, so the texts must go in in array order.
    for (const char* pszMode : kForwardModes) {
        std::string sMode = pszMode;
        GetTranslator().TranslateString(sMode);
        m_forwardModes.AddString(sMode);
    }
    m_info.Create(this);
    m_info.SetCloseAlways(true);
    SetHtmlTexts();
    if (m_pHost != nullptr) {
        m_pHost->RegisterStateListener(true, GetSafeHwnd(), kConnectionStateMsg);
        m_bListening = true;
    }
    // Has to follow the filling of the combo box, as the UpdateData inside selects the entry of
    // the stored mode.
    LoadFromProfile();
    SetEditCueBanner(m_destination, LoadTranslatedString(kDestinationCue));
    SetEditCueBanner(m_callback, LoadTranslatedString(kCallbackCue));
    m_areaCode.LimitText(kMaxAreaCode);
    m_destination.LimitText(kMaxDestination);
    m_callback.LimitText(kMaxCallback);
    return true;
}

void COptionsPageCallSettings::SetHtmlTexts()
{
    // The product name is escaped because it is placed inside HTML.
    m_htmlTexts[0].SetWindowText(FormatTranslatedString(kChargingText, CHtmlDraw::Escape(GetProductName()),
        GetProviderWebLink(kRatesLink), GetProviderWebLink(kForwardingLink)));
    m_htmlTexts[1].SetWindowText(FormatTranslatedString(kPhoneToPhoneText, GetProviderWebLink(kDirectCallLink)));
    m_htmlTexts[2].SetWindowText(FormatTranslatedString(kAreaCodeText, GetProviderWebLink(kAreaCodeLink)));
}

void COptionsPageCallSettings::LoadFromProfile()
{
    if (m_pHost == nullptr)
        return;
    m_editedProfile = m_pHost->GetOwnProfile();
    m_sAreaCode = m_editedProfile.areaCode;
    m_iForwardFlag = m_editedProfile.forwardEnabled[0] ? 1 : 0;
    m_sForwardDestination = m_editedProfile.forwardNumbers[0];
    m_iForwardMode = m_editedProfile.forwardMode;
    // Comes from the host separately; it is not a field of the profile record.
    m_sPhoneToPhoneNumber = m_pHost->GetCallbackNumber();
    m_callback.EnableWindow(true);
    UpdateData(false);
}

void COptionsPageCallSettings::UpdateControlStates()
{
    // Returns before UpdateData, so while logged off the members keep what was last loaded or
    // read.
    if (m_pHost == nullptr || !m_pHost->IsLoggedOn()) {
        for (const UINT uiId : {kForwardModeCombo, kForwardFlagCheck, kDestinationEdit})
            GetDlgItem(uiId)->EnableWindow(false);
        return;
    }
    m_callback.EnableWindow(true);
    // Reads the controls first, so that the tests below see the entry just picked: going from 0 to
    // 2 makes m_iForwardMode 2 and opens the check box and the destination.
    UpdateData(true);
    m_forwardModes.EnableWindow(true);
    if (m_forwardModes.GetCurSel() >= 0) {
        GetDlgItem(kForwardFlagCheck)->EnableWindow(EntryOfMode(m_iForwardMode) != 0);
        m_destination.EnableWindow(EntryOfMode(m_iForwardMode) != 0);
    }
}

LRESULT COptionsPageCallSettings::OnShowPage(WPARAM wParam, LPARAM)
{
    // The hint is a window of its own: it would stay over the next page.
    if (wParam != 0)
        UpdateControlStates();
    else
        HideHint();
    return 0;
}

void COptionsPageCallSettings::HideHint()
{
    // An area code change may be reported while the dialog is still being set up, before m_info
    // has its window.
    if (m_info.GetSafeHwnd() != kNoWindow)
        m_info.FadeOut();
}

void COptionsPageCallSettings::OnForwardFlag()
{
    UpdateControlStates();
}

void COptionsPageCallSettings::OnForwardModeChanged()
{
    UpdateControlStates();
}

void COptionsPageCallSettings::OnAreaCodeChanged()
{
    HideHint();
    UpdateData(true);
    const size_t uiLength = m_sAreaCode.size();
    // "0a1" becomes "01". An unchanged length means that nothing was removed, which also ends the
    // nested call that SetWindowText below may cause.
    std::erase_if(m_sAreaCode, [](char c) { return c < '0' || c > '9'; });
    if (m_sAreaCode.size() == uiLength)
        return;
    m_areaCode.SetWindowText(m_sAreaCode);
    m_areaCode.SetFocus();
    // Puts the caret behind the last digit with nothing selected, so typing goes on at the end.
    m_areaCode.SetSel(static_cast<int>(m_sAreaCode.size()), static_cast<int>(m_sAreaCode.size()));
    const std::string sHint = FormatTranslatedString(kInvalidCharacterText, '0', '9');
    // Comes last because a change notice from the SetWindowText above runs HideHint again.
    m_info.ShowFormattedAt(kAreaCodeEdit, kHintDelayMs, "%s", sHint.c_str());
}

LRESULT COptionsPageCallSettings::OnConnectionState(WPARAM wParam, LPARAM)
{
    // Other states leave typed text alone. The load precedes UpdateControlStates, which would
    // otherwise read the old control values back into the members.
    if (static_cast<int>(wParam) == kLoggedOnState)
        LoadFromProfile();
    UpdateControlStates();
    return 0;
}

LRESULT COptionsPageCallSettings::OnApply(WPARAM, LPARAM)
{
    UpdateData(true);
    if (m_pHost == nullptr)
        return 0;
    // Fetched anew, so other fields that changed since the page was loaded are carried along. Both
    // copies start equal, and only the values set below can make them differ.
    m_editedProfile = m_pHost->GetOwnProfile();
    m_referenceProfile = m_editedProfile;
    m_editedProfile.forwardMode = m_iForwardMode;
    m_editedProfile.areaCode = m_sAreaCode;
    m_editedProfile.forwardEnabled[0] = m_iForwardFlag == 1;
    m_editedProfile.forwardNumbers[0] = m_sForwardDestination;
    // Goes straight to the host, so a new callback number alone leaves the two records equal. It
    // is stored before the refresh because the pane reads it then.
    m_pHost->StoreCallbackNumber(m_sPhoneToPhoneNumber);
    m_pHost->RefreshDirectCallPane();
    return 0;
}

void COptionsPageCallSettings::OnDestroy()
{
    // The flag is set only after registering with a host, so m_pHost needs no check here, but the
    // caller must keep it valid until the window is gone.
    if (m_bListening)
        m_pHost->RegisterStateListener(false, GetSafeHwnd(), kConnectionStateMsg);
    m_bListening = false;
}

} // namespace Zeq::Ng
