/*
 * Checks the parser mainly by table: each row gives a text and the code, argument, property and
 * call id expected of it, and one loop runs Parse over them all. Further tests cover the calls to
 * the friends cache and the bytes of a handle. MatchToken has a table of its own, because the
 * whole parser rests on how much text it takes.
 */
#include "desktop/VoipApiParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Zeq::Ng::VoipApi {
namespace {

// One text with its full result. Fields that a command leaves alone are spelled out too, so a
// branch that fills one by mistake fails its row.
struct ParseCase
{
    const char* pszText;
    int nCode;
    const char* pszArg;
    // 0 to 46 for an object property, 47 to 51 for a call property, 52 where the command has none
    // or none was found.
    int nProperty;
    // Even "SET CALL DTMF 5" leaves this empty, as no id stands before the word.
    const char* pszArg2;
};

TEST(VoipApiParserTest, EveryLeafOfTheTree)
{
    // Several rows hold an edge of the matching. PINGPONG passes as PING because only the prefix
    // counts. SEARCH FRIENDS DEFAULT falls back to 5, since DEFAULT is no known filter. GET USER
    // bob has no blank after bob, so the object stays empty, while GET USER bob NOSUCH keeps bob
    // without a property.
    const ParseCase cases[] = {
        {"PING", 0, "", 52, ""},
        {"ping", 0, "", 52, ""},
        {"Ping", 0, "", 52, ""},
        {"PINGPONG", 0, "", 52, ""},
        {"VERSION", 1, "", 52, ""},
        {"NAME a b", 2, "a b", 52, ""},
        {"PROTOCOL 5", 3, "5", 52, ""},
        {"PROTOCOL", 3, "", 52, ""},
        {"PROTOCOL 99999", 71, "", 52, ""},
        // SEARCH
        {"SEARCH USERS bob", 4, "bob", 52, ""},
        {"SEARCH FRIENDS", 5, "", 52, ""},
        {"SEARCH FRIENDS DEFAULT", 5, "", 52, ""},
        {"SEARCH FRIENDS ALL", 6, "", 52, ""},
        {"SEARCH FRIENDS ONLINE", 7, "", 52, ""},
        {"search friends offline", 8, "", 52, ""},
        {"SEARCH FRIENDS PSTN", 9, "", 52, ""},
        {"SEARCH CALLS x", 11, "x", 52, ""},
        {"SEARCH MISSEDCALLS", 12, "", 52, ""},
        {"SEARCH ACTIVECALLS", 13, "", 52, ""},
        {"SEARCH MESSAGES y", 14, "y", 52, ""},
        {"SEARCH MISSEDMESSAGES", 15, "", 52, ""},
        {"SEARCH CHATS", 16, "", 52, ""},
        {"SEARCH ACTIVECHATS", 17, "", 52, ""},
        {"SEARCH MISSEDCHATS", 18, "", 52, ""},
        {"SEARCH RECENTCHATS", 19, "", 52, ""},
        {"SEARCH BOOKMARKEDCHATS", 20, "", 52, ""},
        {"SEARCH CHATMESSAGES z", 21, "z", 52, ""},
        {"SEARCH MISSEDCHATMESSAGES", 22, "", 52, ""},
        {"SEARCH foo", 48, "", 52, ""},
        // GET
        {"GET USERSTATUS", 24, "", 52, ""},
        {"GET USERSTATUS_DEFAULT", 24, "", 52, ""},
        {"GET CONNSTATUS q", 23, "q", 52, ""},
        {"GET CALL_HISTORY_OTHERPARTY 3", 85, "3", 52, ""},
        {"GET CALL_HISTORY_CALLTYPE 3", 86, "3", 52, ""},
        {"GET CALL_HISTORY_DURATION 3", 87, "3", 52, ""},
        {"GET CALL_HISTORY_ENDCAUSESTRING 3", 88, "3", 52, ""},
        {"GET CALL_HISTORY_STARTTIME 3", 89, "3", 52, ""},
        {"GET CALL_HISTORY 3", 81, "3", 52, ""},
        {"GET SMS_HISTORY 3", 82, "3", 52, ""},
        {"GET CLICK2CALL_HISTORY 3", 83, "3", 52, ""},
        {"GET QUEUEDMESSAGES_HISTORY 3", 84, "3", 52, ""},
        {"GET CURRENTUSERHANDLE", 26, "", 52, ""},
        {"GET MUTE", 36, "", 52, ""},
        {"GET AUDIO_IN_SP", 33, "", 52, ""},
        {"GET AUDIO_OUT_SP", 32, "", 52, ""},
        {"GET AUDIO_IN", 35, "", 52, ""},
        {"GET AUDIO_OUT", 34, "", 52, ""},
        {"GET USER bob", 27, "", 52, ""},
        {"GET USER bob FULLNAME", 27, "bob", 1, ""},
        // Properties are tried in code order: the shorter name wins.
        {"GET USER bob CONF_PARTICIPANTSCOUNT", 27, "bob", 31, ""},
        {"GET USER bob STATUS ONHOLD", 27, "bob", 25, ""},
        {"GET USER bob NOSUCH", 27, "bob", 52, ""},
        {"GET USER  HANDLE", 27, "", 52, ""},
        {"GET CALL 12 DURATION", 28, "12", 29, ""},
        {"GET MESSAGE 1 BODY", 29, "1", 33, ""},
        {"GET CHAT 1 TOPIC", 30, "1", 38, ""},
        // CHAT comes first and takes the M along.
        {"GET CHATMESSAGE 1 BODY", 30, "ESSAGE", 52, ""},
        {"GET PRIVILEDGE x", 37, "x", 52, ""},
        {"GET PROFILE x", 38, "x", 52, ""},
        {"GET DIALTEXT", 39, "", 52, ""},
        {"GET ACTIVETAB", 79, "", 52, ""},
        {"GET DIRECTCALL 4 STATUS", 95, "4", 25, ""},
        {"GET SMS_ORIGINATOR", 91, "", 52, ""},
        {"GET foo", 49, "", 52, ""},
        // SET
        {"SET AUDIO_IN_SP mic", 41, "mic", 52, ""},
        {"SET AUDIO_OUT_SP spk\t", 40, "spk", 52, ""},
        {"SET AUDIO_IN mic 2 ", 43, "mic 2", 52, ""},
        {"SET AUDIO_OUT dev  ", 42, "dev", 52, ""},
        {"SET USERSTATUS ONLINE", 80, "ONLINE", 52, ""},
        {"SET CALL 12 DTMF 123", 78, "123", 52, "12"},
        {"SET CALL 12 dtmf 9", 78, "9", 52, "12"},
        {"SET CALL DTMF 5", 78, "5", 52, ""},
        {"SET CALL 12 STATUS ONHOLD", 44, "12", 47, ""},
        {"SET CALL 12 STATUS INPROGRESS", 44, "12", 48, ""},
        {"SET CALL 12 STATUS FINISHED", 44, "12", 49, ""},
        {"SET CALL 12 SEEN", 44, "12", 50, ""},
        {"SET CALL 12 JOIN_CONFERENCE", 44, "12", 51, ""},
        {"SET CALL 12 HOLD", 44, "12", 52, ""},
        {"SET CALL 12", 44, "", 52, ""},
        {"SET DIALTEXT 555", 45, "555", 52, ""},
        {"SET SMS_MESSAGE hi there", 90, "hi there", 52, ""},
        {"SET SMS_ORIGINATOR me", 92, "me", 52, ""},
        {"SET DIRECTCALL_TO a", 97, "a", 52, ""},
        {"SET DIRECTCALL_FROM b", 98, "b", 52, ""},
        {"SET DIRECTCALL c", 96, "c", 52, ""},
        {"SET foo", 50, "", 52, ""},
        // The rest of the top level.
        {"SEND SMS_MESSAGE", 93, "", 52, ""},
        {"send_sms_message x", 93, "x", 52, ""},
        {"DIRECTCALL bob", 94, "bob", 52, ""},
        {"CALL bob", 46, "bob", 52, ""},
        {"CALLER 123", 46, "R 123", 52, ""},
        {"FOCUS", 52, "", 52, ""},
        {"MINIMIZE now", 53, "", 52, ""},
        {"OPEN START", 54, "", 52, ""},
        {"OPEN CONTACTS", 55, "", 52, ""},
        {"OPEN DIALPAD", 56, "", 52, ""},
        {"OPEN DIRECTCALL", 57, "", 52, ""},
        {"OPEN SMS", 58, "", 52, ""},
        {"OPEN CALLHISTORY", 59, "", 52, ""},
        {"OPEN ACTIVE", 60, "", 52, ""},
        {"OPEN foo", 51, "", 52, ""},
        {"HOOK ON", 75, "", 52, ""},
        {"HOOK OFF", 74, "", 52, ""},
        {"BTN_PRESSED 5", 61, "5", 52, ""},
        {"BTN_PRESSED UP", 62, "", 52, ""},
        {"BTN_PRESSED DOWN", 63, "", 52, ""},
        {"BTN_PRESSED LEFT", 64, "", 52, ""},
        {"BTN_PRESSED RIGHT", 65, "", 52, ""},
        {"BTN_PRESSED YES", 74, "", 52, ""},
        {"BTN_PRESSED HOOK OFF", 74, "", 52, ""},
        {"BTN_PRESSED NO", 75, "", 52, ""},
        {"BTN_PRESSED HOOK ON", 75, "", 52, ""},
        {"BTN_PRESSED DELETE", 72, "", 52, ""},
        {"BTN_PRESSED DELETE ALL", 73, "", 52, ""},
        {"BTN_RELEASED #", 66, "#", 52, ""},
        {"BTN_RELEASED UP", 67, "", 52, ""},
        {"BTN_RELEASED DOWN", 68, "", 52, ""},
        {"BTN_RELEASED LEFT", 69, "", 52, ""},
        {"BTN_RELEASED RIGHT", 70, "", 52, ""},
        {"BTN_RELEASED YES", 76, "", 52, ""},
        {"BTN_RELEASED NO", 77, "", 52, ""},
        {"BTN_RELEASED HOOK OFF", 66, "HOOK OFF", 52, ""},
        {"BTN_RELEASED DELETE", 72, "", 52, ""},
        {"BTN_RELEASED DELETE ALL", 73, "", 52, ""},
        {"xyz", 47, "", 52, ""},
        {"", 47, "", 52, ""},
    };
    // A failed EXPECT does not stop the test, so the remaining rows still run; the text printed
    // with each check tells which row failed.
    for (const ParseCase& c : cases)
    {
        // Left over from an earlier command: parsing starts afresh.
        ParsedCommand command{3, "old", 7, "old"};
        // Without a cache the friends searches must give their own codes 5 to 9, not 10.
        EXPECT_EQ(Parse(c.pszText, command, nullptr), c.nCode) << c.pszText;
        // A caller may read the code from either place, so the two must agree.
        EXPECT_EQ(command.nCode, c.nCode) << c.pszText;
        EXPECT_EQ(command.sArg, c.pszArg) << c.pszText;
        // The 7 put in above must give way to 52 when the command has no property.
        EXPECT_EQ(command.nProperty, c.nProperty) << c.pszText;
        EXPECT_EQ(command.sArg2, c.pszArg2) << c.pszText;
    }
}

TEST(VoipApiParserTest, HandlesPassUnconverted)
{
    ParsedCommand command;
    // The parser takes CALL and the blank and hands on the other bytes as they came: the two bytes
    // of the accented letter stay two, and the ampersand is not interpreted.
    EXPECT_EQ(Parse("CALL Ren\xC3\xA9&X", command, nullptr), 46);
    EXPECT_EQ(command.sArg, "Ren\xC3\xA9&X");
}

// Gives a preset answer and notes the kinds it was asked about, in order, so a test can see both
// when and how often Parse asks.
class RecordingFriendsCache : public IFriendsCache
{
public:
    bool UseCachedFriends(int nKind) override
    {
        // Noted before answering, so a declined request is recorded too.
        kinds.push_back(nKind);
        return bAnswer;
    }
    bool bAnswer = false;
    std::vector<int> kinds;
};

TEST(VoipApiParserTest, FriendsSearchesAskTheCache)
{
    RecordingFriendsCache cache;
    ParsedCommand command;
    // The cache declines here, so the code of the variant itself comes back.
    EXPECT_EQ(Parse("SEARCH FRIENDS ONLINE", command, &cache), 7);
    cache.bAnswer = true;
    // Now the cache accepts: the bare search asks with kind 5, and the code turns into 10.
    EXPECT_EQ(Parse("SEARCH FRIENDS", command, &cache), 10);
    // USERS must not ask, though the cache would still say yes.
    EXPECT_EQ(Parse("SEARCH USERS x", command, &cache), 4);
    // Each friends search asked once, with its kind before the change to 10, and the USERS search
    // added no entry.
    EXPECT_EQ(cache.kinds, (std::vector<int>{7, 5}));
}

TEST(VoipApiParserTest, MatchTokenTakesTheCharacterAfterTheToken)
{
    // pszAfter is the text that must be left. For a failed match it equals pszRest, because
    // nothing may be taken then.
    struct Case
    {
        const char* pszRest;
        const char* pszToken;
        bool bMatch;
        const char* pszAfter;
    };
    // The literals are split before "bob" because a hexadecimal escape takes all the hex digits
    // that follow, and b is one; written together, the b would become part of the escape.
    const Case cases[] = {
        {"call bob", "CALL", true, "bob"},
        {"CALLER", "call", true, "R"},
        {"CALL", "CALL", true, ""},
        // A letter of several bytes goes whole: "Ж", "中", an emoji; a
        // byte that is no UTF-8 alone.
        {"CALL\xD0\x96" "bob", "CALL", true, "bob"},
        {"CALL\xE4\xB8\xAD" "bob", "CALL", true, "bob"},
        {"CALL\xF0\x9F\x98\x80" "bob", "CALL", true, "bob"},
        {"CALL\xE9" "bob", "CALL", true, "bob"},
        {"CALL \xD0\x96", "CALL", true, "\xD0\x96"},
        {"CAL", "CALL", false, "CAL"},
        {"XCALL", "CALL", false, "XCALL"},
        {"", "CALL", false, ""},
    };
    for (const Case& c : cases)
    {
        // MatchToken edits its text, so each row works on a string of its own.
        std::string sRest = c.pszRest;
        EXPECT_EQ(MatchToken(sRest, c.pszToken), c.bMatch) << c.pszRest;
        // Checked for failed matches too, as MatchFirst relies on the text staying whole between
        // tries.
        EXPECT_EQ(sRest, c.pszAfter) << c.pszRest;
    }
}

} // namespace
} // namespace Zeq::Ng::VoipApi
