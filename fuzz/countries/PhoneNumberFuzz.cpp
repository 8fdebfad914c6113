// A typed phone number and the country it is dialled from: cleaned,
// validated, converted to the international form and compared. Whatever the
// text, the digits hold only digits (and a leading "+" where allowed), a
// valid number converts, and a number is the same as itself.
#include "countries/PhoneNumber.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Zeq::Ng;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    // The country as its numeric code (some unknown, some categories), then the number.
    const auto country = static_cast<CVoipCommonTypes::ECountry>(static_cast<int16_t>(data[0] << 8 | data[1]) % 1000);
    const std::string sNumber(reinterpret_cast<const char*>(data + 2), size - 2);

    for (const bool bAllowPlus : {false, true}) {
        std::string sDigits;
        std::string sFormatted;
        CleanPhoneNumber(sNumber, &sDigits, &sFormatted, bAllowPlus);
        for (size_t i = 0; i < sDigits.size(); ++i) {
            FuzzCheck((sDigits[i] >= '0' && sDigits[i] <= '9') || (bAllowPlus && i == 0 && sDigits[i] == '+'));
        }
    }

    std::string sNormalized = sNumber;
    CVoipCommonTypes::ECountry numberCountry = CVoipCommonTypes::NoCountry;
    const std::string sAreaCode = "30";
    NormalizePhoneNumber(sNormalized, country, (data[0] & 1) != 0, &numberCountry, &sAreaCode);

    const bool bValid = IsValidPhoneNumber(sNumber, country, false);
    std::string sConverted = sNumber;
    FuzzCheck(IsValidPhoneNumberEx(sConverted, country, true, false) == bValid);
    if (bValid) {
        FuzzCheck(IsSamePhoneNumber(sNumber, sNumber, country, true, true));
    }
    std::string sTrunk = sNumber;
    const std::string sCallingCode = "49";
    ApplyTrunkPrefixRule(sTrunk, &sCallingCode);
    return 0;
}
