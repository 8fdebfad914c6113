/*
 * Implements the contact record: copying and comparing, choosing the number or user name to call,
 * searching its phone numbers, building and splitting names, and filling it from a profile form. A
 * contact holds two sets of fixed number slots, numbers and phoneNrInfoNumbers, and for Outlook
 * contacts lists of any length. A number and its type, and for the first set its verified flag,
 * share one index and must be changed together. An empty string marks a free slot. Helpers before
 * the methods do the shared searching, trimming and date work.
 */
#include "client/stores/Contact.h"

#include "client/stores/TranslatedTexts.h"
#include "client/stores/language/LanguageNames.h"
#include "countries/PhoneNumber.h"

#include <cmath>

namespace Zeq::Ng {
namespace {

using ECountry = CVoipCommonTypes::ECountry;

// The wire's "no language" reads as none.
uint32_t NormalisedLanguage(uint32_t uiLanguage)
{
    // Both the 16-bit and the 32-bit form of "all bits set" become 0, so a value that was widened
    // on its way is still recognised.
    return (uiLanguage == 0xFFFF || uiLanguage == 0xFFFFFFFF) ? 0 : uiLanguage;
}

// Compares by the phone number rules for the given country, unlike the plain text comparison after
// StripPlusAndZeros that other searches here use.
bool IsSameValidNumber(const std::string& sFirst, const std::string& sSecond, int32_t iCountry)
{
    return IsSamePhoneNumber(sFirst, sSecond, static_cast<ECountry>(iCountry), true, true);
}

// The number with every leading "+" and then every leading "0" removed.
std::string_view StripPlusAndZeros(std::string_view sNumber)
{
    // The order counts: "+0031" loses the plus and then the zeros and becomes "31", while "0+31"
    // becomes "+31". Text of nothing but these characters gives an empty view. The result points
    // into the argument's text, which must live as long as the view is used.
    size_t uiStart = sNumber.find_first_not_of('+');
    if (uiStart == std::string_view::npos)
        return {};
    uiStart = sNumber.find_first_not_of('0', uiStart);
    if (uiStart == std::string_view::npos)
        return {};
    return sNumber.substr(uiStart);
}

// Removes the given characters at both ends and keeps them inside. The early return covers a text
// made up of them entirely, for which there is no last character to find.
std::string Trim(const std::string& sText, const char* pszCharacters)
{
    const size_t uiStart = sText.find_first_not_of(pszCharacters);
    if (uiStart == std::string::npos)
        return {};
    const size_t uiEnd = sText.find_last_not_of(pszCharacters);
    return sText.substr(uiStart, uiEnd - uiStart + 1);
}

// The search of a text as the name editor's text is split: -1 when not
// found or when the start lies beyond the text.
int FindLineBreak(const std::string& sText, int iStart)
{
    // A start equal to the length is allowed and finds nothing; the test for negative values must
    // come before the cast, which would turn them into huge positions.
    if (iStart < 0 || static_cast<size_t>(iStart) > sText.size())
        return -1;
    const size_t uiFound = sText.find("\r\n", static_cast<size_t>(iStart));
    return uiFound == std::string::npos ? -1 : static_cast<int>(uiFound);
}

// iCount characters from iStart; negative values read as 0, the count cut at
// the end of the text. A line break left inside becomes a blank.
std::string MidPart(const std::string& sText, int iStart, int iCount)
{
    const size_t uiStart = static_cast<size_t>(iStart < 0 ? 0 : iStart);
    if (uiStart >= sText.size())
        return {};
    // substr itself cuts a count that runs past the end. The loop then replaces the two characters
    // of a line break by one blank and goes on after that blank.
    std::string sPart = sText.substr(uiStart, static_cast<size_t>(iCount < 0 ? 0 : iCount));
    for (size_t uiPos = sPart.find("\r\n"); uiPos != std::string::npos; uiPos = sPart.find("\r\n", uiPos + 1))
        sPart.replace(uiPos, 2, " ");
    return sPart;
}

std::string MidRest(const std::string& sText, int iStart)
{
    // The whole length is more than what is left, and MidPart cuts it to the rest.
    return MidPart(sText, iStart, static_cast<int>(sText.size()));
}

// The search behind GetMobileNumber and GetFirstNonFaxNumber; accept decides by the number's type.
// Outlook contacts are searched in their lists only, others in their slots. Either output may be
// null. The index is a list position for an Outlook contact and a slot in numbers for the rest, so
// a caller must know the kind before using it. Nothing is written when no number fits.
template<class Accept>
bool FindNumberBy(const TContact& contact, std::string* pNumber, int* pIndex, Accept accept)
{
    if (contact.kind == TContact::kOutlook) {
        // The two lists are separate, so the shorter one sets the limit; a number without a type
        // is not considered.
        for (size_t i = 0; i < contact.listNumbers.size() && i < contact.listNumberTypes.size(); ++i) {
            if (!contact.listNumbers[i].empty() && accept(static_cast<int32_t>(contact.listNumberTypes[i]))) {
                if (pNumber)
                    *pNumber = contact.listNumbers[i];
                if (pIndex)
                    *pIndex = static_cast<int>(i);
                return true;
            }
        }
        return false;
    }
    for (int i = 0; i < TContact::kNumberSlots; ++i) {
        if (!contact.numbers[i].empty() && accept(contact.numberTypes[i])) {
            if (pNumber)
                *pNumber = contact.numbers[i];
            if (pIndex)
                *pIndex = i;
            return true;
        }
    }
    // An index refers to numbers, so the second set is searched only
    // when no index is asked for.
    if (pIndex)
        return false;
    for (int i = 0; i < TContact::kNumberSlots; ++i) {
        if (!contact.phoneNrInfoNumbers[i].empty() && accept(contact.phoneNrInfoTypes[i])) {
            if (pNumber)
                *pNumber = contact.phoneNrInfoNumbers[i];
            return true;
        }
    }
    return false;
}

// Takes the first slot with its verified flag set, in slot order, and leaves sNumber as it was
// when there is none.
bool FindFirstFlagged(const TContact& contact, std::string& sNumber, bool bMobileOnly)
{
    for (int i = 0; i < TContact::kNumberSlots; ++i) {
        if (contact.numberVerified[i] && (!bMobileOnly || contact.numberTypes[i] == TContact::kTypeMobile)) {
            sNumber = contact.numbers[i];
            return true;
        }
    }
    return false;
}

// The civil date of an automation date; false when it names none.
bool AutomationDateToCivil(const TAutomationDate& date, int& iYear, int& iMonth, int& iDay)
{
    // The range of the automation date type: 100-01-01 to 9999-12-31.
    constexpr double kFirst = -657434.0;
    // The day after the last valid one, so the test is "not below": 2958465.75, the evening of
    // 9999-12-31, still counts. NaN is tested by itself because it compares false with both
    // limits.
    constexpr double kLast = 2958466.0;
    if (!date.bValid || std::isnan(date.dValue) || date.dValue < kFirst || date.dValue >= kLast)
        return false;
    // The integer part counts days; the fraction, whatever the sign, is the time of day.
    const auto iDays = static_cast<int64_t>(std::trunc(date.dValue));
    // Days since 1970-01-01, then the civil calendar (H. Hinnant's algorithm).
    const int64_t iZ = iDays - 25569 + 719468;
    const int64_t iEra = (iZ >= 0 ? iZ : iZ - 146096) / 146097;
    const int64_t iDayOfEra = iZ - iEra * 146097;
    const int64_t iYearOfEra = (iDayOfEra - iDayOfEra / 1460 + iDayOfEra / 36524 - iDayOfEra / 146096) / 365;
    const int64_t iDayOfYear = iDayOfEra - (365 * iYearOfEra + iYearOfEra / 4 - iYearOfEra / 100);
    const int64_t iMonthIndex = (5 * iDayOfYear + 2) / 153;
    iDay = static_cast<int>(iDayOfYear - (153 * iMonthIndex + 2) / 5 + 1);
    iMonth = static_cast<int>(iMonthIndex < 10 ? iMonthIndex + 3 : iMonthIndex - 9);
    iYear = static_cast<int>(iYearOfEra + iEra * 400 + (iMonth <= 2 ? 1 : 0));
    return true;
}

} // namespace

// The three readers return -1 when the date is not valid or out of range; the parts are then not
// set, so they must not be read.
int GetYearOf(const TAutomationDate& date)
{
    int iYear, iMonth, iDay;
    return AutomationDateToCivil(date, iYear, iMonth, iDay) ? iYear : -1;
}

int GetMonthOf(const TAutomationDate& date)
{
    int iYear, iMonth, iDay;
    return AutomationDateToCivil(date, iYear, iMonth, iDay) ? iMonth : -1;
}

int GetDayOf(const TAutomationDate& date)
{
    int iYear, iMonth, iDay;
    return AutomationDateToCivil(date, iYear, iMonth, iDay) ? iDay : -1;
}

// Copying also cleans the language: a contact with 0xFFFF gives a copy with 0. The two still
// compare equal, as operator== reads both languages the same way.
TContact::TContact(const TContact& other)
    : TContactFields(other)
{
    language = NormalisedLanguage(language);
}

TContact& TContact::operator=(const TContact& other)
{
    if (this != &other) {
        // Assigns through the base type, so the plain copy of the fields is used and this operator
        // does not call itself.
        static_cast<TContactFields&>(*this) = other;
        language = NormalisedLanguage(language);
    }
    return *this;
}

// Clears the contact but keeps the birth date, the user info flag and the picture checksum with
// its known flag. They are saved first because the assignment of a fresh TContactFields overwrites
// them. Status and the number types are set to 0 explicitly, whatever their defaults are.
void TContact::Reset()
{
    const TBirthDate keptBirthDate = birthDate;
    const bool bKeptUserInfoFlag = userInfoFlag;
    const bool bKeptChecksumKnown = pictureChecksumKnown;
    const uint32_t uiKeptChecksum = pictureChecksum;
    static_cast<TContactFields&>(*this) = TContactFields();
    status = 0;
    numberTypes.fill(0);
    phoneNrInfoTypes.fill(0);
    birthDate = keptBirthDate;
    userInfoFlag = bKeptUserInfoFlag;
    pictureChecksumKnown = bKeptChecksumKnown;
    pictureChecksum = uiKeptChecksum;
}

// Not every field takes part: the number lists, voipInNumber, the picture checksum and
// reachFlagsKnown are left out, so contacts that differ in these alone are equal. A new field has
// to be added here by hand if a change in it should count.
bool TContact::operator==(const TContact& o) const
{
    return groupMask == o.groupMask && kind == o.kind && userName == o.userName &&
           displayName == o.displayName && sex == o.sex && email == o.email && homePage == o.homePage &&
           province == o.province && city == o.city && street == o.street && firstName == o.firstName &&
           middleName == o.middleName && lastName == o.lastName && company == o.company &&
           zipCode == o.zipCode && areaCode == o.areaCode &&
           NormalisedLanguage(language) == NormalisedLanguage(o.language) && country == o.country &&
           numberTypes == o.numberTypes && numbers == o.numbers && status == o.status &&
           birthDate == o.birthDate && userInfoFlag == o.userInfoFlag && forwardMode == o.forwardMode &&
           forwardEnabled == o.forwardEnabled && forwardNumbers == o.forwardNumbers &&
           approvalText == o.approvalText && forwardingActive == o.forwardingActive &&
           lastOfflineTime == o.lastOfflineTime && numberVerified == o.numberVerified &&
           phoneNrInfoTypes == o.phoneNrInfoTypes && phoneNrInfoNumbers == o.phoneNrInfoNumbers &&
           reachFlag1 == o.reachFlag1 && reachFlag2 == o.reachFlag2 && reachFlag3 == o.reachFlag3 &&
           platformId == o.platformId && connectionMethod == o.connectionMethod;
}

void TContact::SetGroupMask(uint32_t uiLow, uint32_t uiHigh)
{
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // Low 1 and high 2 give 0x200000001.
    groupMask = (static_cast<uint64_t>(uiHigh) << 32) | uiLow;
}

std::string TContact::GetFirstNumber() const
{
    for (const std::string& sNumber : numbers)
        if (!sNumber.empty())
            return sNumber;
    return {};
}

// Chooses the user name if the contact can be reached by it, otherwise the first number found.
// Known reach flags decide alone, and the status is then not looked at. Without them an account
// counts as reachable when online, or in one of the listed other states while its forwarding is
// active. The target is both stored in sTarget and returned, and is empty when the contact has
// neither.
std::string TContact::GetCallTarget(std::string& sTarget, bool& bIsUserName) const
{
    sTarget.clear();
    bIsUserName = false;
    if (reachFlagsKnown) {
        if (reachFlag1) {
            sTarget = userName;
            bIsUserName = true;
        }
    } else if (kind == kAccount) {
        if (IsOnlineStatus(status) ||
            ((status == 0 || status == 1 || status == kStatusOffline || status == kStatusAppearOffline) &&
                forwardingActive)) {
            sTarget = userName;
            bIsUserName = true;
        }
    }
    // Also taken when the user name was chosen but is empty, hence the flag is set back. The
    // numbers are tried in a fixed order: the first set of slots, then the second, then the lists.
    if (sTarget.empty()) {
        bIsUserName = false;
        sTarget = GetFirstNumber();
        if (sTarget.empty()) {
            for (const std::string& sNumber : phoneNrInfoNumbers) {
                if (!sNumber.empty()) {
                    sTarget = sNumber;
                    break;
                }
            }
        }
        if (sTarget.empty()) {
            for (const std::string& sNumber : listNumbers) {
                if (!sNumber.empty()) {
                    sTarget = sNumber;
                    break;
                }
            }
        }
    }
    return sTarget;
}

// The first slot whose number is the same by the rules of the contact's country, or -1. The second
// set and the lists are not searched.
int TContact::HasNumber(const std::string& sNumber) const
{
    for (int i = 0; i < kNumberSlots; ++i)
        if (IsSameValidNumber(sNumber, numbers[i], country))
            return i;
    return -1;
}

// Puts the number into the first free slot of a copy and hands that copy to the sender; the
// contact itself stays as it is. The number is stored with a "+" and the home type. Returns the
// slot, or -1 with nothing sent when no slot is free or the number cannot be normalised.
int TContact::AddNumberToProfile(const std::string& sNumber, IProfileSender& sender) const
{
    for (int i = 0; i < kNumberSlots; ++i) {
        if (!numbers[i].empty())
            continue;
        // A fresh copy for each try, since normalising works on the string it is given.
        std::string sNormalised = sNumber;
        if (!NormalizePhoneNumber(sNormalised, static_cast<ECountry>(country), false))
            continue;
        TContact profile(*this);
        profile.numbers[i] = "+" + sNormalised;
        profile.numberTypes[i] = kTypeHome;
        sender.UpdateProfile(profile);
        return i;
    }
    return -1;
}

int TContact::CountNumbers() const
{
    int iCount = 0;
    // A number present in both sets counts twice, and the lists of an Outlook contact are not
    // counted.
    for (int i = 0; i < kNumberSlots; ++i)
        iCount += (numbers[i].empty() ? 0 : 1) + (phoneNrInfoNumbers[i].empty() ? 0 : 1);
    return iCount;
}

bool TContact::GetMobileNumber(std::string* pNumber, int* pIndex) const
{
    return FindNumberBy(*this, pNumber, pIndex, [](int32_t iType) { return iType == kTypeMobile; });
}

bool TContact::GetFirstNonFaxNumber(std::string* pNumber, int* pIndex) const
{
    return FindNumberBy(*this, pNumber, pIndex, [](int32_t iType) { return iType != kTypeFax; });
}

// Adds to the list without clearing it, and does not remove doubles: a mobile number present in
// both sets is added twice.
void TContact::GetMobileNumbers(std::vector<std::string>& list) const
{
    if (kind == kOutlook) {
        for (size_t i = 0; i < listNumbers.size() && i < listNumberTypes.size(); ++i)
            if (!listNumbers[i].empty() && listNumberTypes[i] == kTypeMobile)
                list.push_back(listNumbers[i]);
        return;
    }
    for (int i = 0; i < kNumberSlots; ++i)
        if (!numbers[i].empty() && numberTypes[i] == kTypeMobile)
            list.push_back(numbers[i]);
    for (int i = 0; i < kNumberSlots; ++i)
        if (!phoneNrInfoNumbers[i].empty() && phoneNrInfoTypes[i] == kTypeMobile)
            list.push_back(phoneNrInfoNumbers[i]);
}

bool TContact::IsOnlineStatus(int32_t iStatus)
{
    // GetCallTarget depends on this set of values; 7 is not part of it.
    return iStatus == 3 || iStatus == 4 || iStatus == 5 || iStatus == 6 || iStatus == 8;
}

// Adds the user name, even an empty one, and then the verified numbers to what the list already
// holds.
void TContact::GetOwnIdentities(std::vector<std::string>& list) const
{
    list.push_back(userName);
    for (int i = 0; i < kNumberSlots; ++i)
        if (numberVerified[i])
            list.push_back(numbers[i]);
}

// Compares without leading plus signs and zeros, so "+31201" and "0031201" are the same here. No
// country is used: "0201" is not found as "+31201".
bool TContact::HasFlaggedNumber(const std::string& sNumber) const
{
    const std::string_view sWanted = StripPlusAndZeros(sNumber);
    for (int i = 0; i < kNumberSlots; ++i)
        if (numberVerified[i] && StripPlusAndZeros(numbers[i]) == sWanted)
            return true;
    return false;
}

// Looks at all slots, verified or not, with the same comparison as HasFlaggedNumber. iType is set
// only when a slot is found.
int TContact::FindNumberSlot(const std::string& sNumber, int32_t& iType) const
{
    const std::string_view sWanted = StripPlusAndZeros(sNumber);
    for (int i = 0; i < kNumberSlots; ++i) {
        if (StripPlusAndZeros(numbers[i]) == sWanted) {
            iType = numberTypes[i];
            return i;
        }
    }
    return -1;
}

bool TContact::IsFlaggedNumberAt(const std::string& sNumber, int iSlot) const
{
    // -1 asks for any slot; other values outside the range give false before the arrays are
    // touched. The text must be equal character by character, so "+31201" does not match "0031201"
    // here.
    if (iSlot == -1) {
        for (int i = 0; i < kNumberSlots; ++i)
            if (numberVerified[i] && numbers[i] == sNumber)
                return true;
        return false;
    }
    if (iSlot < 0 || iSlot >= kNumberSlots)
        return false;
    return numberVerified[iSlot] && numbers[iSlot] == sNumber;
}

bool TContact::GetFirstFlaggedNumber(std::string& sNumber) const
{
    return FindFirstFlagged(*this, sNumber, false);
}

bool TContact::GetFirstFlaggedMobileNumber(std::string& sNumber) const
{
    return FindFirstFlagged(*this, sNumber, true);
}

// The contact's voipInNumber counts as its own without a flag, while a number in a slot needs its
// verified flag. Both are compared by the rules of the contact's country.
bool TContact::IsOwnNumber(const std::string& sNumber) const
{
    if (IsSameValidNumber(sNumber, voipInNumber, country))
        return true;
    for (int i = 0; i < kNumberSlots; ++i)
        if (numberVerified[i] && IsSameValidNumber(sNumber, numbers[i], country))
            return true;
    return false;
}

std::string TContact::GetFullName() const
{
    if (firstName.empty() && middleName.empty() && lastName.empty() && company.empty())
        return userName;
    std::string sName = firstName;
    // Each part brings its own leading blank, so without a first name the text starts with one,
    // which the Trim below removes.
    for (const std::string* pPart : {&middleName, &lastName, &company})
        if (!pPart->empty())
            sName += " " + *pPart;
    return Trim(sName, " \t\r\n\v\f");
}

// Builds the name from the letters F, M, L and C in the order given; other characters are ignored.
// The first name brings a comma before it, so "LF" gives "Smith, John", while in "FML" the comma
// comes first and is trimmed away. A company stands in brackets after a name, or alone when there
// is no name. With neither, the user name is used whatever the format says.
std::string TContact::FormatName(const std::string& sFormat) const
{
    constexpr const char* kBlanksAndCommas = " ,";
    const bool bNoNames = firstName.empty() && middleName.empty() && lastName.empty();
    if (bNoNames && company.empty())
        return Trim(userName, kBlanksAndCommas);
    std::string sName;
    for (char c : sFormat) {
        switch (c) {
        case 'F':
            if (!firstName.empty())
                sName += ", " + firstName;
            break;
        case 'M':
            if (!middleName.empty())
                sName += " " + middleName;
            break;
        case 'L':
            if (!lastName.empty())
                sName += " " + lastName;
            break;
        case 'C':
            if (!company.empty())
                sName += bNoNames ? company : " (" + company + ")";
            break;
        default:
            break;
        }
    }
    return Trim(sName, kBlanksAndCommas);
}

void FormatContactDescription(std::string& sOut, const TContact& contact, const std::string& sFormat)
{
    sOut = contact.FormatName(sFormat);
}

// Splits the editor's text at its line breaks; without a break nothing changes. For kPhone, "Ann",
// "B.", "Lee" and "Bakery" on four lines have their breaks at 3, 7 and 12. The middle name then
// starts at 5 with length 7 - 3 - 2 = 2. The 2 is the length of a break. For other kinds the last
// name takes everything after the second break, and the company is not touched.
void TContact::SetNameFromEditText(const std::string& sText, uint32_t uiKind)
{
    const int p1 = FindLineBreak(sText, 0);
    if (p1 < 0)
        return;
    const int p2 = FindLineBreak(sText, p1 + 2);
    const int p3 = FindLineBreak(sText, p2 + 2);
    firstName = MidPart(sText, 0, p1);
    middleName = MidPart(sText, p1 + 2, p2 - p1 - 2);
    if (uiKind == kPhone) {
        lastName = MidPart(sText, p2 + 2, p3 - p2 - 2);
        company = MidRest(sText, p3 + 2);
    } else {
        lastName = MidRest(sText, p2 + 2);
    }
}

// Turns the contact into an account with the form's data. Fields not named here, such as the user
// name, the status and the second number set, keep their values. A language that is not known
// becomes 0.
void TContact::FillFromProfile(const TProfileForm& form)
{
    kind = kAccount;
    firstName = form.firstName;
    middleName = form.middleName;
    lastName = form.lastName;
    company = form.company;
    sex = form.sex;
    email = form.email;
    homePage = form.homePage;
    country = form.country;
    province = form.province;
    city = form.city;
    street = form.street;
    zipCode = form.zipCode;
    language = IsKnownLanguage(form.language) ? form.language : 0;
    // The slots are emptied first, so a phone that is missing from the form or not active leaves
    // no old number, type or flag behind.
    numbers.fill({});
    numberTypes.fill(0);
    numberVerified.fill(false);
    for (const TOwnPhoneInfo& phone : form.ownPhones) {
        // The slot comes from the form and is used as an array index, so it is checked before use.
        // If two active entries name the same slot, the later one stays.
        if (phone.slot < 0 || phone.slot >= kNumberSlots || phone.active != 1)
            continue;
        numbers[phone.slot] = phone.number;
        numberTypes[phone.slot] = phone.type;
        numberVerified[phone.slot] = phone.verified;
    }
    // An invalid date is stored as -1 in each part.
    birthDate.year = static_cast<uint16_t>(GetYearOf(form.birthDate));
    birthDate.month = static_cast<uint16_t>(GetMonthOf(form.birthDate));
    birthDate.day = static_cast<uint16_t>(GetDayOf(form.birthDate));
}

// The English word is the key for the translation. Types not listed, 0 among them if it has no
// name of its own here, get the general "Phone".
void GetNumberTypeText(std::string& sOut, int32_t iType, const ITranslatedTexts& texts)
{
    const char* pszText = "Phone";
    switch (iType) {
    case TContact::kTypeHome: pszText = "Home"; break;
    case TContact::kTypeOffice: pszText = "Office"; break;
    case TContact::kTypeMobile: pszText = "Mobile"; break;
    case TContact::kTypeVoip: pszText = "Voip"; break;
    case TContact::kTypeFax: pszText = "Fax"; break;
    default: break;
    }
    sOut = texts.Translate(pszText);
}

} // namespace Zeq::Ng
