#pragma once
// The command-line values of the project's tools: a number is taken only
// when the whole text is one, so a typing error is reported rather than
// read as 0 or cut to another value.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace Zeq::Ng {

// True when sText is a decimal number from uiMin to uiMax: digits only, no
// sign, blank or suffix.
inline bool ParseDecimalArgument(std::string_view sText, uint64_t uiMin, uint64_t uiMax, uint64_t& uiValue)
{
    if (sText.empty() || sText.size() > 19)
        return false;
    uint64_t uiNumber = 0;
    for (const char c : sText) {
        if (c < '0' || c > '9')
            return false;
        uiNumber = uiNumber * 10 + uint64_t(c - '0');
    }
    if (uiNumber < uiMin || uiNumber > uiMax)
        return false;
    uiValue = uiNumber;
    return true;
}

// Takes argv[i] as one of the known options and argv[i + 1] as its value,
// leaving i at the value; false with the reason in sError otherwise.
inline bool TakeOptionValue(int argc, char** argv, int& i, const std::set<std::string>& known, std::string& sOption,
    std::string& sValue, std::string& sError)
{
    sOption = argv[i];
    if (known.count(sOption) == 0) {
        sError = "unknown option " + sOption;
        return false;
    }
    if (i + 1 >= argc) {
        sError = sOption + " needs a value";
        return false;
    }
    sValue = argv[++i];
    return true;
}

} // namespace Zeq::Ng
