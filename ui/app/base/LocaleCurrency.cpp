/*
 * Turns a decimal string or a service balance into money text in the locale's form. Balances are
 * first written as a plain decimal string by FormatBalanceNumber, then take the same path as other
 * amounts: FormatLocaleCurrency looks up symbol and locale rules, and FormatCurrency checks,
 * rounds, groups and places the sign. The work is done on digit strings, never in floating point,
 * so large amounts keep every digit.
 */
#include "ui/app/base/LocaleCurrency.h"

#include "client/kernel/MoneyAmount.h"

namespace Zeq::Ng {
namespace {

// The locale's separators are at most 15 characters; a cut never splits one.
std::string CapSeparator(const std::string& sSeparator)
{
    // Counted in bytes of UTF-8, not in characters.
    constexpr size_t kMaxBytes = 15;
    if (sSeparator.size() <= kMaxBytes)
        return sSeparator;
    size_t uiEnd = kMaxBytes;
    // Byte uiEnd is the first one dropped. While it is a continuation byte the cut lies inside a
    // character, so it moves back: eight two-byte characters are cut at 14, not 15.
    while (uiEnd > 0 && (static_cast<unsigned char>(sSeparator[uiEnd]) & 0xC0) == 0x80)
        --uiEnd;
    return sSeparator.substr(0, uiEnd);
}

// True for empty text too, which lets ".5" and "5." pass; FormatCurrency refuses the case where
// both parts are empty.
bool IsDigits(std::string_view sText)
{
    for (const char c : sText) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Adds one in the last digit; "999" becomes "1000".
void Increment(std::string& sDigits)
{
    for (size_t i = sDigits.size(); i-- > 0;) {
        if (sDigits[i] != '9') {
            ++sDigits[i];
            return;
        }
        sDigits[i] = '0';
    }
    sDigits.insert(sDigits.begin(), '1');
}

// sNumber comes without a sign. An order outside the table falls back to "$1.1" or "-$1.1".
std::string PlaceSymbol(int iOrder, bool bNegative, const std::string& sNumber, const std::string& sSymbol)
{
    const std::string& n = sNumber;
    const std::string& s = sSymbol;
    if (!bNegative) {
        switch (iOrder) {
        case 1: return n + s;
        case 2: return s + " " + n;
        case 3: return n + " " + s;
        default: return s + n;
        }
    }
    switch (iOrder) {
    case 0: return "(" + s + n + ")";
    case 2: return s + "-" + n;
    case 3: return s + n + "-";
    case 4: return "(" + n + s + ")";
    case 5: return "-" + n + s;
    case 6: return n + "-" + s;
    case 7: return n + s + "-";
    case 8: return "-" + n + " " + s;
    case 9: return "-" + s + " " + n;
    case 10: return n + " " + s + "-";
    case 11: return s + " " + n + "-";
    case 12: return s + " -" + n;
    case 13: return n + "- " + s;
    case 14: return "(" + s + " " + n + ")";
    case 15: return "(" + n + " " + s + ")";
    default: return "-" + s + n;
    }
}

} // namespace

bool FormatCurrency(const TLocaleNumberFormat& format, const std::string& sSymbol, std::string_view sAmount,
    int iDecimals, std::string& sText)
{
    // Cleared before the amount is read, so sAmount must not be a view into sText.
    sText.clear();
    if (iDecimals == -1)
        iDecimals = format.iNumberDecimals;
    if (iDecimals < 0 || iDecimals > 9)
        return false;
    const bool bNegative = !sAmount.empty() && sAmount.front() == '-';
    // Only one minus is taken off; a second one fails the digit check, as does a second point,
    // which stays in the fraction.
    if (bNegative)
        sAmount.remove_prefix(1);
    const size_t uiPoint = sAmount.find('.');
    std::string_view sWhole = sAmount.substr(0, uiPoint);
    std::string_view sFraction = uiPoint == std::string_view::npos ? std::string_view() : sAmount.substr(uiPoint + 1);
    if ((sWhole.empty() && sFraction.empty()) || !IsDigits(sWhole) || !IsDigits(sFraction))
        return false;
    // Leading zeros would be counted in the grouping; one digit stays so that "000" is still "0".
    while (sWhole.size() > 1 && sWhole.front() == '0')
        sWhole.remove_prefix(1);

    // The kept digits as one number, rounded on the first dropped digit.
    const size_t uiKept = static_cast<size_t>(iDecimals);
    std::string sDigits(sWhole.empty() ? "0" : sWhole);
    sDigits.append(sFraction.substr(0, uiKept));
    if (sFraction.size() < uiKept)
        sDigits.append(uiKept - sFraction.size(), '0');
    // With two decimals "999.995" gives "99999", and the dropped 5 raises it to "100000".
    if (sFraction.size() > uiKept && sFraction[uiKept] >= '5')
        Increment(sDigits);
    // Split from the right, because a carry may have added a digit: "100000" is "1000" and "00".
    // At least one whole digit is present, so the subtraction cannot wrap.
    const std::string sNewWhole = sDigits.substr(0, sDigits.size() - uiKept);
    const std::string sNewFraction = sDigits.substr(sDigits.size() - uiKept);

    std::string sNumber;
    const std::string sThousands = CapSeparator(format.sThousandsSeparator);
    for (size_t i = 0; i < sNewWhole.size(); ++i) {
        // A separator goes where a multiple of three digits remains: in "1234567" before the 2 and
        // the 5.
        if (i > 0 && (sNewWhole.size() - i) % 3 == 0)
            sNumber += sThousands;
        sNumber += sNewWhole[i];
    }
    // Without decimals the zero stays, or the number would be empty.
    if (sNumber == "0" && !format.bLeadingZero && uiKept > 0)
        sNumber.clear();
    if (uiKept > 0)
        sNumber += CapSeparator(format.sDecimalSeparator) + sNewFraction;
    // A negative amount that rounds to zero shows as zero.
    const bool bShownNegative = bNegative && sDigits.find_first_not_of('0') != std::string::npos;
    sText = PlaceSymbol(bShownNegative ? format.iNegativeCurrencyOrder : format.iPositiveCurrencyOrder,
        bShownNegative, sNumber, sSymbol);
    return true;
}

bool FormatLocaleCurrency(const std::string& sCode, std::string_view sAmount, std::string& sText, int iDecimals)
{
    const std::string sSymbol = GetCurrencySign(sCode.empty() ? GetAccountCurrencyCode() : sCode);
    return FormatCurrency(GetLocaleInfo().GetNumberFormat(), sSymbol, sAmount, iDecimals, sText);
}

bool FormatBalanceNumber(int64_t iHundredThousandths, std::string& sNumber)
{
    sNumber.clear();
    int64_t iMillionths = 0;
    // 922337203685477580 is the largest balance that still fits after the multiplication by ten.
    if (__builtin_mul_overflow(iHundredThousandths, 10, &iMillionths))
        return false;
    // The point is fixed here, whatever the locale, because FormatCurrency splits the amount at
    // '.'.
    sNumber = FormatMoneyAmount(iMillionths, "", ".");
    return true;
}

bool FormatBalanceCurrency(const std::string& sCode, int64_t iHundredThousandths, std::string& sText)
{
    std::string sNumber;
    if (!FormatBalanceNumber(iHundredThousandths, sNumber)) {
        // FormatCurrency, which otherwise clears the text, is not reached on this path.
        sText.clear();
        return false;
    }
    return FormatLocaleCurrency(sCode, sNumber, sText, -1);
}

} // namespace Zeq::Ng
