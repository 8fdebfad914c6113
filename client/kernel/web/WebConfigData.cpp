/*
 * Turns the lines of a configuration reply into typed settings and compares two sets of them.
 * ParseReply takes one line at a time and walks a key table, where each row names an integer
 * member, a boolean member or a small parse function to receive the value. Calls build up on the
 * same object: a repeated single-valued key overwrites the earlier value, while languages, access
 * numbers and countries are added to their lists. IsEqual relies on the form in which the parsing
 * leaves those lists, so the two have to change together.
 */
#include "client/kernel/web/WebConfigData.h"

#include "util/StringHelpers.h"

#include <algorithm>
#include <climits>
#include <tuple>

namespace Zeq::Ng {
namespace {

// Like C atoi: blanks, an optional sign, digits up to the first other
// character; no digits give 0. Out-of-range values saturate rather than
// overflow.
int32_t ReadInteger(std::string_view sText)
{
    size_t i = 0;
    while (i < sText.size() && (sText[i] == ' ' || (sText[i] >= '\t' && sText[i] <= '\r')))
        ++i;
    bool bNegative = false;
    if (i < sText.size() && (sText[i] == '+' || sText[i] == '-'))
        bNegative = sText[i++] == '-';
    int64_t iValue = 0;
    // Capping at 2147483648 on each step keeps the next multiplication within 64 bits. The cap is
    // one above INT32_MAX so that "-2147483648" still reaches INT32_MIN, while the same digits
    // without a sign are clamped to 2147483647 at the end.
    for (; i < sText.size() && sText[i] >= '0' && sText[i] <= '9'; ++i)
        iValue = std::min<int64_t>(iValue * 10 + (sText[i] - '0'), int64_t(INT32_MAX) + 1);
    if (bNegative)
        iValue = -iValue;
    return int32_t(std::clamp<int64_t>(iValue, INT32_MIN, INT32_MAX));
}

// The match is exact, without trimming or case folding: "YES" is true, while "yes" and "1 " are
// false. Any other value also gives false, so a key that is present replaces the default either
// way.
bool ReadBoolean(std::string_view sText)
{
    return sText == "YES" || sText == "TRUE" || sText == "1" || sText == "ON";
}

// The search resumes behind the inserted text, so a replacement that contains sFrom is not
// replaced again. sFrom must not be empty, because an empty text matches at every position and the
// loop would not end.
void ReplaceAll(std::string& sText, std::string_view sFrom, std::string_view sTo)
{
    for (size_t at = sText.find(sFrom); at != std::string::npos; at = sText.find(sFrom, at + sTo.size()))
        sText.replace(at, sFrom.size(), sTo);
}

// Swaps the case of ASCII letters and leaves other characters alone, so "aBc7" becomes "AbC7".
// Applying it twice gives the text back.
std::string InvertLetterCase(std::string_view sText)
{
    std::string sOut(sText);
    for (char& c : sOut) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return sOut;
}

// Keeps the list sorted, in lower case and without repeats, which IsEqual needs to compare lists
// directly. "EN", "de" and "en" in turn leave "de", "en".
void AddLanguage(std::vector<std::string>& languages, std::string_view sValue)
{
    std::string sLanguage = ToLowerAscii(sValue);
    // lower_bound gives both the place of an equal entry and the position where a new one keeps
    // the order.
    const auto at = std::lower_bound(languages.begin(), languages.end(), sLanguage);
    if (at == languages.end() || *at != sLanguage)
        languages.insert(at, std::move(sLanguage));
}

// For "GEOACCESSNUMBER=49,1234" the value is "49,1234": ReadInteger stops at the comma and gives
// 49, and the text behind the comma becomes "+1234". Rows are appended as they come, repeats
// included.
void AddAccessNumber(std::vector<TWebConfigAccessNumber>& rows, std::string_view sLine, std::string_view sValue)
{
    const size_t comma = sLine.find(',');
    const int32_t iCountry = ReadInteger(sValue);
    // Drops a line without a comma, with a country that reads as 0 (as text without leading digits
    // does), or with nothing behind the comma. The last check also ensures that sNumber[0] below
    // is a real character.
    if (comma == std::string_view::npos || iCountry == 0 || comma + 1 == sLine.size())
        return;
    std::string sNumber(sLine.substr(comma + 1));
    if (sNumber[0] != '+')
        sNumber.insert(0, "+");
    rows.push_back({CVoipCommonTypes::ECountry(iCountry), std::move(sNumber)});
}

using TData = TWebConfigData;

// One table row. It must set one of the three targets, since ParseReply calls pParse unchecked
// when both member pointers are null.
struct TKey
{
    // Includes the "=", which keeps "AUTOADDPSTNCONTACTS=" from also taking the lines of
    // "AUTOADDPSTNCONTACTSTIMEOUT=".
    std::string_view sKey;
    int32_t TData::*pInteger = nullptr;
    bool TData::*pBoolean = nullptr;
    void (*pParse)(TData&, std::string_view sLine, std::string_view sValue) = nullptr;
};

// Matched in this order; the first key the line starts with takes it.
const TKey g_keys[] = {
    {"WEBCONFIGINTERVAL=", &TData::iWebConfigInterval},
    {"MSNIMPORTMODEV3=", &TData::iMsnImportMode},
    {"MSNIMPORTDELAY=", &TData::iMsnImportDelay},
    {"MSNIMPORTTIMEOUT=", &TData::iMsnImportTimeout},
    {"MSNIMPORTINTERVAL=", &TData::iMsnImportInterval},
    {"AUTOADDPSTNCONTACTS=", nullptr, &TData::bAutoAddPstnContacts},
    {"AUTOADDPSTNCONTACTSTIMEOUT=", &TData::iAutoAddPstnContactsTimeout},
    {"SKYPEIMPORTMODEV2=", &TData::iSkypeImportMode},
    {"SKYPEIMPORTDELAY=", &TData::iSkypeImportDelay},
    {"SKYPEIMPORTTIMEOUT=", &TData::iSkypeImportTimeout},
    {"OUTLOOKIMPORTMODEV2=", &TData::iOutlookImportMode},
    {"OUTLOOKIMPORTDELAY=", &TData::iOutlookImportDelay},
    {"OUTLOOKIMPORTTIMEOUT=", &TData::iOutlookImportTimeout},
    {"CHANGEBANNERONCALL=", nullptr, &TData::bChangeBannerOnCall},
    {"ALLOWCUSTOMCALLERID=", nullptr, &TData::bAllowCustomCallerId},
    {"ALLOWFREETRIALSMS=", nullptr, &TData::bAllowFreeTrialSms},
    {"SHOWONLINECONTACTS=", nullptr, &TData::bShowOnlineContacts},
    {"SHOWONLINECONTACTSINTERVAL=", &TData::iShowOnlineContactsInterval},
    {"LOWBALANCEMESSAGECENTS=", &TData::iLowBalanceMessageCents},
    {"WANTESTINGENABLED=", nullptr, &TData::bWanTestingEnabled},
    {"REQUESTCHARGEINFO=", nullptr, &TData::bRequestChargeInfo},
    {"ALLOWDISPLAYPICTURETHROUGHCS=", nullptr, &TData::bAllowDisplayPictureThroughCs},
    {"SHOWCREDITS=", nullptr, &TData::bShowCredits},
    {"SHOWFREEDAYS=", nullptr, &TData::bShowFreeDays},
    {"SHOWBUYBUTTON=", nullptr, &TData::bShowBuyButton},
    {"DISPLAYPICTURES=", nullptr, &TData::bDisplayPictures},
    {"VERIFICATIONTIMEOUT=", &TData::iVerificationTimeout},
    {"VERIFICATIONAFTERCONNECT=", nullptr, &TData::bVerificationAfterConnect},
    {"HEARTBEATINTERVAL=", &TData::iHeartbeatInterval},
    {"MAILHEARTBEATFAIL=", nullptr, &TData::bMailHeartbeatFail},
    {"BONUSENABLED=", nullptr, &TData::bBonusEnabled},
    {"WANTESTRESULTENABLED=", nullptr, &TData::bWanTestResultEnabled},
    {"TELLAFRIENDTEXT=", nullptr, nullptr,
        [](TData& data, std::string_view, std::string_view sValue) {
            // Line break tags become real line breaks, so "Hi<br>there" turns into "Hi\r\nthere".
            // ReplaceAll is case-sensitive, hence a separate entry for each spelling.
            data.sTellAFriendText = sValue;
            for (std::string_view sTag : {"<BR/>", "<br/>", "<Br/>", "<bR/>", "<BR>", "<br>", "<Br>", "<bR>"})
                ReplaceAll(data.sTellAFriendText, sTag, "\r\n");
            // An empty text counts as absent, and GetTellAFriendText then leaves the caller's text
            // alone.
            data.bTellAFriendTextPresent = !data.sTellAFriendText.empty();
        }},
    {"IEPLUGINENABLED=", nullptr, &TData::bIePluginEnabled},
    {"NEWSLETTEREMAIL=", nullptr, nullptr,
        [](TData& data, std::string_view, std::string_view sValue) { data.sNewsletterEmail = sValue; }},
    {"SILENTWIZARD=", nullptr, &TData::bSilentWizard},
    {"PHONEVERIFY_OLDSTYLE=", nullptr, &TData::bPhoneVerifyOldStyle},
    {"DEFAULTVERIFICATIONLANGUAGE=", nullptr, nullptr,
        [](TData& data, std::string_view, std::string_view sValue) {
            data.sDefaultVerificationLanguage = sValue;
            // Set even for an empty value, unlike the flag of the text above.
            data.bDefaultVerificationLanguagePresent = true;
        }},
    {"VERIFICATIONLANGUAGE=", nullptr, nullptr,
        [](TData& data, std::string_view, std::string_view sValue) {
            AddLanguage(data.verificationLanguages, sValue);
        }},
    {"GEOACCESSNUMBER=", nullptr, nullptr,
        [](TData& data, std::string_view sLine, std::string_view sValue) {
            // Needs the whole line, because AddAccessNumber looks for the comma there.
            AddAccessNumber(data.accessNumbers, sLine, sValue);
        }},
    {"FORCEVTP=", nullptr, &TData::bForceVtp},
    {"USEDTMFSIGNALING=", nullptr, &TData::bUseDtmfSignaling},
    {"VTPCOUNTRY=", nullptr, nullptr,
        [](TData& data, std::string_view, std::string_view sValue) {
            // Checked first because ReadInteger alone would accept "49x" as 49 and turn plain text
            // into country 0.
            if (IsAllDigits(sValue))
                data.vtpCountries.AddTail(CVoipCommonTypes::ECountry(ReadInteger(sValue)));
        }},
    {"ftpuploadaddress=", nullptr, nullptr,
        [](TData& data, std::string_view, std::string_view sValue) { data.sFtpUploadAddress = sValue; }},
    {"ftpuploadusername=", nullptr, nullptr,
        [](TData& data, std::string_view, std::string_view sValue) { data.sFtpUploadUserName = sValue; }},
    {"ftpuploadpassword=", nullptr, nullptr,
        [](TData& data, std::string_view, std::string_view sValue) {
            data.sFtpUploadPassword = InvertLetterCase(sValue);
        }},
};

// Compares without regard to order, by a nested search. Both directions are needed: for rows X, X
// against X, Y the sizes match and the first list is contained in the second, but Y is missing
// from the first.
bool SameAccessNumbers(const std::vector<TWebConfigAccessNumber>& a, const std::vector<TWebConfigAccessNumber>& b)
{
    const auto contains = [](const std::vector<TWebConfigAccessNumber>& rows, const TWebConfigAccessNumber& row) {
        return std::any_of(rows.begin(), rows.end(), [&](const TWebConfigAccessNumber& other) {
            return other.country == row.country && other.sNumber == row.sNumber;
        });
    };
    return a.size() == b.size()
        && std::all_of(a.begin(), a.end(), [&](const TWebConfigAccessNumber& row) { return contains(b, row); })
        && std::all_of(b.begin(), b.end(), [&](const TWebConfigAccessNumber& row) { return contains(a, row); });
}

} // namespace

// A line that starts with none of the keys is ignored. Keys match in any ASCII letter case, while
// the value is passed on as it was sent.
void TWebConfigData::ParseReply(std::string_view sLine)
{
    for (const TKey& key : g_keys) {
        if (!StartsWithIgnoringAsciiCase(sLine, key.sKey))
            continue;
        // Everything behind the "=" belongs to the value, blanks included. It is a view into
        // sLine, so parse functions copy what they keep.
        const std::string_view sValue = sLine.substr(key.sKey.size());
        if (key.pInteger)
            this->*key.pInteger = ReadInteger(sValue);
        else if (key.pBoolean)
            this->*key.pBoolean = ReadBoolean(sValue);
        else
            key.pParse(*this, sLine, sValue);
        return;
    }
}

// CWebConfig copies a completed reply only when this returns false, so a new setting has to be
// added here too; otherwise a reply that differs in it alone would not take effect.
bool TWebConfigData::IsEqual(const TWebConfigData& other) const
{
    // std::tie builds a tuple of references, so the members are compared in place without being
    // copied.
    const auto scalars = [](const TWebConfigData& d) {
        return std::tie(d.iWebConfigInterval, d.iMsnImportMode, d.iMsnImportDelay, d.iMsnImportTimeout,
            d.iMsnImportInterval, d.bAutoAddPstnContacts, d.iAutoAddPstnContactsTimeout, d.iSkypeImportMode,
            d.iSkypeImportDelay, d.iSkypeImportTimeout, d.iOutlookImportMode, d.iOutlookImportDelay,
            d.iOutlookImportTimeout, d.bChangeBannerOnCall, d.bAllowCustomCallerId, d.bAllowFreeTrialSms,
            d.bShowOnlineContacts, d.iShowOnlineContactsInterval, d.iLowBalanceMessageCents, d.bWanTestingEnabled,
            d.bRequestChargeInfo, d.bAllowDisplayPictureThroughCs, d.bShowCredits, d.bShowFreeDays,
            d.bShowBuyButton, d.bDisplayPictures, d.iVerificationTimeout, d.bVerificationAfterConnect,
            d.iHeartbeatInterval, d.bMailHeartbeatFail, d.bBonusEnabled, d.bWanTestResultEnabled,
            d.bTellAFriendTextPresent, d.bIePluginEnabled, d.bSilentWizard, d.bPhoneVerifyOldStyle,
            d.bDefaultVerificationLanguagePresent, d.bForceVtp, d.bUseDtmfSignaling);
    };
    const auto texts = [](const TWebConfigData& d) {
        return std::vector<std::string_view> {d.sTellAFriendText, d.sNewsletterEmail,
            d.sDefaultVerificationLanguage, d.sFtpUploadAddress, d.sFtpUploadUserName, d.sFtpUploadPassword};
    };
    // Both lists hold the same six texts in the same order, which std::equal relies on, as it gets
    // no end for the second one.
    const std::vector<std::string_view> mine = texts(*this), theirs = texts(other);
    // Both language lists are sorted without repeats, so as sets they are
    // equal exactly when the lists are.
    return scalars(*this) == scalars(other)
        && std::equal(mine.begin(), mine.end(), theirs.begin(), EqualsIgnoringAsciiCase)
        && SameAccessNumbers(accessNumbers, other.accessNumbers) && verificationLanguages == other.verificationLanguages
        && vtpCountries.IsSameSet(other.vtpCountries);
}

} // namespace Zeq::Ng
