/*
 * Runs the start pane of the main window: account figures, contact count, the account page link
 * and a tip box. The figures belong to the host; the two countdown timers change them in place and
 * call UpdateAccountInfo again to redraw. A click on the link asks the server for a token, and the
 * answer, a timeout or the pane's own timer decides which address the link ends up with.
 * m_bTokenPending, m_bOpenAfterToken and m_iAccountAction carry the state between these steps.
 * Tips are queued at logon and shown one at a time, each after a delay.
 */
#include "ui/panes/ChildDlgStart.h"

#include "client/kernel/KernelNotifications.h"
#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "framework/core/ZeqBase.h"
#include "platform/web/WebRequest.h"
#include "ui/controls/Tip.h"
#include "ui/panes/StartPaneTexts.h"
#include "ui/skin/SkinDocument.h"
#include "util/LabelSettings.h"
#include "util/RegistryKey.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr uint32_t IDS_CONTACT_COUNT = 619;
constexpr int kSkinKindTip = 21;
// One day in milliseconds: 24 * 60 * 60 * 1000.
constexpr uint32_t kDayMs = 86400000;
// Lies between the Windows weights FW_MEDIUM (500) and FW_SEMIBOLD (600).
constexpr int kHeaderWeight = 550;
// Status values of a request's answer message.
constexpr uint16_t kStatusAnswer = 0;
constexpr uint16_t kStatusTimeout = 1;

} // namespace

BEGIN_MESSAGE_MAP(CChildDlgStart, CSkinDialog)
    ON_WM_CLOSE()
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_MESSAGE(WM_HYPERLINK_CLICKED, OnLinkClicked)
    ON_MESSAGE(kTokenAnswerMsg, OnTokenAnswer)
    ON_MESSAGE(kStateMsg, OnConnectionState)
    ON_BN_CLICKED(kEditProfileId, OnEditProfile)
END_MESSAGE_MAP()

CChildDlgStart::CChildDlgStart(IStartPaneHost& host, CWnd* pParent)
    : CSkinDialog(kTemplateId, false, pParent)
    , m_host(host)
{
}

CChildDlgStart::~CChildDlgStart()
{
    // Destroys the window while m_tip is still a complete object, before the member destructors
    // run.
    m_tip.DestroyWindow();
}

void CChildDlgStart::DoDataExchange(CDataExchange* pDX)
{
    CSkinDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kAccountHeaderId, m_accountHeader);
    DDX_Control(pDX, kContactsHeaderId, m_contactsHeader);
    DDX_Control(pDX, kCreditId, m_credit);
    DDX_Control(pDX, kContactCountId, m_contactCount);
    DDX_Control(pDX, kExpirationId, m_expiration);
    DDX_Control(pDX, kSubscriptionsId, m_subscriptions);
    DDX_Control(pDX, kAccountLinkId, m_accountLink);
    DDX_Control(pDX, kEditProfileId, m_editProfile);
}

bool CChildDlgStart::OnInitDialog()
{
    // The controls bound in DoDataExchange must be attached before the font and text calls below
    // can reach them.
    CSkinDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, 0);
    RECT client;
    GetClientRect(&client);
    // Created without WS_VISIBLE, so the box stays hidden until ShowFirstUnreadTip shows it.
    m_tip.Create("", WS_CHILD, client, this, kTipId);
    // Placing the pane's controls must not show the tip box.
    if (TSkinControl* pRecord = AttachSkinControl(kSkinKindTip, "tip", &m_tip); pRecord != nullptr)
        pRecord->bShownOnlyOnline = true;

    LOGFONT logFont {};
    if (CFont* pFont = m_accountHeader.GetFont(); pFont != nullptr && pFont->GetLogFont(&logFont)) {
        // The sign of lfHeight is kept and the fraction is cut off: -11 becomes -14.3 and then
        // -14.
        logFont.lfHeight = static_cast<LONG>(logFont.lfHeight * 1.3);
        logFont.lfWeight = kHeaderWeight;
        if (m_headerFont.CreateFontIndirect(&logFont)) {
            // SetFont doesn't take ownership, so the font is a member and lives as long as the
            // controls that use it.
            m_accountHeader.SetFont(&m_headerFont, true);
            m_contactsHeader.SetFont(&m_headerFont, true);
        }
    }
    m_subscriptions.SetWindowText("");
    // The template's texts are placeholders until the first account update.
    UpdateContactCount(0, 0);
    m_credit.SetWindowText("");
    m_expiration.SetWindowText("");
    m_bTokenPending = false;
    m_bOpenAfterToken = false;
    m_editProfile.SetLinkColor(RGB(0, 0, 255));
    // Kind 0 stands for no notice: the link gets its plain address and no marker is written.
    ShowAccountNotice("", 0);
    // Comes last, so that a state message finds the tip box and the controls already set up.
    m_host.RegisterStateListener(m_hWnd, kStateMsg);
    return true;
}

bool CChildDlgStart::PreTranslateMessage(MSG* pMsg)
{
    // Shortcuts go to the host before the dialog's own key handling; returning true ends the
    // processing of the key.
    if (pMsg->message == WM_KEYDOWN && m_host.TranslateShortcutKey(pMsg))
        return true;
    return CSkinDialog::PreTranslateMessage(pMsg);
}

void CChildDlgStart::ReloadSkinImages(SkinDocument& skin)
{
    LoadSkinImages(m_skinImages, &skin, this, "skin/view/view", "Start");
    m_tip.LoadFromSkin("skin/view/view/html", "tip");
    // Filler text only; ShowFirstUnreadTip replaces it before the box is shown.
    m_tip.SetWindowText("<a href=test>test</a>");
    m_tip.ShowWindow(SW_HIDE);
    m_tip.SetListener(this);
}

void CChildDlgStart::OnPaint()
{
    // CPaintDC also validates the update region; without it Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    DrawSkinImages(m_skinImages, &dc, this);
}

void CChildDlgStart::UpdateContactCount(int iTotal, int iOnline)
{
    m_contactCount.SetWindowText(FormatTranslatedString(IDS_CONTACT_COUNT, iTotal, iOnline));
}

// Redraws the figures. With bRestartTimers, both countdowns are stopped first and only those that
// the new figures call for start again. The timer handlers pass false, so that a tick doesn't
// disturb the running timers.
void CChildDlgStart::UpdateAccountInfo(bool bRestartTimers, const TDateTime* pServerTime)
{
    if (bRestartTimers) {
        KillTimer(kFreeDaysTimer);
        KillTimer(kVoucherTimer);
    }
    const TStartPaneFigures& figures = m_host.GetAccountFigures();
    const bool bBonusEnabled = m_host.IsBonusEnabled();
    const std::string sExpiration = FormatExpirationLine(figures, bBonusEnabled);
    if (bRestartTimers && figures.bFreeDays && figures.iFreeDaysLeft >= 1)
        SetTimer(kFreeDaysTimer, GetFreeDaysTimerMs(pServerTime));
    m_host.SetFreeDaysText(FormatFreeDaysText(figures));
    // The voucher countdown runs only when there is no balance.
    if (bRestartTimers && !figures.bBalance && figures.bVoucher)
        SetTimer(kVoucherTimer, kVoucherStepMs);
    m_credit.SetWindowText(FormatCreditLine(figures, bBonusEnabled));
    m_expiration.SetWindowText(sExpiration);
    if (!sExpiration.empty())
        m_bExpirationShown = true;
    AdjustLinkPositions();
}

void CChildDlgStart::AdjustLinkPositions()
{
    // m_bLinksMovedUp remembers the current place, so repeated calls don't add up. The first call
    // without an expiration line moves the links by -kLinkMove, the next one by 0, and once a line
    // is shown they go back by +kLinkMove.
    int iOffset = 0;
    if (!m_bExpirationShown && !m_bLinksMovedUp) {
        m_bLinksMovedUp = true;
        iOffset = -kLinkMove;
    } else if (m_bExpirationShown && m_bLinksMovedUp) {
        m_bLinksMovedUp = false;
        iOffset = kLinkMove;
    }
    if (iOffset != 0) {
        for (CWnd* pLink : {static_cast<CWnd*>(&m_accountLink), static_cast<CWnd*>(&m_editProfile)}) {
            RECT place;
            pLink->GetWindowRect(&place);
            // GetWindowRect gives screen coordinates, but a child window is placed in its parent's
            // client coordinates.
            ScreenToClient(&place);
            pLink->SetWindowPos(nullptr, place.left, place.top + iOffset, 0, 0,
                SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    Invalidate(true);
}

void CChildDlgStart::RefreshSubscriptionNotices()
{
    m_subscriptions.ShowWindow(SW_HIDE);
}

std::string CChildDlgStart::GetPlainUrl()
{
    // The name is encoded because a character such as & would otherwise end the username parameter
    // early.
    if (m_host.IsLoggedOn())
        return GetWwwUrl() + "/myaccount/?username=" + Platform::UrlEncode(m_host.GetUserName());
    return GetWwwUrl() + "/myaccount";
}

void CChildDlgStart::ShowAccountNotice(const std::string& sText, int32_t iKind)
{
    m_accountLink.SetNotifyParent(true);
    m_accountLink.SetURL(GetPlainUrl());
    if (!m_host.IsLoggedOn()) {
        m_bTokenPending = false;
        return;
    }
    // A running request keeps the action it was started with; its answer uses m_iAccountAction for
    // the address and the marker.
    if (m_bTokenPending)
        return;
    m_iAccountAction = iKind;
    m_sNoticeText = sText;
    // While a page is waiting to be opened, the notice isn't marked as seen.
    if (!m_bOpenAfterToken && iKind != 0)
        MarkNoticeSeen();
}

void CChildDlgStart::MarkNoticeSeen()
{
    const char* pszMarker = GetNoticeMarkerName(m_iAccountAction);
    const std::string sUserName = m_host.GetUserName();
    // The user's name becomes a key of the registry path.
    if (pszMarker == nullptr || sUserName.empty() || sUserName.find_first_of("\\/") != std::string::npos)
        return;
    CRegistryKey user;
    CRegistryKey autoLogon;
    if (!user.OpenAppSubKey(sUserName, true) || !autoLogon.OpenSubKey(user, "AutoLogon", true))
        return;
    uint32_t uiValue = 0;
    // For kinds that are marked once, a nonzero value already stored is left as it is; other kinds
    // are written each time.
    if (IsNoticeMarkedOnce(m_iAccountAction) && autoLogon.GetDword(pszMarker, uiValue) && uiValue != 0)
        return;
    autoLogon.SetDword(pszMarker, 1);
}

// Returns true only if a request has left and an answer or kTokenTimer will finish the job. On
// false, the caller has to open the link itself.
bool CChildDlgStart::RequestAccountToken()
{
    if (!m_host.IsLoggedOn())
        return false;
    std::string sGuid;
    if (m_bTokenPending || !m_host.CreateGuid(sGuid)) {
        // The link opens its address itself until a notice or a request
        // that leaves hands it back to the pane.
        m_accountLink.SetNotifyParent(false);
        return false;
    }
    CVoipSignalingMessageV2 message;
    m_token.MakeRequest(sGuid, message);
    if (!m_host.SendRequest(m_hWnd, kTokenAnswerMsg, m_uiTokenQueryId, message, CAccountPageToken::kRequestTimeoutMs)) {
        m_accountLink.SetNotifyParent(false);
        return false;
    }
    // Set only after a successful send, so a failed one doesn't block the next request.
    m_bTokenPending = true;
    m_accountLink.SetNotifyParent(true);
    SetTimer(kTokenTimer, CAccountPageToken::kGiveUpMs);
    return true;
}

LRESULT CChildDlgStart::OnTokenAnswer(WPARAM wParam, LPARAM)
{
    // The high word holds the query and the low word the status: 0x00070001 is query 7 with a
    // timeout.
    const auto uiQueryId = static_cast<uint16_t>(HIWORD(wParam));
    const auto uiStatus = static_cast<uint16_t>(LOWORD(wParam));
    // A late answer of an earlier request is dropped with its message.
    if (uiQueryId != m_uiTokenQueryId)
        return 0;
    m_bTokenPending = false;
    // A payload of another type gives null here, and the answer is then not evaluated.
    const auto* pPayload = dynamic_cast<const TKernelMessagePayload*>(GetPayload().get());
    const CVoipSignalingMessageV2* pAnswer = pPayload != nullptr ? pPayload->pMessage.get() : nullptr;
    if (uiStatus == kStatusAnswer) {
        if (pAnswer != nullptr && CAccountPageToken::IsAnswer(*pAnswer)) {
            m_host.CancelRequest(m_uiTokenQueryId);
            // If the answer isn't accepted, kTokenTimer keeps running and OnTokenGivenUp later
            // restores the plain address.
            if (CAccountPageToken::IsAccepted(*pAnswer)) {
                KillTimer(kTokenTimer);
                ApplyAccountToken();
            }
        }
    } else if (uiStatus == kStatusTimeout) {
        KillTimer(kTokenTimer);
        // Cleared before ApplyAccountToken, so a timeout refreshes the link without opening a
        // page.
        m_bOpenAfterToken = false;
        if (m_uiTokenQueryId != 0) {
            m_host.CancelRequest(m_uiTokenQueryId);
            m_uiTokenQueryId = 0;
        }
        ApplyAccountToken();
    }
    return 0;
}

void CChildDlgStart::ApplyAccountToken()
{
    // Only an https page may carry the token; else the plain one.
    std::string sUrl;
    if (m_host.IsLoggedOn())
        sUrl = m_token.GetUrl(GetAutoLogonUrl(), m_host.GetUserName(), m_iAccountAction);
    m_accountLink.SetURL(sUrl.empty() ? GetPlainUrl() : sUrl);
    // Either the notice is marked or the page is opened, never both in one call.
    if (!m_bOpenAfterToken && m_iAccountAction != 0) {
        MarkNoticeSeen();
    } else if (m_bOpenAfterToken) {
        m_bOpenAfterToken = false;
        m_host.OpenUrl(m_accountLink.GetURL());
    }
}

void CChildDlgStart::OnTokenGivenUp()
{
    m_accountLink.SetURL(GetPlainUrl());
    m_bTokenPending = false;
    m_bOpenAfterToken = false;
    KillTimer(kTokenTimer);
}

// Action 0 keeps the click from marking a notice. If no request leaves, the link's present address
// is opened at once and the flag is cleared, so the answer to a request already under way doesn't
// open a second page.
void CChildDlgStart::OpenBuyCreditLink()
{
    m_bOpenAfterToken = true;
    m_iAccountAction = 0;
    if (!RequestAccountToken()) {
        m_host.OpenUrl(m_accountLink.GetURL());
        m_bOpenAfterToken = false;
    }
}

LRESULT CChildDlgStart::OnLinkClicked(WPARAM, LPARAM)
{
    OpenBuyCreditLink();
    return 0;
}

void CChildDlgStart::OnTimer(UINT_PTR uiId)
{
    switch (uiId) {
    case kFreeDaysTimer:
        OnFreeDaysTimer();
        break;
    case kVoucherTimer:
        OnVoucherTimer();
        break;
    case kTokenTimer:
        OnTokenGivenUp();
        break;
    case kTipTimer:
        // Windows timers repeat, so this one is stopped to fire once per delay.
        KillTimer(kTipTimer);
        ShowFirstUnreadTip();
        break;
    default:
        break;
    }
    Default();
}

void CChildDlgStart::OnFreeDaysTimer()
{
    KillTimer(kFreeDaysTimer);
    TStartPaneFigures& figures = m_host.GetAccountFigures();
    if (figures.bFreeDays) {
        --figures.iFreeDaysLeft;
        UpdateAccountInfo(false, nullptr);
    }
    // The first period came from GetFreeDaysTimerMs; from here on the timer fires once a day.
    SetTimer(kFreeDaysTimer, kDayMs);
}

void CChildDlgStart::OnVoucherTimer()
{
    TStartPaneFigures& figures = m_host.GetAccountFigures();
    if (!figures.bVoucher)
        return;
    figures.iVoucherSecondsLeft -= kVoucherStepMs / 1000;
    // Exactly 0 seconds left doesn't stop the timer yet; the next tick goes below zero, is set
    // back to 0 and ends the countdown.
    if (figures.iVoucherSecondsLeft < 0) {
        figures.iVoucherSecondsLeft = 0;
        KillTimer(kVoucherTimer);
    }
    UpdateAccountInfo(false, nullptr);
}

LRESULT CChildDlgStart::OnConnectionState(WPARAM wParam, LPARAM)
{
    CTipList& tips = GetTipList();
    if (static_cast<int32_t>(wParam) == kLoggedOnState) {
        tips.Add(kImportTipId, kImportTip);
        // Without an unread tip no timer is started, and the box stays hidden.
        if (tips.FirstUnread() != nullptr)
            SetTimer(kTipTimer, kTipDelayMs);
    } else {
        KillTimer(kTipTimer);
        // The box must not keep a tip that is deleted.
        m_tip.SetUserData(nullptr);
        m_tip.ShowWindow(SW_HIDE);
        tips.RemoveAll();
    }
    return 0;
}

void CChildDlgStart::ShowFirstUnreadTip()
{
    if (!m_tip.IsEnabled() || !m_host.IsLoggedOn())
        return;
    CTip* pTip = GetTipList().FirstUnread();
    if (pTip == nullptr)
        return;
    m_tip.SetWindowText(pTip->GetText());
    // The box carries a plain pointer to its tip, from which OnHtmlClosed learns which one was
    // read.
    m_tip.SetUserData(pTip);
    m_tip.ShowWindow(SW_SHOW);
}

void CChildDlgStart::OnHtmlClosed(CSkinHtml* pHtml)
{
    // The pointer is null if the connection state changed in the meantime; then there is no tip to
    // mark.
    if (auto* pTip = static_cast<CTip*>(pHtml->GetUserData()); pTip != nullptr) {
        pTip->SetRead(true);
        pHtml->SetUserData(nullptr);
    }
    // Closing one tip schedules the next, until none is unread.
    if (GetTipList().FirstUnread() != nullptr)
        SetTimer(kTipTimer, kTipDelayMs);
}

void CChildDlgStart::OnHtmlLink(CSkinHtml* pHtml, const std::string& sTarget)
{
    if (pHtml != &m_tip)
        return;
    // The targets are the link texts used inside the tips, compared without regard to case; others
    // are ignored.
    if (EqualsIgnoringAsciiCase(sTarget, "import outlook contacts"))
        m_host.RunCommand(kImportOutlookCommand);
    else if (EqualsIgnoringAsciiCase(sTarget, "import skype contacts"))
        m_host.RunCommand(kImportSkypeCommand);
}

} // namespace Zeq::Ng
