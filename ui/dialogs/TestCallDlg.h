#pragma once
// The first-run wizard's test-call page: one button places a free direct
// call to the service's echo account, so the user hears that microphone and
// speaker work, and stops it once connected; a status box follows the call.
// The page makes the call itself with its own window as the receiver of the
// call's messages, so the main window never lists it, and the call leaves
// no history entry. While the call carries sound the process runs at high
// priority.
//
// The host drives it as a CChildDialog page: leaving ends the call, an
// abort ends it too, and the page stays busy until the call's clean-up
// message, which a closing host waits for.
//
// UI thread. The button and the call's messages run under the framework
// lock; no modal box is shown while it is held.
#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"
#include "ui/controls/MyEditCtrl.h"
#include "ui/dialogs/TestCallLinks.h"
#include "ui/panes/ChildDialog.h"

namespace Zeq::Ng {

class IMainWindow;

class CTestCallDlg : public CChildDialog
{
public:
    static constexpr Platform::UINT IDD = 1053;
    static constexpr Platform::UINT kCallButton = 1541;
    static constexpr Platform::UINT kStatusBox = 1683;
    // The test call's messages to the page: wParam the code, lParam its value.
    static constexpr Platform::UINT kCallMsg = Platform::WM_APP;

    explicit CTestCallDlg(Platform::CWnd* pParent = nullptr);
    ~CTestCallDlg() override;

    // Before the window is created. The main window outlives the page;
    // links null: the program's.
    void SetMainWindow(IMainWindow* pMainWindow) { m_pMainWindow = pMainWindow; }
    void SetLinks(ITestCallLinks* pLinks);

    // The button: starts the test call, or ends a connected one. True when
    // a call was started or ended.
    bool StartOrStopTestCall();
    // Ends a running test call; the page may always be left.
    bool EndTestCall();
    void Abort();
    bool IsBusy() const { return m_bBusy; }

    bool CanLeavePage(int) override { return EndTestCall(); }
    void OnPageAbort() override { Abort(); }
    bool IsPageBusy() override { return IsBusy(); }

    bool IsConnected() const { return m_bConnected; }
    int32_t GetCallId() const { return m_iCallId; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnTestCallButton();
    Platform::LRESULT OnCallEvent(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // Under the framework lock, the user logged on.
    bool StartOrStopLocked();
    // A refusal's text while the main window lists another call.
    uint32_t RefusalFor(int32_t iListedCallId);
    void ShowStatus(const std::string& sText);
    void EnableButton(bool bEnable);
    void SetButtonText(uint32_t uiStringId);
    void RaisePriority();
    void RestorePriority();

    CMyEditCtrl m_status;
    bool m_bConnected = false;
    bool m_bBusy = false;
    int32_t m_iCallId = -1;
    bool m_bHighPriority = false;
    IMainWindow* m_pMainWindow = nullptr;
    CTestCallLinks m_kernelLinks;
    ITestCallLinks* m_pLinks = &m_kernelLinks;
};

} // namespace Zeq::Ng
