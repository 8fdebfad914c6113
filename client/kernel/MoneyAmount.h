#pragma once
// Money amounts as the user sees them: amounts travel in millionths of the
// account currency and are shown with the currency's sign and 2 to 6
// decimals. The main window sets the account's currency code once the
// account is known; until then amounts show without a sign.
// Any thread may call.
#include <cstdint>
#include <string>

namespace Zeq::Ng {

void SetAccountCurrencyCode(const std::string& sCode);
std::string GetAccountCurrencyCode();

// "EUR", "GBP" and "USD" (in any case) as their signs, any other code as it is.
std::string GetCurrencySign(const std::string& sCode);

// The decimal separator of the user's locale ("." when it has none).
std::string GetLocaleDecimalSeparator();

// The sign of the account currency followed by the amount in whole units:
// 6 decimals, fewer while the dropped digits are 0, never fewer than 2
// (500000 in dollars is "$0.50").
std::string FormatMoneyAmount(int64_t iMillionths);
// The same with the sign and decimal separator given.
std::string FormatMoneyAmount(int64_t iMillionths, const std::string& sSign, const std::string& sDecimalSeparator);

} // namespace Zeq::Ng
