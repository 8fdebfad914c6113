/*
 * Chooses one text for the row under the pointer through a chain of early returns, so the order of
 * the checks is their priority: the row's kind, a missing contact, the mark or number under the
 * pointer, and last the contact's summary. The sentences and most labels come from the string
 * table by number, with names, charge and address put in around them. The helpers keep no state,
 * and an empty result means that no tooltip is shown.
 */
#include "ui/contacts/ContactTooltip.h"

#include "client/kernel/TranslatedStrings.h"
#include "countries/Country.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {
namespace {

constexpr uint32_t kGroupHint = 675;
constexpr uint32_t kContactTooltipSendSms = 237;
constexpr uint32_t kContactTooltipChat = 620;
constexpr uint32_t kCall = 639;
constexpr uint32_t kCallPhoneToPhone = 642;
constexpr uint32_t kName = 646;
constexpr uint32_t kDisplayName = 273;
constexpr uint32_t kUserName = 272;
constexpr uint32_t kStatus = 647;
constexpr uint32_t kAddress = 277;
constexpr uint32_t kCity = 276;
constexpr uint32_t kProvince = 275;
constexpr uint32_t kCountry = 274;
constexpr uint32_t kWithForwarding = 575;
constexpr uint32_t kOffline = 401;
constexpr uint32_t kOnline = 402;

// An empty charge adds no line break either, so the text never ends in a blank line.
std::string WithCharge(std::string sText, const std::string& sCharge)
{
    return sCharge.empty() ? sText : sText + "\n" + sCharge;
}

std::string Line(uint32_t uiLabel, const std::string& sValue)
{
    return LoadTranslatedString(uiLabel) + ": " + sValue + "\n";
}

// When presence is not shown, the text is "offline" whatever the status says, so the real status
// does not leak into the tooltip.
std::string StatusText(int32_t iStatus, bool bPresenceShown)
{
    if (!bPresenceShown)
        return LoadTranslatedString(kOffline);
    switch (iStatus) {
    case 3:
    case 8:
        return LoadTranslatedString(kOnline);
    case 4:
    case 5:
    // The three texts must stay next to each other in the string table: status 5 gives 403 + 5 - 4
    // = 404.
    case 6:
        // "Away", "Not available", "Busy".
        return LoadTranslatedString(static_cast<uint32_t>(403 + iStatus - 4));
    default:
        return LoadTranslatedString(kOffline);
    }
}

std::string Summary(const TContact& contact, const std::string& sName, const std::string& sDescription,
    bool bPresenceShown, bool bEcho)
{
    std::string sText;
    // One name line is enough when the description is empty or repeats the user name; the echo
    // user gets one even if he has a description.
    if (bEcho || sDescription.empty() || sDescription == contact.userName)
        sText += Line(kName, contact.userName);
    else if (contact.kind == TContact::kAccount)
        sText += Line(kDisplayName, sDescription) + Line(kUserName, contact.userName);
    else
        sText += Line(kName, sName);
    if (contact.kind == TContact::kAccount) {
        sText += LoadTranslatedString(kStatus) + ": " + StatusText(contact.status, bPresenceShown);
        if (contact.forwardingActive)
            sText += " " + LoadTranslatedString(kWithForwarding);
    } else {
        // Other kinds of contact have no status of their own here: the presence flag alone
        // decides, and no label precedes the word.
        sText += LoadTranslatedString(bPresenceShown ? kOnline : kOffline);
    }
    sText += "\n";
    if (!bEcho) {
        // The array below holds pointers, so this string must live as long as the loop that reads
        // it.
        const std::string sCountry
            = GetCountryName(static_cast<CVoipCommonTypes::ECountry>(contact.country), std::string());
        const std::pair<uint32_t, const std::string*> lines[] = {{kAddress, &contact.street}, {kCity, &contact.city},
            {kProvince, &contact.province}, {kCountry, &sCountry}};
        for (const auto& [uiLabel, pValue] : lines) {
            if (!pValue->empty())
                sText += Line(uiLabel, *pValue);
        }
    }
    // Each line brings its own line break; the last one is taken off so that the tooltip has no
    // empty line at its end.
    while (!sText.empty() && sText.back() == '\n')
        sText.pop_back();
    return sText;
}

} // namespace

std::string BuildContactTooltip(const TTooltipRow& row, const TContact* pContact, const std::string& sCharge,
    const std::string& sEchoUser)
{
    if (row.iKind == 1)
        return LoadTranslatedString(kGroupHint);
    if (row.iKind == 3)
        return {};
    if (pContact == nullptr) {
        // A most-used number that is no contact.
        return row.iKind == 2 ? WithCharge("Number: " + row.sDestination, sCharge) : std::string();
    }
    std::string sDescription;
    FormatContactDescription(sDescription, *pContact, "FMLC");
    // Without a description a most-used row is named by the row itself, any other row by the
    // contact's user name.
    const std::string sName = sDescription.empty() ? (row.iKind == 2 ? row.sUserName : pContact->userName) : sDescription;
    if (row.bOverSmsMark)
        return FormatTextWith(LoadTranslatedString(kContactTooltipSendSms), sName.c_str());
    if (row.bOverChatMark)
        return FormatTextWith(LoadTranslatedString(kContactTooltipChat), sName.c_str());
    if (row.bOverNumber)
        return WithCharge(FormatTextWith(LoadTranslatedString(kCall), sName.c_str()), sCharge);
    if (row.bOverGlobe)
        return WithCharge(FormatTextWith(LoadTranslatedString(kCallPhoneToPhone), sName.c_str()), sCharge);
    // Letter case does not count: "RIVA123" is the echo user when the name passed in is "riva123".
    const bool bEcho = EqualsIgnoringAsciiCase(pContact->userName, sEchoUser);
    return Summary(*pContact, sName, sDescription, row.bPresenceShown, bEcho);
}

} // namespace Zeq::Ng
