/*
 * Checks the offer rules against a fixed today, 15 December 2026, and a profile held in memory, so
 * the results do not depend on the clock. The tests go from the value names and day numbers
 * through the day count to the whole decision, looking at the values written to the profile as
 * well as at the answer.
 */
#include "ui/app/ImportOffers.h"

#include <gtest/gtest.h>

#include "ui/app/MainWindowLinksTesting.h"

namespace Zeq::Ng {
namespace {

std::tm Day(int iYear, int iMonth, int iDay)
{
    std::tm day {};
    day.tm_year = iYear - 1900;
    day.tm_mon = iMonth - 1;
    day.tm_mday = iDay;
    return day;
}

TEST(ImportOffersTest, ValueNamesCarryTheAccount)
{
    EXPECT_EQ(ContactsValueName("MsnMessengerCounter", "alice"), "MsnMessengerCounter_alice");
    EXPECT_EQ(ContactsValueName("MsnMessengerCounter", ""), "MsnMessengerCounter");
    EXPECT_EQ(DayNumber(Day(2026, 12, 15)), 20261215);
}

TEST(ImportOffersTest, DaysSinceOnlyForDatesAfter2006)
{
    struct TCase
    {
        int iDay;
        bool bCounted;
        int iDays;
    };
    // From 1 January 2006 to today are 20 years of 365 days, 5 leap days and 348 days of 2026,
    // 7653 in all. 20261131 and 20261301 are above the limit but name no real day, and tomorrow
    // counts as -1.
    const TCase cases[] = {
        {20261214, true, 1},
        {20261215, true, 0},
        {20251215, true, 365},
        {20060101, true, 7653},
        {20060000, false, 0},
        {20051231, false, 0},
        {0, false, 0},
        {20261131, false, 0},
        {20261301, false, 0},
        {20261216, true, -1},
    };
    for (const TCase& c : cases) {
        int iDays = 0;
        EXPECT_EQ(DaysSince(c.iDay, Day(2026, 12, 15), iDays), c.bCounted) << c.iDay;
        // For a refused day DaysSince leaves the output as it was, so there is no count to
        // compare.
        if (c.bCounted) {
            EXPECT_EQ(iDays, c.iDays) << c.iDay;
        }
    }
}

TEST(ImportOffersTest, TheDelayCountsConfigurationsThenTheIntervalDecides)
{
    CMemoryProfile profile;
    const std::tm today = Day(2026, 12, 15);
    // Delay 3: the third configuration offers, the two before count.
    std::vector<bool> offers;
    for (int i = 0; i < 3; ++i) {
        offers.push_back(IsMsnOfferDue(profile, "alice", 3, 1, today));
        EXPECT_EQ(profile.values["Contacts\\MsnMessengerCounter_alice"], std::to_string(i + 1));
    }
    EXPECT_EQ(offers, (std::vector<bool> {false, false, true}));
    // Then interval 1 starts its day today and waits for tomorrow.
    EXPECT_FALSE(IsMsnOfferDue(profile, "alice", 3, 1, today));
    EXPECT_EQ(profile.values["Contacts\\MsnMessengerInterval_alice"], "20261215");
    // The counter stops at the delay and does not grow with later calls.
    EXPECT_EQ(profile.values["Contacts\\MsnMessengerCounter_alice"], "3");
    // A 1 is planted here to show that an offer due by the interval sets the value back to 0.
    profile.values["Contacts\\DoNotImportMsnContactsAgain_alice"] = "1";
    EXPECT_TRUE(IsMsnOfferDue(profile, "alice", 3, 1, Day(2026, 12, 16)));
    EXPECT_EQ(profile.values["Contacts\\MsnMessengerInterval_alice"], "20261216");
    EXPECT_EQ(profile.values["Contacts\\DoNotImportMsnContactsAgain_alice"], "0");
}

TEST(ImportOffersTest, IntervalTable)
{
    struct TCase
    {
        int iInterval;
        const char* pszStoredDay;
        bool bOffer;
    };
    // The pairs sit on either side of each limit: 8 December is 7 days back and the 9th only 6, 15
    // November is 30 days back and the 16th only 29.
    const TCase cases[] = {
        {1, "20261214", true},
        {1, "20261215", false},
        {2, "20261208", true},
        {2, "20261209", false},
        {3, "20261115", true},
        {3, "20261116", false},
        {0, "20261215", true},
        {7, "", true},
        // A day before 2006 never offers by interval, and is kept.
        {1, "20051231", false},
        {3, "19990101", false},
        {1, "garbage", false},
    };
    for (const TCase& c : cases) {
        CMemoryProfile profile;
        // A counter of 5 is past the delay of 2, so the interval rule alone decides.
        profile.values["Contacts\\MsnMessengerCounter"] = "5";
        if (*c.pszStoredDay != '\0')
            profile.values["Contacts\\MsnMessengerInterval"] = c.pszStoredDay;
        EXPECT_EQ(IsMsnOfferDue(profile, "", 2, c.iInterval, Day(2026, 12, 15)), c.bOffer)
            << c.iInterval << " " << c.pszStoredDay;
        // Only an offer under intervals 1 to 3 moves the day to today; a missing day is filled in
        // under any interval.
        const bool bRewritten = c.bOffer && c.iInterval >= 1 && c.iInterval <= 3;
        EXPECT_EQ(profile.values["Contacts\\MsnMessengerInterval"],
            bRewritten || *c.pszStoredDay == '\0' ? "20261215" : c.pszStoredDay);
        // count asks for the value without creating it, as the [] of a map would.
        EXPECT_EQ(profile.values.count("Contacts\\DoNotImportMsnContactsAgain"), bRewritten ? 1u : 0u);
    }
}

} // namespace
} // namespace Zeq::Ng
