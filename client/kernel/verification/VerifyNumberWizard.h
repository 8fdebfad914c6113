#pragma once
// Starts the verify-number wizard for one number: checks the number, fills
// the shared wizard data, builds the sheet with its five pages and lets the
// user interface run it. The interface gives the views and runs the sheet
// until the user finishes or cancels it. On the user interface's thread.
#include "client/kernel/verification/WizardPage.h"
#include "client/kernel/verification/WizardSheet.h"
#include "countries/VoipCommonTypes.h"
#include "framework/core/TimersV2.h"

#include <string>

namespace Zeq::Ng {

class IVerifyWizardUi
{
public:
    virtual IWizardSheetView& GetSheetView() = 0;
    virtual IWizardPageView& GetPageView(int iDialogId) = 0;
    // Shows the sheet and returns once it has ended.
    virtual void RunModal(CWizardSheet& sheet) = 0;

protected:
    ~IVerifyWizardUi() = default;
};

// False at once for a number that is not valid for the country its prefix
// names; otherwise whether the user finished the wizard. The countdowns run
// on timers; eUserCountry is the user's own country.
bool RunVerifyNumberWizard(const std::string& sUserName, int32_t iQevProductNumber, const std::string& sNumber,
    CVoipCommonTypes::ECountry eUserCountry, IVerifyWizardUi& ui, TimersV2::Timers& timers);

} // namespace Zeq::Ng
