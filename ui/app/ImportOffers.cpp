/*
 * Decides whether a contacts-import offer is due, from a counter and a day kept in the profile for
 * each account. IsMsnOfferDue counts its calls up to the delay and after that compares the stored
 * day with today through DaysSince. Days are stored as numbers such as 20261215 and become seconds
 * only for the subtraction.
 */
#include "ui/app/ImportOffers.h"

#include <cstdlib>

#include "client/stores/controls/HistoryComboModel.h"

namespace Zeq::Ng {

namespace {

constexpr const char* kImportOffersSection = "Contacts";
constexpr int kFirstCountedDay = 20060000;
constexpr int64_t kSecondsPerDay = 86400;

// Midnight of the day in UTC seconds; false for no valid date.
bool DaySeconds(int iYear, int iMonth, int iDay, int64_t& i64Seconds)
{
    std::tm day {};
    day.tm_year = iYear - 1900;
    day.tm_mon = iMonth - 1;
    day.tm_mday = iDay;
    const std::time_t tSeconds = timegm(&day);
    // timegm moves a 31st of a short month on: such a date is no date.
    if (tSeconds == std::time_t(-1) || day.tm_mon != iMonth - 1 || day.tm_mday != iDay)
        return false;
    i64Seconds = int64_t(tSeconds);
    return true;
}

} // namespace

std::string ContactsValueName(const std::string& sName, const std::string& sUserName)
{
    return sUserName.empty() ? sName : sName + "_" + sUserName;
}

int DayNumber(const std::tm& day)
{
    return (day.tm_year + 1900) * 10000 + (day.tm_mon + 1) * 100 + day.tm_mday;
}

bool DaysSince(int iDay, const std::tm& today, int& iDays)
{
    int64_t i64Then = 0;
    int64_t i64Today = 0;
    // The number is taken apart by its decimal places: 20261215 gives 2026, 12 and 15.
    if (iDay <= kFirstCountedDay || !DaySeconds(iDay / 10000, iDay / 100 % 100, iDay % 100, i64Then)
        || !DaySeconds(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, i64Today))
        return false;
    // Both sides are midnights in UTC, so no change to summer time can shorten a day; a day in the
    // future gives a negative count.
    iDays = int((i64Today - i64Then) / kSecondsPerDay);
    return true;
}

bool IsMsnOfferDue(
    IProfileStore& profile, const std::string& sUserName, int iDelay, int iInterval, const std::tm& today)
{
    const std::string sCounter = ContactsValueName("MsnMessengerCounter", sUserName);
    const int iCount = profile.GetProfileInt(kImportOffersSection, sCounter, 0);
    // With a delay of 3 the first three calls store 1, 2 and 3 and only the third returns true;
    // later calls go on to the interval rule.
    if (iCount < iDelay) {
        profile.WriteProfileInt(kImportOffersSection, sCounter, iCount + 1);
        return iDelay == iCount + 1;
    }
    const std::string sIntervalName = ContactsValueName("MsnMessengerInterval", sUserName);
    const std::string sToday = std::to_string(DayNumber(today));
    std::string sDay = profile.GetProfileString(kImportOffersSection, sIntervalName, "");
    if (sDay.empty()) {
        profile.WriteProfileString(kImportOffersSection, sIntervalName, sToday);
        sDay = sToday;
    }
    int iMinimumDays = 0;
    switch (iInterval) {
    case 1:
        iMinimumDays = 1;
        break;
    case 2:
        iMinimumDays = 7;
        break;
    case 3:
        iMinimumDays = 30;
        break;
    default:
        // Other intervals offer each time and leave the stored day and the do-not-import value
        // alone.
        return true;
    }
    int iDays = 0;
    // atoi makes 0 of text that is no number, and DaysSince refuses it; the stored day is then
    // kept.
    if (!DaysSince(std::atoi(sDay.c_str()), today, iDays) || iDays < iMinimumDays)
        return false;
    profile.WriteProfileInt(kImportOffersSection, ContactsValueName("DoNotImportMsnContactsAgain", sUserName), 0);
    profile.WriteProfileString(kImportOffersSection, sIntervalName, sToday);
    return true;
}

} // namespace Zeq::Ng
