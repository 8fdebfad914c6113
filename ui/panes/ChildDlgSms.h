#pragma once
// The main window's SMS pane (the skin's view "Sms"): the user writes the
// text, enters recipients and sends at once or at a chosen minute. The
// counter and the text box's limit follow every change of the text; Send
// is offered while the recipients are valid, there is a text and the
// kernel is logged on. A finished SMS goes to the host, which sends one
// record per recipient. GUI thread only.
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/kernel/KernelNotifications.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "protocol/signaling/DateTime.h"
#include "ui/panes/SmsCallerId.h"
#include "ui/skin/SkinDialog.h"

namespace Zeq::Ng {

class CHistoryCombo;
class CSkinEditW;
struct TSmsRecipient;

// What the pane asks of the main window.
class ISmsPaneHost
{
public:
    virtual ~ISmsPaneHost() = default;
    // One SMS per recipient with a number; false when any was not handed
    // over. pWhen null sends at once.
    virtual bool SendSms(const std::vector<TSmsRecipient>& recipients, const std::string& sCallerId,
        const std::u16string& sText, const TDateTime* pWhen)
        = 0;
    virtual void ShowPane(int iPaneButton) = 0;
    // The service lets accounts without credit send free-trial SMS.
    virtual bool AllowsFreeTrialSms() = 0;
    // The kernel's connection state reaches the window as uiMsg with the
    // state in wParam.
    virtual void RegisterStateListener(Platform::HWND hWnd, Platform::UINT uiMsg) = 0;
    // The account, its own record, the service's requests and the wizard
    // that the caller id needs; they outlive the pane.
    virtual ISmsCallerIdServices& GetCallerIdServices() = 0;
    // The caller id of the last SMS, kept in the account's settings.
    virtual std::string GetSmsCallerId() = 0;
    virtual void SetSmsCallerId(const std::string& sCallerId) = 0;
    // The contacts chooser with the contacts' mobile numbers; the picked
    // ones come to hWnd as uiMsg.
    virtual void ShowContactsChooser(Platform::HWND hWnd, Platform::UINT uiMsg) = 0;
    // A key the main window takes as its shortcut; true when it did.
    virtual bool TranslateShortcutKey(Platform::MSG* pMsg) = 0;
    // After an SMS to one recipient: the add-contact dialog for its number
    // when the automatic phone book is on and the number is nobody's yet.
    virtual void OfferToAddRecipient(const std::string& sNumber) = 0;
};

class CChildDlgSms : public CSkinDialog, private ISmsCallerIdPane
{
public:
    // The recipients the contacts chooser picked, joined by the list
    // separator: the payload of kChosenRecipientsMsg.
    using TChosenRecipients = TKernelTextPayload;

    static constexpr Platform::UINT kTemplateId = 854;
    static constexpr Platform::UINT kConnectionStateMsg = Platform::WM_APP + 1;
    static constexpr Platform::UINT kChosenRecipientsMsg = Platform::WM_APP + 3;
    static constexpr Platform::UINT_PTR kClockTimer = 1;
    static constexpr Platform::UINT kClockMs = 500;
    // Controls of the template.
    static constexpr Platform::UINT kCallerIdId = 1095;
    static constexpr Platform::UINT kRecipientsId = 1498;
    static constexpr Platform::UINT kChooserId = 1099;
    static constexpr Platform::UINT kTextId = 1486;
    static constexpr Platform::UINT kCounterId = 1497;
    static constexpr Platform::UINT kNowId = 1097;
    static constexpr Platform::UINT kLaterId = 1098;
    static constexpr Platform::UINT kDateId = 1490;
    static constexpr Platform::UINT kTimeId = 1491;
    static constexpr Platform::UINT kSendId = 1482;
    static constexpr Platform::UINT kCurrentTimeId = 1499;
    // The call-list pane, shown after a sent SMS, and this pane's button.
    static constexpr int kCallListPane = 1055;
    static constexpr int kSmsPane = 1054;

    // The host outlives the pane.
    CChildDlgSms(ISmsPaneHost& host, Platform::CWnd* pParent);
    ~CChildDlgSms() override;

    // Trial mode: one part that carries the trial note, while the service
    // allows free-trial SMS.
    void SetTrialSmsMode(bool bOn);
    bool IsTrialSmsMode() const { return m_bTrialMode; }
    // Tests give their own clock; the pickers and their range follow it.
    void SetClock(std::function<std::time_t()> clock);

    std::string GetRecipientText() const;
    void SetRecipientText(const std::string& sText);
    std::u16string GetText() const;
    void SetText(const std::u16string& sText);
    std::string GetCounterText() const;
    bool IsSendEnabled() const;
    bool IsLoggedOn() const { return m_bLoggedOn; }
    // The own mobile numbers, and the caller id last used or else the
    // verified (or first) one; the main window calls it when the own
    // record arrives.
    void RefreshCallerIdList();
    std::string GetCallerIdText() const;
    void SetCallerIdText(const std::string& sText);
    CHistoryCombo& GetCallerIdBox() { return *m_pCallerId; }
    const CSmsCallerIdFlow& GetCallerIdFlow() const { return *m_pCallerIdFlow; }
    CSkinEditW& GetTextBox() { return *m_pText; }

protected:
    bool OnInitDialog() override;
    // The main window's shortcut keys; Ctrl+A selects the whole message.
    bool PreTranslateMessage(Platform::MSG* pMsg) override;
    void OnOK() override { }
    // Escape drops the caller-id work that waits for the service.
    void OnCancel() override;
    void OnTimer(Platform::UINT_PTR uiId);
    Platform::LRESULT OnConnectionState(Platform::WPARAM wParam, Platform::LPARAM lParam);
    // Added after what the "To:" box holds; the pane shows.
    Platform::LRESULT OnChosenRecipients(Platform::WPARAM wParam, Platform::LPARAM lParam);
    // Shown: the focus goes where the user writes next.
    Platform::LRESULT OnShowWindow(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnSend();
    void OnChooser();
    void OnNow();
    void OnLater();
    void OnTextChange();
    void OnRecipientsChange();
    DECLARE_MESSAGE_MAP()

private:
    int ShowBox(uint32_t uiStringId, const std::string& sText, Platform::UINT uiType) override;
    // Hands the SMS over with the caller id the flow decided on.
    void SendNow(const std::string& sCallerId, bool bVerified) override;
    bool CreateControls();
    void ApplyTrialLimit();
    // The counter and the text box's limit for the text now in the box.
    void UpdateCounter();
    void UpdateSendButton();
    // Both pickers to now, the current-time line hidden, the pickers off.
    void ApplyNow();
    void ShowCurrentTime(std::time_t now);
    bool AllowsTrialNote();
    std::u16string TrialNote() const;
    // The moment the pickers give; false (message shown) when it is no time
    // an SMS may wait for.
    bool ReadSchedule(TDateTime& when);
    void SetPickersTo(std::time_t now);
    void SetDateRange(std::time_t now);

    ISmsPaneHost& m_host;
    std::function<std::time_t()> m_clock;
    Platform::CToolTipCtrl m_tooltips;
    std::unique_ptr<CSmsCallerIdFlow> m_pCallerIdFlow;
    CHistoryCombo* m_pCallerId = nullptr;
    Platform::CWnd* m_pRecipients = nullptr;
    CSkinEditW* m_pText = nullptr;
    Platform::CWnd* m_pCounter = nullptr;
    Platform::CButton* m_pNow = nullptr;
    Platform::CButton* m_pLater = nullptr;
    Platform::CDateTimeCtrl* m_pDate = nullptr;
    Platform::CDateTimeCtrl* m_pTime = nullptr;
    Platform::CWnd* m_pSend = nullptr;
    Platform::CWnd* m_pCurrentTime = nullptr;
    bool m_bLoggedOn = false;
    bool m_bTrialMode = true;
    int m_iTrialNoteLength = 0;
    std::time_t m_lastTick = 0;
};

} // namespace Zeq::Ng
