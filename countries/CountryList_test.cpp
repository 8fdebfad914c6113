/*
 * Checks the set comparison and the copying of country lists on small lists built from plain
 * numbers; the numbers need not name real countries.
 */
#include "countries/CountryList.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

CCountryList ListOf(std::initializer_list<int32_t> values)
{
    CCountryList list;
    for (int32_t iValue : values)
        list.AddTail(static_cast<CVoipCommonTypes::ECountry>(iValue));
    return list;
}

TEST(CountryList, IsSameSetComparesCountsAndMembersNotOrder)
{
    struct TCase
    {
        std::initializer_list<int32_t> first;
        std::initializer_list<int32_t> second;
        bool bSame;
    };
    // The first row has equal counts and the same distinct values, so it counts as the same set.
    // The fifth also has equal counts, but 2 is missing from {1, 1}.
    const TCase cases[] = {
        {{1, 1, 2}, {1, 2, 2}, true},
        {{1, 2}, {1, 2, 3}, false},
        {{276, 528}, {528, 276}, true},
        {{276, 528}, {276, 40}, false},
        {{1, 1}, {1, 2}, false},
        {{}, {}, true},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ListOf(c.first).IsSameSet(ListOf(c.second)), c.bSame);
        // The swapped call shows that the result does not depend on which list is asked.
        EXPECT_EQ(ListOf(c.second).IsSameSet(ListOf(c.first)), c.bSame);
    }
}

TEST(CountryList, CopyReplacesTheElementsInTheirOrder)
{
    CCountryList list = ListOf({4, 8});
    list.Copy(ListOf({840, 276, 840}));
    EXPECT_EQ(list.GetCountries(), ListOf({840, 276, 840}).GetCountries());
    // Copying a list onto itself must leave its three elements in place.
    list.Copy(list);
    EXPECT_EQ(list.GetCount(), 3u);
    list.Copy(CCountryList());
    EXPECT_EQ(list.GetCount(), 0u);
}

} // namespace
} // namespace Zeq::Ng
