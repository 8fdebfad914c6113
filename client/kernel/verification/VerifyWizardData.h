#pragma once
// What the pages of the verify-number wizard share: the chosen method, who
// asks, the number, the typed code and the running sheet. Read and written
// under the framework lock.
#include "countries/VoipCommonTypes.h"

#include <cstdint>
#include <string>

namespace Zeq::Ng {

class CWizardSheet;

enum EVerifyMethod : int32_t {
    vmSms = 0,
    vmCall = 1,
    vmHaveCode = 2,
    vmVerified = 3,
};

class VerifyWizardData
{
public:
    static VerifyWizardData& GetInstance();

    int32_t iMethod = vmSms;
    std::string sUserName;
    int32_t iQevProductNumber = 0;
    std::string sNumber;
    std::string sCode;
    // The user's own country, for the numbers the server lists.
    CVoipCommonTypes::ECountry eUserCountry = CVoipCommonTypes::NoCountry;
    CWizardSheet* pSheet = nullptr;

    // Posts the wizard buttons (0 none, 1 Back, 2 Next, 3 Back and Next,
    // 4 Finish) to the sheet when there is one. Any thread.
    void PostWizardButtons(uint32_t uiFlags);
};

} // namespace Zeq::Ng
