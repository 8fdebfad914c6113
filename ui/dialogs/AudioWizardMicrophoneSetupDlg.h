#pragma once
// The audio wizard's microphone page: chooses the capture device and shows
// its level while the user reads a sentence aloud, the voice looped back to
// the chosen speakers (muted when there are none). A stored name that is
// gone gives way to a headset, else to the device with the lowest number.
// The page's test lives from entering the page to leaving it. UI thread
// only.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/dialogs/AudioWizardPage.h"

namespace Zeq::Ng {

class CAudioWizardMicrophoneSetupDlg : public CAudioWizardPage
{
public:
    static constexpr Platform::UINT IDD = 1024;
    static constexpr Platform::UINT kMeter = 1638;
    static constexpr Platform::UINT kMicrophoneList = 1637;
    static constexpr Platform::UINT kSentenceArea = 1649;
    static constexpr Platform::UINT kTroubleArea = 1650;
    static constexpr Platform::UINT kNextArea = 1651;
    static constexpr uint32_t kSentence = 827;
    static constexpr uint32_t kTrouble = 830;
    static constexpr uint32_t kNext = 826;

    explicit CAudioWizardMicrophoneSetupDlg(Platform::CWnd* pParent = nullptr);
    ~CAudioWizardMicrophoneSetupDlg() override;

    // Stores both names and lists the microphones.
    void SetDevices(const std::string& sMicrophone, const std::string& sSpeaker);
    void CreateTest();
    void StartTest();
    void StopTest();
    void FillDevices();
    void OnTestEvent(uint32_t uiCode, uint32_t uiValue);

    void OnPageActivated() override;
    void OnPageAbort() override;
    void OnPageBack() override;
    bool CanLeavePage(int iDirection) override;

    const std::string& GetMicrophone() const { return m_sMicrophone; }
    const std::string& GetSpeaker() const { return m_sSpeaker; }
    CAudioTest* GetTest() const { return m_pTest.get(); }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void StopWork() override { StopTest(); }
    void OnPaint();
    Platform::LRESULT OnTestResultMsg(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void ReadChoice();
    void WriteChoice();

    std::unique_ptr<CAudioTest> m_pTest;
    CSkinProgressCtrl m_meter;
    Platform::CComboBox m_microphoneList;
    CHtmlDraw m_sentenceHtml;
    CHtmlDraw m_troubleHtml;
    CHtmlDraw m_nextHtml;
    std::string m_sMicrophone;
    std::string m_sSpeaker;
};

} // namespace Zeq::Ng
