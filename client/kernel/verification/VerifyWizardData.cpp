/*
 * Keeps the wizard data, created on first use, and posts button changes as messages so that other
 * threads need not touch the sheet's view.
 */
#include "client/kernel/verification/VerifyWizardData.h"

#include "client/kernel/verification/WizardSheet.h"

namespace Zeq::Ng {

VerifyWizardData& VerifyWizardData::GetInstance()
{
    static VerifyWizardData data;
    return data;
}

void VerifyWizardData::PostWizardButtons(uint32_t uiFlags)
{
    if (pSheet != nullptr)
        Platform::PostMessage(pSheet->GetWindow(), PSM_SETWIZBUTTONS, uiFlags, 0);
}

} // namespace Zeq::Ng
