/*
 * Lets the user set the connection type, own port and gateway, and shows how the client is
 * connected at the moment. The values live in members: DoDataExchange fills the controls from
 * them, the change handlers update some of them at once, and OnApply reads the page as a whole.
 * The status text takes a separate path: each state message from the kernel makes UpdateStatusText
 * build it again from BuildStatusText.
 */
#include "ui/dialogs/OptionsPageConnection.h"

#include <charconv>

#include "client/calls/p2p/P2PTypes.h"
#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "ui/app/base/AppTexts.h"
#include "ui/dialogs/OptionsPageParts.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kTitleIds[] = {1115, 1124};
constexpr UINT kConnectionTypeTexts[] = {280, 281};
constexpr UINT kProxyTypeTexts[] = {379, 380, 381};
constexpr UINT kNotConnectedText = 794;
constexpr UINT kDirectText = 795;
constexpr UINT kViaProxyText = 802;
constexpr UINT kPublicAddressText = 803;
constexpr UINT kSymmetricNatText = 800;
constexpr const char* kPortRangeText = "Use port value between 0 and %d";
constexpr const char* kPortRangeCaption = "Invalid port value";
// More digits than any port has: out of range without parsing further.
constexpr size_t kMaxPortDigits = 6;

// The NAT line of a direct UDP connection; 0 when the type gets none.
UINT NatText(uint32_t uiNatType)
{
    switch (uiNatType) {
    case 1:
        return 797;
    case 2:
        return 798;
    case 3:
        return 799;
    // Types 4 and 6 to 11 share one text, into which BuildStatusText puts the number. Type 5 falls
    // to the default and gets no line.
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
        return kSymmetricNatText;
    default:
        return 0;
    }
}

// A port typed into the edit: false while it is no number (empty), so
// nothing is said yet; -1 for a number out of range.
bool ReadPort(const std::string& sText, int& iPort)
{
    const bool bNegative = !sText.empty() && sText[0] == '-';
    const std::string_view sDigits = std::string_view(sText).substr(bNegative ? 1 : 0);
    // "", "-" and "80a" all end here, with iPort left untouched.
    if (sDigits.empty() || sDigits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    // Stands for out of range until a valid value replaces it, so "-5" gives -1.
    iPort = -1;
    // The length counts leading zeros too: "0000080" has seven digits and is out of range.
    if (bNegative || sDigits.size() > kMaxPortDigits)
        return true;
    int iValue = 0;
    // At most six digits get here, so the value is 999999 at the highest and fits an int; the
    // conversion cannot fail.
    std::from_chars(sDigits.data(), sDigits.data() + sDigits.size(), iValue);
    if (iValue <= COptionsPageConnection::kMaxPort)
        iPort = iValue;
    return true;
}

} // namespace

BEGIN_MESSAGE_MAP(COptionsPageConnection, COptionsPage)
ON_MESSAGE(COptionsPageConnection::kStateChangedMsg, OnStateChanged)
ON_MESSAGE(COptionsPage::kApplyMsg, OnApply)
ON_EN_CHANGE(COptionsPageConnection::kOwnPortEdit, OnPortChanged)
ON_BN_CLICKED(COptionsPageConnection::kUsePortCheck, OnUsePort)
ON_BN_CLICKED(COptionsPageConnection::kProxyAuthCheck, OnProxyAuth)
ON_CBN_SELCHANGE(COptionsPageConnection::kConnectionTypeCombo, OnConnectionType)
ON_WM_DESTROY()
END_MESSAGE_MAP()

COptionsPageConnection::COptionsPageConnection()
    : COptionsPage(IDD)
{
}

void COptionsPageConnection::DoDataExchange(CDataExchange* pDX)
{
    COptionsPage::DoDataExchange(pDX);
    for (size_t i = 0; i < m_titles.size(); ++i)
        DDX_Control(pDX, kTitleIds[i], m_titles[i]);
    DDX_Control(pDX, kStatusText, m_status);
    DDX_Control(pDX, kConnectionTypeCombo, m_connectionTypes);
    DDX_Control(pDX, kProxyTypeCombo, m_proxyTypes);
    if (!pDX->m_bSaveAndValidate) {
        // The hidden proxy values are shown, never read back: OK keeps what
        // is stored.
        DDX_Check(pDX, kAlternativesCheck, m_iAlternatives);
        DDX_Check(pDX, kProxyAuthCheck, m_iProxyAuthentication);
        DDX_Text(pDX, kProxyHostEdit, m_sProxyHost);
        DDX_Text(pDX, kProxyUserEdit, m_sProxyUser);
        DDX_Text(pDX, kProxyPasswordEdit, m_sProxyPassword);
        DDX_Text(pDX, kProxyPortEdit, m_iProxyPort);
        m_connectionTypes.SetCurSel(m_iConnectionType);
    } else if (const int iType = m_connectionTypes.GetCurSel(); iType >= 0) {
        // Without a selection the index is negative and the stored type stays.
        m_iConnectionType = iType;
    }
    DDX_Check(pDX, kUsePortCheck, m_iUsePort);
    // Cleared before each read, so that a field noted by an earlier read does not stick.
    if (pDX->m_bSaveAndValidate)
        m_uiUnreadField = 0;
    ExchangeNumber(pDX, kOwnPortEdit, m_iOwnPort, m_uiUnreadField);
    DDX_Text(pDX, kGatewayEdit, m_sManualGateway);
}

bool COptionsPageConnection::OnInitDialog()
{
    // Before the edit is filled: its change notice may come at once.
    m_iPortAtOpening = m_iOwnPort;
    COptionsPage::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    if (m_pKernel != nullptr) {
        // From here on state changes arrive as kStateChangedMsg; m_bListening tells OnDestroy that
        // there is a registration to end.
        m_pKernel->RegisterStateListener(true, GetSafeHwnd(), kStateChangedMsg);
        m_bListening = true;
    }
    for (const UINT uiId : {kProxyAuthCheck, kProxyUserLabel, kProxyUserEdit, kProxyPasswordLabel, kProxyPasswordEdit})
        GetDlgItem(uiId)->ShowWindow(SW_HIDE);
    m_proxyTypes.ResetContent();
    for (size_t i = 0; i < std::size(kProxyTypeTexts); ++i)
        m_proxyTypes.SetItemData(m_proxyTypes.AddString(LoadTranslatedString(kProxyTypeTexts[i])), i);
    // A stored type outside the list selects the first entry: with three entries, 2 selects the
    // last, while 3 or -1 selects entry 0. The member itself is not changed.
    m_proxyTypes.SetCurSel(m_iProxyType >= 0 && m_iProxyType < m_proxyTypes.GetCount() ? m_iProxyType : 0);
    m_connectionTypes.ResetContent();
    for (size_t i = 0; i < std::size(kConnectionTypeTexts); ++i)
        m_connectionTypes.SetItemData(m_connectionTypes.AddString(LoadTranslatedString(kConnectionTypeTexts[i])), i);
    // Selected again here, because ResetContent drops any selection made when the controls were
    // first filled.
    m_connectionTypes.SetCurSel(m_iConnectionType);
    GetDlgItem(kUsePortCheck)->ShowWindow(SW_SHOW);
    GetDlgItem(kOwnPortEdit)->ShowWindow(SW_SHOW);
    GetDlgItem(kOwnPortEdit)->EnableWindow(m_iUsePort != 0);
    UpdateProxyAuthControls();
    UpdateStatusText();
    // The gateway field shows only when the kernel reports this drop. DoDataExchange reads it
    // either way, so a hidden field hands back the value it was filled with.
    const bool bGateway = m_pKernel != nullptr && m_pKernel->IsVtpDroppedWhileConnecting();
    for (const UINT uiId : {kGatewayEdit, kGatewayLabel})
        GetDlgItem(uiId)->ShowWindow(bGateway ? SW_SHOW : SW_HIDE);
    return true;
}

void COptionsPageConnection::UpdateProxyAuthControls()
{
    const bool bAuth = IsDlgButtonChecked(*this, kProxyAuthCheck) != 0;
    for (const UINT uiId : {kProxyUserLabel, kProxyUserEdit, kProxyPasswordLabel, kProxyPasswordEdit})
        GetDlgItem(uiId)->EnableWindow(bAuth);
}

void COptionsPageConnection::OnProxyAuth()
{
    UpdateProxyAuthControls();
}

void COptionsPageConnection::OnUsePort()
{
    // Reads this one box instead of the whole page, so a half-typed port is not taken in here.
    m_iUsePort = IsDlgButtonChecked(*this, kUsePortCheck);
    GetDlgItem(kOwnPortEdit)->EnableWindow(m_iUsePort != 0);
}

void COptionsPageConnection::OnConnectionType()
{
    if (const int iType = m_connectionTypes.GetCurSel(); iType >= 0)
        m_iConnectionType = iType;
}

void COptionsPageConnection::OnPortChanged()
{
    int iPort = 0;
    // An emptied field or a lone minus sign is taken as typing in progress: no message, and
    // m_iOwnPort keeps its last valid value.
    if (!ReadPort(GetDlgItemText(kOwnPortEdit), iPort))
        return;
    if (iPort >= 0) {
        m_iOwnPort = iPort;
        return;
    }
    AppMessageBox(this, FormatTextWith(kPortRangeText, kMaxPort), kPortRangeCaption, MB_ICONINFORMATION);
    // The port the page opened with, not the last one typed.
    m_iOwnPort = m_iPortAtOpening;
    // If the page opened with 5000, typing 80 stores 80, and a following out-of-range number
    // brings back 5000. The opening port must itself be in range, since the change notice this may
    // cause runs the same check.
    SetDlgItemText(kOwnPortEdit, std::to_string(m_iOwnPort));
}

std::string COptionsPageConnection::BuildStatusText() const
{
    const std::string sProduct = GetProductName();
    // The NAT details are asked for only while logged on; otherwise the text is this single line.
    if (m_pKernel == nullptr || !m_pKernel->IsLoggedOn())
        return FormatTranslatedString(kNotConnectedText, sProduct);
    uint32_t uiMethod = 0;
    std::string sAddress;
    bool bViaProxy = false;
    std::string sProxy;
    uint32_t uiNatType = 0;
    m_pKernel->GetNatInfo(uiMethod, sAddress, bViaProxy, sProxy, uiNatType);
    const std::string sMethod = GetConnectionMethodName(uiMethod);
    std::string sText = bViaProxy ? FormatTranslatedString(kViaProxyText, sProduct, sProxy, sMethod)
                                  : FormatTranslatedString(kDirectText, sProduct, sMethod);
    if (!sAddress.empty())
        sText += "\n" + FormatTranslatedString(kPublicAddressText, sAddress);
    // The NAT line belongs to UDP alone; other methods end after the optional address line.
    if (uiMethod != cmUdp)
        return sText;
    const UINT uiNat = NatText(uiNatType);
    // Only this text takes an argument: NAT type 8 fills in "type 8". The texts of types 1 to 3
    // are loaded as they are, and a 0 adds nothing.
    if (uiNat == kSymmetricNatText)
        sText += "\n\n" + FormatTranslatedString(uiNat, FormatTextWith("type %d", int(uiNatType)));
    else if (uiNat != 0)
        sText += "\n\n" + LoadTranslatedString(uiNat);
    return sText;
}

void COptionsPageConnection::UpdateStatusText()
{
    m_status.SetTextColor(kStatusColour);
    m_status.SetText(BuildStatusText());
}

LRESULT COptionsPageConnection::OnStateChanged(WPARAM, LPARAM)
{
    UpdateStatusText();
    return 0;
}

LRESULT COptionsPageConnection::OnApply(WPARAM, LPARAM)
{
    // The hidden proxy values are not part of this read, so their members keep what the caller
    // set.
    UpdateData(true);
    return 0;
}

void COptionsPageConnection::OnDestroy()
{
    // Signs off while the window handle is still valid, and only if OnInitDialog registered.
    // Clearing the flag afterwards keeps it from happening twice.
    if (m_bListening && m_pKernel != nullptr)
        m_pKernel->RegisterStateListener(false, GetSafeHwnd(), 0);
    m_bListening = false;
    // Passes the message on to the default handling, which this handler would otherwise cut off.
    Default();
}

} // namespace Zeq::Ng
