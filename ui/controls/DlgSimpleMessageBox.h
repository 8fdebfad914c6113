#pragma once
// A small modal dialog (template 1112) with the caller's caption over the
// caller's text and one Close button.
#include <string>
#include <string_view>

#include "platform/ui/Dialog.h"

namespace Zeq::Ng {

class CDlgSimpleMessageBox : public Platform::CDialog
{
public:
    static constexpr Platform::UINT IDD = 1112;
    static constexpr Platform::UINT IDC_TEXT = 1288;

    CDlgSimpleMessageBox(std::string_view sCaption, std::string_view sText);
    bool OnInitDialog() override;

protected:
    void DoDataExchange(Platform::CDataExchange* pDX) override;

private:
    std::string m_sText;
    std::string m_sCaption;
};

} // namespace Zeq::Ng
