#pragma once
// The main window's phone-to-phone pane (the skin's view "DirectCall"): the
// user's own number (A side, picked among the verified numbers or typed),
// the destination (B side) and Call, which has the service call both. The
// price of that call is the Call button's tip, asked for once per change on
// the first hover; the service's local access number for the caller's
// country is shown as a note. Input is open only while logged on. GUI
// thread only.
#include <cstdint>
#include <string>

#include "countries/VoipCommonTypes.h"
#include "platform/ui/CommonControls.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/skin/SkinDialog.h"

class CVoipSignalingMessageV2;

namespace Zeq::Ng {

class CSkinComboV2;
class CSkinEdit;
struct TContact;

// What the pane asks of the main window.
class IDirectCallPaneHost
{
public:
    virtual ~IDirectCallPaneHost() = default;
    // The signed-in user's own record; empty while logged off.
    virtual const TContact& GetOwnContact() = 0;
    // The caller number kept for phone-to-phone calls; empty when none.
    virtual std::string GetStoredCallerNumber() = 0;
    virtual void StoreCallerNumber(const std::string& sNumber) = 0;
    // The caller id chosen for calls in the settings; empty when none.
    virtual std::string GetCallerIdForCalls() = 0;
    // The service's local access number in the country; empty when none.
    virtual std::string GetAccessNumber(CVoipCommonTypes::ECountry eCountry) = 0;
    // Whether the web configuration asks for charge information.
    virtual bool WantsChargeInfo() = 0;
    // Asks what the phone-to-phone call costs; the answer comes to the
    // window as uiMsg with the query id written here. False when it could
    // not be asked.
    virtual bool RequestCharge(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId,
        const std::string& sCaller, const std::string& sDestination)
        = 0;
    virtual void CancelRequest(uint16_t uiQueryId) = 0;
    // The price text of a successful charge answer; empty when the answer
    // names no phone-to-phone price.
    virtual std::string ChargeTextOf(const CVoipSignalingMessageV2& answer) = 0;
    // The phone-to-phone call to the number, from the stored caller number.
    virtual void CallPhoneToPhone(const std::string& sDestination) = 0;
    // The service's page about phone-to-phone calls.
    virtual void OpenHelpPage() = 0;
    // The window's own keys; true when it took the key.
    virtual bool TranslateShortcutKey(Platform::MSG* pMsg) = 0;
    // The kernel's connection state reaches the window as uiMsg with the
    // state in wParam.
    virtual void RegisterStateListener(Platform::HWND hWnd, Platform::UINT uiMsg) = 0;
    // The phone book with the contacts' home, office and mobile numbers;
    // the picked number comes to hWnd as uiMsg (a TKernelTextPayload).
    virtual void ShowPhoneBook(Platform::HWND hWnd, Platform::UINT uiMsg) = 0;
};

class CChildDlgDirectCall : public CSkinDialog
{
public:
    static constexpr Platform::UINT kTemplateId = 853;
    static constexpr Platform::UINT kConnectionStateMsg = Platform::WM_APP + 1;
    static constexpr Platform::UINT kPhoneBookNumberMsg = Platform::WM_APP + 4;
    static constexpr Platform::UINT kChargeAnswerMsg = Platform::WM_APP + 25;
    static constexpr int kLoggedOnState = 7;
    // Controls of the template.
    static constexpr Platform::UINT kCallerId = 1095;
    static constexpr Platform::UINT kDestinationId = 1443;
    static constexpr Platform::UINT kPhoneBookId = 1541;
    static constexpr Platform::UINT kCallId = 1047;
    static constexpr Platform::UINT kHelpId = 1565;
    static constexpr Platform::UINT kNoteId = 1737;

    // The host outlives the pane.
    CChildDlgDirectCall(IDirectCallPaneHost& host, Platform::CWnd* pParent);
    ~CChildDlgDirectCall() override;

    // Input of both numbers on or off; on reloads the stored caller number,
    // off empties it. Nothing before the window exists.
    void EnableInput(bool bOn);
    // The command service's number to call: input on again and the
    // destination shown; the Call button stays as it is. Nothing before the
    // window exists.
    void SetDestinationNumber(const std::string& sNumber);
    // The caller-id list from the own verified numbers, and the caller
    // number chosen again.
    void RefreshCallerIds();

    std::string GetCallerNumber() const { return m_sCaller; }
    std::string GetDestinationNumber() const { return m_sDestination; }
    const std::string& GetAccessNumber() const { return m_sAccessNumber; }
    // Rich text: the inserts are escaped.
    const std::string& GetAccessNote() const { return m_sAccessNote; }
    const std::string& GetChargeText() const { return m_sCharge; }
    uint16_t GetPendingChargeQuery() const { return m_uiChargeQuery; }
    // The Call button's tip now: the price while Call is enabled.
    std::string GetCallTip() const;

    void Draw(Platform::CDC& dc) override;

protected:
    bool OnInitDialog() override;
    bool PreTranslateMessage(Platform::MSG* pMsg) override;
    // Enter and Escape leave the pane where it is.
    void OnOK() override { }
    void OnCancel() override { }
    Platform::LRESULT OnConnectionState(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnChargeAnswer(Platform::WPARAM wParam, Platform::LPARAM lParam);
    // The number picked in the phone book becomes the destination.
    Platform::LRESULT OnPhoneBookNumber(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnPhoneBook();
    Platform::LRESULT OnToolTipText(Platform::NMHDR* pHeader);
    void OnCall();
    void OnHelp();
    void OnDestinationChange();
    void OnCallerEdit();
    void OnCallerSelect();
    DECLARE_MESSAGE_MAP()

private:
    void ReadControls();
    void ShowMembers();
    void UpdateAccessNumber();
    void UpdateCallButton();
    void RequestCharge();
    void ForgetChargeQuery();
    bool IsCallerIdWindow(Platform::HWND hWnd) const;

    IDirectCallPaneHost& m_host;
    Platform::CToolTipCtrl m_tooltips;
    std::string m_sTip;
    std::string m_sCharge;
    std::string m_sCaller;
    std::string m_sDestination;
    std::string m_sAccessNumber;
    std::string m_sAccessNote;
    bool m_bChanged = false;
    uint16_t m_uiChargeQuery = 0;
    CHtmlDraw m_html;
    CSkinComboV2* m_pCallerIds = nullptr;
    CSkinEdit* m_pDestination = nullptr;
    Platform::CWnd* m_pCall = nullptr;
};

} // namespace Zeq::Ng
