#pragma once
// The first-run wizard's own pages: the Introduction (the welcome text and
// the choice of a new or an existing user) and the Finished page (a closing
// text with links). UI thread only.
#include <array>
#include <string>

#include "ui/controls/HtmlDraw.h"
#include "ui/controls/MyButton.h"
#include "ui/panes/ChildDialog.h"

namespace Zeq::Ng {

class CGettingStartedIntroductionDlg : public CChildDialog
{
public:
    static constexpr Platform::UINT IDD = 1066;
    static constexpr Platform::UINT kNewUserButton = 1695;
    static constexpr Platform::UINT kExistingUserButton = 1696;
    static constexpr int kNewUser = 0;
    static constexpr int kExistingUser = 1;
    static constexpr uint32_t kWelcomeString = 868;
    // "I am:", the two buttons' texts and their group box.
    static constexpr std::array<Platform::UINT, 6> kChoiceControls = {1695, 1696, 1700, 1735, 1736, 1699};

    explicit CGettingStartedIntroductionDlg(Platform::CWnd* pParent = nullptr);

    int GetChoice() const { return m_iChoice; }
    void Choose(int iChoice);
    // Without a choice to make: an existing user.
    void HideChoice();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnChoice(Platform::UINT uiId);
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    std::array<CMyRadioButton, 2> m_buttons;
    CHtmlDraw m_html;
    int m_iChoice = kNewUser;
    bool m_bChoiceHidden = false;
};

class CGettingStartedFinished : public CChildDialog
{
public:
    static constexpr Platform::UINT IDD = 1068;
    static constexpr uint32_t kClosingString = 870;

    explicit CGettingStartedFinished(Platform::CWnd* pParent = nullptr);

protected:
    bool OnInitDialog() override;
    void OnPaint();
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    void OnLButtonUp(Platform::UINT uiFlags, Platform::POINT point);
    DECLARE_MESSAGE_MAP()

private:
    CHtmlDraw m_html;
};

// A page's rich text area: the client area less a margin on every side.
Platform::RECT WizardTextArea(Platform::CWnd& page);

} // namespace Zeq::Ng
