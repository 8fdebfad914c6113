#pragma once
// The number picker (template 1079): one of up to five numbers, for example
// one of a contact's mobile numbers for an SMS. Modal, on the caller's
// stack; it only collects the choice. GUI thread.
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

namespace Zeq::Ng {

class CSelectNumber : public Platform::CDialog
{
public:
    static constexpr Platform::UINT IDD = 1079;
    static constexpr Platform::UINT kPromptId = 1715;
    static constexpr Platform::UINT kFirstRadioId = 1710;
    static constexpr int kChoices = 5;

    explicit CSelectNumber(Platform::CWnd* pParent);

    // Runs the dialog with the prompt and the numbers (only the first five
    // are offered); IDOK or IDCANCEL. After IDOK m_sNumber holds the choice.
    Platform::INT_PTR Choose(const std::string& sPrompt, const std::vector<std::string>& numbers);

    std::string m_sNumber;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnOK() override;
    void OnChoice();
    DECLARE_MESSAGE_MAP()

private:
    std::string m_sPrompt;
    std::vector<std::string> m_numbers;
    int m_iChoice = -1;
};

} // namespace Zeq::Ng
