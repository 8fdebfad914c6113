#pragma once
// The "Connection" page of the options sheet: the connection type (which
// picks the codec mode), the own port of direct media, a text on the
// connection to the service that follows the kernel's state changes, and,
// while the kernel lets the user type one, a gateway. The proxy values of
// the account travel through hidden controls unchanged. The caller fills
// the members before the sheet runs and reads them after OK. GUI thread.
#include <array>
#include <cstdint>
#include <string>

#include "platform/ui/Controls.h"
#include "ui/controls/GradientTitle.h"
#include "ui/controls/OptionsPage.h"
#include "ui/controls/StaticAdvanced.h"

namespace Zeq::Ng {

// What the page asks of the kernel. UI thread; the kernel locks inside.
class IConnectionPageKernel
{
public:
    virtual ~IConnectionPageKernel() = default;
    // The kernel sends uiMsg (wParam the new state) to the window on every
    // change of its connection state; a removal drops the window's pair.
    virtual void RegisterStateListener(bool bAdd, Platform::HWND hWnd, Platform::UINT uiMsg) = 0;
    virtual bool IsLoggedOn() = 0;
    // While logged on: the method (0 UDP, 1 TCP, 2 VTP), the public address,
    // on TCP whether and through which proxy, and the NAT type the detector
    // found; else everything empty or 0.
    virtual void GetNatInfo(uint32_t& uiMethod, std::string& sPublicAddress, bool& bViaProxy, std::string& sProxy,
        uint32_t& uiNatType)
        = 0;
    // Whether the kernel would take a typed gateway now (the transport
    // dropped while it connected).
    virtual bool IsVtpDroppedWhileConnecting() = 0;
};

class COptionsPageConnection : public COptionsPage
{
public:
    static constexpr Platform::UINT IDD = 198;
    static constexpr Platform::UINT kOwnPortEdit = 1019;
    static constexpr Platform::UINT kProxyHostEdit = 1020;
    static constexpr Platform::UINT kUsePortCheck = 1048;
    static constexpr Platform::UINT kConnectionTypeCombo = 1095;
    static constexpr Platform::UINT kProxyPortEdit = 1100;
    static constexpr Platform::UINT kProxyUserEdit = 1101;
    static constexpr Platform::UINT kProxyPasswordEdit = 1102;
    static constexpr Platform::UINT kAlternativesCheck = 1118;
    static constexpr Platform::UINT kProxyTypeCombo = 1119;
    static constexpr Platform::UINT kProxyUserLabel = 1122;
    static constexpr Platform::UINT kProxyPasswordLabel = 1123;
    static constexpr Platform::UINT kProxyAuthCheck = 1206;
    static constexpr Platform::UINT kStatusText = 1594;
    static constexpr Platform::UINT kGatewayEdit = 1726;
    static constexpr Platform::UINT kGatewayLabel = 1741;
    // From the kernel, on every change of its connection state.
    static constexpr Platform::UINT kStateChangedMsg = Platform::WM_APP + 1;
    static constexpr int kMaxPort = 65535;
    static constexpr Platform::COLORREF kStatusColour = Platform::RGB(47, 79, 79);

    COptionsPageConnection();

    // None: the page shows the not-connected text and no gateway.
    void SetKernel(IConnectionPageKernel* pKernel) { m_pKernel = pKernel; }
    // The connection text as the kernel's state gives it now.
    std::string BuildStatusText() const;
    Platform::UINT GetUnreadField() const override { return m_uiUnreadField; }

    int m_iAlternatives = 1;
    int m_iProxyAuthentication = 0;
    int m_iUsePort = 0;
    std::string m_sProxyHost;
    std::string m_sProxyUser;
    std::string m_sProxyPassword;
    // Hidden: kept as stored, whatever the combo can show.
    int m_iProxyType = 0;
    int m_iOwnPort = 3830;
    int m_iProxyPort = 0;
    // 0 high speed, 1 dial-up.
    int m_iConnectionType = 0;
    std::string m_sManualGateway;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    Platform::LRESULT OnStateChanged(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnApply(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnPortChanged();
    void OnUsePort();
    void OnProxyAuth();
    void OnConnectionType();
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void UpdateProxyAuthControls();
    void UpdateStatusText();

    IConnectionPageKernel* m_pKernel = nullptr;
    bool m_bListening = false;
    Platform::UINT m_uiUnreadField = 0;
    int m_iPortAtOpening = 0;
    std::array<CGradientTitle, 2> m_titles;
    CStaticAdvanced m_status;
    Platform::CComboBox m_connectionTypes;
    Platform::CComboBox m_proxyTypes;
};

} // namespace Zeq::Ng
