/*
 * Turns a contact into the texts, rows, links and presence of a profile view, and works out the
 * vertical positions of its items. MakeProfileContent handles the echo test user on its own and
 * returns early; for other contacts it fills caption and title, then the presence, then the rows.
 * LayoutProfile is a separate calculation on plain numbers that knows nothing of contacts. The
 * current date is passed in, with LocalToday as a source for it, so the age depends on the
 * arguments alone.
 */
#include "ui/contacts/ProfileContent.h"

#include "client/kernel/TranslatedStrings.h"
#include "client/stores/language/LanguageNames.h"
#include "countries/Country.h"
#include "util/LabelSettings.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

namespace {

constexpr uint32_t IDS_PROFILE_FOR = 154;
constexpr uint32_t IDS_PROFILE_FOR_NAME = 156;
constexpr uint32_t IDS_FREE_TEST_CALL = 157;
constexpr uint32_t IDS_VOIPOUT_CONTACT = 159;
constexpr uint32_t IDS_MALE = 200;
constexpr uint32_t IDS_FEMALE = 201;
constexpr uint32_t IDS_NOT_IN_LIST = 335;
constexpr uint32_t IDS_OFFLINE = 401;
constexpr uint32_t IDS_ONLINE = 402;
constexpr uint32_t IDS_AWAY = 403;
constexpr uint32_t IDS_NOT_AVAILABLE = 404;
constexpr uint32_t IDS_BUSY = 405;
constexpr uint32_t IDS_UNKNOWN = 461;

constexpr int kIconTestCall = 0;
constexpr int kIconOffline = 1;
constexpr int kIconOnline = 2;
constexpr int kIconUnknown = 7;
// Country 0 and this value both count as no country in LocationText.
constexpr int32_t kNoCountry = 0xFFFF;
constexpr int kGap = 5;
constexpr int kTailGap = 10;

// The string ids do not follow a formula, so they are listed; a type not named here gets 207.
uint32_t NumberTypeStringId(int32_t iType)
{
    switch (iType) {
    case TContact::kTypeHome: return 202;
    case TContact::kTypeOffice: return 204;
    case TContact::kTypeMobile: return 203;
    case TContact::kTypeVoip: return 205;
    case TContact::kTypeFax: return 206;
    default: return 207;
    }
}

std::string FormatBirthDate(const TBirthDate& birth)
{
    std::tm date {};
    date.tm_year = birth.year - 1900;
    date.tm_mon = birth.month - 1;
    date.tm_mday = birth.day;
    // Noon leaves room for a clock change: tm_isdst is 0, so under summer time mktime may move the
    // hour to 13:00, but the day stays the same.
    date.tm_hour = 12;
    // Fills in the weekday.
    std::tm normal = date;
    // mktime rolls an impossible day over, 30 February becoming 1 or 2 March. The day then differs
    // from the one given and the normalised copy is dropped, so the stored date is what gets
    // printed.
    if (std::mktime(&normal) != -1 && normal.tm_mday == date.tm_mday)
        date = normal;
    char szText[64] = {};
    std::strftime(szText, sizeof(szText), "%A, %B %d, %Y", &date);
    return szText;
}

void FillCaptionAndTitle(const TContact& contact, TProfileContent& content)
{
    std::string sName;
    FormatContactDescription(sName, contact, "FML");
    if (sName.empty() && !contact.displayName.empty())
        sName = contact.displayName;
    // A name that merely repeats the user name is not shown twice: for user "anna" with the name
    // "Anna" the title is " anna", the caption takes one argument and sUserNameLine is not filled.
    if (sName.empty() || EqualsIgnoringAsciiCase(sName, contact.userName)) {
        content.sTitle = " " + contact.userName;
        content.sCaption = FormatTranslatedString(IDS_PROFILE_FOR, contact.userName);
        return;
    }
    content.sTitle = " " + sName;
    content.sUserNameLine = contact.userName;
    content.sCaption = FormatTranslatedString(IDS_PROFILE_FOR_NAME, sName, contact.userName);
}

void FillRows(const TContact& contact, const std::tm& today, TProfileContent& content)
{
    auto& rows = content.rows;
    auto show = [&rows](int iRow, std::string sValue) {
        // An empty value hides its row. The test has to come before the move, which leaves sValue
        // unspecified.
        rows[iRow].bShown = !sValue.empty();
        rows[iRow].sValue = std::move(sValue);
    };
    if (contact.birthDate != TBirthDate {}) {
        show(TProfileContent::kBirthDate, FormatBirthDate(contact.birthDate));
        show(TProfileContent::kAge, std::to_string(AgeOn(contact.birthDate, today)));
    }
    if (contact.sex == 1)
        show(TProfileContent::kGender, LoadTranslatedString(IDS_MALE));
    else if (contact.sex == 2)
        show(TProfileContent::kGender, LoadTranslatedString(IDS_FEMALE));
    if (IsKnownLanguage(contact.language))
        show(TProfileContent::kLanguage, GetLanguageName(contact.language, "Unknown"));
    show(TProfileContent::kCompany, contact.company);
    show(TProfileContent::kLocation, LocationText(contact));
    // Checked here and not left to show, because the added "+" would make even an empty number
    // look like a value. The row gets the plus, sVoipNumber the bare number.
    if (!contact.voipInNumber.empty()) {
        show(TProfileContent::kVoip, "+" + contact.voipInNumber);
        content.sVoipNumber = contact.voipInNumber;
    }
    // While an approval is pending in either direction, the phone number rows are left out.
    const bool bRequest = contact.status == TContact::kStatusWaitingForApproval
        || contact.status == TContact::kStatusAsksForApproval;
    for (int i = 0; i < TContact::kNumberSlots && !bRequest; ++i) {
        if (contact.numbers[i].empty())
            continue;
        // Slot i goes to row kNumber0 + i even when earlier slots are empty, so those rows must be
        // consecutive and at least kNumberSlots many.
        show(TProfileContent::kNumber0 + i, contact.numbers[i]);
        rows[TProfileContent::kNumber0 + i].sLabel
            = LoadTranslatedString(NumberTypeStringId(contact.numberTypes[i])) + ":";
    }
    // The text is shown whatever it holds, but it becomes a link only if it passes IsWebLink.
    show(TProfileContent::kHomepage, contact.homePage);
    if (IsWebLink(contact.homePage))
        content.sHomepageUrl = contact.homePage;
}

} // namespace

// The statuses 3 to 6 and 8 show their own text only with the flag set and otherwise look offline:
// status 5 gives "not available" with icon 5 when flagged, and the offline text with icon 1 when
// not.
TProfilePresence ProfilePresenceOf(int32_t iStatus, bool bFlagged)
{
    const TProfilePresence offline {LoadTranslatedString(IDS_OFFLINE), kIconOffline};
    switch (iStatus) {
    case 2:
    case 7:
        return offline;
    case 3:
    case 8:
        return bFlagged ? TProfilePresence {LoadTranslatedString(IDS_ONLINE), kIconOnline} : offline;
    case 4:
        return bFlagged ? TProfilePresence {LoadTranslatedString(IDS_AWAY), 4} : offline;
    case 5:
        return bFlagged ? TProfilePresence {LoadTranslatedString(IDS_NOT_AVAILABLE), 5} : offline;
    case 6:
        return bFlagged ? TProfilePresence {LoadTranslatedString(IDS_BUSY), 6} : offline;
    case TContact::kStatusWaitingForApproval:
    case TContact::kStatusAsksForApproval:
        return {LoadTranslatedString(IDS_UNKNOWN), kIconUnknown};
    default:
        return {LoadTranslatedString(IDS_NOT_IN_LIST), kIconUnknown};
    }
}

std::tm LocalToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm today {};
    localtime_r(&now, &today);
    return today;
}

int AgeOn(const TBirthDate& birth, const std::tm& today)
{
    const int iMonth = today.tm_mon + 1;
    int iAge = today.tm_year + 1900 - birth.year;
    // One year less until the birthday is reached: born 20 May 2000, the age is 23 on 19 May 2024
    // and 24 a day later. Someone born on 29 February turns a year older on 1 March in a common
    // year.
    if (iMonth < birth.month || (iMonth == birth.month && today.tm_mday < birth.day))
        --iAge;
    return iAge;
}

std::string LocationText(const TContact& contact)
{
    std::string sText = contact.city;
    auto append = [&sText](const std::string& sPart) {
        // The separator depends on the text so far, so a missing city leaves no leading comma and
        // a missing province no double one.
        if (!sText.empty())
            sText += ", ";
        sText += sPart;
    };
    if (!contact.province.empty())
        append(contact.province);
    if (contact.country != 0 && contact.country != kNoCountry)
        append(GetCountryName(static_cast<CVoipCommonTypes::ECountry>(contact.country), "Unknown"));
    return sText;
}

bool IsWebLink(std::string_view sUrl)
{
    for (const char c : sUrl) {
        // Where char is signed, the bytes of non-ASCII UTF-8 letters are negative and would fall
        // under the 0x20 limit; the cast keeps them acceptable.
        const auto uc = static_cast<unsigned char>(c);
        if (uc <= 0x20 || uc == 0x7F)
            return false;
    }
    for (const std::string_view sScheme : {"http://", "https://"})
        if (sUrl.size() > sScheme.size() && StartsWithIgnoringAsciiCase(sUrl, sScheme))
            return true;
    return false;
}

TProfileContent MakeProfileContent(const TContact& contact, const std::tm& today)
{
    TProfileContent content;
    if (EqualsIgnoringAsciiCase(contact.userName, GetEchoTestUserName())) {
        content.sTitle = " " + LoadTranslatedString(IDS_FREE_TEST_CALL);
        content.sUserNameLine = contact.userName;
        content.sCaption = FormatTranslatedString(IDS_PROFILE_FOR, contact.userName);
        content.presence = {"(Test call)", kIconTestCall};
        content.rows[TProfileContent::kHomepage] = {true, "", GetWwwUrl()};
        content.sHomepageUrl = IsWebLink(GetWwwUrl()) ? GetWwwUrl() : std::string();
        return content;
    }
    FillCaptionAndTitle(contact, content);
    if (contact.kind == TContact::kAccount) {
        content.presence = ProfilePresenceOf(contact.status, contact.HasReachFlag());
        content.presence.sText = "(" + content.presence.sText + ")";
    } else {
        // Replaces the user name that FillCaptionAndTitle may have put there, so it has to run
        // after that call.
        content.sUserNameLine = LoadTranslatedString(IDS_VOIPOUT_CONTACT);
        content.presence = {"", kIconTestCall};
    }
    FillRows(contact, today, content);
    return content;
}

TProfileLayout LayoutProfile(int iStart, const std::vector<TProfileLayoutItem>& items, bool bAddButton,
    int iButtonHeight)
{
    TProfileLayout layout;
    int y = iStart;
    for (size_t i = 0; i < items.size(); ++i) {
        const TProfileLayoutItem& item = items[i];
        // Hidden items get an entry too, with their own iTop, so that tops[i] belongs to items[i];
        // they take up no height.
        layout.tops.push_back(item.iTop);
        if (!item.bShown)
            continue;
        // The first item keeps its own top and later ones are stacked below. With iStart 10, a
        // first item at 20 of height 30, a hidden one and a third of height 15, the third lands at
        // 20 + 30 + 5 = 55 and y ends at 75. iStart counts only if the first item is hidden or the
        // list is empty.
        if (i > 0)
            layout.tops.back() = y;
        y = layout.tops.back() + item.iHeight + kGap;
    }
    if (bAddButton) {
        // Continuing from y = 75, a button of height 20 sits at 85 and the client height is 85 +
        // 20 + 5 + 10 = 120; without a button it is 85.
        y += kTailGap;
        layout.iButtonTop = y;
        y += iButtonHeight + kGap;
    }
    layout.iClientHeight = y + kTailGap;
    return layout;
}

} // namespace Zeq::Ng
