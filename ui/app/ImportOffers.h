#pragma once
// The rules of the automatic contacts-import offers: the account's values
// in the profile's "Contacts" section and the first source's counter and
// interval rule. UI thread.
#include <ctime>
#include <string>

namespace Zeq::Ng {

class IProfileStore;

// "Name_user"; the plain name without a user.
std::string ContactsValueName(const std::string& sName, const std::string& sUserName);

// year × 10000 + month × 100 + day of a local date.
int DayNumber(const std::tm& day);

// Whole days from the day number to today; false for a number that is no
// date or not above 20060000.
bool DaysSince(int iDay, const std::tm& today, int& iDays);

// The counter rule with the delay, then the interval rule (1: a day, 2: a
// week, 3: 30 days, any other: always); true when the offer is due. The
// counter, the interval's day and the do-not-import value are written as
// the rules go.
bool IsMsnOfferDue(IProfileStore& profile, const std::string& sUserName, int iDelay, int iInterval,
    const std::tm& today);

} // namespace Zeq::Ng
