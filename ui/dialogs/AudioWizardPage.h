#pragma once
// The base of the audio set-up wizard's pages (the audio wizard and the
// first-run wizard host them; the first-run wizard's four questions keep
// the base's "no"): a child page that translates itself, lets
// Enter and Escape reach its host, stops what it runs on its hidden "close"
// button, on WM_CLOSE and on WM_DESTROY, and hands the audio tests it owns
// their results as WM_APP (wParam: result code, lParam: value) on its own
// window. UI thread only; the tests' results come from their threads
// through the window-message layer.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/Dc.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/dialogs/AudioTest.h"
#include "ui/panes/ChildDialog.h"
#include "ui/skin/SkinProgressCtrl.h"

namespace Zeq::Ng {

class CAudioWizardPage : public CChildDialog
{
public:
    using TTestFactory = std::function<std::unique_ptr<CAudioTest>()>;

    static constexpr Platform::UINT kTestResultMsg = Platform::WM_APP;
    static constexpr Platform::UINT kCloseButton = 1021;
    // Level meters, in dB.
    static constexpr double kMeterMinimum = -70.0;
    static constexpr double kMeterMaximum = 0.0;
    static constexpr double kMeterThreshold = -20.0;
    // The test sound, and the verify page's recording in the State folder.
    static constexpr int32_t kTestSound = 1035;
    static constexpr const char* kRecordingName = "AT_Recording.wav";

    CAudioWizardPage(Platform::UINT uiTemplateId, Platform::CWnd* pParent);

    // Where the page's tests come from; empty: the program's own (the
    // process-wide timers and a real voice engine).
    void SetTestFactory(TTestFactory factory) { m_testFactory = std::move(factory); }

protected:
    bool OnInitDialog() override;
    bool PreTranslateMessage(Platform::MSG* pMsg) override;
    // What the page runs: stopped before the page closes or goes.
    virtual void StopWork() { }
    void OnCloseButton();
    void OnClose();
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

    // A new test, initialised to report to this window.
    std::unique_ptr<CAudioTest> MakeTest();
    static bool IsInitialized(const CAudioTest* pTest);
    static void SetUpMeter(CSkinProgressCtrl& meter);
    static void ResetMeter(CSkinProgressCtrl& meter);
    // A string of the table drawn as rich text over a hidden static.
    void DrawHint(Platform::CDC& dc, CHtmlDraw& html, Platform::UINT uiArea, uint32_t uiString);

private:
    static void OnTestResult(uintptr_t uiUser, uint32_t uiCode, uint32_t uiValue);

    TTestFactory m_testFactory;
};

// The number of a named device of a kind (1 capture, 2 playback), the
// page's own name left as it is.
int32_t FindWizardDevice(uint32_t uiKind, std::string sName);
// The full path of the verify page's recording; empty when the State folder
// cannot be made.
std::string GetWizardRecordingPath();

} // namespace Zeq::Ng
