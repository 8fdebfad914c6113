/*
 * Turns a command text into a numeric code, an argument and sometimes a property code by eating
 * tokens off the front of a working copy. Parse resets the result, picks a branch by the command
 * word and, where more words can follow, hands the remaining text to a helper that matches the
 * next token in the same string. What is left after the last match becomes the argument where the
 * command takes one. Matching is by prefix and the first hit wins, so the order of the token lists
 * is part of the behaviour.
 */
#include "desktop/VoipApiParser.h"

#include "platform/TextCodec.h"

#include <cstddef>
#include <initializer_list>
#include <utility>

namespace Zeq::Ng::VoipApi {
namespace {

// The tokens are ASCII; lowering ASCII alone keeps any other character from
// matching a token's letter.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

struct Choice
{
    std::string_view sToken;
    int nCode;
};

// The code of the first token that matches, or nElse.
int MatchFirst(std::string& sRest, std::initializer_list<Choice> choices, int nElse)
{
    // A failed try leaves sRest as it was, so the next choice sees the same text. A longer name
    // must stand before its own prefix: with AUDIO_IN tried first, "AUDIO_IN_SP mic" would give
    // the code of AUDIO_IN and leave "SP mic".
    for (const Choice& choice : choices)
    {
        if (MatchToken(sRest, choice.sToken))
            return choice.nCode;
    }
    return nElse;
}

bool IsTrailingSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Splits "<first> <rest>" at the first blank; false when there is none or
// it is the first character.
bool SplitAtBlank(std::string_view sText, std::string& sFirst, std::string& sRest)
{
    const size_t nBlank = sText.find(' ');
    if (nBlank == std::string_view::npos || nBlank == 0)
        return false;
    // The outputs are written only on success. sText must not view either of them, as the first
    // assignment could change the text that the second reads.
    sFirst.assign(sText.substr(0, nBlank));
    sRest.assign(sText.substr(nBlank + 1));
    return true;
}

int ParseSearch(std::string& sRest, ParsedCommand& command, IFriendsCache* pFriends)
{
    if (MatchToken(sRest, "USERS"))
    {
        command.sArg = sRest;
        return 4;
    }
    if (MatchToken(sRest, "FRIENDS"))
    {
        // A bare FRIENDS and an unknown filter word both give 5. The variant must be settled
        // before the cache is asked, since the cache answers for that one kind.
        const int nKind = MatchFirst(sRest, {{"ALL", 6}, {"ONLINE", 7}, {"OFFLINE", 8}, {"PSTN", 9}}, 5);
        if (pFriends != nullptr && pFriends->UseCachedFriends(nKind))
            return 10;
        return nKind;
    }
    const int nCode = MatchFirst(sRest,
                                 {{"CALLS", 11},
                                  {"MISSEDCALLS", 12},
                                  {"ACTIVECALLS", 13},
                                  {"MESSAGES", 14},
                                  {"MISSEDMESSAGES", 15},
                                  {"CHATS", 16},
                                  {"ACTIVECHATS", 17},
                                  {"MISSEDCHATS", 18},
                                  {"RECENTCHATS", 19},
                                  {"BOOKMARKEDCHATS", 20},
                                  {"CHATMESSAGES", 21},
                                  {"MISSEDCHATMESSAGES", 22}},
                                 48);
    // These three searches take an argument; after the other words in the list further text is
    // dropped.
    if (nCode == 11 || nCode == 14 || nCode == 21)
        command.sArg = sRest;
    return nCode;
}

int ParseGet(std::string& sRest, ParsedCommand& command)
{
    // CALL_HISTORY_DURATION stands before CALL_HISTORY and that before CALL, and USERSTATUS before
    // USER, because the shorter name would match the longer one too.
    const int nCode = MatchFirst(sRest,
                                 {{"USERSTATUS", 24},
                                  {"CONNSTATUS", 23},
                                  {"CALL_HISTORY_OTHERPARTY", 85},
                                  {"CALL_HISTORY_CALLTYPE", 86},
                                  {"CALL_HISTORY_DURATION", 87},
                                  {"CALL_HISTORY_ENDCAUSESTRING", 88},
                                  {"CALL_HISTORY_STARTTIME", 89},
                                  {"CALL_HISTORY", 81},
                                  {"SMS_HISTORY", 82},
                                  {"CLICK2CALL_HISTORY", 83},
                                  {"QUEUEDMESSAGES_HISTORY", 84},
                                  {"CURRENTUSERHANDLE", 26},
                                  {"MUTE", 36},
                                  {"AUDIO_IN_SP", 33},
                                  {"AUDIO_OUT_SP", 32},
                                  {"AUDIO_IN", 35},
                                  {"AUDIO_OUT", 34},
                                  {"USER", 27},
                                  {"CALL", 28},
                                  {"MESSAGE", 29},
                                  {"CHAT", 30},
                                  {"CHATMESSAGE", 31},
                                  {"PRIVILEDGE", 37},
                                  {"PROFILE", 38},
                                  {"DIALTEXT", 39},
                                  {"ACTIVETAB", 79},
                                  {"DIRECTCALL", 95},
                                  {"SMS_ORIGINATOR", 91}},
                                 49);
    // The first group leaves the argument empty, as Parse set it. The second splits the text into
    // an object and a property. The default passes the text on whole.
    switch (nCode)
    {
    case 24:
    case 26:
    case 36:
    case 49:
        break;
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 95:
        command.nProperty = ParseObjectProperty(sRest, command.sArg);
        break;
    default:
        command.sArg = sRest;
        break;
    }
    return nCode;
}

int ParseSetCall(std::string& sRest, ParsedCommand& command)
{
    // DTMF is sought anywhere in the text, in all capitals or all small letters, before a call
    // property is tried. In "12 DTMF 123" it lies at 3, so the call id is the first 2 characters
    // and the digits are 123.
    size_t nAt = sRest.find("DTMF");
    if (nAt == std::string::npos)
        nAt = sRest.find("dtmf");
    // With DTMF at position 0 there is no call id; nAt - 1 would then wrap around and take the
    // whole text as the id.
    if (nAt != std::string::npos)
    {
        // The call id ends at the blank before "DTMF".
        command.sArg2 = sRest.substr(0, nAt == 0 ? 0 : nAt - 1);
        std::string sDigits = sRest.substr(nAt);
        MatchToken(sDigits, "DTMF");
        command.sArg = std::move(sDigits);
        return 78;
    }
    command.nProperty = ParseCallProperty(sRest, command.sArg);
    return 44;
}

int ParseSet(std::string& sRest, ParsedCommand& command)
{
    // The command codes are not negative, so -1 can stand for no match.
    const int nDevice = MatchFirst(sRest, {{"AUDIO_IN_SP", 41}, {"AUDIO_OUT_SP", 40}, {"AUDIO_IN", 43}, {"AUDIO_OUT", 42}}, -1);
    if (nDevice >= 0)
    {
        // White space at the end is not part of a device name, but blanks inside it are kept, as
        // in "mic 2".
        size_t nEnd = sRest.size();
        while (nEnd > 0 && IsTrailingSpace(sRest[nEnd - 1]))
            --nEnd;
        command.sArg = sRest.substr(0, nEnd);
        return nDevice;
    }
    if (MatchToken(sRest, "USERSTATUS"))
    {
        command.sArg = sRest;
        return 80;
    }
    if (MatchToken(sRest, "CALL"))
        return ParseSetCall(sRest, command);
    const int nCode = MatchFirst(sRest,
                                 {{"DIALTEXT", 45},
                                  {"SMS_MESSAGE", 90},
                                  {"SMS_ORIGINATOR", 92},
                                  {"DIRECTCALL_TO", 97},
                                  {"DIRECTCALL_FROM", 98},
                                  {"DIRECTCALL", 96}},
                                 50);
    if (nCode != 50)
        command.sArg = sRest;
    return nCode;
}

int ParseOpen(std::string& sRest)
{
    // Text after the matched word is ignored; an unknown or absent word gives 51.
    return MatchFirst(sRest,
                      {{"START", 54},
                       {"CONTACTS", 55},
                       {"DIALPAD", 56},
                       {"DIRECTCALL", 57},
                       {"SMS", 58},
                       {"CALLHISTORY", 59},
                       {"ACTIVE", 60}},
                      51);
}

// BTN_PRESSED and BTN_RELEASED: the codes of UP, DOWN, LEFT, RIGHT, YES, NO
// and a plain key differ; DELETE is shared.
struct ButtonCodes
{
    // DOWN, LEFT and RIGHT are this code plus 1, 2 and 3, so the four must stay consecutive.
    int nUp;
    int nYes;
    int nNo;
    int nKey;
    // True where HOOK OFF and HOOK ON also count as YES and NO.
    bool bHookForms;
};

int ParseButton(std::string& sRest, ParsedCommand& command, const ButtonCodes& codes)
{
    const int nDirection =
        MatchFirst(sRest, {{"UP", codes.nUp}, {"DOWN", codes.nUp + 1}, {"LEFT", codes.nUp + 2}, {"RIGHT", codes.nUp + 3}}, -1);
    if (nDirection >= 0)
        return nDirection;
    // Without the hook forms, HOOK OFF matches no word here and ends up as a plain key.
    if (MatchToken(sRest, "YES") || (codes.bHookForms && MatchToken(sRest, "HOOK OFF")))
        return codes.nYes;
    if (MatchToken(sRest, "NO") || (codes.bHookForms && MatchToken(sRest, "HOOK ON")))
        return codes.nNo;
    if (MatchToken(sRest, "DELETE"))
        return MatchToken(sRest, "ALL") ? 73 : 72;
    command.sArg = sRest;
    return codes.nKey;
}

} // namespace

// Erases only after a full match, so a failed try leaves the text for the next token. An empty
// token would match and still take one character, so tokens must not be empty.
bool MatchToken(std::string& sRest, std::string_view sToken)
{
    if (sRest.size() < sToken.size())
        return false;
    for (size_t i = 0; i < sToken.size(); ++i)
    {
        if (LowerAscii(sRest[i]) != LowerAscii(sToken[i]))
            return false;
    }
    // The character after the token goes whole, however many bytes it has.
    size_t uiEnd = sToken.size();
    // Moves uiEnd past one code point, so that a letter of several bytes is not cut in two; at the
    // end of the text there is nothing to take.
    if (uiEnd < sRest.size())
        Platform::NextUtf8CodePoint(sRest, uiEnd);
    sRest.erase(0, uiEnd);
    return true;
}

// Splits off the object, then tries the property names in code order on the rest: "bob FULLNAME"
// gives bob and 1. With an unknown property the object is still filled; without a blank it stays
// as the caller left it.
int ParseObjectProperty(std::string_view sText, std::string& sObject)
{
    std::string sProperty;
    if (!SplitAtBlank(sText, sObject, sProperty))
        return kNoProperty;
    for (int nProperty = 0; nProperty <= 46; ++nProperty)
    {
        if (MatchToken(sProperty, GetPropertyName(nProperty)))
            return nProperty;
    }
    return kNoProperty;
}

// These codes continue after the object properties' 0 to 46, so nProperty can hold either kind
// without overlap.
int ParseCallProperty(std::string_view sText, std::string& sCallId)
{
    std::string sWhat;
    if (!SplitAtBlank(sText, sCallId, sWhat))
        return kNoProperty;
    return MatchFirst(sWhat,
                      {{"STATUS ONHOLD", 47},
                       {"STATUS INPROGRESS", 48},
                       {"STATUS FINISHED", 49},
                       {"SEEN", 50},
                       {"JOIN_CONFERENCE", 51}},
                      kNoProperty);
}

int Parse(std::string_view sText, ParsedCommand& command, IFriendsCache* pFriends)
{
    // A caller may reuse one command, and many branches fill no argument, so the values of an
    // earlier command must go first.
    command.sArg.clear();
    command.sArg2.clear();
    command.nProperty = kNoProperty;
    std::string sRest(sText);
    int nCode = 47;
    if (MatchToken(sRest, "PING"))
        nCode = 0;
    else if (MatchToken(sRest, "VERSION"))
        nCode = 1;
    else if (MatchToken(sRest, "SEARCH"))
        nCode = ParseSearch(sRest, command, pFriends);
    else if (MatchToken(sRest, "GET"))
        nCode = ParseGet(sRest, command);
    else if (MatchToken(sRest, "SET"))
        nCode = ParseSet(sRest, command);
    else if (MatchToken(sRest, "SEND SMS_MESSAGE") || MatchToken(sRest, "send_sms_message"))
        nCode = 93;
    else if (MatchToken(sRest, "DIRECTCALL"))
        nCode = 94;
    else if (MatchToken(sRest, "NAME"))
        nCode = 2;
    else if (MatchToken(sRest, "PROTOCOL"))
        nCode = MatchToken(sRest, "99999") ? 71 : 3;
    else if (MatchToken(sRest, "CALL"))
        nCode = 46;
    else if (MatchToken(sRest, "FOCUS"))
        nCode = 52;
    else if (MatchToken(sRest, "MINIMIZE"))
        nCode = 53;
    else if (MatchToken(sRest, "OPEN"))
        nCode = ParseOpen(sRest);
    else if (MatchToken(sRest, "HOOK ON"))
        nCode = 75;
    else if (MatchToken(sRest, "HOOK OFF"))
        nCode = 74;
    else if (MatchToken(sRest, "BTN_PRESSED"))
        nCode = ParseButton(sRest, command, {62, 74, 75, 61, true});
    else if (MatchToken(sRest, "BTN_RELEASED"))
        nCode = ParseButton(sRest, command, {67, 76, 77, 66, false});

    // For these codes the chain above took only the command word, and the text left is the
    // argument. The helpers have already filled in theirs.
    if (nCode == 93 || nCode == 94 || nCode == 2 || nCode == 3 || nCode == 46)
        command.sArg = sRest;
    command.nCode = nCode;
    return nCode;
}

} // namespace Zeq::Ng::VoipApi
