#pragma once
// The audio set-up wizard's pages without a test: the welcome page, the
// welcome page of the no-audio variant and the finish page. UI thread only.
#include <string>

#include "ui/controls/HtmlDraw.h"
#include "ui/dialogs/AudioWizardPage.h"

namespace Zeq::Ng {

class CAudioWizardWelcomeDlg : public CAudioWizardPage
{
public:
    static constexpr Platform::UINT IDD = 1022;
    static constexpr Platform::UINT kNextHintArea = 1649;
    static constexpr Platform::UINT kCheckHintArea = 1650;
    static constexpr uint32_t kNextHint = 826;
    static constexpr uint32_t kCheckHint = 829;

    explicit CAudioWizardWelcomeDlg(Platform::CWnd* pParent = nullptr);

protected:
    bool OnInitDialog() override;
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CHtmlDraw m_nextHtml;
    CHtmlDraw m_checkHtml;
};

class CAudioWizardNoAudioWelcome : public CAudioWizardPage
{
public:
    static constexpr Platform::UINT IDD = 1077;
    static constexpr Platform::UINT kNoAudioCloseButton = 1703;

    explicit CAudioWizardNoAudioWelcome(Platform::CWnd* pParent = nullptr);

protected:
    DECLARE_MESSAGE_MAP()
};

class CAudioWizardFinishDlg : public CAudioWizardPage
{
public:
    static constexpr Platform::UINT IDD = 1026;
    static constexpr Platform::UINT kTunedText = 1653;
    static constexpr Platform::UINT kHintArea = 1649;
    static constexpr uint32_t kTunedString = 837;

    explicit CAudioWizardFinishDlg(Platform::CWnd* pParent = nullptr);

    // The line under the page's texts, in rich text.
    void SetHtmlText(const std::string& sText);
    const std::string& GetHtmlText() const { return m_sHtml; }

protected:
    bool OnInitDialog() override;
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CHtmlDraw m_html;
    std::string m_sHtml;
};

} // namespace Zeq::Ng
