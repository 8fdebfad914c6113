/*
 * Supplies the number and currency rules of the user's locale, or those of an object installed in
 * its place. The C library's locale data is read once into a TLocaleNumberFormat, with its
 * placement flags translated to the desktop's order numbers. Whatever the locale leaves
 * unspecified keeps the struct's default, and so do the leading zero and the number of decimals,
 * which are not read.
 */
#include "ui/app/base/LocaleInfo.h"

#include <langinfo.h>
#include <locale.h>

#include <climits>

namespace Zeq::Ng {
namespace {

// These items hold a small number in their first byte, not text; CHAR_MAX means unspecified.
char LangInfoByte(nl_item item, locale_t locale)
{
    const char* psz = nl_langinfo_l(item, locale);
    return psz != nullptr ? psz[0] : CHAR_MAX;
}

// The desktop's orders from the C library's placement of symbol and sign.
int PositiveOrder(char cPrecedes, char cSpace)
{
    // Only 1 puts a space between symbol and number; other values count as none.
    const bool bSpace = cSpace == 1;
    if (cPrecedes == 0)
        return bSpace ? 3 : 1;
    return bSpace ? 2 : 0;
}

int NegativeOrder(char cPrecedes, char cSpace, char cSignPosition)
{
    if (cPrecedes == CHAR_MAX || cSignPosition == CHAR_MAX)
        return 1;
    const bool bBefore = cPrecedes != 0;
    const bool bSpace = cSpace == 1;
    // 0 means brackets, 2 the sign after everything, 3 just before the symbol, 4 just after it,
    // and 1 before everything. A symbol after the number with a space and position 1 gives 8,
    // "-1.1 $".
    switch (cSignPosition) {
    case 0:
        return bBefore ? (bSpace ? 14 : 0) : (bSpace ? 15 : 4);
    case 2:
        return bBefore ? (bSpace ? 11 : 3) : (bSpace ? 10 : 7);
    case 3:
        return bBefore ? (bSpace ? 9 : 1) : (bSpace ? 13 : 6);
    case 4:
        return bBefore ? (bSpace ? 12 : 2) : (bSpace ? 10 : 7);
    default:
        return bBefore ? (bSpace ? 9 : 1) : (bSpace ? 8 : 5);
    }
}

class CUserLocaleInfo final : public ILocaleInfo
{
public:
    CUserLocaleInfo()
    {
        // A separate locale object, so the process's global locale stays as it is. If it cannot be
        // made, the defaults stand.
        locale_t locale = newlocale(LC_NUMERIC_MASK | LC_MONETARY_MASK, "", static_cast<locale_t>(0));
        if (locale == static_cast<locale_t>(0))
            return;
        if (const char* psz = nl_langinfo_l(RADIXCHAR, locale); psz != nullptr && *psz != '\0')
            m_format.sDecimalSeparator = psz;
        // Unlike the decimal separator, an empty one is taken over: such a locale shows no
        // grouping.
        if (const char* psz = nl_langinfo_l(THOUSEP, locale); psz != nullptr)
            m_format.sThousandsSeparator = psz;
        const char cPrecedes = LangInfoByte(P_CS_PRECEDES, locale);
        if (cPrecedes != CHAR_MAX)
            m_format.iPositiveCurrencyOrder = PositiveOrder(cPrecedes, LangInfoByte(P_SEP_BY_SPACE, locale));
        m_format.iNegativeCurrencyOrder = NegativeOrder(LangInfoByte(N_CS_PRECEDES, locale),
            LangInfoByte(N_SEP_BY_SPACE, locale), LangInfoByte(N_SIGN_POSN, locale));
        // The strings above belong to the locale and are already copied into m_format.
        freelocale(locale);
    }

    TLocaleNumberFormat GetNumberFormat() const override { return m_format; }

    // The desktop has no list separator of its own: the one spreadsheets
    // take, ";" beside a decimal comma.
    std::string GetListSeparator() const override { return m_format.sDecimalSeparator == "," ? ";" : ","; }

private:
    TLocaleNumberFormat m_format;
};

ILocaleInfo*& Installed()
{
    static ILocaleInfo* pInfo = nullptr;
    return pInfo;
}

} // namespace

ILocaleInfo& GetLocaleInfo()
{
    // Read once: the user's locale does not change while the program runs.
    static CUserLocaleInfo user;
    ILocaleInfo* pInfo = Installed();
    return pInfo != nullptr ? *pInfo : user;
}

void SetLocaleInfo(ILocaleInfo* pInfo)
{
    Installed() = pInfo;
}

} // namespace Zeq::Ng
