/*
 * Turns the numbers that stand for commands, properties, empty search answers and call types into
 * fixed texts. Codes that run without gaps sit in arrays where the position is the code, read
 * through NameAt; numbers with gaps sit in pairs that FindName scans from the front. The tables
 * are constexpr and the results are views of string literals or empty, so a returned view stays
 * valid for the whole run and the caller frees nothing. A number without an entry gives a fallback
 * text, not an error.
 */
#include "desktop/VoipApiNames.h"

#include <array>

namespace Zeq::Ng::VoipApi {
namespace {

// Both the filler for codes 48 to 51 and the answer for an index outside an array, so a caller
// cannot tell the two cases apart by the text.
constexpr std::string_view kUnknown = "UNKNOWN";

// Indexed by code; codes 48 to 51 are the parser's errors and have no name.
constexpr std::array<std::string_view, 99> kCommandNames = {
    "PING", "VERSION", "NAME", "PROTOCOL", "SEARCH USERS", "SEARCH FRIENDS",
    "SEARCH FRIENDS ALL", "SEARCH FRIENDS ONLINE", "SEARCH FRIENDS OFFLINE",
    "SEARCH FRIENDS PSTN", "SEARCH FRIENDS DEFAULT", "SEARCH CALLS",
    "SEARCH MISSEDCALLS", "SEARCH ACTIVECALLS", "SEARCH MESSAGES",
    "SEARCH MISSEDMESSAGES", "SEARCH CHATS", "SEARCH ACTIVECHATS",
    "SEARCH MISSEDCHATS", "SEARCH RECENTCHATS", "SEARCH BOOKMARKEDCHATS",
    "SEARCH CHATMESSAGES", "SEARCH MISSEDCHATMESSAGES", "GET CONNSTATUS",
    "GET USERSTATUS", "GET USERSTATUS_DEFAULT", "GET CURRENTUSERHANDLE",
    "GET USER", "GET CALL", "GET MESSAGE", "GET CHAT", "GET CHATMESSAGE",
    "GET AUDIO_OUT_SP", "GET AUDIO_IN_SP", "GET AUDIO_OUT", "GET AUDIO_IN",
    "GET MUTE", "GET PRIVILEDGE", "GET PROFILE", "GET DIALTEXT",
    "SET AUDIO_OUT_SP", "SET AUDIO_IN_SP", "SET AUDIO_OUT", "SET AUDIO_IN",
    "SET CALL", "SET DIALTEXT", "CALL", "WHAT", kUnknown, kUnknown, kUnknown,
    kUnknown, "FOCUS", "MINIMIZE", "OPEN START", "OPEN CONTACTS",
    "OPEN DIALPAD", "OPEN DIRECTCALL", "OPEN SMS", "OPEN CALLHISTORY",
    "OPEN ACTIVE", "BTN_PRESSED", "BTN_PRESSED UP", "BTN_PRESSED DOWN",
    "BTN_PRESSED LEFT", "BTN_PRESSED RIGHT", "BTN_RELEASED", "BTN_RELEASED UP",
    "BTN_RELEASED DOWN", "BTN_RELEASED LEFT", "BTN_RELEASED RIGHT",
    "PROTOCOL 99999", "DELETE", "DELETE ALL", "BTN_PRESSED YES",
    "BTN_PRESSED NO", "BTN_RELEASED YES", "BTN_RELEASED NO", "SET CALL DTMF",
    "GET ACTIVETAB", "SET USERSTATUS", "GET CALL_HISTORY", "GET SMS_HISTORY",
    "GET CLICK2CALL_HISTORY", "GET QUEUEDMESSAGES_HISTORY",
    "GET CALL_HISTORY_OTHERPARTY", "GET CALL_HISTORY_CALLTYPE",
    "GET CALL_HISTORY_DURATION", "GET CALL_HISTORY_ENDCAUSESTRING",
    "GET CALL_HISTORY_STARTTIME", "SET SMS_MESSAGE", "GET SMS_ORIGINATOR",
    "SET SMS_ORIGINATOR", "SEND SMS_MESSAGE", "DIRECTCALL", "GET DIRECTCALL",
    "SET DIRECTCALL", "SET DIRECTCALL_TO", "SET DIRECTCALL_FROM",
};

// Indexed by property code; 52 stands for no property.
constexpr std::array<std::string_view, 52> kPropertyNames = {
    "HANDLE", "FULLNAME", "BIRTHDAY", "SEX", "LANGUAGE", "COUNTRY", "PROVINCE",
    "CITY", "PHONE_HOME", "PHONE_OFFICE", "PHONE_MOBILE", "HOMEPAGE", "ABOUT",
    "HASCALLEQUIPMENT", "BUDDYSTATUS", "ISAUTHORIZED", "ISBLOCKED",
    "DISPLAYNAME", "ONLINESTATUS", "LASTONLINETIMESTAMP", "TIMESTAMP",
    "PARTNER_HANDLE", "PARTNER_DISPNAME", "CONF_ID", "TYPE", "STATUS",
    "FAILUREREASON", "SUBJECT", "PSTN_NUMBER", "DURATION", "PSTN_STATUS",
    "CONF_PARTICIPANT", "CONF_PARTICIPANTSCOUNT", "BODY", "NAME", "ADDER",
    "POSTER", "MEMBERS", "TOPIC", "CHATMESSAGES", "ACTIVEMEMBERS",
    "FRIENDLYNAME", "CHATNAME", "FROM_HANDLE", "FROM_DISPNAME", "USERS",
    "LEAVEREASON", "STATUS ONHOLD", "STATUS INPROGRESS", "STATUS FINISHED",
    "SEEN", "JOIN_CONFERENCE",
};

// Row of a table whose numbers have gaps. FindName takes the first match, so a number entered
// twice would hide the later row.
struct NumberedName
{
    int nValue;
    std::string_view sName;
};

// Keyed by the command codes of kCommandNames: 12 is SEARCH MISSEDCALLS there and has its empty
// answer here, so renumbering commands means changing both tables. The friend searches (5 to 10)
// and SEARCH ACTIVECALLS (13) have no row.
constexpr NumberedName kEmptyResultReplies[] = {
    {4, "USERS NO USERS"},
    {11, "CALLS NO CALLS"},
    {12, "CALLS NO MISSED CALLS"},
    {14, "MESSAGES NO MESSAGES"},
    {15, "MESSAGES NO MISSED MESSAGES"},
    {16, "CHATS NO CHATS"},
    {17, "CHATS NO ACTIVE CHATS"},
    {18, "CHATS NO MISSED CHATS"},
    {19, "CHATS NO RECENT CHATS"},
    {20, "CHATS NO BOOKMARKED CHATS"},
    {21, "CHATMESSAGES NO CHATMESSAGES"},
    {22, "CHATMESSAGES NO MISSED CHATMESSAGES"},
};

// The service's call-type numbers; the gaps are values it does not use.
constexpr NumberedName kCallTypeNames[] = {
    {1, "PSTNIn"}, {2, "PSTNOut"}, {3, "P2PIn"}, {4, "P2POut"},
    {5, "PSTNOutForwarded"}, {6, "PSTNInForwarded"}, {7, "SipP2POut"},
    {8, "ClickToCallASide"}, {9, "ClickToCallBSide"}, {10, "SMS"},
    {11, "Click2Call"}, {12, "SipP2PIn"}, {13, "CarrierOut"}, {14, "SMSCost"},
    {15, "PSTNInSip"}, {16, "PSTNOutSip"}, {17, "PSTNInForwardedSip"},
    {18, "PSTNOutForwardedSip"}, {19, "WebCallASide"}, {20, "WebCallBSide"},
    {21, "PhoneNumberVerificationCall"}, {22, "WebSMSCost"},
    {23, "UrlSMSCost"}, {24, "SMSCallBackASide"}, {25, "SMSCallBackBSide"},
    {26, "MobileSmsCost"}, {27, "MobileCallASide"}, {28, "MobileCallBSide"},
    {29, "MobileGeoCall"}, {30, "PSTNOutH323"}, {31, "PSTNOutPlugin"},
    {34, "PhoneNrVerificationByNarrator"}, {35, "GeoCall"},
    {36, "CallingCard"}, {37, "GeoCallMyGeoNumber"},
    {38, "CallingCardMyGeoNumber"}, {39, "GeoCallCallbackASide"},
    {40, "GeoCallCallbackBSide"}, {41, "CallingCardCallbackASide"},
    {42, "CallingCardCallbackBSide"}, {48, "CarrierIn"},
    {53, "MobileP2POut"}, {58, "MultipartSMS"}, {59, "MultipartSMSCost"},
    {60, "MultipartWebSMSCost"}, {61, "MultipartUrlSMSCost"},
    {62, "MultipartMobileSmsCost"}, {63, "ThirdPartySIPProviderASide"},
    {64, "ThirdPartySIPProviderBSide"},
};

// N is deduced from the table, so a row added there is searched without a count to keep in step.
template <size_t N>
std::string_view FindName(const NumberedName (&table)[N], int nValue, std::string_view sDefault)
{
    for (const NumberedName& entry : table)
    {
        if (entry.nValue == nValue)
            return entry.sName;
    }
    // The caller picks the fallback because the two tables differ: an empty view for replies, a
    // readable word for call types.
    return sDefault;
}

// The name depends on position alone: an entry inserted in the middle of an array renames every
// code after it. An array given fewer names than its declared size still compiles and answers with
// empty views at its end.
template <size_t N>
std::string_view NameAt(const std::array<std::string_view, N>& table, int nIndex)
{
    // The first index past the end is refused too: with 52 property names, 51 gives
    // JOIN_CONFERENCE and 52 gives UNKNOWN.
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= N)
        return kUnknown;
    return table[static_cast<size_t>(nIndex)];
}

} // namespace

std::string_view GetCommandName(int nCode)
{
    return NameAt(kCommandNames, nCode);
}

// kNoProperty is 52, just past the last entry, and so reads as UNKNOWN. A 53rd property name would
// take that number, so the constant would have to move with it.
std::string_view GetPropertyName(int nProperty)
{
    return NameAt(kPropertyNames, nProperty);
}

// Callers test the result with empty() to learn whether the code has a fixed reply.
std::string_view GetEmptyResultReply(int nCode)
{
    return FindName(kEmptyResultReplies, nCode, {});
}

// The fallback is written "Unknown", not the upper-case word of the two code tables; 32 and 33,
// for example, match no row and get it.
std::string_view GetCallTypeName(int nCallType)
{
    return FindName(kCallTypeNames, nCallType, "Unknown");
}

} // namespace Zeq::Ng::VoipApi
