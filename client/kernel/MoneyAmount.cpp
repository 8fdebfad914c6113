/*
 * Turns amounts in millionths into text with integer arithmetic, taking the sign from a currency
 * code held under a mutex. The short FormatMoneyAmount gathers the sign and the locale's separator
 * and hands over to the long one, which makes the digits and reads no shared state.
 */
#include "client/kernel/MoneyAmount.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <mutex>

namespace Zeq::Ng {

namespace {

std::mutex g_currencyLock;
std::string g_sCurrencyCode;

} // namespace

void SetAccountCurrencyCode(const std::string& sCode)
{
    std::lock_guard lock(g_currencyLock);
    g_sCurrencyCode = sCode;
}

std::string GetAccountCurrencyCode()
{
    std::lock_guard lock(g_currencyLock);
    return g_sCurrencyCode;
}

std::string GetCurrencySign(const std::string& sCode)
{
    if (strcasecmp(sCode.c_str(), "EUR") == 0)
        return "\u20AC";
    if (strcasecmp(sCode.c_str(), "GBP") == 0)
        return "\u00A3";
    if (strcasecmp(sCode.c_str(), "USD") == 0)
        return "$";
    return sCode;
}

std::string GetLocaleDecimalSeparator()
{
    // Read once: the user's locale does not change while the program runs.
    static const std::string sSeparator = [] {
        std::string sFound = ".";
        if (locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
            const char* pszRadix = nl_langinfo_l(RADIXCHAR, locale);
            if (pszRadix != nullptr && *pszRadix != '\0')
                sFound = pszRadix;
            freelocale(locale);
        }
        return sFound;
    }();
    return sSeparator;
}

std::string FormatMoneyAmount(int64_t iMillionths)
{
    return FormatMoneyAmount(iMillionths, GetCurrencySign(GetAccountCurrencyCode()), GetLocaleDecimalSeparator());
}

std::string FormatMoneyAmount(int64_t iMillionths, const std::string& sSign, const std::string& sDecimalSeparator)
{
    // Whole digits, so large amounts print exactly.
    const bool bNegative = iMillionths < 0;
    // Subtracting as unsigned wraps by definition, so INT64_MIN gets its magnitude
    // 9223372036854775808, where negating the signed value would overflow.
    const uint64_t uiMagnitude = bNegative ? 0 - static_cast<uint64_t>(iMillionths) : static_cast<uint64_t>(iMillionths);
    uint64_t uiFraction = uiMagnitude % 1000000;
    int iDecimals = 6;
    // For 1500 the fraction goes 1500, 150, 15 while the decimals go 6, 5, 4; the padding below
    // then turns 15 into 0015.
    while (iDecimals > 2 && uiFraction % 10 == 0) {
        uiFraction /= 10;
        --iDecimals;
    }
    std::string sFraction = std::to_string(uiFraction);
    // The fraction stays below 10 to the power iDecimals, so the subtraction cannot wrap.
    sFraction.insert(0, static_cast<size_t>(iDecimals) - sFraction.size(), '0');
    return sSign + (bNegative ? "-" : "") + std::to_string(uiMagnitude / 1000000) + sDecimalSeparator + sFraction;
}

} // namespace Zeq::Ng
