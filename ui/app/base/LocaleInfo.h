#pragma once
// The user locale's number and currency rules as the formatting functions
// read them. The real one reads the process's locale settings (LC_NUMERIC,
// LC_MONETARY); tests install their own. UI thread only.
#include <string>

namespace Zeq::Ng {

struct TLocaleNumberFormat
{
    std::string sDecimalSeparator = ".";
    std::string sThousandsSeparator = ",";
    // "0.50" rather than ".50".
    bool bLeadingZero = true;
    // Decimals of plain numbers, used where a caller asks for the locale's.
    int iNumberDecimals = 2;
    // Where sign and currency symbol go, in the desktop's numbering:
    // positive 0 "$1.1", 1 "1.1$", 2 "$ 1.1", 3 "1.1 $"; negative 0 "($1.1)",
    // 1 "-$1.1", 2 "$-1.1", 3 "$1.1-", 4 "(1.1$)", 5 "-1.1$", 6 "1.1-$",
    // 7 "1.1$-", 8 "-1.1 $", 9 "-$ 1.1", 10 "1.1 $-", 11 "$ 1.1-",
    // 12 "$ -1.1", 13 "1.1- $", 14 "($ 1.1)", 15 "(1.1 $)".
    int iPositiveCurrencyOrder = 0;
    int iNegativeCurrencyOrder = 1;
};

class ILocaleInfo
{
public:
    virtual ~ILocaleInfo() = default;
    virtual TLocaleNumberFormat GetNumberFormat() const = 0;
    // The separator of items in a list the user types, "," when the locale
    // has none.
    virtual std::string GetListSeparator() const = 0;
};

// The installed one, or the user locale's.
ILocaleInfo& GetLocaleInfo();
// nullptr restores the user locale's; the object must outlive its installation.
void SetLocaleInfo(ILocaleInfo* pInfo);

} // namespace Zeq::Ng
