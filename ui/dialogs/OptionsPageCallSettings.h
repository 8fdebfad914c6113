#pragma once
// The "Call Settings" page of the options sheet: when calls are forwarded
// and to which number or user name, the local area code (both in the own
// profile record), the callback number of phone-to-phone calls (per user)
// and call waiting. The forwarding controls work only while logged on; a
// log-on while the page shows loads the record's values again. On the
// apply message the page leaves the edited record and the record it was
// taken from in its members, for the caller to send when they differ.
// GUI thread.
#include <array>
#include <string>

#include "client/stores/Contact.h"
#include "platform/ui/Controls.h"
#include "ui/controls/GdiImageCtrl.h"
#include "ui/controls/GradientTitle.h"
#include "ui/controls/InfoWnd.h"
#include "ui/controls/OptionsPage.h"
#include "ui/controls/XHTMLStatic.h"

namespace Zeq::Ng {

// What the page asks of the main window.
class ICallSettingsHost
{
public:
    virtual ~ICallSettingsHost() = default;
    // The window's own profile record as it is now.
    virtual const TContact& GetOwnProfile() = 0;
    virtual bool IsLoggedOn() = 0;
    // Connection-state changes reach the window as uiMsg with the state in
    // wParam; bAdd false ends that.
    virtual void RegisterStateListener(bool bAdd, Platform::HWND hWnd, Platform::UINT uiMsg) = 0;
    // The stored user's callback number of phone-to-phone calls.
    virtual std::string GetCallbackNumber() = 0;
    virtual void StoreCallbackNumber(const std::string& sNumber) = 0;
    // The phone-to-phone pane reads the number and the log-on state anew.
    virtual void RefreshDirectCallPane() = 0;
};

class COptionsPageCallSettings : public COptionsPage
{
public:
    static constexpr Platform::UINT IDD = 778;
    static constexpr Platform::UINT kForwardModeCombo = 1095;
    static constexpr Platform::UINT kForwardFlagCheck = 1048;
    static constexpr Platform::UINT kDestinationEdit = 1374;
    static constexpr Platform::UINT kCallbackEdit = 1428;
    static constexpr Platform::UINT kCallWaitingCheck = 1052;
    static constexpr Platform::UINT kAreaCodeEdit = 1429;
    static constexpr Platform::UINT kConnectionStateMsg = Platform::WM_APP + 1;
    static constexpr int kLoggedOnState = 7;
    static constexpr int kMaxAreaCode = 9;
    static constexpr int kMaxDestination = 39;
    static constexpr int kMaxCallback = 39;
    static constexpr Platform::UINT kHintDelayMs = 100;

    COptionsPageCallSettings();
    ~COptionsPageCallSettings() override;

    // 0 never, 1 always, 2 when offline, 3 when offline, away or not
    // available; another stored value shows as never and stays until the
    // user picks an entry.
    int m_iForwardMode = 0;
    int m_iForwardFlag = 1;
    std::string m_sForwardDestination;
    std::string m_sPhoneToPhoneNumber;
    int m_iCallWaiting = 0;
    std::string m_sAreaCode;
    TContact m_editedProfile;
    TContact m_referenceProfile;
    // Set by the caller before the sheet runs.
    ICallSettingsHost* m_pHost = nullptr;

    const CInfoWnd& GetInfoWnd() const { return m_info; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    Platform::LRESULT OnShowPage(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnForwardFlag();
    void OnForwardModeChanged();
    void OnAreaCodeChanged();
    Platform::LRESULT OnConnectionState(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnApply(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void LoadFromProfile();
    void UpdateControlStates();
    void SetHtmlTexts();
    // The area-code hint goes, also one still waiting to show.
    void HideHint();

    std::array<CGradientTitle, 4> m_titles;
    std::array<CXHTMLStatic, 3> m_htmlTexts;
    CGdiImageCtrl m_icon;
    Platform::CComboBox m_forwardModes;
    Platform::CEdit m_destination;
    Platform::CEdit m_callback;
    Platform::CEdit m_areaCode;
    CInfoWnd m_info;
    bool m_bListening = false;
};

} // namespace Zeq::Ng
