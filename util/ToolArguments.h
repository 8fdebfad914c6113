#pragma once
// The command-line values of the project's tools: a number is taken only
// when the whole text is one, so a typing error is reported rather than
// read as 0 or cut to another value.
#include <cstdint>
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

} // namespace Zeq::Ng
