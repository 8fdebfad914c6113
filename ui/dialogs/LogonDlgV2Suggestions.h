#pragma once
// Log-on page 852: five other names built from the refused one, or a name
// of the user's own. OK is enabled unless the own name is chosen and empty.
#include <array>
#include <random>
#include <string>

#include "platform/ui/Controls.h"
#include "ui/controls/MyButton.h"
#include "ui/controls/MyStatic.h"
#include "ui/dialogs/LogonPage.h"

namespace Zeq::Ng {

class CLogonDlgV2Suggestions : public CLogonPage
{
public:
    static constexpr Platform::UINT IDD = 852;
    static constexpr int kOwnName = 5;

    explicit CLogonDlgV2Suggestions(ELogonPageHost eHost = ELogonPageHost::Dialog);

    // Five names from m_sBaseName; the first is chosen, the own name emptied.
    void MakeSuggestions();
    void UpdateOkState() override;
    // The name of the chosen button, or the own name.
    std::string GetChosenName() const;
    void Choose(int iIndex);
    // For tests: the suggestions come from this seed.
    void Seed(uint32_t uiSeed) { m_random.seed(uiSeed); }

    std::string m_sBaseName;
    int m_iChosen = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnChoice(Platform::UINT uiId);
    void OnOwnNameChanged();
    DECLARE_MESSAGE_MAP()

private:
    std::array<CMyRadioButton, 6> m_buttons;
    Platform::CEdit m_ownName;
    CMyStatic m_note;
    std::array<std::string, 5> m_suggestions;
    std::mt19937 m_random;
};

} // namespace Zeq::Ng
