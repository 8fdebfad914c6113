#pragma once
// A wizard with up to three buttons of its own in the row of the wizard's
// buttons, each made on first demand and then shown or hidden ("Resend",
// "I've already received a code", "Help"), and setters for the texts of
// Back, Next, Finish and Cancel.
#include <string_view>

#include "platform/ui/Controls.h"
#include "platform/ui/PropertySheet.h"

namespace Zeq::Ng {

class CMyPropertySheet : public Platform::CPropertySheet
{
public:
    static constexpr Platform::UINT kResendId = 2000;
    static constexpr Platform::UINT kHaveCodeId = 3000;
    static constexpr Platform::UINT kHelpId = 4000;

    using CPropertySheet::CPropertySheet;

    // While the sheet's window exists.
    void ShowResendButton(bool bShow);
    void ShowHaveCodeButton(bool bShow);
    void ShowHelpButton(bool bShow);

    void SetBackText(std::string_view sText) { SetButtonText(Platform::ID_WIZBACK, sText); }
    void SetNextText(std::string_view sText) { SetButtonText(Platform::ID_WIZNEXT, sText); }
    void SetFinishText(std::string_view sText) { SetButtonText(Platform::ID_WIZFINISH, sText); }
    void SetCancelText(std::string_view sText) { SetButtonText(Platform::IDCANCEL, sText); }

private:
    // Made the first time it is to show, with the string's text.
    void ShowExtraButton(Platform::CButton& button, Platform::UINT uiId, Platform::UINT uiStringId,
        const Platform::RECT& rect, bool bShow);
    void SetButtonText(Platform::UINT uiId, std::string_view sText);

    Platform::CButton m_resend;
    Platform::CButton m_haveCode;
    Platform::CButton m_help;
};

} // namespace Zeq::Ng
