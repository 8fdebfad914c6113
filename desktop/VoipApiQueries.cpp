// The query commands: SEARCH FRIENDS, the own status and GET USER.
#include "desktop/VoipApiCommands.h"
#include "desktop/VoipApiContact.h"
#include "desktop/VoipApiHandle.h"
#include "desktop/VoipApiNames.h"

#include "client/stores/language/LanguageNames.h"
#include "countries/Country.h"
#include "framework/core/FormatText.h"
#include "platform/TextCodec.h"

namespace Zeq::Ng::VoipApi {
namespace {

// Decides by the code of the SEARCH FRIENDS variant which contacts are listed. Kind 7 accepts what
// kind 5 does and also 5, 6 and 8; kind 6 takes every contact, and a kind outside 5 to 9 takes
// none.
bool PassesFriendsFilter(int nKind, int32_t iStatus)
{
    switch (nKind) {
    case 5:
        return iStatus == 3 || iStatus == 4;
    case 6:
        return true;
    case 7:
        return iStatus == 3 || iStatus == 4 || iStatus == 5 || iStatus == 6 || iStatus == 8;
    case 8:
        return iStatus == 2;
    case 9:
        return iStatus == 0;
    default:
        return false;
    }
}

const char* SexWord(int32_t iSex)
{
    return iSex == 1 ? "MALE" : iSex == 2 ? "FEMALE" : "UNKNOWN";
}

// The first of the five numbers with the type; empty when none.
std::string NumberOfType(const TContact& contact, int32_t iType)
{
    for (int i = 0; i < TContact::kNumberSlots; ++i) {
        if (contact.numberTypes[i] == iType)
            return contact.numbers[i];
    }
    return {};
}

// FULLNAME and DISPLAYNAME of a found contact.
std::string FullName(const TContact& contact)
{
    // A display name wins, then a name put together from the parts if one of them is filled; the
    // user name is the last resort.
    if (!contact.displayName.empty())
        return contact.displayName;
    if (!contact.firstName.empty() || !contact.middleName.empty() || !contact.lastName.empty()
        || !contact.company.empty()) {
        std::string sName;
        FormatContactDescription(sName, contact, "FMLC");
        return sName;
    }
    return contact.userName;
}

} // namespace

// Keeps all fetched contacts in m_contacts, where FindUser looks first, and lists those that pass
// the filter. An empty result means no reply, whereas a filter that drops every contact still
// gives "USERS ".
std::string CVoipApiCommands::SearchFriends(IVoipApiCallbacks& callbacks, int nKind)
{
    m_contacts.clear();
    if (!callbacks.GetContacts(1, {}, m_contacts) || m_contacts.empty()) {
        // Unanswered now; a repeat within the cache's life gets this text.
        m_sFriendsReply = "USERS ";
        return {};
    }
    std::string sReply = "USERS ";
    bool bFirst = true;
    for (const TContact& contact : m_contacts) {
        if (!PassesFriendsFilter(nKind, contact.status))
            continue;
        // The separator depends on what was listed, not on the loop position: if the first of a, b
        // and c is skipped, the list is "b, c" with no comma in front.
        if (!bFirst)
            sReply += ", ";
        bFirst = false;
        // A phone contact is listed by its first number, the others by user name.
        sReply += Platform::Utf8ToAnsi(contact.kind == TContact::kPhone ? contact.numbers[0] : contact.userName);
    }
    m_sFriendsReply = sReply;
    return sReply;
}

// Code 26 asks for the own handle and gets an empty result when the own contact is not found. The
// other codes get a status word and fall back to OFFLINE.
std::string CVoipApiCommands::OwnStatus(IVoipApiCallbacks& callbacks, int nCode)
{
    std::vector<TContact> own;
    const bool bFound = callbacks.GetContacts(0, {}, own) && !own.empty();
    if (nCode == 26) {
        if (!bFound)
            return {};
        std::string sHandle = own.front().userName;
        EncodeHandle(sHandle);
        return FormatText("CURRENTUSERHANDLE %s", sHandle.c_str());
    }
    const char* pszWord = bFound ? GetConnectionStatusWord(own.front().status) : "OFFLINE";
    return FormatText("%s %s", nCode == 23 ? "CONNSTATUS" : "USERSTATUS", pszWord);
}

// Looks through the contacts of the last friends search, then asks the callbacks. found is written
// only when the result is true.
bool CVoipApiCommands::FindUser(IVoipApiCallbacks& callbacks, const std::string& sLookup, TContact& found)
{
    for (TContact& contact : m_contacts) {
        if (contact.userName == sLookup || contact.numbers[0] == sLookup) {
            found = contact;
            return true;
        }
        std::string sDecoded = contact.userName;
        DecodeHandle(sDecoded);
        if (sDecoded == sLookup) {
            // The decoded name is stored back, so the next lookup of this contact matches at the
            // first comparison.
            contact.userName = sDecoded;
            found = contact;
            return true;
        }
    }
    std::vector<TContact> looked;
    // The return value is not used; whether a contact came back decides.
    callbacks.GetContacts(2, sLookup, looked);
    if (looked.empty())
        return false;
    found = looked.front();
    return true;
}

std::string CVoipApiCommands::GetUser(IVoipApiCallbacks& callbacks, ClientId client, const std::string& sHandle,
    int nProperty)
{
    std::string sLookup = sHandle;
    // The lookup needs the decoded handle, while sHandle stays as sent for the echo and the
    // comparison with the previous query.
    DecodeHandle(sLookup);
    TContact contact;
    bool bFound = false;
    // Properties 0 and 16 have answers that need no contact, so no search is made for them.
    if (nProperty >= 1 && nProperty <= 19 && nProperty != 16)
        bFound = FindUser(callbacks, sLookup, contact);

    // The same query twice in a row is echoed as the program read the
    // handle: a client that repeats a query gets it back in the system's
    // code page, whichever it sent.
    std::string sEcho = sHandle;
    // Must run before the two members below take the new query, or every query would look like a
    // repeat.
    if (sHandle == m_sLastUserHandle && nProperty == m_nLastUserProperty)
        HandleToUtf8(sEcho);
    m_sLastUserHandle = sHandle;
    m_nLastUserProperty = nProperty;

    const std::string sName(GetPropertyName(nProperty));
    const auto withValue = [&](const std::string& sValue) {
        return FormatText("USER %s %s %s", sEcho.c_str(), sName.c_str(), sValue.c_str());
    };
    // Without a contact the value is left out altogether; a contact with an empty field gives the
    // property name with a blank after it.
    const auto fieldOrNothing = [&](const std::string& sField) {
        return bFound ? withValue(Platform::Utf8ToAnsi(sField)) : FormatText("USER %s %s", sEcho.c_str(), sName.c_str());
    };

    switch (nProperty) {
    case 0:
        return withValue(sEcho);
    case 1:
    case 17:
        return withValue(bFound ? Platform::Utf8ToAnsi(FullName(contact)) : sEcho);
    case 2:
        // Year 1990, month 5 and day 7 give 19900507; the zero padding keeps the digits in fixed
        // places.
        return withValue(bFound ? FormatText("%04d%02d%02d", contact.birthDate.year, contact.birthDate.month,
                                      contact.birthDate.day)
                                : "19000101");
    case 3:
        return withValue(bFound ? SexWord(contact.sex) : "UNKNOWN");
    case 4:
        return fieldOrNothing(bFound ? GetLanguageName(contact.language, "Unknown") : std::string());
    case 5:
        return fieldOrNothing(
            bFound ? GetCountryName(static_cast<CVoipCommonTypes::ECountry>(contact.country), "Unknown") : std::string());
    case 6:
        return fieldOrNothing(contact.province);
    case 7:
        return fieldOrNothing(contact.city);
    case 11:
        return fieldOrNothing(contact.homePage);
    case 8:
    case 9:
    case 10:
        // Properties 8, 9 and 10 ask for the number types 1, 2 and 3.
        return fieldOrNothing(NumberOfType(contact, nProperty - 7));
    case 13:
    case 15:
        return fieldOrNothing("TRUE");
    case 14:
        return withValue(bFound ? std::to_string(GetBuddyStatus(contact.status)) : "0");
    case 16:
        return withValue("FALSE");
    case 18:
        return withValue(bFound ? GetOnlineStatusWord(contact, m_sink.GetProtocol(client)) : "UNKNOWN");
    default:
        // A property without a case of its own, such as 52, gets the query back without a value.
        return FormatText("USER %s %s", sEcho.c_str(), sName.c_str());
    }
}

} // namespace Zeq::Ng::VoipApi
