/*
 * Sends command texts to a CVoipApiCommands object and checks two things: the replies that reach
 * the client and the calls made on the main window's callbacks. A command goes through Run or One
 * into HandleCommand, its replies gather in the recording sink, and the fake callbacks log what
 * the main window was asked to do. Reading either record with Take or TakeLog also empties it, so
 * a check sees only what happened since the last one. Caches, audio devices and the debounce live
 * in the command object, so the order of commands within a test matters.
 */
#include "desktop/VoipApiCommands.h"
#include "desktop/VoipApiTesting.h"

#include "platform/TickSource.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::VoipApi {
namespace {

using Texts = std::vector<std::string>;

// Gives each test its own command object wired to fakes. Members are built in the order declared,
// so the clock, sink and timer exist before the parts that use them and outlive them on
// destruction.
class VoipApiCommands : public testing::Test
{
protected:
    VoipApiCommands() { commands.SetCallbacks(&callbacks); }

    // The replies of one command from client 1 with dwData 9.
    Texts Run(std::string_view sCommand)
    {
        // Tests that speak for another client call HandleCommand themselves, as the last test does
        // with client 2.
        commands.HandleCommand(1, 9, sCommand);
        // A reply has to carry back the dwData of the command that caused it.
        for (const auto& sent : sink.sent)
            EXPECT_EQ(sent.dwData, 9u) << sent.sText;
        // Emptying the sink here keeps these replies out of the next command's result.
        return sink.Take();
    }
    std::string One(std::string_view sCommand)
    {
        const Texts replies = Run(sCommand);
        EXPECT_EQ(replies.size(), 1u) << sCommand;
        // EXPECT_EQ does not stop the test, so a missing reply must not lead to front() on an
        // empty vector.
        return replies.empty() ? std::string() : replies.front();
    }

    // Time moves only through Advance, which lets the debounce test hit 999 and 1000 ms exactly.
    Platform::CTestTickSource clock {100000};
    // Declared after the clock it installs, so that it is gone before the clock is.
    Platform::CScopedTickSource installed {clock};
    CRecordingSink sink;
    CRecordingFriendsTimer timer;
    CFakeCallbacks callbacks;
    CVoipApiCommands commands {sink, timer};
};

TEST_F(VoipApiCommands, FixedErrorsSilentCodesAndNoCallbacks)
{
    // An unknown first word gives error 2, while a known verb with an unknown object gives that
    // verb's own error number.
    EXPECT_EQ(One("xyz"), "ERROR 2 Unknown command");
    EXPECT_EQ(One("SEARCH foo"), "ERROR 3 Search: Unknown WHAT");
    EXPECT_EQ(One("GET foo"), "ERROR 7 GET: Unknown WHAT");
    EXPECT_EQ(One("SET foo"), "ERROR 8 SET: Unknown WHAT");
    EXPECT_EQ(One("OPEN foo"), "ERROR 69 Open: Invalid WHAT");
    EXPECT_EQ(One("PROTOCOL 5"), "PROTOCOL 5");
    // A number that is too high is answered with 6, while the client stays at the 5 it chose
    // before.
    EXPECT_EQ(One("PROTOCOL 99999"), "PROTOCOL 6");
    EXPECT_EQ(sink.GetProtocol(1), 5); // 99999 leaves the number alone
    // These objects are recognised but get no reply at all, in contrast to "GET foo" above, which
    // gets error 7.
    for (const char* pszSilent :
        {"GET MESSAGE 1 BODY", "GET CHAT 1 NAME", "GET CHATMESSAGE 1 BODY", "GET MUTE", "GET PRIVILEDGE", "GET PROFILE"})
        EXPECT_TRUE(Run(pszSilent).empty()) << pszSilent;
    EXPECT_TRUE(callbacks.TakeLog().empty());

    // With no callbacks set even an unknown command stays unanswered, so the check for them comes
    // before the command is parsed far enough to report error 2.
    commands.SetCallbacks(nullptr);
    EXPECT_TRUE(Run("PING").empty());
    EXPECT_TRUE(Run("xyz").empty());
}

TEST_F(VoipApiCommands, SearchFriendsIsCachedPerKindForTheTimersLife)
{
    callbacks.contacts = {MakeContact(1, "ann", 3), MakeContact(1, "bob", 2)};
    // Status 3 counts as online and status 2 does not, so bob is left out.
    EXPECT_EQ(One("SEARCH FRIENDS ONLINE"), "USERS ann");
    EXPECT_EQ(One("search friends online"), "USERS ann");
    // Two searches cost one request. The second differs only in letter case and is served from the
    // cache.
    EXPECT_EQ(callbacks.TakeLog(), Texts {"GetContacts 1"});
    EXPECT_EQ(timer.nArmed, 1);

    EXPECT_EQ(One("SEARCH FRIENDS ALL"), "USERS ann, bob");
    EXPECT_EQ(One("SEARCH FRIENDS ONLINE"), "USERS ann");
    // Going to ALL and back to ONLINE asks twice: the result of one kind is kept at a time, so the
    // earlier ONLINE answer was replaced by ALL.
    EXPECT_EQ(callbacks.TakeLog(), (Texts {"GetContacts 1", "GetContacts 1"}));
    EXPECT_EQ(timer.nArmed, 1); // other kinds do not extend the cache

    // Stands in for the timer firing. The next search has to ask the main window again and arm the
    // timer a second time.
    commands.ExpireFriendsCache();
    EXPECT_EQ(One("SEARCH FRIENDS ONLINE"), "USERS ann");
    EXPECT_EQ(callbacks.TakeLog(), Texts {"GetContacts 1"});
    EXPECT_EQ(timer.nArmed, 2);
}

TEST_F(VoipApiCommands, AnEmptyContactListIsUnansweredThenCachedAsUsersAndBlank)
{
    // The first search finds nothing and sends no reply, but its empty result is still cached. The
    // second is answered from that cache, which is why the log holds a single request.
    EXPECT_TRUE(Run("SEARCH FRIENDS").empty());
    EXPECT_EQ(One("SEARCH FRIENDS"), "USERS ");
    EXPECT_EQ(callbacks.TakeLog(), Texts {"GetContacts 1"});
}

TEST_F(VoipApiCommands, SearchFriendsFilters)
{
    // Each contact is named after its status, so the replies below show directly which statuses a
    // filter lets through.
    for (int32_t iStatus : {0, 1, 2, 3, 4, 5, 6, 7, 8, 100})
        callbacks.contacts.push_back(MakeContact(1, "s" + std::to_string(iStatus), iStatus));
    // A contact of kind 2 is listed by its number instead of its user name.
    callbacks.contacts.push_back(MakeContact(2, "phone", 0, "+4930123"));
    // The filters go by status: no filter word gives 3 and 4, ONLINE adds 5, 6 and 8, and OFFLINE
    // takes 2 alone, so 7 and 100 appear only under ALL. PSTN selects status 0, which lets in s0
    // although it is of kind 1.
    const struct
    {
        const char* pszCommand;
        const char* pszReply;
    } cases[] = {
        {"SEARCH FRIENDS", "USERS s3, s4"},
        {"SEARCH FRIENDS ALL", "USERS s0, s1, s2, s3, s4, s5, s6, s7, s8, s100, +4930123"},
        {"SEARCH FRIENDS ONLINE", "USERS s3, s4, s5, s6, s8"},
        {"SEARCH FRIENDS OFFLINE", "USERS s2"},
        {"SEARCH FRIENDS PSTN", "USERS s0, +4930123"},
    };
    for (const auto& c : cases) {
        // Makes each filter work on a freshly fetched list instead of a result left by the case
        // before.
        commands.ExpireFriendsCache();
        EXPECT_EQ(One(c.pszCommand), c.pszReply) << c.pszCommand;
    }
}

TEST_F(VoipApiCommands, OwnStatusWords)
{
    // Status 42 has no word of its own and shows the fallback, OFFLINE.
    const struct
    {
        int32_t iStatus;
        const char* pszWord;
    } cases[] = {{0, "UNKNOWN"}, {1, "UNSPECIFIED"}, {2, "OFFLINE"}, {3, "ONLINE"}, {4, "AWAY"}, {5, "NA"},
        {6, "BUSY"}, {7, "APPEAROFFLINE"}, {8, "ONLINE"}, {100, "WAITINGFORAPPROVAL"}, {101, "SHOULDBEAPPROVED"},
        {42, "OFFLINE"}};
    for (const auto& c : cases) {
        // The own record is read anew for each command, so no cache has to be expired between
        // cases.
        callbacks.own.status = c.iStatus;
        EXPECT_EQ(One("GET CONNSTATUS"), std::string("CONNSTATUS ") + c.pszWord);
        EXPECT_EQ(One("GET USERSTATUS"), std::string("USERSTATUS ") + c.pszWord);
        // The reply drops the _DEFAULT suffix and is the same as for GET USERSTATUS.
        EXPECT_EQ(One("GET USERSTATUS_DEFAULT"), std::string("USERSTATUS ") + c.pszWord);
    }
    // With no own record both commands still answer, with OFFLINE.
    callbacks.bHasOwn = false;
    EXPECT_EQ(One("GET CONNSTATUS"), "CONNSTATUS OFFLINE");
    EXPECT_EQ(One("GET USERSTATUS"), "USERSTATUS OFFLINE");
}

TEST_F(VoipApiCommands, CurrentUserHandleIsEncodedAndAbsentWithoutARecord)
{
    callbacks.own.userName = "Zo\xC3\xAB Doe";
    // A blank inside a handle travels as "&", since blanks separate the words of a command. The
    // two UTF-8 bytes of the ë pass unchanged.
    EXPECT_EQ(One("GET CURRENTUSERHANDLE"), "CURRENTUSERHANDLE Zo\xC3\xAB&Doe");
    callbacks.bHasOwn = false;
    // Without a record there is no handle to report, so no reply is sent, unlike the status
    // commands, which fall back to OFFLINE.
    EXPECT_TRUE(Run("GET CURRENTUSERHANDLE").empty());
}

TEST_F(VoipApiCommands, StatusPushMapsOnlyUnknownOnlineAndAway)
{
    // The push uses a coarser mapping than GET USERSTATUS: 5, 6 and 8 become OFFLINE here, where
    // the command answers NA, BUSY and ONLINE.
    const struct
    {
        int32_t iStatus;
        const char* pszText;
    } cases[] = {{0, "USERSTATUS UNKNOWN"}, {3, "USERSTATUS ONLINE"}, {4, "USERSTATUS AWAY"},
        {5, "USERSTATUS OFFLINE"}, {6, "USERSTATUS OFFLINE"}, {8, "USERSTATUS OFFLINE"}};
    for (const auto& c : cases) {
        callbacks.own.status = c.iStatus;
        EXPECT_EQ(commands.FormatStatusPush(), c.pszText);
    }
    callbacks.bHasOwn = false;
    EXPECT_EQ(commands.FormatStatusPush(), "USERSTATUS OFFLINE");
    // With no callbacks the push text is empty, whereas a missing own record still gives a status.
    commands.SetCallbacks(nullptr);
    EXPECT_EQ(commands.FormatStatusPush(), "");
}

// A contact with every field GET USER reads.
TContact Ann()
{
    TContact ann = MakeContact(1, "ann doe", 4, "111");
    ann.firstName = "Ann";
    ann.lastName = "Doe";
    // Comes back as 19800704, with month and day padded to two digits.
    ann.birthDate = {1980, 7, 4};
    ann.sex = 2;
    // The two letters of the language code are packed into one number, first letter in the high
    // byte: 100 * 256 + 101 = 25701, which reads back as German.
    ann.language = 'd' * 256 + 'e';
    ann.country = 276;
    ann.province = "Bayern";
    ann.city = "M\xC3\xBCnchen";
    ann.homePage = "ann.example";
    // The position decides the property: the first number is PHONE_HOME, the second PHONE_OFFICE
    // and the third PHONE_MOBILE.
    ann.numbers = {"111", "222", "333", "", ""};
    return ann;
}

TEST_F(VoipApiCommands, GetUserPropertiesFoundAndNotFound)
{
    callbacks.contacts = {Ann()};
    // Without this search the handle would not be found in the cache, and the lookups for ann
    // would reach the main window too.
    One("SEARCH FRIENDS ALL"); // fills the contacts cache
    // For an unknown handle the name properties fall back to the handle itself, some others have a
    // fixed default such as 19000101, and the rest end after the property name with no trailing
    // blank. An unknown property is replaced by UNKNOWN in the reply.
    const struct
    {
        const char* pszProperty;
        const char* pszFound;
        const char* pszNotFound;
    } cases[] = {
        {"HANDLE", "USER ann&doe HANDLE ann&doe", "USER nobody HANDLE nobody"},
        {"FULLNAME", "USER ann&doe FULLNAME Ann Doe", "USER nobody FULLNAME nobody"},
        {"BIRTHDAY", "USER ann&doe BIRTHDAY 19800704", "USER nobody BIRTHDAY 19000101"},
        {"SEX", "USER ann&doe SEX FEMALE", "USER nobody SEX UNKNOWN"},
        {"LANGUAGE", "USER ann&doe LANGUAGE German", "USER nobody LANGUAGE"},
        {"COUNTRY", "USER ann&doe COUNTRY Germany", "USER nobody COUNTRY"},
        {"PROVINCE", "USER ann&doe PROVINCE Bayern", "USER nobody PROVINCE"},
        {"CITY", "USER ann&doe CITY M\xC3\xBCnchen", "USER nobody CITY"},
        {"PHONE_HOME", "USER ann&doe PHONE_HOME 111", "USER nobody PHONE_HOME"},
        {"PHONE_OFFICE", "USER ann&doe PHONE_OFFICE 222", "USER nobody PHONE_OFFICE"},
        {"PHONE_MOBILE", "USER ann&doe PHONE_MOBILE 333", "USER nobody PHONE_MOBILE"},
        {"HOMEPAGE", "USER ann&doe HOMEPAGE ann.example", "USER nobody HOMEPAGE"},
        {"ABOUT", "USER ann&doe ABOUT", "USER nobody ABOUT"},
        {"HASCALLEQUIPMENT", "USER ann&doe HASCALLEQUIPMENT TRUE", "USER nobody HASCALLEQUIPMENT"},
        {"BUDDYSTATUS", "USER ann&doe BUDDYSTATUS 3", "USER nobody BUDDYSTATUS 0"},
        {"ISAUTHORIZED", "USER ann&doe ISAUTHORIZED TRUE", "USER nobody ISAUTHORIZED"},
        {"ISBLOCKED", "USER ann&doe ISBLOCKED FALSE", "USER nobody ISBLOCKED FALSE"},
        {"DISPLAYNAME", "USER ann&doe DISPLAYNAME Ann Doe", "USER nobody DISPLAYNAME nobody"},
        {"ONLINESTATUS", "USER ann&doe ONLINESTATUS AWAY", "USER nobody ONLINESTATUS UNKNOWN"},
        {"LASTONLINETIMESTAMP", "USER ann&doe LASTONLINETIMESTAMP", "USER nobody LASTONLINETIMESTAMP"},
        {"TIMESTAMP", "USER ann&doe TIMESTAMP", "USER nobody TIMESTAMP"},
        {"BOGUS", "USER ann&doe UNKNOWN", "USER nobody UNKNOWN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(One(std::string("GET USER ann&doe ") + c.pszProperty), c.pszFound);
        EXPECT_EQ(One(std::string("GET USER nobody ") + c.pszProperty), c.pszNotFound);
    }
    // Only the looked-up properties ask the main window, and only for the
    // handle no cached contact has.
    Texts lookups = callbacks.TakeLog();
    // One request comes from the search. Of the 22 properties asked for nobody, 18 cause a lookup
    // each, so a handle that was not found is not remembered between commands.
    EXPECT_EQ(lookups.size(), 1u + 18u);
    EXPECT_EQ(lookups.back(), "GetContacts 2 nobody");

    EXPECT_EQ(One("GET USER ann"), "USER  UNKNOWN"); // no property: no object either
}

TEST_F(VoipApiCommands, GetUserNamesAndOnlineStatusWords)
{
    // Contact cy has a display name, which FULLNAME uses. Contact di has none, so DISPLAYNAME
    // falls back to the user name.
    TContact named = MakeContact(1, "cy", 3);
    named.displayName = "Cyrus";
    TContact bare = MakeContact(1, "di", 100);
    // The phone contact is asked for below by its number, 555, not by its user name.
    callbacks.contacts = {named, bare, MakeContact(2, "pho", 0, "555")};
    One("SEARCH FRIENDS ALL");
    EXPECT_EQ(One("GET USER cy FULLNAME"), "USER cy FULLNAME Cyrus");
    EXPECT_EQ(One("GET USER di DISPLAYNAME"), "USER di DISPLAYNAME di");
    EXPECT_EQ(One("GET USER di ONLINESTATUS"), "USER di ONLINESTATUS WAITING FOR APPROVAL");
    // Status 100, waiting for approval, gives buddy status 2, while an approved contact such as
    // Ann gives 3.
    EXPECT_EQ(One("GET USER di BUDDYSTATUS"), "USER di BUDDYSTATUS 2");
    EXPECT_EQ(One("GET USER 555 ONLINESTATUS"), "USER 555 ONLINESTATUS VOIPOUT");
    // VOIPOUT is known only to protocol 6. Once the client asks for 5, the same phone contact
    // reads UNKNOWN, while the word for cy does not depend on the protocol.
    One("PROTOCOL 5");
    EXPECT_EQ(One("GET USER 555 ONLINESTATUS"), "USER 555 ONLINESTATUS UNKNOWN");
    EXPECT_EQ(One("GET USER cy ONLINESTATUS"), "USER cy ONLINESTATUS ONLINE");
}

TEST_F(VoipApiCommands, GetUserLookupOrderAndEcho)
{
    // Cached under its "&" form, then under its first number; the main
    // window's number lookup comes last.
    callbacks.contacts = {MakeContact(1, "ren&x", 3), MakeContact(2, "", 4, "0301")};
    // Reachable only through the main window's lookup by number, since this contact is not in the
    // list the search caches.
    callbacks.byNumber = {MakeContact(2, "", 6, "0302")};
    One("SEARCH FRIENDS ALL");
    callbacks.TakeLog();
    EXPECT_EQ(One("GET USER ren&x ONLINESTATUS"), "USER ren&x ONLINESTATUS ONLINE");
    EXPECT_EQ(One("GET USER 0301 ONLINESTATUS"), "USER 0301 ONLINESTATUS AWAY");
    // Both handles above were answered from the cache, the first by its name and the second by its
    // number.
    EXPECT_TRUE(callbacks.TakeLog().empty());
    EXPECT_EQ(One("GET USER 0302 ONLINESTATUS"), "USER 0302 ONLINESTATUS BUSY");
    EXPECT_EQ(callbacks.TakeLog(), Texts {"GetContacts 2 0302"});

    // A UTF-8 handle ("Чан" ends in A7, once the byte for "€") is echoed
    // as received, repeated or not.
    EXPECT_EQ(One("GET USER \xD0\xA7\xD0\xB0\xD0\xBD SEX"), "USER \xD0\xA7\xD0\xB0\xD0\xBD SEX UNKNOWN");
    EXPECT_EQ(One("GET USER \xD0\xA7\xD0\xB0\xD0\xBD SEX"), "USER \xD0\xA7\xD0\xB0\xD0\xBD SEX UNKNOWN");
    // A Windows-1252 one: as received, then as the program read it.
    EXPECT_EQ(One("GET USER Ren\xE9 SEX"), "USER Ren\xE9 SEX UNKNOWN");
    // Repeating the command echoes the name converted to UTF-8, where E9 has become C3 A9. Asking
    // for another property next brings the received byte back.
    EXPECT_EQ(One("GET USER Ren\xE9 SEX"), "USER Ren\xC3\xA9 SEX UNKNOWN");
    EXPECT_EQ(One("GET USER Ren\xE9 CITY"), "USER Ren\xE9 CITY");
    // Whatever form is echoed, the lookup itself uses UTF-8, and each of the five misses asks
    // again.
    EXPECT_EQ(callbacks.TakeLog(), (Texts {"GetContacts 2 \xD0\xA7\xD0\xB0\xD0\xBD", "GetContacts 2 \xD0\xA7\xD0\xB0\xD0\xBD",
                                       "GetContacts 2 Ren\xC3\xA9", "GetContacts 2 Ren\xC3\xA9", "GetContacts 2 Ren\xC3\xA9"}));
}

TEST_F(VoipApiCommands, CallToAnUnknownNumberAKnownContactOrAFailure)
{
    EXPECT_EQ(One("CALL +4930123"), "CALL 7 STATUS ROUTING");
    // The log shows the target right after the leading 0 or 1, which is 1 for a known contact. The
    // two blanks near the end enclose an empty contact name.
    EXPECT_EQ(callbacks.TakeLog(), (Texts {"GetContacts 1", "PlaceCall 0 +4930123 0 0  0"}));

    callbacks.contacts = {MakeContact(1, "ann doe", 3)};
    EXPECT_EQ(One("CALL ann&doe"), "CALL 7 STATUS ROUTING");
    // The "&" is turned back into a blank before the lookup. The contacts are fetched again
    // because the first call got an empty list, which is not kept as an answer for calls.
    EXPECT_EQ(callbacks.TakeLog(), (Texts {"GetContacts 1", "PlaceCall 1 ann doe 0 0 ann doe 1"}));
    EXPECT_EQ(One("CALL ann&doe"), "CALL 7 STATUS ROUTING"); // found in the cache
    EXPECT_EQ(callbacks.TakeLog(), (Texts {"PlaceCall 1 ann doe 0 0 ann doe 1"}));

    // A refused call is still answered, with call id 0 and FAILED, and DIRECTCALL uses the same
    // CALL wording.
    callbacks.bPlaceCall = false;
    EXPECT_EQ(One("CALL ann&doe"), "CALL 0 STATUS FAILED");
    EXPECT_EQ(One("DIRECTCALL ann&doe"), "CALL 0 STATUS FAILED");
}

TEST_F(VoipApiCommands, CallToAContactWithoutAUsableNameDialsItsDisplayText)
{
    TContact nameless = MakeContact(2, "", 0, "0301");
    nameless.displayName = "Office";
    callbacks.contacts = {nameless};
    // The empty handle matches the contact's empty user name. The display name comes before the
    // number when the text is picked, so Office becomes the target.
    EXPECT_EQ(One("CALL "), "CALL 7 STATUS ROUTING");
    EXPECT_EQ(callbacks.TakeLog(), (Texts {"GetContacts 1", "PlaceCall 0 Office 0 0  0"}));
}

TEST_F(VoipApiCommands, CallReappliesRequestedDevicesAndDirectCallDoesNot)
{
    // Trailing blanks are cut from the device name, in the reply as well as in what is passed on
    // later.
    EXPECT_EQ(One("SET AUDIO_IN_SP Mic  "), "AUDIO_IN_SP Mic");
    EXPECT_EQ(One("SET AUDIO_OUT Speaker"), "AUDIO_OUT Speaker");
    // Each SET has already reached the main window once. Dropping those entries leaves only what
    // CALL applies again.
    callbacks.TakeLog();
    One("CALL 123");
    // The devices are set before the lookup and the call, input first. The microphone asked for
    // through AUDIO_IN_SP is applied with operation 7, the one that SET AUDIO_IN uses.
    EXPECT_EQ(callbacks.TakeLog(),
        (Texts {"AudioDevice 7 Mic", "AudioDevice 5 Speaker", "GetContacts 1", "PlaceCall 0 123 0 0  0"}));
    One("DIRECTCALL 123");
    // The 1 before the empty name marks a direct call. No AudioDevice entry comes first.
    EXPECT_EQ(callbacks.TakeLog(), (Texts {"GetContacts 1", "PlaceCall 0 123 0 1  0"}));
}

TEST_F(VoipApiCommands, DirectCallWithoutArgumentCallsTheStoredTarget)
{
    // The main window's text is what gets stored, not the text sent: "0049 30 999" goes out and
    // +4930999 is later called.
    callbacks.sUiOut = "+4930999";
    EXPECT_EQ(One("SET DIRECTCALL_TO 0049 30 999"), "SET DIRECTCALL TO +4930999");
    // Without an argument the reply starts with DIRECTCALL instead of CALL.
    EXPECT_EQ(One("DIRECTCALL"), "DIRECTCALL 7 STATUS ROUTING");
    EXPECT_EQ(callbacks.TakeLog(),
        (Texts {"UiAction 31 0049 30 999", "GetContacts 1", "PlaceCall 0 +4930999 0 1  0"}));
    callbacks.bUiAction = false;
    EXPECT_EQ(One("SET DIRECTCALL_TO x"), "ERROR 124 Internal error");
    One("DIRECTCALL");
    // After the failed SET the earlier number is no longer used, and the target is empty, seen as
    // two blanks in a row.
    EXPECT_EQ(callbacks.TakeLog().back(), "PlaceCall 0  0 1  0");
}

TEST_F(VoipApiCommands, CallControlOperations)
{
    // The log gives the call id and then the operation. Operations without a direct reply leave
    // the client unanswered, and SEARCH ACTIVECALLS, which concerns no single call, passes id 0.
    const struct
    {
        const char* pszCommand;
        const char* pszLogged; // empty: nothing reaches the main window
    } cases[] = {
        {"GET CALL 12 PARTNER_HANDLE", "CallControl 12 4"},
        {"GET CALL 12 PARTNER_DISPNAME", "CallControl 12 5"},
        {"GET CALL 12 TYPE", "CallControl 12 6"},
        {"GET CALL 12 STATUS", "CallControl 12 9"},
        {"GET DIRECTCALL 12 STATUS", "CallControl 12 9"},
        {"GET CALL 12 SUBJECT", ""},
        {"SET CALL 12 STATUS ONHOLD", "CallControl 12 1"},
        {"SET CALL 12 SEEN", ""},
        {"SET CALL 12 JOIN_CONFERENCE", ""},
        {"SET CALL 12", ""},
        {"SET DIRECTCALL 12 STATUS ONHOLD", ""},
        {"SEARCH ACTIVECALLS", "CallControl 0 8"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Run(c.pszCommand).empty()) << c.pszCommand;
        const Texts log = callbacks.TakeLog();
        // An empty pszLogged has to become an empty list, because a list holding one empty text
        // would not equal an empty log.
        EXPECT_EQ(log, std::string(c.pszLogged).empty() ? Texts {} : Texts {c.pszLogged}) << c.pszCommand;
    }
}

TEST_F(VoipApiCommands, AnswerAndHookSwitchShareOneSecondDebounce)
{
    Run("SET CALL 12 STATUS INPROGRESS");
    clock.Advance(999);
    // Only 999 ms after the accepted command, so it is dropped without a reply or an error.
    Run("SET CALL 12 STATUS INPROGRESS");
    EXPECT_EQ(callbacks.TakeLog(), Texts {"CallControl 12 2"});

    // The dropped command at 999 ms did not restart the interval. If it had, only 501 ms would
    // have passed here and the button would be ignored.
    clock.Advance(501); // 1500 ms after the accepted one
    EXPECT_EQ(One("BTN_PRESSED YES"), "BTN_PRESSED YES");
    clock.Advance(500);
    // Hook and button releases share the interval with the answer command: 500 ms after the
    // accepted press both are dropped.
    EXPECT_TRUE(Run("HOOK OFF").empty());
    EXPECT_TRUE(Run("BTN_RELEASED YES").empty());
    EXPECT_EQ(callbacks.TakeLog(), Texts {"UiAction 14"});
    // Exactly 1000 ms after the accepted press is enough.
    clock.Advance(500);
    EXPECT_EQ(One("BTN_RELEASED YES"), "BTN_RELEASED YES");
}

TEST_F(VoipApiCommands, FinishingSetsTheAnnouncedDevicesBackThenEnds)
{
    commands.NotifyAudioDevices("Headset in", "Headset out", false);
    // Announced last, yet not what finishing restores: the headset pair announced with false is.
    commands.NotifyAudioDevices("SP in", "SP out", true);
    // Announcing devices also sends texts to the client, which are of no interest here.
    sink.Take();
    One("SET AUDIO_IN Other mic");
    One("CALL 123");
    callbacks.TakeLog();
    Run("SET CALL 7 STATUS FINISHED");
    // Both devices go back to the announced ones, input first, before operation 3 ends the call.
    // Neither the requested "Other mic" nor the SP pair is used.
    EXPECT_EQ(callbacks.TakeLog(), (Texts {"AudioDevice 7 Headset in", "AudioDevice 5 Headset out", "CallControl 7 3"}));
}

TEST_F(VoipApiCommands, AudioDeviceOperations)
{
    // Keyed by the reading operation. Each device has an even number for reading and the next odd
    // one for setting, such as 4 and 5 for AUDIO_OUT.
    callbacks.devices = {{0, "sp-out"}, {2, "sp-in"}, {4, "out"}, {6, "in"}};
    const struct
    {
        const char* pszCommand;
        const char* pszLogged;
        const char* pszReply;
    } cases[] = {
        {"GET AUDIO_OUT_SP", "AudioDevice 0", "AUDIO_OUT_SP sp-out"},
        {"SET AUDIO_OUT_SP A", "AudioDevice 1 A", "AUDIO_OUT_SP A"},
        {"GET AUDIO_IN_SP", "AudioDevice 2", "AUDIO_IN_SP sp-in"},
        {"SET AUDIO_IN_SP B", "AudioDevice 3 B", "AUDIO_IN_SP B"},
        {"GET AUDIO_OUT", "AudioDevice 4", "AUDIO_OUT out"},
        {"SET AUDIO_OUT C\xE9 ", "AudioDevice 5 C\xC3\xA9", "AUDIO_OUT C\xE9"},
        {"SET AUDIO_OUT \xD0\x96 \xF0\x9F\x8E\xA7", "AudioDevice 5 \xD0\x96 \xF0\x9F\x8E\xA7", "AUDIO_OUT \xD0\x96 \xF0\x9F\x8E\xA7"},
        {"GET AUDIO_IN", "AudioDevice 6", "AUDIO_IN in"},
        {"SET AUDIO_IN D", "AudioDevice 7 D", "AUDIO_IN D"},
    };
    for (const auto& c : cases) {
        // For a Windows-1252 name the two sides differ: the main window gets UTF-8, while the
        // client sees its own byte E9 again.
        EXPECT_EQ(One(c.pszCommand), c.pszReply);
        EXPECT_EQ(callbacks.TakeLog(), Texts {c.pszLogged});
    }
    // A refused device operation is silent, whether it reads or sets.
    callbacks.bAudio = false;
    EXPECT_TRUE(Run("GET AUDIO_IN").empty());
    EXPECT_TRUE(Run("SET AUDIO_IN x").empty());
}

TEST_F(VoipApiCommands, CallHistoryListsAndIndexes)
{
    callbacks.records = {{"ann", 4, "0:10", "Normal", "Mon 10:00"}, {"bob", 2, "1:00", "Busy", "Tue 11:00"},
        {"Zo\xC3\xAB", 33, "2:30", "Normal", "Wed 12:00"}};
    // The answer is the highest index, not the count: three records give 2.
    EXPECT_EQ(One("GET CALL_HISTORY"), "CALL_HISTORY 2");
    EXPECT_EQ(One("GET CALL_HISTORY_DURATION 2"), "GET CALL_HISTORY_DURATION 2:30");
    EXPECT_EQ(One("GET CALL_HISTORY_OTHERPARTY 2"), "GET CALL_HISTORY_OTHERPARTY Zo\xC3\xAB");
    EXPECT_EQ(One("GET CALL_HISTORY_CALLTYPE 0"), "GET CALL_HISTORY_CALLTYPE P2POut");
    // Type 33 has no name of its own, whereas type 4 above reads P2POut.
    EXPECT_EQ(One("GET CALL_HISTORY_CALLTYPE 2"), "GET CALL_HISTORY_CALLTYPE Unknown");
    EXPECT_EQ(One("GET CALL_HISTORY_ENDCAUSESTRING 1"), "GET CALL_HISTORY_ENDCAUSESTRING Busy");
    EXPECT_EQ(One("GET CALL_HISTORY_STARTTIME 1"), "GET CALL_HISTORY_STARTTIME Tue 11:00");
    // An index has to be a whole number within the list. 3 is just past the end, "1x" is not read
    // as 1, and the 20-digit number is refused instead of wrapping. The text is echoed as sent.
    for (const char* pszIndex : {"3", "x", "", "1x", "-1", "99999999999999999999"})
        EXPECT_EQ(One(std::string("GET CALL_HISTORY_DURATION ") + pszIndex),
            std::string("GET CALL_HISTORY_DURATION ") + pszIndex + " INVALID ID");
    EXPECT_EQ(callbacks.TakeLog(), Texts {"GetCallRecords"}); // the lists were full

    // Calls made meanwhile show only after the next GET CALL_HISTORY.
    callbacks.records.resize(1);
    EXPECT_EQ(One("GET CALL_HISTORY_DURATION 2"), "GET CALL_HISTORY_DURATION 2:30");
    EXPECT_EQ(One("GET CALL_HISTORY"), "CALL_HISTORY 0");
    callbacks.records.clear();
    // An empty history gives 0 - 1 = -1, which keeps it apart from the 0 of a single record.
    EXPECT_EQ(One("GET CALL_HISTORY"), "CALL_HISTORY -1");
    callbacks.records = {{"cy", 1, "0:01", "Normal", "Thu"}};
    EXPECT_EQ(One("GET CALL_HISTORY_OTHERPARTY 0"), "GET CALL_HISTORY_OTHERPARTY cy"); // empty lists refill
    callbacks.bRecords = false;
    // When the records cannot be fetched there is no reply, not even -1.
    EXPECT_TRUE(Run("GET CALL_HISTORY").empty());

    // These histories are echoed exactly as received, arguments and letter case included.
    EXPECT_EQ(One("GET SMS_HISTORY 5 x"), "GET SMS_HISTORY 5 x");
    EXPECT_EQ(One("get click2call_history"), "get click2call_history");
    EXPECT_EQ(One("GET QUEUEDMESSAGES_HISTORY"), "GET QUEUEDMESSAGES_HISTORY");
}

TEST_F(VoipApiCommands, UiActions)
{
    // Each action has its own number and its own error. Replies are mostly the command itself, but
    // the DELETE keys lose their BTN_ word and the text commands return what the main window
    // handed back. DTMF passes digits and call id as one text, joined by "%%".
    const struct
    {
        const char* pszCommand;
        const char* pszLogged;
        const char* pszReply; // the out text is "out"
        const char* pszError;
    } cases[] = {
        {"FOCUS", "UiAction 0", "FOCUS", "ERROR 101 Internal error"},
        {"MINIMIZE", "UiAction 1", "MINIMIZE", "ERROR 102 Internal error"},
        {"OPEN START", "UiAction 2", "OPEN START", "ERROR 100 Internal error"},
        {"OPEN CONTACTS", "UiAction 3", "OPEN CONTACTS", "ERROR 98 Internal error"},
        {"OPEN DIALPAD", "UiAction 4", "OPEN DIALPAD", "ERROR 99 Internal error"},
        {"OPEN DIRECTCALL", "UiAction 5", "OPEN DIRECTCALL", "ERROR 114 Internal error"},
        {"OPEN SMS", "UiAction 6", "OPEN SMS", "ERROR 130 Internal error"},
        {"OPEN CALLHISTORY", "UiAction 7", "OPEN CALLHISTORY", "ERROR 97 Internal error"},
        {"OPEN ACTIVE", "UiAction 8", "OPEN ACTIVE", "ERROR 96 Internal error"},
        {"BTN_PRESSED 5", "UiAction 9 5", "BTN_PRESSED 5", "ERROR 90 Internal error"},
        {"BTN_PRESSED UP", "UiAction 10", "BTN_PRESSED UP", "ERROR 91 Internal error"},
        {"BTN_PRESSED DOWN", "UiAction 11", "BTN_PRESSED DOWN", "ERROR 92 Internal error"},
        {"BTN_PRESSED LEFT", "UiAction 12", "BTN_PRESSED LEFT", "ERROR 120 Internal error"},
        {"BTN_PRESSED RIGHT", "UiAction 13", "BTN_PRESSED RIGHT", "ERROR 121 Internal error"},
        {"BTN_PRESSED YES", "UiAction 14", "BTN_PRESSED YES", "ERROR 105 Internal error"},
        {"BTN_PRESSED NO", "UiAction 15", "BTN_PRESSED NO", "ERROR 106 Internal error"},
        {"BTN_RELEASED #", "UiAction 16 #", "BTN_RELEASED #", "ERROR 93 Internal error"},
        {"BTN_RELEASED UP", "UiAction 17", "BTN_RELEASED UP", "ERROR 94 Internal error"},
        {"BTN_RELEASED DOWN", "UiAction 18", "BTN_RELEASED DOWN", "ERROR 95 Internal error"},
        {"BTN_RELEASED LEFT", "UiAction 19", "BTN_RELEASED LEFT", "ERROR 122 Internal error"},
        {"BTN_RELEASED RIGHT", "UiAction 20", "BTN_RELEASED RIGHT", "ERROR 123 Internal error"},
        {"BTN_RELEASED YES", "UiAction 21", "BTN_RELEASED YES", "ERROR 107 Internal error"},
        {"BTN_RELEASED NO", "UiAction 22", "BTN_RELEASED NO", "ERROR 108 Internal error"},
        {"BTN_PRESSED DELETE", "UiAction 23", "DELETE", "ERROR 103 Internal error"},
        {"BTN_RELEASED DELETE ALL", "UiAction 24", "DELETE ALL", "ERROR 104 Internal error"},
        {"SET DIALTEXT 0301", "UiAction 25 0301", "DIALTEXT out", "ERROR 109 Internal error"},
        {"GET DIALTEXT", "UiAction 26", "DIALTEXT out", "ERROR 110 Internal error"},
        {"SET CALL 12 DTMF 123", "UiAction 27 123%%12", "SET CALL 12 DTMF 123",
            "ERROR 9 No call found for callid 12"},
        {"GET ACTIVETAB", "UiAction 28", "GET ACTIVETAB UNKNOWN", "ERROR 111 Internal error"},
        {"SET USERSTATUS away", "UiAction 30 away", "USERSTATUS out", "ERROR 113 Internal error"},
        {"SET DIRECTCALL_TO 555", "UiAction 31 555", "SET DIRECTCALL TO out", "ERROR 124 Internal error"},
        {"SET DIRECTCALL_FROM 556", "UiAction 32 556", "SET DIRECTCALL FROM out", "ERROR 125 Internal error"},
        {"SET SMS_MESSAGE hi there", "UiAction 33 hi there", "SMS_MESSAGE out", "ERROR 126 Internal error"},
        {"GET SMS_ORIGINATOR", "UiAction 34", "SMS ORIGINATOR out", "ERROR 127 Internal error"},
        {"SET SMS_ORIGINATOR 557", "UiAction 35 557", "SMS ORIGINATOR out", "ERROR 128 Internal error"},
        {"SEND SMS_MESSAGE 558", "UiAction 36 558", "SEND SMS_MESSAGE out", "ERROR 129 Internal error"},
    };
    callbacks.sUiOut = "out";
    for (const bool bDone : {true, false}) {
        callbacks.bUiAction = bDone;
        for (const auto& c : cases) {
            // The YES buttons fall under the debounce. Without the wait, releasing YES shortly
            // after pressing it would bring no reply.
            clock.Advance(1000); // past the hook-switch debounce
            EXPECT_EQ(One(c.pszCommand), bDone ? c.pszReply : c.pszError) << c.pszCommand;
            // A failing action is still requested exactly once. Only the reply changes.
            EXPECT_EQ(callbacks.TakeLog(), Texts {c.pszLogged}) << c.pszCommand;
        }
    }
}

TEST_F(VoipApiCommands, ActiveTabNamesAndDtmfToNoCall)
{
    const char* kTabs[] = {"START", "CONTACTS", "DIALPAD", "DIRECTCALL", "SMS", "CALLHISTORY", "ACTIVE"};
    for (int i = 0; i < 7; ++i) {
        // The main window reports the tab as a number in text form: 1050 is START and 1056 is
        // ACTIVE.
        callbacks.sUiOut = std::to_string(1050 + i);
        EXPECT_EQ(One("GET ACTIVETAB"), std::string("GET ACTIVETAB ") + kTabs[i]);
    }
    // Covers the numbers just outside 1050 to 1056, and texts that are no number.
    for (const char* pszOther : {"1049", "1057", "", "tab"}) {
        callbacks.sUiOut = pszOther;
        EXPECT_EQ(One("GET ACTIVETAB"), "GET ACTIVETAB UNKNOWN");
    }
    callbacks.TakeLog();
    // A call id that is no number names no call; the main window is not asked.
    EXPECT_EQ(One("SET CALL x DTMF 1"), "ERROR 9 No call found for callid x");
    // Here the id is missing altogether, so the error ends in a blank with nothing after it.
    EXPECT_EQ(One("SET CALL DTMF 1"), "ERROR 9 No call found for callid ");
    EXPECT_TRUE(callbacks.TakeLog().empty());
    // A key press without a key.
    EXPECT_EQ(One("BTN_PRESSED"), "BTN_PRESSED ");
    // The action is still passed on, with an empty key, and the reply keeps the blank that would
    // come before one.
    EXPECT_EQ(callbacks.TakeLog(), Texts {"UiAction 9"});
}

TEST_F(VoipApiCommands, LongTextsAreNotCut)
{
    const std::string sLong(1000, 'n');
    EXPECT_EQ(One("NAME " + sLong), "NAME " + sLong);
    TContact contact = MakeContact(1, "ann", 3);
    contact.city = sLong;
    callbacks.contacts = {contact};
    // Puts the contact into the cache that GET USER reads from.
    One("SEARCH FRIENDS");
    EXPECT_EQ(One("GET USER ann CITY"), "USER ann CITY " + sLong);
    commands.NotifyAudioDevices(sLong, "out", false);
    EXPECT_EQ(sink.Take(), (Texts {"AUDIO_IN " + sLong, "AUDIO_OUT out"}));
}

// Names and texts in any script travel in UTF-8 both ways; a Windows-1252
// text from an older program is read as such.
TEST_F(VoipApiCommands, TextsInEveryScriptPassUnchanged)
{
    // "Борис 😀" and "中文 €"
    const std::string sBoris = "\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81 \xF0\x9F\x98\x80";
    // The same name as a handle, with its blank sent as "&".
    const std::string sWireBoris = "\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81&\xF0\x9F\x98\x80";
    const std::string sChinese = "\xE4\xB8\xAD\xE6\x96\x87 \xE2\x82\xAC";
    callbacks.own.userName = sBoris;
    EXPECT_EQ(One("GET CURRENTUSERHANDLE"), "CURRENTUSERHANDLE " + sWireBoris);

    TContact boris = MakeContact(1, sBoris, 3);
    boris.displayName = sChinese;
    callbacks.contacts = {boris, MakeContact(1, "ann", 3)};
    // The list of friends keeps the blank inside the name, unlike the replies that carry a handle.
    EXPECT_EQ(One("SEARCH FRIENDS ALL"), "USERS " + sBoris + ", ann");
    EXPECT_EQ(One("GET USER " + sWireBoris + " FULLNAME"), "USER " + sWireBoris + " FULLNAME " + sChinese);
    callbacks.TakeLog();
    EXPECT_EQ(One("CALL " + sWireBoris), "CALL 7 STATUS ROUTING");
    // The "&" in the command has become a blank again, and the contact comes from the search's
    // cache, so no GetContacts precedes the call.
    EXPECT_EQ(callbacks.TakeLog(), (Texts {"PlaceCall 1 " + sBoris + " 0 0 " + sBoris + " 1"}));

    const struct
    {
        // Some literals below are split before an "e", because a hex escape would otherwise take
        // that letter as a further digit.
        std::string sCommand;
        std::string sLogged;
        std::string sReply; // the out text is the text sent
    } cases[] = {
        {"SET SMS_MESSAGE " + sBoris, "UiAction 33 " + sBoris, "SMS_MESSAGE " + sBoris},
        {"SET DIALTEXT " + sChinese, "UiAction 25 " + sChinese, "DIALTEXT " + sChinese},
        // Windows-1252 "Grüße €"
        {"SET SMS_MESSAGE Gr\xFC\xDF" "e \x80", "UiAction 33 Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC",
            "SMS_MESSAGE Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},
        // A key is its whole first character.
        {"BTN_PRESSED \xD0\x96", "UiAction 9 \xD0\x96", "BTN_PRESSED \xD0\x96"},
        {"BTN_RELEASED \xF0\x9F\x98\x80x", "UiAction 16 \xF0\x9F\x98\x80", "BTN_RELEASED \xF0\x9F\x98\x80"},
        {"BTN_PRESSED \xE9", "UiAction 9 \xC3\xA9", "BTN_PRESSED \xC3\xA9"},
    };
    for (const auto& c : cases) {
        // Starts looking behind "UiAction ", so the blank found is the one after the number. For
        // "UiAction 33 " it is at 11 and the text starts at 12, with its own blanks kept.
        const size_t uiBlank = c.sLogged.find(' ', std::string("UiAction ").size());
        callbacks.sUiOut = c.sLogged.substr(uiBlank + 1);
        EXPECT_EQ(One(c.sCommand), c.sReply) << c.sCommand;
        EXPECT_EQ(callbacks.TakeLog(), Texts {c.sLogged}) << c.sCommand;
    }
}

TEST_F(VoipApiCommands, RepliesGoToTheCommandingClientOnly)
{
    sink.protocols[2] = 6;
    commands.HandleCommand(2, 77, "PING");
    // Stops the test if nothing was sent, since the next line reads the first entry.
    ASSERT_EQ(sink.sent.size(), 1u);
    EXPECT_EQ(sink.sent[0], (CRecordingSink::TSent {2, 77, "PONG"}));
}

} // namespace
} // namespace Zeq::Ng::VoipApi
