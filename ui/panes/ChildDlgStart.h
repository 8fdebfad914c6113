#pragma once
// The main window's first pane (the skin's view "Start"): the contact
// count, the account figures as text (credit, free days, a voucher's time
// left), the link to the account page that logs the user on with a
// one-time GUID, the profile editor's link and a tip box that offers to
// import contacts. It also keeps, per user, the registry markers of the
// account notices the main window raises. GUI thread only.
#include <cstdint>
#include <string>

#include "client/stores/controls/AccountPageToken.h"
#include "platform/ui/Gdi.h"
#include "ui/controls/HyperlinkButton.h"
#include "ui/controls/MyHyperLink.h"
#include "ui/panes/StartPaneFigures.h"
#include "ui/skin/SkinDialog.h"
#include "ui/skin/SkinHtml.h"
#include "ui/skin/SkinImageV2.h"
#include "ui/skin/SkinStatic.h"

class CVoipSignalingMessageV2;

namespace Zeq::Ng {

class SkinDocument;

// What the pane asks of the main window and, through it, of the kernel.
class IStartPaneHost
{
public:
    virtual ~IStartPaneHost() = default;
    // The figures the window keeps; the pane counts the free days and the
    // voucher's seconds down.
    virtual TStartPaneFigures& GetAccountFigures() = 0;
    // The window's own free-days text beside its credit.
    virtual void SetFreeDaysText(const std::string& sText) = 0;
    // The web configuration's bonus switch.
    virtual bool IsBonusEnabled() = 0;
    virtual bool IsLoggedOn() = 0;
    virtual std::string GetUserName() = 0;
    virtual bool CreateGuid(std::string& sGuid) = 0;
    // The kernel's request path: the answers reach hWnd as uiMsg (query id
    // << 16 | status, the answer as the message's payload); false when the
    // request did not leave.
    virtual bool SendRequest(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId,
        CVoipSignalingMessageV2& message, uint32_t uiTimeoutMs) = 0;
    virtual void CancelRequest(uint16_t uiQueryId) = 0;
    // Connection states reach hWnd as uiMsg (wParam the state).
    virtual void RegisterStateListener(Platform::HWND hWnd, Platform::UINT uiMsg) = 0;
    // Opens a service page with the interface's language code.
    virtual void OpenUrl(const std::string& sUrl) = 0;
    // The main window's shortcut keys come first; true when it took the key.
    virtual bool TranslateShortcutKey(Platform::MSG* pMsg) = 0;
    virtual void ShowEditProfileDialog() = 0;
    // A command of the main window's menu (the contact imports).
    virtual void RunCommand(Platform::UINT uiCommand) = 0;
};

class CChildDlgStart : public CSkinDialog, public ISkinHtml
{
public:
    static constexpr Platform::UINT kTemplateId = 723;
    static constexpr Platform::UINT kAccountHeaderId = 1250;
    static constexpr Platform::UINT kContactsHeaderId = 1251;
    static constexpr Platform::UINT kCreditId = 1249;
    static constexpr Platform::UINT kAccountLinkId = 1252;
    static constexpr Platform::UINT kContactCountId = 1254;
    static constexpr Platform::UINT kExpirationId = 1255;
    static constexpr Platform::UINT kSubscriptionsId = 1257;
    static constexpr Platform::UINT kTipId = 1698;
    static constexpr Platform::UINT kEditProfileId = 1762;
    // The kernel's answers to the token request, and its connection states.
    static constexpr Platform::UINT kTokenAnswerMsg = Platform::WM_APP + 0;
    static constexpr Platform::UINT kStateMsg = Platform::WM_APP + 1;
    static constexpr Platform::UINT_PTR kFreeDaysTimer = 2;
    static constexpr Platform::UINT_PTR kVoucherTimer = 3;
    static constexpr Platform::UINT_PTR kTokenTimer = 4;
    static constexpr Platform::UINT_PTR kTipTimer = 5;
    static constexpr Platform::UINT kVoucherStepMs = 30000;
    static constexpr Platform::UINT kTipDelayMs = 60000;
    static constexpr int kLinkMove = 15;
    static constexpr uint32_t kImportTipId = 1;
    static constexpr int32_t kLoggedOnState = 7;
    // The main window's import commands the tip's links run. The Messenger
    // has no reader here and its menu item is gone: the tip does not offer it.
    static constexpr Platform::UINT kImportOutlookCommand = 32959;
    static constexpr Platform::UINT kImportSkypeCommand = 32955;
    static constexpr const char* kImportTip
        = "There are several convenient ways to import contacts from other programs.<br><a href=import outlook "
          "contacts>* Import contacts from outlook</a><br><a href=import skype contacts>* Import your Skype "
          "contacts</a><br>";

    // The host outlives the pane.
    CChildDlgStart(IStartPaneHost& host, Platform::CWnd* pParent);
    ~CChildDlgStart() override;

    // The skin's images of the view "Start" and the tip box's look.
    void ReloadSkinImages(SkinDocument& skin);
    void UpdateContactCount(int iTotal, int iOnline);
    // The credit and expiry lines from the window's figures; with
    // bRestartTimers the countdowns start again, timer 2 from the server's
    // time when given.
    void UpdateAccountInfo(bool bRestartTimers, const TDateTime* pServerTime);
    void RefreshSubscriptionNotices();
    // Sets the account link for a notice of that kind (0: none) and marks
    // the notice as seen.
    void ShowAccountNotice(const std::string& sText, int32_t iKind);
    // Opens the account page, logged on through a token when one can be had.
    void OpenBuyCreditLink();

    // For tests and the window.
    CMyHyperLink& GetAccountLink() { return m_accountLink; }
    CSkinHtml& GetTip() { return m_tip; }
    int32_t GetAccountAction() const { return m_iAccountAction; }
    const std::string& GetNoticeText() const { return m_sNoticeText; }
    bool IsTokenRequestPending() const { return m_bTokenPending; }
    bool AreLinksMovedUp() const { return m_bLinksMovedUp; }
    Platform::CFont& GetHeaderFont() { return m_headerFont; }

    bool PreTranslateMessage(Platform::MSG* pMsg) override;

protected:
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void OnOK() override { }
    void OnCancel() override { }
    void OnClose() { }
    void OnPaint();
    void OnTimer(Platform::UINT_PTR uiId);
    Platform::LRESULT OnLinkClicked(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnTokenAnswer(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnConnectionState(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnEditProfile() { m_host.ShowEditProfileDialog(); }
    DECLARE_MESSAGE_MAP()

public:
    // ISkinHtml: the tip box's close box and links.
    void OnHtmlClosed(CSkinHtml* pHtml) override;
    void OnHtmlLink(CSkinHtml* pHtml, const std::string& sTarget) override;

private:

    // "<www>/myaccount/?username=<user>" logged on, else "<www>/myaccount".
    std::string GetPlainUrl();
    // Whether a token request went out.
    bool RequestAccountToken();
    void ApplyAccountToken();
    void MarkNoticeSeen();
    void AdjustLinkPositions();
    void OnFreeDaysTimer();
    void OnVoucherTimer();
    void OnTokenGivenUp();
    void ShowFirstUnreadTip();

    IStartPaneHost& m_host;
    Platform::CStatic m_accountHeader;
    Platform::CStatic m_contactsHeader;
    CSkinStaticV2 m_credit;
    CSkinStaticV2 m_contactCount;
    CSkinStaticV2 m_expiration;
    CSkinStaticV2 m_subscriptions;
    CMyHyperLink m_accountLink;
    CHyperlinkButton m_editProfile;
    CSkinHtml m_tip;
    Platform::CFont m_headerFont;
    CSkinImageList m_skinImages;
    CAccountPageToken m_token;
    bool m_bOpenAfterToken = false;
    int32_t m_iAccountAction = 0;
    bool m_bExpirationShown = false;
    bool m_bLinksMovedUp = false;
    std::string m_sNoticeText;
    uint16_t m_uiTokenQueryId = 0;
    bool m_bTokenPending = false;
};

} // namespace Zeq::Ng
