#pragma once
// Money in the user locale's currency form: separators, grouping by three,
// the places of sign and symbol and the number of decimals. UI thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/app/base/LocaleInfo.h"

namespace Zeq::Ng {

// The amount, a decimal number such as "-1234.5", rounded half away from
// zero to iDecimals (0 to 9, or -1 for the locale's decimals of plain
// numbers), with the sign of the currency code (an empty code: the
// account's). False, with the text empty, for an amount that is no number
// or decimals out of range.
bool FormatLocaleCurrency(const std::string& sCode, std::string_view sAmount, std::string& sText, int iDecimals);
// The same with the locale's rules and the symbol given.
bool FormatCurrency(const TLocaleNumberFormat& format, const std::string& sSymbol, std::string_view sAmount,
    int iDecimals, std::string& sText);

// A balance as the service counts it, in hundred-thousandths, as a decimal
// number: -150000 is "-1.50" (2 to 6 decimals); false for a balance beyond
// the range of millionths.
bool FormatBalanceNumber(int64_t iHundredThousandths, std::string& sNumber);
// The balance in the locale's currency form with the locale's decimals;
// false, with the text empty, as above.
bool FormatBalanceCurrency(const std::string& sCode, int64_t iHundredThousandths, std::string& sText);

} // namespace Zeq::Ng
