#pragma once
// The audio set-up wizard: welcome, speakers and ring device, microphone,
// a test recording, finish. It starts from three device names and gives
// back the names chosen on its pages once the finish page has been shown;
// "Finish" (and Enter) end it with IDOK, closing it or Escape with
// IDCANCEL. It writes no setting. Shown modally; UI thread.
#include <array>
#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "ui/controls/GdiImage.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/dialogs/AudioWizardMicrophoneSetupDlg.h"
#include "ui/dialogs/AudioWizardSimplePages.h"
#include "ui/dialogs/AudioWizardSpeakerSetupDlg.h"
#include "ui/dialogs/AudioWizardVerifySetupDlg.h"

namespace Zeq::Ng {

class CAudioWizard : public Platform::CDialog
{
public:
    static constexpr Platform::UINT IDD = 1027;
    static constexpr Platform::UINT kNextButton = 1047;
    static constexpr Platform::UINT kBackButton = 1654;
    static constexpr Platform::UINT kHeaderArea = 1649;
    static constexpr Platform::UINT kTabControl = 1692;
    static constexpr Platform::UINT kDoNotShowCheck = 1704;
    static constexpr Platform::UINT kPicture = 1048;
    static constexpr int kPageCount = 5;
    static constexpr int kFinishPage = 4;
    // Page headers, in page order, and the no-audio variant's first one.
    static constexpr uint32_t kHeaders[kPageCount] = {838, 839, 840, 841, 842};
    static constexpr uint32_t kNoAudioHeader = 884;
    static constexpr uint32_t kNextString = 844;
    static constexpr uint32_t kFinishString = 843;
    static constexpr uint32_t kFinishHint = 825;

    explicit CAudioWizard(Platform::CWnd* pParent = nullptr);

    void SetSettings(const std::string& sMicrophone, const std::string& sSpeaker, const std::string& sRing,
        int32_t iSeconds, bool bNoAudio);
    // Before the window exists only the index is kept.
    void ShowPage(int iIndex);
    // For every page's tests; before the window is created.
    void SetTestFactory(const CAudioWizardPage::TTestFactory& factory);

    const std::string& GetMicrophone() const { return m_sMicrophone; }
    const std::string& GetSpeaker() const { return m_sSpeaker; }
    const std::string& GetRing() const { return m_sRing; }
    bool GetDoNotShowAgain() const { return m_bDoNotShowAgain; }
    int GetCurrentPage() const { return m_iPage; }
    CAudioWizardPage* GetPage(int iIndex) const;
    CAudioWizardSpeakerSetupDlg& GetSpeakerPage() { return m_speakerPage; }
    CAudioWizardMicrophoneSetupDlg& GetMicrophonePage() { return m_microphonePage; }
    CAudioWizardVerifySetupDlg& GetVerifyPage() { return m_verifyPage; }
    CAudioWizardFinishDlg& GetFinishPage() { return m_finishPage; }

protected:
    bool OnInitDialog() override;
    void OnNext();
    void OnBack();
    void OnDoNotShow();
    void OnPaint();
    bool OnEraseBkgnd(Platform::CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    void PlacePage(CAudioWizardPage& page);

    std::string m_sMicrophone;
    std::string m_sSpeaker;
    std::string m_sRing;
    int32_t m_iSeconds = CAudioWizardVerifySetupDlg::kDefaultSeconds;
    bool m_bDoNotShowAgain = false;
    CAudioWizardNoAudioWelcome m_noAudioPage;
    CAudioWizardWelcomeDlg m_welcomePage;
    CAudioWizardSpeakerSetupDlg m_speakerPage;
    CAudioWizardMicrophoneSetupDlg m_microphonePage;
    CAudioWizardVerifySetupDlg m_verifyPage;
    CAudioWizardFinishDlg m_finishPage;
    std::array<CAudioWizardPage*, kPageCount> m_pages {};
    int m_iPage = 0;
    bool m_bNoAudio = false;
    CHtmlDraw m_header;
    CGdiImage m_picture;
    Platform::CBitmap m_panel;
};

} // namespace Zeq::Ng
