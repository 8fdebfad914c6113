// phonenorm <country> <number>: converts a typed number to international form
// as dialled from a country (ISO 3166-1 numeric code, 0 for none) and shows
// the country of the result by both prefix tables. Exit status: 0 converted,
// 1 not convertible, 2 bad arguments.
#include "countries/Country.h"
#include "countries/DialingPlan.h"
#include "countries/NumberPrefix.h"
#include "countries/PhoneNumber.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

using namespace Zeq::Ng;

namespace {

constexpr size_t kMaxNumberLength = 256;

int Usage(const char* pszMessage)
{
    // Every message goes to stderr with the usage text, and the 2 handed back lets main write
    // "return Usage(...)" as its whole error path.
    std::fprintf(stderr,
        "phonenorm: %s\n"
        "usage: phonenorm <country> <number>\n"
        "  country  ISO 3166-1 numeric code of the country dialled from (276 Germany), 0 for none\n"
        "  number   the number as typed, quoted when it holds blanks\n",
        pszMessage);
    return 2;
}

std::string Describe(bool bFound, CVoipCommonTypes::ECountry country)
{
    // Without a match the country variable holds nothing meaningful, so it is not looked at.
    if (!bFound)
        return "none";
    return std::to_string(static_cast<int>(country)) + " " + GetCountryName(country, "Unknown");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return Usage("expected two arguments");

    std::string_view countryText = argv[1];
    int iCountry = 0;
    // Parsing stops at the first character that is no digit, so "276x" leaves pEnd one short of
    // the end and is refused below, as are "+276" and a value too large for int.
    auto [pEnd, error]
        = std::from_chars(countryText.data(), countryText.data() + countryText.size(), iCountry);
    if (countryText.empty() || error != std::errc() || pEnd != countryText.data() + countryText.size())
        return Usage("the country must be a number such as 276");
    auto country = static_cast<CVoipCommonTypes::ECountry>(iCountry);
    // A minus sign does parse, so "-13" gets this far and is turned away here with its own
    // message.
    if (iCountry < 0)
        return Usage("the categories of accounts are no countries to dial from");
    // 0 stands for no country and skips the validity check.
    if (iCountry != 0 && !IsValidCountry(country))
        return Usage("no country has this number");

    std::string typed = argv[2];
    if (typed.size() > kMaxNumberLength)
        return Usage("the number is too long");

    std::string accessPrefix, trunkPrefix, callingCode;
    EDialingPlanKind eKind = GetCountryDialingCodes(country, accessPrefix, trunkPrefix, callingCode);
    std::printf("country:       %d %s (access prefix \"%s\", trunk prefix \"%s\", calling code \"%s\", plan "
                "kind %d)\n",
        iCountry, GetCountryName(country, "none").c_str(), accessPrefix.c_str(), trunkPrefix.c_str(),
        callingCode.c_str(), static_cast<int>(eKind));

    // The conversion rewrites its argument, so it works on a copy of the typed text.
    std::string number = typed;
    // On failure the country line is already on stdout and only the exit status 1 tells a script.
    if (!NormalizePhoneNumber(number, country, false)) {
        std::printf("normalised:    cannot be converted when dialled from this country\n");
        return 1;
    }
    std::printf("normalised:    %s\n", number.c_str());
    auto found = CVoipCommonTypes::NoCountry;
    bool bFound = GetCountryFromNumberPrefix(number, found);
    std::printf("number field:  %s\n", Describe(bFound, found).c_str());
    // Reset so that the second lookup cannot show the result of the first. Both get the converted
    // number, not the typed one.
    found = CVoipCommonTypes::NoCountry;
    bFound = GetCountryFromInternationalNumber(number, found);
    std::printf("international: %s\n", Describe(bFound, found).c_str());
    return 0;
}
