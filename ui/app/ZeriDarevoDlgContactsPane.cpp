// The contacts pane's way into the main window: the dial field, calls, the
// SMS pane, the window's keys and the charge requests of its tooltips.
#include "client/kernel/Kernel.h"
#include "client/kernel/web/WebConfig.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "framework/core/FrameworkLock.h"
#include "platform/ui/DesktopDialogs.h"
#include "ui/app/CallControl.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/contacts/ProfileDlg.h"
#include "ui/contacts/SpeedDialStore.h"
#include "ui/panes/ChatHistoryFrame.h"
#include "ui/panes/KernelUi.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

namespace {

// Charge information is asked with a short time-out: the tooltip is open.
constexpr int32_t kContactsPaneChargeRequestMs = 5000;
// For this kind RequestChargeInfo names the phone-to-phone number as the source instead of the
// caller ID.
constexpr int32_t kPhoneToPhoneKind = 4;

// Carries out the pane's wishes on the main window, so that the pane depends only on the
// IContactsPaneHost interface. The window owns it through m_pContactsHost, and it keeps a
// reference back, so it must not outlive the window.
class CContactsPaneHost final : public IContactsPaneHost
{
public:
    explicit CContactsPaneHost(CZeriDarevoDlg& window)
        : m_window(window)
    {
    }

    // The command service would announce the text and the group notices;
    // it has no bridge to the window yet.
    void SetDialText(const std::string& sText, bool) override
    {
        // The text goes in before the buttons are updated, as their state depends on what the dial
        // field holds.
        m_window.SetDialNumber(sText);
        m_window.UpdateCallButtons();
    }
    void NotifyGroup(const std::string&) override { }
    void RequestDisplayPicture(const std::string& sUserName) override { m_window.RequestDisplayPicture(sUserName); }
    std::string GetSpeedDialNumber(const std::string& sUserName, uint32_t uiKind) override
    {
        return m_window.GetSpeedDialStore().GetNumberForContact(sUserName, uiKind);
    }
    CSpeedDialStore* GetSpeedDialStore() override { return &m_window.GetSpeedDialStore(); }
    CVoipCommonTypes::ECountry GetHomeCountry() override
    {
        // Read from the own contact at each call, so a changed country counts the next time.
        return static_cast<CVoipCommonTypes::ECountry>(m_window.GetOwnContact().country);
    }
    // 1 is the order used while the profile has no stored value.
    int GetSortMethod() const override { return m_window.GetProfile().GetProfileInt("Settings", "SortMethod", 1); }
    bool WantsChargeInfo() override
    {
        const CWebConfig* pConfig = GetWebConfig();
        // Without a web configuration no charge information is asked for.
        return pConfig != nullptr && pConfig->GetRequestChargeInfo();
    }
    bool RequestChargeInfo(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, int32_t iKind,
        const std::string& sNumber) override
    {
        // Starts the query and returns at once; the answer comes to hWnd as uiMsg. The ID left in
        // uiQueryId is what CancelRequest needs to withdraw the query, for instance when the
        // tooltip closes early.
        TDirectCallRequest request;
        request.iSessionType = iKind;
        request.sSource = iKind == kPhoneToPhoneKind ? m_window.GetClick2CallValue()
                                                     : m_window.GetKernelUi().GetCallerIdForCalls();
        request.sDestination = sNumber;
        request.iSourceValue = 1;
        request.iValue = kContactsPaneChargeRequestMs;
        return GetKernel().StartDirectCall(hWnd, uiMsg, uiQueryId, request);
    }
    void CancelRequest(uint16_t uiQueryId) override
    {
        // Holds the framework lock until the kernel has taken the cancellation.
        Synchronization::CFrameworkLock lock;
        GetKernel().CancelRequest(uiQueryId);
    }
    // The window's answer is true when none of its own windows is in front.
    bool IsOtherWindowInForeground() override { return !m_window.IsOtherWindowInForeground(); }
    void StartCall(int32_t iKind, const std::string& sDestination, bool bPhoneToPhone, int32_t* piCallId) override
    {
        CCallControl::TCallRequest request;
        request.iKind = iKind;
        request.sDestination = sDestination;
        request.bClick2Call = bPhoneToPhone;
        // Handed through as the pane gave it, so the call's ID goes straight to the pane's own
        // variable.
        request.piCallId = piCallId;
        m_window.GetCallControl().StartCall(request);
    }
    void SetSmsRecipients(const std::string& sNumber, const std::string& sName) override
    {
        m_window.SetSmsRecipients(sNumber, sName);
    }
    bool TranslateShortcutKey(Platform::MSG* pMsg) override { return m_window.TranslateShortcutKey(pMsg); }
    void ShowWarning(const std::string& sText) override { m_window.ShowWarning(sText); }
    void ShowInVisibleProfile(const TContact& contact) override
    {
        // Follows the selection only in a profile the user already has open; it never opens one.
        // The checks build on each other: the dialog may not be made yet, may have no window, or
        // may be hidden.
        const CProfileDlg* pProfile = m_window.GetProfileDialog();
        if (pProfile != nullptr && pProfile->GetSafeHwnd() != Platform::kNoWindow && pProfile->IsWindowVisible())
            m_window.ShowContactProfile(contact, false);
    }
    void ShowModifyContact(const std::string& sUserName, uint32_t uiKind) override
    {
        m_window.ShowModifyContactDialog(sUserName, uiKind);
    }
    void SendVcard(const std::string& sNumber, const CVoipSignalingMessageV2::IESmsVcardV1& card) override
    {
        // The card is the whole content: name and text stay empty.
        m_window.SendSms(sNumber, "", "", u"", nullptr, &card);
    }
    void ShowAddContactDialog(uint64_t uiGroupMask) override { m_window.ShowAddContactDialog("", "", uiGroupMask); }
    void ShowContactProfile(const TContact& contact) override { m_window.ShowContactProfile(contact, false); }
    // One history window, made at its first use and hidden when closed.
    void ShowMessageHistory(const std::string& sUserName) override
    {
        // The frame is created only while there is no window. If that fails nothing is shown, and
        // the next request tries again.
        if (m_history.GetSafeHwnd() == Platform::kNoWindow && !m_history.CreateFrame())
            return;
        m_history.ShowHistory(sUserName);
    }
    void SendContacts(const std::string& sUserName) override { m_window.ShowSendContactsDialog(sUserName); }

private:
    CZeriDarevoDlg& m_window;
    // Lives as long as the host, so closing the history keeps the window for the next contact.
    CChatHistoryFrame m_history;
};

} // namespace

// Builds the pane and hands it to the caller. The host is made first, because the pane gets it as
// a raw pointer, and it stays with the window.
std::unique_ptr<CSkinDialog> CZeriDarevoDlg::MakeContactsPane()
{
    m_pContactsHost = std::make_unique<CContactsPaneHost>(*this);
    auto pContacts = std::make_unique<CChildDlgContacts>(GetKernelUi(), m_pContactsHost.get(), this);
    pContacts->SetMainWindow(this);
    // The contact events fill it.
    m_pContactsView = MakeContactsViewOf(*pContacts);
    // m_pContactsView was made from this pane and is of use only while the pane exists, so whoever
    // takes the pane has to keep it as long as contact events arrive.
    return pContacts;
}

CChildDlgContacts& CZeriDarevoDlg::ContactsPane()
{
    // The cast holds because the pane at this index is the one from MakeContactsPane; the panes
    // must have been made before this is called.
    return static_cast<CChildDlgContacts&>(*m_panes[kContactsPaneIndex]);
}

// Goes through m_links like the window's other boxes, which lets tests log and answer it.
void CZeriDarevoDlg::ShowWarning(const std::string& sText)
{
    m_links.ShowMessageBox(this, sText, GetProductName(), Platform::MB_OK | Platform::MB_ICONWARNING);
}

} // namespace Zeq::Ng
