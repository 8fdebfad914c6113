#pragma once
// The audio wizard's verify page: records the chosen microphone for a set
// number of seconds into "AT_Recording.wav" in the State folder and plays
// the recording back on the chosen speakers, with a level meter, a
// progress bar, a seconds counter and a status word. A new test for every
// recording and every playback; leaving the page ends it. UI thread only.
#include <memory>
#include <string>

#include "platform/ui/CommonControls.h"
#include "ui/controls/MyEditCtrl.h"
#include "ui/dialogs/AudioWizardPage.h"

namespace Zeq::Ng {

class CAudioWizardVerifySetupDlg : public CAudioWizardPage
{
public:
    static constexpr Platform::UINT IDD = 1025;
    static constexpr Platform::UINT kMeter = 1628;
    static constexpr Platform::UINT kProgress = 1629;
    static constexpr Platform::UINT kRecordButton = 1099;
    static constexpr Platform::UINT kPlayButton = 1047;
    static constexpr Platform::UINT kSecondsText = 1680;
    static constexpr Platform::UINT kStatusText = 1681;
    static constexpr Platform::UINT kInstruction = 1679;
    static constexpr uint32_t kRecordingString = 822;
    static constexpr uint32_t kPlayingString = 823;
    static constexpr uint32_t kStopString = 832;
    static constexpr uint32_t kRecordString = 833;
    static constexpr uint32_t kPlayString = 834;
    static constexpr uint32_t kSecondsString = 836;
    static constexpr uint32_t kInstructionString = 856;
    static constexpr int kFullProgress = 100;
    static constexpr int32_t kDefaultSeconds = 10;

    // Tenths of a second of a recording as a share of its length, 0..100.
    static int ProgressOf(int32_t iTenths, int32_t iSeconds);

    explicit CAudioWizardVerifySetupDlg(Platform::CWnd* pParent = nullptr);
    ~CAudioWizardVerifySetupDlg() override;

    void SetDevices(const std::string& sMicrophone, const std::string& sSpeaker);
    // Ignored while the page has a test.
    void SetRecordSeconds(int32_t iSeconds);
    void StopTest();
    // bUser: pressed by the user, else the page ends the state itself.
    void OnRecord(bool bUser);
    void OnPlay(bool bUser);
    void OnTestEvent(uint32_t uiCode, uint32_t uiValue);

    void OnPageAbort() override;
    void OnPageBack() override;
    bool CanLeavePage(int iDirection) override;

    int32_t GetRecordSeconds() const { return m_iSeconds; }
    int32_t GetRecordedTenths() const { return m_iRecordedTenths; }
    int32_t GetPlaybackTenths() const { return m_iPlaybackTenths; }
    bool IsRecording() const { return m_bRecording; }
    bool IsPlaying() const { return m_bPlaying; }
    CAudioTest* GetTest() const { return m_pTest.get(); }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void StopWork() override { StopTest(); }
    void OnRecordButton() { OnRecord(true); }
    void OnPlayButton() { OnPlay(true); }
    Platform::LRESULT OnTestResultMsg(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void NewTest();
    void ShowInstruction();
    void ShowTimes(bool bShow);
    void SetProgress(int32_t iTenths);
    // The seconds display while recording or playing; otherwise it keeps
    // its text.
    void ShowSeconds();

    std::unique_ptr<CAudioTest> m_pTest;
    CSkinProgressCtrl m_meter;
    Platform::CProgressCtrl m_progress;
    int32_t m_iSeconds = kDefaultSeconds;
    int32_t m_iRecordedTenths = 0;
    int32_t m_iPlaybackTenths = 0;
    bool m_bRecording = false;
    bool m_bPlaying = false;
    std::string m_sMicrophone;
    std::string m_sSpeaker;
    CMyEditCtrl m_secondsText;
    CMyEditCtrl m_statusText;
};

// String 836 with a number of seconds in the place of its "%.2f" (the
// string table's formatting knows no fractions).
std::string FormatSeconds(const std::string& sText, double dSeconds);

} // namespace Zeq::Ng
