/*
 * Turns one phone number into a modal wizard run and reports whether it was finished. The sheet
 * and pages are locals, while the pages find the number, the code and the sheet through the shared
 * data, so that data must be filled before Start activates the first page.
 */
#include "client/kernel/verification/VerifyNumberWizard.h"

#include "client/kernel/verification/VerifyWizardData.h"
#include "client/kernel/verification/VerifyWizardPages.h"
#include "countries/NumberPrefix.h"
#include "countries/PhoneNumber.h"
#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {

bool RunVerifyNumberWizard(const std::string& sUserName, int32_t iQevProductNumber, const std::string& sNumber,
    CVoipCommonTypes::ECountry eUserCountry, IVerifyWizardUi& ui, TimersV2::Timers& timers)
{
    // The number is checked for the country its own prefix names.
    std::string sDigits;
    CleanPhoneNumber(sNumber, &sDigits, nullptr, false);
    CVoipCommonTypes::ECountry eCountry = CVoipCommonTypes::NoCountry;
    if (!GetCountryFromInternationalNumber(sDigits, eCountry) || !IsValidPhoneNumber(sNumber, eCountry, false))
        return false;

    CWizardSheet sheet(ui.GetSheetView());
    CVerifyWizardPageVerificationMethod method(ui.GetPageView(106));
    CVerifyWizardPageVerificationSms sms(ui.GetPageView(1139), timers);
    CVerifyWizardPageVerificationNarrator narrator(ui.GetPageView(1140), timers);
    CVerifyWizardPageVerificationHaveCode haveCode(ui.GetPageView(1141));
    CVerifyWizardPageVerificationReady ready(ui.GetPageView(1142));
    // The order is the route: a code page declines activation unless iMethod names it, so Next
    // passes over the methods not chosen.
    for (CWizardPage* pPage : std::initializer_list<CWizardPage*> {&method, &sms, &narrator, &haveCode, &ready})
        sheet.AddPage(*pPage);
    {
        // Released before RunModal, because answers and timer ticks need this lock while the sheet
        // runs.
        Synchronization::CFrameworkLock lock;
        VerifyWizardData& data = VerifyWizardData::GetInstance();
        data.pSheet = &sheet;
        data.sCode.clear();
        data.sUserName = sUserName;
        data.iQevProductNumber = iQevProductNumber;
        data.sNumber = sNumber;
        data.eUserCountry = eUserCountry;
        data.iMethod = vmSms;
    }
    sheet.Start();
    ui.RunModal(sheet);
    // A RunModal that returns early counts as a cancel.
    if (sheet.GetEnd() == CWizardSheet::EEnd::Running)
        sheet.Cancel();
    Synchronization::CFrameworkLock lock;
    // The sheet is a local: a later PostWizardButtons must find null.
    VerifyWizardData::GetInstance().pSheet = nullptr;
    return sheet.GetEnd() == CWizardSheet::EEnd::Finished;
}

} // namespace Zeq::Ng
