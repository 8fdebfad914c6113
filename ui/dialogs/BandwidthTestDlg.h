#pragma once
// The bandwidth-test page: runs the bandwidth test against the service's
// test server, shows the upload and download progress and speeds, adds the
// WAN test's voice measurement when calls would travel over UDP, and rates
// the connection with one to five stars against the thresholds the server
// sent. A child page without buttons of its own: its host (the stand-alone
// dialog, the first-run wizard) starts it with OnPageActivated, aborts it
// with OnPageAbort and polls IsPageSucceeded, IsPageFailed and IsPageBusy.
//
// Threads: the page's operations on the UI thread; the engine's results and
// the WAN test's reports arrive on their own threads with the framework lock
// held and reach the window as messages. The page is busy until the engine
// is back in its idle state, so a host that waits for the page never
// destroys a running engine.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/kernel/wantest/WanTest.h"
#include "framework/net/ZeqAsyncSocket.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Gdi.h"
#include "ui/controls/GdiImage.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/controls/MyEditCtrl.h"
#include "ui/dialogs/BandwidthTest.h"
#include "ui/panes/ChildDialog.h"

namespace Zeq::Ng {

class CBandwidthTestDlg : public CChildDialog, public WanTest::IWanTest
{
public:
    static constexpr Platform::UINT IDD = 1018;
    static constexpr Platform::UINT kUploadBar = 1628;
    static constexpr Platform::UINT kDownloadBar = 1040;
    static constexpr Platform::UINT kVoiceBar = 1630;
    static constexpr Platform::UINT kUploadText = 1620;
    static constexpr Platform::UINT kDownloadText = 1621;
    static constexpr Platform::UINT kVoiceText = 1622;
    static constexpr Platform::UINT kDelayText = 1618;
    static constexpr Platform::UINT kLossText = 1619;
    static constexpr Platform::UINT kStarsArea = 1636;
    static constexpr Platform::UINT kLinkArea = 1635;
    // The voice rows, shown only when the WAN test runs.
    static constexpr Platform::UINT kVoiceRows[] = {1757, 1630, 1622, 1755, 1618, 1756, 1754, 1619};
    static constexpr Platform::UINT kFilledStar = 1019;
    static constexpr Platform::UINT kEmptyStar = 1020;
    static constexpr Platform::UINT kGreyStar = 1021;
    static constexpr int kStars = 5;
    static constexpr int kStarPitch = 23;
    static constexpr uint32_t kLinkString = 821;

    // To the page itself: one engine result (payload), the rating (lParam),
    // the voice percentage (lParam), lost packets (wParam) and network
    // delay (lParam).
    static constexpr Platform::UINT kResultMsg = Platform::WM_APP;
    static constexpr Platform::UINT kRatingMsg = Platform::WM_APP + 1;
    static constexpr Platform::UINT kVoicePercentMsg = Platform::WM_APP + 2;
    static constexpr Platform::UINT kLossDelayMsg = Platform::WM_APP + 3;

    enum ETestState : int32_t { NotStarted = 0, Running = 1, Failed = 2, Done = 3 };

    // The server's thresholds; -1 for one it did not send.
    struct TQuality
    {
        int32_t iUpload = -1;
        int32_t iDownload = -1;
        int32_t iDelay = -1;
        int32_t iLoss = -1;
    };

    // What the page needs of the kernel and the WAN test; the program's own
    // unless a test gives others. Called with the framework lock held.
    class ILinks
    {
    public:
        virtual ~ILinks() = default;
        // The peer-to-peer connection method: 0 UDP, 1 TCP, 2 VTP.
        virtual uint32_t GetConnectionMethod() = 0;
        // Stops a WAN test that another owner (the main window) runs.
        virtual void StopOtherWanTest() = 0;
        virtual void StartWanTest(WanTest::IWanTest* pListener, WanTest::_Private::CWanTest*& pTest) = 0;
        virtual void StopWanTest(WanTest::_Private::CWanTest* pTest) = 0;
        // Of a WAN test that is reporting its end: the WAN's average delay
        // (ms, -1 without echoes) and lost share (%).
        virtual void GetWanResults(WanTest::_Private::CWanTest* pTest, int32_t iWan, int32_t& iDelayMs,
            int32_t& iLossPercent)
            = 0;
    };

    // The kernel's connection method and the process-wide WAN test; the
    // other owner's WAN test is stopped through the given function.
    class CKernelLinks : public ILinks
    {
    public:
        explicit CKernelLinks(std::function<void()> stopOtherWanTest = {});
        uint32_t GetConnectionMethod() override;
        void StopOtherWanTest() override;
        void StartWanTest(WanTest::IWanTest* pListener, WanTest::_Private::CWanTest*& pTest) override;
        void StopWanTest(WanTest::_Private::CWanTest* pTest) override;
        void GetWanResults(
            WanTest::_Private::CWanTest* pTest, int32_t iWan, int32_t& iDelayMs, int32_t& iLossPercent) override;

    private:
        std::function<void()> m_stopOtherWanTest;
    };

    // kbit/s of a speed in bytes per second, divided first: 999 B/s is 0.
    static int32_t ToKbps(int32_t iBytesPerSecond);
    // One star, and one for each speed above its threshold.
    static int32_t RateSpeeds(int32_t iUploadKbps, int32_t iDownloadKbps, const TQuality& quality);
    // One star each for a delay and a loss below their thresholds; a WAN
    // without a single echo earns none.
    static int32_t RateVoice(int32_t iDelayMs, int32_t iLossPercent, const TQuality& quality);

    explicit CBandwidthTestDlg(Platform::CWnd* pParent = nullptr);
    ~CBandwidthTestDlg() override;

    // Before the window is created. The second value is not used.
    void SetSocketEngine(CZeqAsyncSocket* pEngine, void* pUnused = nullptr);
    // Before the window is created; nullptr: the kernel's.
    void SetLinks(ILinks* pLinks);

    void OnPageActivated() override;
    void OnPageAbort() override;
    void OnPageBack() override;
    bool IsPageSucceeded() override;
    bool IsPageFailed() override;
    bool IsPageBusy() override;

    void OnProgress(uint32_t uiContext, int32_t iPercent) override;
    void OnError(uint32_t uiContext, const std::string& sText) override;
    void OnFinished(uint32_t uiContext, int32_t iWan) override;

    // For the hosts' tests and views.
    int32_t GetTestState();
    int32_t GetShownRating() const { return m_iShownRating; }
    Platform::RECT GetStarsRect() const { return m_starsRect; }
    TQuality GetQuality();
    CBandwidthTest& GetEngine() { return *m_pEngine; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnPaint();
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    void OnLButtonUp(Platform::UINT uiFlags, Platform::POINT point);
    void OnDestroy();
    void OnClose() { }
    Platform::LRESULT OnResult(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnRatingMsg(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnVoicePercentMsg(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnLossDelayMsg(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    static void OnEngineResult(void* pUser, CBandwidthTest::EResultType eType, CBandwidthTest::TResult result);

    void ResetDisplay();
    void ShowSpeed(Platform::CProgressCtrl& bar, CMyEditCtrl& text, int32_t iPercent, int32_t iBytesPerSecond);
    void OnTestFinished();
    void StopWanTest();
    // From any thread; the window does the work on its own thread.
    void SetRating(int32_t iRating);
    void SetVoicePercent(int32_t iPercent);
    void SetLossAndDelay(int32_t iLossPercent, int32_t iDelayMs);
    bool IsEngineIdle();

    CZeqAsyncSocket* m_pSocketEngine = nullptr;
    std::unique_ptr<CBandwidthTest> m_pEngine;
    CKernelLinks m_kernelLinks;
    ILinks* m_pLinks = &m_kernelLinks;
    int32_t m_iTestState = NotStarted;
    int32_t m_iShownRating = -1;
    int32_t m_iRating = 0;
    int32_t m_iUploadKbps = -1;
    int32_t m_iDownloadKbps = -1;
    TQuality m_quality;
    WanTest::_Private::CWanTest* m_pWanTest = nullptr;
    Platform::RECT m_starsRect {};
    Platform::RECT m_linkRect {};
    std::string m_sLink;
    Platform::CProgressCtrl m_uploadBar;
    Platform::CProgressCtrl m_downloadBar;
    Platform::CProgressCtrl m_voiceBar;
    CMyEditCtrl m_uploadText;
    CMyEditCtrl m_downloadText;
    CMyEditCtrl m_voiceText;
    CMyEditCtrl m_delayText;
    CMyEditCtrl m_lossText;
    CHtmlDraw m_html;
    CGdiImage m_stars[3];
};

} // namespace Zeq::Ng
