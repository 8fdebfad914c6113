/*
 * Runs the flat-rate plan helper with the real country names and checks the finished plan text.
 */
#include "countries/CountryNames.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

TEST(CountryNamesTest, NamesFlatRatePlansOfACountry)
{
    struct Case
    {
        int iCountry;
        const char* pszPlanName;
    };
    // 999 has no row, so its name comes back empty and the helper writes "Unknown"; 0 gives the
    // plan name without a country part.
    const Case cases[] = {
        {276, "Unlimited Country {Germany}"},
        {-6, "Unlimited Country {Blocked}"},
        {999, "Unlimited Country {Unknown}"},
        {0, "Unlimited Country"},
    };
    CCountryNames names;
    for (const Case& c : cases)
        EXPECT_EQ(GetUnlimitedPlanName(0, c.iCountry, names), c.pszPlanName) << c.iCountry;
}

} // namespace
} // namespace Zeq::Ng
