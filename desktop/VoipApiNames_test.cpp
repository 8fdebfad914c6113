/*
 * Checks the four name lookups against tables that pair each number with its expected text. The
 * numbers are written out here, while the arrays under test take theirs from position, so a
 * shifted entry shows up as a mismatch. Each test also asks for values outside the named ones to
 * pin the fallback. The tests share no state and can run in any order.
 */
#include "desktop/VoipApiNames.h"

#include <gtest/gtest.h>

#include <string>

namespace Zeq::Ng::VoipApi {
namespace {

// One expected answer. The lookups return a string_view, so comparing it with pszName compares
// characters, not pointers.
struct VoipApiNamesRow
{
    int nValue;
    const char* pszName;
};

// Covers 0 to 98 without a gap, then one value below the range, the first one above it and one far
// above. A name inserted at 52, say, would make FOCUS answer for 53 and fail the rows from there
// on.
TEST(VoipApiNamesTest, CommandNamesForEveryCode)
{
    // The spelling is part of the expectation, PRIVILEDGE at 37 included. Rows 48 to 51 hold the
    // filler inside the array, while the last three rows are turned away by the range check; both
    // must read UNKNOWN.
    const VoipApiNamesRow rows[] = {
        {0, "PING"}, {1, "VERSION"}, {2, "NAME"}, {3, "PROTOCOL"},
        {4, "SEARCH USERS"}, {5, "SEARCH FRIENDS"}, {6, "SEARCH FRIENDS ALL"},
        {7, "SEARCH FRIENDS ONLINE"}, {8, "SEARCH FRIENDS OFFLINE"},
        {9, "SEARCH FRIENDS PSTN"}, {10, "SEARCH FRIENDS DEFAULT"},
        {11, "SEARCH CALLS"}, {12, "SEARCH MISSEDCALLS"}, {13, "SEARCH ACTIVECALLS"},
        {14, "SEARCH MESSAGES"}, {15, "SEARCH MISSEDMESSAGES"}, {16, "SEARCH CHATS"},
        {17, "SEARCH ACTIVECHATS"}, {18, "SEARCH MISSEDCHATS"},
        {19, "SEARCH RECENTCHATS"}, {20, "SEARCH BOOKMARKEDCHATS"},
        {21, "SEARCH CHATMESSAGES"}, {22, "SEARCH MISSEDCHATMESSAGES"},
        {23, "GET CONNSTATUS"}, {24, "GET USERSTATUS"}, {25, "GET USERSTATUS_DEFAULT"},
        {26, "GET CURRENTUSERHANDLE"}, {27, "GET USER"}, {28, "GET CALL"},
        {29, "GET MESSAGE"}, {30, "GET CHAT"}, {31, "GET CHATMESSAGE"},
        {32, "GET AUDIO_OUT_SP"}, {33, "GET AUDIO_IN_SP"}, {34, "GET AUDIO_OUT"},
        {35, "GET AUDIO_IN"}, {36, "GET MUTE"}, {37, "GET PRIVILEDGE"},
        {38, "GET PROFILE"}, {39, "GET DIALTEXT"}, {40, "SET AUDIO_OUT_SP"},
        {41, "SET AUDIO_IN_SP"}, {42, "SET AUDIO_OUT"}, {43, "SET AUDIO_IN"},
        {44, "SET CALL"}, {45, "SET DIALTEXT"}, {46, "CALL"}, {47, "WHAT"},
        {48, "UNKNOWN"}, {49, "UNKNOWN"}, {50, "UNKNOWN"}, {51, "UNKNOWN"},
        {52, "FOCUS"}, {53, "MINIMIZE"}, {54, "OPEN START"}, {55, "OPEN CONTACTS"},
        {56, "OPEN DIALPAD"}, {57, "OPEN DIRECTCALL"}, {58, "OPEN SMS"},
        {59, "OPEN CALLHISTORY"}, {60, "OPEN ACTIVE"}, {61, "BTN_PRESSED"},
        {62, "BTN_PRESSED UP"}, {63, "BTN_PRESSED DOWN"}, {64, "BTN_PRESSED LEFT"},
        {65, "BTN_PRESSED RIGHT"}, {66, "BTN_RELEASED"}, {67, "BTN_RELEASED UP"},
        {68, "BTN_RELEASED DOWN"}, {69, "BTN_RELEASED LEFT"},
        {70, "BTN_RELEASED RIGHT"}, {71, "PROTOCOL 99999"}, {72, "DELETE"},
        {73, "DELETE ALL"}, {74, "BTN_PRESSED YES"}, {75, "BTN_PRESSED NO"},
        {76, "BTN_RELEASED YES"}, {77, "BTN_RELEASED NO"}, {78, "SET CALL DTMF"},
        {79, "GET ACTIVETAB"}, {80, "SET USERSTATUS"}, {81, "GET CALL_HISTORY"},
        {82, "GET SMS_HISTORY"}, {83, "GET CLICK2CALL_HISTORY"},
        {84, "GET QUEUEDMESSAGES_HISTORY"}, {85, "GET CALL_HISTORY_OTHERPARTY"},
        {86, "GET CALL_HISTORY_CALLTYPE"}, {87, "GET CALL_HISTORY_DURATION"},
        {88, "GET CALL_HISTORY_ENDCAUSESTRING"}, {89, "GET CALL_HISTORY_STARTTIME"},
        {90, "SET SMS_MESSAGE"}, {91, "GET SMS_ORIGINATOR"}, {92, "SET SMS_ORIGINATOR"},
        {93, "SEND SMS_MESSAGE"}, {94, "DIRECTCALL"}, {95, "GET DIRECTCALL"},
        {96, "SET DIRECTCALL"}, {97, "SET DIRECTCALL_TO"}, {98, "SET DIRECTCALL_FROM"},
        {-1, "UNKNOWN"}, {99, "UNKNOWN"}, {1000, "UNKNOWN"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong row, each
    // with its number.
    for (const VoipApiNamesRow& row : rows)
        EXPECT_EQ(GetCommandName(row.nValue), row.pszName) << row.nValue;
}

// Covers 0 to 51 and then the values on both sides of the range.
TEST(VoipApiNamesTest, PropertyNamesForEveryCode)
{
    // The row for 52 matters most at the end: it is the value of kNoProperty and must not pick up
    // a name when the array grows.
    const VoipApiNamesRow rows[] = {
        {0, "HANDLE"}, {1, "FULLNAME"}, {2, "BIRTHDAY"}, {3, "SEX"}, {4, "LANGUAGE"},
        {5, "COUNTRY"}, {6, "PROVINCE"}, {7, "CITY"}, {8, "PHONE_HOME"},
        {9, "PHONE_OFFICE"}, {10, "PHONE_MOBILE"}, {11, "HOMEPAGE"}, {12, "ABOUT"},
        {13, "HASCALLEQUIPMENT"}, {14, "BUDDYSTATUS"}, {15, "ISAUTHORIZED"},
        {16, "ISBLOCKED"}, {17, "DISPLAYNAME"}, {18, "ONLINESTATUS"},
        {19, "LASTONLINETIMESTAMP"}, {20, "TIMESTAMP"}, {21, "PARTNER_HANDLE"},
        {22, "PARTNER_DISPNAME"}, {23, "CONF_ID"}, {24, "TYPE"}, {25, "STATUS"},
        {26, "FAILUREREASON"}, {27, "SUBJECT"}, {28, "PSTN_NUMBER"}, {29, "DURATION"},
        {30, "PSTN_STATUS"}, {31, "CONF_PARTICIPANT"}, {32, "CONF_PARTICIPANTSCOUNT"},
        {33, "BODY"}, {34, "NAME"}, {35, "ADDER"}, {36, "POSTER"}, {37, "MEMBERS"},
        {38, "TOPIC"}, {39, "CHATMESSAGES"}, {40, "ACTIVEMEMBERS"},
        {41, "FRIENDLYNAME"}, {42, "CHATNAME"}, {43, "FROM_HANDLE"},
        {44, "FROM_DISPNAME"}, {45, "USERS"}, {46, "LEAVEREASON"},
        {47, "STATUS ONHOLD"}, {48, "STATUS INPROGRESS"}, {49, "STATUS FINISHED"},
        {50, "SEEN"}, {51, "JOIN_CONFERENCE"}, {52, "UNKNOWN"}, {-1, "UNKNOWN"},
        {53, "UNKNOWN"},
    };
    for (const VoipApiNamesRow& row : rows)
        EXPECT_EQ(GetPropertyName(row.nValue), row.pszName) << row.nValue;
    // Pins the constant itself, since the rows above use the bare number 52 and would still pass
    // if kNoProperty were changed alone.
    EXPECT_EQ(kNoProperty, 52);
}

// Checks both directions: the twelve searches with a fixed reply give it, and codes around and
// between them give an empty view.
TEST(VoipApiNamesTest, EmptyResultRepliesOnlyForTheSearchesWithoutData)
{
    // The numbers are command codes, so these rows must change together with those of the command
    // test if commands are renumbered.
    const VoipApiNamesRow rows[] = {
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
    for (const VoipApiNamesRow& row : rows)
        EXPECT_EQ(GetEmptyResultReply(row.nValue), row.pszName) << row.nValue;
    // 3 and 23 lie just outside the rows, 5 and 10 are the first and last friend searches, and 13
    // is the hole between 12 and 14. -1 and 99 are not command codes at all, yet must also give an
    // empty view and not UNKNOWN.
    for (int nCode : {-1, 0, 3, 5, 10, 13, 23, 99})
        EXPECT_TRUE(GetEmptyResultReply(nCode).empty()) << nCode;
}

// Call types are looked up by value, so a missing row does not shift its neighbours; what needs
// guarding is each pair and the numbers left without a name.
TEST(VoipApiNamesTest, CallTypeNamesWithTheirGaps)
{
    // The gaps are probed at their edges: 32 and 33 are a whole gap, 43 and 47 bound one, as do 49
    // and 52, and 54 and 57. 0 and 65 lie just outside the first and last named types. A new type
    // placed in a gap needs its row here, and a probe that names it has to go.
    const VoipApiNamesRow rows[] = {
        {1, "PSTNIn"}, {2, "PSTNOut"}, {3, "P2PIn"}, {4, "P2POut"},
        {5, "PSTNOutForwarded"}, {6, "PSTNInForwarded"}, {7, "SipP2POut"},
        {8, "ClickToCallASide"}, {9, "ClickToCallBSide"}, {10, "SMS"},
        {11, "Click2Call"}, {12, "SipP2PIn"}, {13, "CarrierOut"}, {14, "SMSCost"},
        {15, "PSTNInSip"}, {16, "PSTNOutSip"}, {17, "PSTNInForwardedSip"},
        {18, "PSTNOutForwardedSip"}, {19, "WebCallASide"}, {20, "WebCallBSide"},
        {21, "PhoneNumberVerificationCall"}, {22, "WebSMSCost"}, {23, "UrlSMSCost"},
        {24, "SMSCallBackASide"}, {25, "SMSCallBackBSide"}, {26, "MobileSmsCost"},
        {27, "MobileCallASide"}, {28, "MobileCallBSide"}, {29, "MobileGeoCall"},
        {30, "PSTNOutH323"}, {31, "PSTNOutPlugin"},
        {34, "PhoneNrVerificationByNarrator"}, {35, "GeoCall"}, {36, "CallingCard"},
        {37, "GeoCallMyGeoNumber"}, {38, "CallingCardMyGeoNumber"},
        {39, "GeoCallCallbackASide"}, {40, "GeoCallCallbackBSide"},
        {41, "CallingCardCallbackASide"}, {42, "CallingCardCallbackBSide"},
        {48, "CarrierIn"}, {53, "MobileP2POut"}, {58, "MultipartSMS"},
        {59, "MultipartSMSCost"}, {60, "MultipartWebSMSCost"},
        {61, "MultipartUrlSMSCost"}, {62, "MultipartMobileSmsCost"},
        {63, "ThirdPartySIPProviderASide"}, {64, "ThirdPartySIPProviderBSide"},
        // The gaps and the ends.
        {0, "Unknown"}, {32, "Unknown"}, {33, "Unknown"}, {43, "Unknown"},
        {47, "Unknown"}, {49, "Unknown"}, {52, "Unknown"}, {54, "Unknown"},
        {57, "Unknown"}, {65, "Unknown"}, {-1, "Unknown"},
    };
    // The fallback rows go through the same comparison as the named ones, so its exact spelling,
    // "Unknown" and not "UNKNOWN", is checked too.
    for (const VoipApiNamesRow& row : rows)
        EXPECT_EQ(GetCallTypeName(row.nValue), row.pszName) << row.nValue;
}

} // namespace
} // namespace Zeq::Ng::VoipApi
