/*
 * Plays Skype conversations through CRun on the test's own thread and checks the commands sent,
 * the results reported and the records handed over. A scripted peer answers the commands, and
 * CDriver sits between the two: the run's commands go straight to the peer, while the peer's
 * events wait in a queue until Drain feeds them back. A test sets up its script first, because
 * Begin plays the conversation as far as the script allows. Whatever the peer raises later needs
 * another Drain, whereas calls made directly on the run, such as Cancel, take effect at once.
 */
#include "ui/import/SkypeImportRun.h"

#include "testing/skype_peer/ScriptedSkypePeer.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace Zeq::Ng::SkypeImport {
namespace {

using Testing::CScriptedSkypePeer;
using Testing::TSkypeFriend;
using Testing::TSkypeScript;

// One call of Report. Keeping them in a list lets a test check how often a run ended as well as
// how.
struct TReport
{
    int iResult;
    std::vector<std::string> records;
};

// The run on the test's thread against the scripted peer: the peer's events
// are queued and fed to the run one at a time, as the importer's thread does.
class CDriver final : public IRunHost, public ISkypeTransportSink
{
public:
    // Takes the script by value and moves it on, so a test can reuse or change its own copy
    // afterwards.
    explicit CDriver(TSkypeScript script)
        : peer(std::move(script))
    {
    }

    // Returns when the queue is empty. That is the end of the import if the script answers
    // everything, or the point where a silent command left the run waiting.
    void Begin()
    {
        run.Begin();
        Drain();
    }
    void Drain()
    {
        // The queue is tested again after each event because handling one usually sends a command,
        // whose reply then joins the queue. One call can therefore carry a whole conversation.
        while (!m_events.empty()) {
            // Moved out and popped before it runs, so the event in progress is no longer in the
            // queue while its consequences are appended behind the others.
            std::function<void()> event = std::move(m_events.front());
            m_events.pop_front();
            event();
        }
    }
    // The commands after the opening PROTOCOL, GET USERSTATUS and search.
    std::vector<std::string> QueriesAfterSearch() const
    {
        // Held in a local so that the search and both ends of the returned range use iterators of
        // one vector.
        std::vector<std::string> commands = peer.Commands();
        // Looks for a substring because with command ids the search goes out as
        // "#1296_search_friends^ SEARCH FRIENDS", not as the bare words.
        const auto search = std::find_if(commands.begin(), commands.end(),
            [](const std::string& s) { return s.find("SEARCH FRIENDS") != std::string::npos; });
        // Without a search the result is empty; stepping past end() with search + 1 would be
        // undefined.
        return search == commands.end() ? std::vector<std::string>() : std::vector<std::string>(search + 1, commands.end());
    }

    // The peer's verdict goes back unchanged, which is how a script's refused command reaches the
    // run as a failed send.
    bool Send(const std::string& sCommand) override { return peer.Send(sCommand); }
    void Discover() override { peer.Attach(*this); }
    // No clock runs here. The value just records what the run asked for, with 0 standing for no
    // timer, and a test that wants the timeout calls OnAttachTimeout itself.
    void SetAttachTimer(uint32_t uiMs) override { uiTimerMs = uiMs; }
    void KillAttachTimer() override { uiTimerMs = 0; }
    void Report(int iResult, const std::vector<std::string>& records) override
    {
        reports.push_back({iResult, records});
    }
    void ReportInvitation(int iResult) override { invitationResults.push_back(iResult); }
    bool IsStopping() override { return false; }

    // Queued rather than passed on, so that a peer answering from inside Send or Discover cannot
    // re-enter the run in the middle of a step.
    void OnAttach(uint32_t uiStatus) override { m_events.push_back([this, uiStatus] { run.OnAttach(uiStatus); }); }
    bool OnReply(std::string_view sText) override
    {
        // The text is copied into the closure because the view may no longer be valid by the time
        // Drain runs the event.
        m_events.push_back([this, sReply = std::string(sText)] { run.OnReply(sReply); });
        return true;
    }
    void OnDetached() override { m_events.push_back([this] { run.OnDetached(); }); }

    CScriptedSkypePeer peer;
    // Keeps a reference to this driver, so the driver has to stay where it was built. The members
    // declared below do not exist yet at this point; the host's calls may start only with Begin.
    CRun run {*this};
    uint32_t uiTimerMs = 0;
    std::vector<TReport> reports;
    std::vector<int> invitationResults;

private:
    std::deque<std::function<void()>> m_events;
};

// Handles count from friend0, so a script for two friends can name friend0 and friend1 in its
// replies and silent commands. All of them are ONLINE.
std::vector<TSkypeFriend> NumberedFriends(size_t uiCount)
{
    std::vector<TSkypeFriend> friends;
    for (size_t i = 0; i < uiCount; ++i)
        friends.push_back({"friend" + std::to_string(i), "Name " + std::to_string(i), "ONLINE"});
    return friends;
}

// Sets just the protocol reply and the friends. The other fields keep their defaults until a test
// overrides them.
TSkypeScript Script(const std::string& sProtocol, std::vector<TSkypeFriend> friends)
{
    TSkypeScript script;
    script.sProtocolReply = sProtocol;
    script.friends = std::move(friends);
    return script;
}

// With 30 friends scripted, the queries must stop after friend17, the eighteenth, as
// kMaxOldProtocolFriends demands. The old protocol asks no online status, so records carry the
// OFFLINE tag although the script has these friends online.
TEST(SkypeImportRun, OldProtocolAsksFullNamesWithoutIdsAndStopsAtEighteenFriends)
{
    CDriver driver(Script("PROTOCOL 3", NumberedFriends(30)));
    driver.Begin();

    const std::vector<std::string> commands = driver.peer.Commands();
    // ASSERT leaves the test on failure, which keeps the indexing below within bounds. The size
    // checks before other indexed accesses serve the same purpose.
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[0], "PROTOCOL 99999");
    EXPECT_EQ(commands[1], "GET USERSTATUS");
    EXPECT_EQ(commands[2], "SEARCH FRIENDS");
    std::vector<std::string> expectedQueries;
    std::vector<std::string> expectedRecords;
    for (int i = 0; i < 18; ++i) {
        expectedQueries.push_back("GET USER friend" + std::to_string(i) + " FULLNAME");
        expectedRecords.push_back("Name " + std::to_string(i) + " <friend" + std::to_string(i) + "><#OFFLINE#>");
    }
    // Comparing the whole list also shows that no status query and no nineteenth name query went
    // out.
    EXPECT_EQ(driver.QueriesAfterSearch(), expectedQueries);
    ASSERT_EQ(driver.reports.size(), 1u);
    EXPECT_EQ(driver.reports[0].iResult, resSuccess);
    EXPECT_EQ(driver.reports[0].records, expectedRecords);
    EXPECT_FALSE(driver.run.UsesCommandIds());
}

// Statuses are asked in list order, names in the order of ECategory: SkypeOut, NA, away, online,
// offline. Within a category the list order holds, so "on" comes before "on2" although "off" was
// listed first of all.
TEST(SkypeImportRun, NewProtocolAsksEveryStatusThenTheNamesByCategory)
{
    CDriver driver(Script("PROTOCOL 8",
        {{"off", "Off Line", "OFFLINE"}, {"on", "On Line", "ONLINE"}, {"out", "Skype Out", "SKYPEOUT"},
            {"away", "Away One", "AWAY"}, {"na", "Not There", "NA"}, {"on2", "", "ONLINE"}}));
    driver.Begin();

    EXPECT_EQ(driver.peer.Commands()[2], "#1296_search_friends^ SEARCH FRIENDS");
    const std::vector<std::string> expectedQueries {
        "#1296_online_status^ GET USER off ONLINESTATUS",
        "#1296_online_status^ GET USER on ONLINESTATUS",
        "#1296_online_status^ GET USER out ONLINESTATUS",
        "#1296_online_status^ GET USER away ONLINESTATUS",
        "#1296_online_status^ GET USER na ONLINESTATUS",
        "#1296_online_status^ GET USER on2 ONLINESTATUS",
        "#1296_skype_out^ GET USER out FULLNAME",
        "#1296_skype_na^ GET USER na FULLNAME",
        "#1296_skype_away^ GET USER away FULLNAME",
        "#1296_skype_online^ GET USER on FULLNAME",
        "#1296_skype_online^ GET USER on2 FULLNAME",
        "#1296_skype_offline^ GET USER off FULLNAME",
    };
    EXPECT_EQ(driver.QueriesAfterSearch(), expectedQueries);
    ASSERT_EQ(driver.reports.size(), 1u);
    EXPECT_EQ(driver.reports[0].iResult, resSuccess);
    const std::vector<std::string> expectedRecords {"Skype Out <out><#SKYPEOUT#>", "Not There <na><#NA#>",
        "Away One <away><#AWAY#>", "On Line <on><#ONLINE#>", "??? <on2><#ONLINE#>", "Off Line <off><#OFFLINE#>"};
    EXPECT_EQ(driver.reports[0].records, expectedRecords);
}

// DND matches none of the five categories, so "busy" is asked for its status but not for its name:
// three status queries plus two name queries make five. The result is an error, yet the two
// records made are still handed over.
TEST(SkypeImportRun, AFriendOfNoCategoryEndsInAnErrorAfterTheOtherNames)
{
    CDriver driver(Script("PROTOCOL 8", {{"a", "Ann", "ONLINE"}, {"busy", "Busy", "DND"}, {"c", "Cid", "AWAY"}}));
    driver.Begin();

    const std::vector<std::string> queries = driver.QueriesAfterSearch();
    ASSERT_EQ(queries.size(), 5u);
    EXPECT_EQ(queries[3], "#1296_skype_away^ GET USER c FULLNAME");
    EXPECT_EQ(queries[4], "#1296_skype_online^ GET USER a FULLNAME");
    ASSERT_EQ(driver.reports.size(), 1u);
    EXPECT_EQ(driver.reports[0].iResult, resError);
    EXPECT_EQ(driver.reports[0].records, (std::vector<std::string> {"Cid <c><#AWAY#>", "Ann <a><#ONLINE#>"}));
}

// Replies that end a run early, with the records made until then.
struct TEndCase
{
    const char* pszName;
    std::string sProtocol;
    // Keyed by the bare command, without the id prefix, so the same key serves both protocols. The
    // value lists what the peer sends back in place of its usual answer.
    std::map<std::string, std::vector<std::string>> replies;
    std::vector<uint32_t> attachStatuses;
    int iResult;
    // Counts what was gathered before the end. A bad answer for "b" leaves 1, since "a" was
    // already recorded; a bad answer for "a" leaves 0.
    size_t uiRecords;
};

TEST(SkypeImportRun, RepliesThatEndTheRunEarly)
{
    const std::vector<uint32_t> attached {0};
    // The same cause can end differently by protocol: "ERROR 68" to GET USERSTATUS gives
    // resOldVersionOfSkype under protocol 3 but resError under 8. In the last case both replies
    // carry a handle with a space or tab, so neither makes a record.
    const TEndCase cases[] = {
        {"no handle after USERS", "PROTOCOL 8", {{"SEARCH FRIENDS", {"USERS "}}}, attached, resError, 0},
        {"no handle, old protocol", "PROTOCOL 3", {{"SEARCH FRIENDS", {"USERS "}}}, attached, resError, 0},
        {"only empty items", "PROTOCOL 3", {{"SEARCH FRIENDS", {"USERS , ,  ,"}}}, attached, resError, 0},
        {"search answered with an error", "PROTOCOL 8", {{"SEARCH FRIENDS", {"ERROR 68 Access denied"}}}, attached,
            resError, 0},
        {"name reply without FULLNAME", "PROTOCOL 3", {{"GET USER b FULLNAME", {"USER b ONLINESTATUS ONLINE"}}},
            attached, resError, 1},
        {"name reply without USER", "PROTOCOL 8", {{"GET USER b FULLNAME", {"FULLNAME Bob"}}}, attached, resError,
            1},
        {"FULLNAME right after USER", "PROTOCOL 8", {{"GET USER b FULLNAME", {"USER FULLNAME"}}}, attached,
            resError, 1},
        {"FULLNAME before USER", "PROTOCOL 3", {{"GET USER a FULLNAME", {"FULLNAME x USER a"}}}, attached,
            resError, 0},
        {"access denied, old protocol", "PROTOCOL 3", {{"GET USERSTATUS", {"ERROR 68 Access denied"}}}, attached,
            resOldVersionOfSkype, 0},
        {"access denied, command ids", "PROTOCOL 8", {{"GET USERSTATUS", {"ERROR 68 Access denied"}}}, attached,
            resError, 0},
        {"protocol without a number", "PROTOCOL x", {}, attached, resError, 0},
        {"attach refused", "PROTOCOL 8", {}, {2}, resRefused, 0},
        {"messenger not available", "PROTOCOL 8", {}, {3}, resNotOnline, 0},
        {"old protocol, every name of an unusable handle", "PROTOCOL 3",
            {{"GET USER a FULLNAME", {"USER a b FULLNAME A"}}, {"GET USER b FULLNAME", {"USER a\tb FULLNAME B"}}},
            attached, resOldVersionOfSkype, 0},
    };
    for (const TEndCase& c : cases) {
        // Names the case in a failure message, as the loop would otherwise hide which one broke.
        SCOPED_TRACE(c.pszName);
        TSkypeScript script = Script(c.sProtocol, {{"a", "Ann", "ONLINE"}, {"b", "Bob", "ONLINE"}});
        script.replies = c.replies;
        script.attachStatuses = c.attachStatuses;
        CDriver driver(script);
        driver.Begin();
        ASSERT_EQ(driver.reports.size(), 1u);
        EXPECT_EQ(driver.reports[0].iResult, c.iResult) << GetResultName(driver.reports[0].iResult);
        EXPECT_EQ(driver.reports[0].records.size(), c.uiRecords);
    }
}

TEST(SkypeImportRun, TheProtocolIsTheWholeNumber)
{
    // Reading just the first digit of 10 would give 1 and switch command ids off. 99999999999 does
    // not fit an int, so the value is held at 100000000 instead of overflowing.
    const std::pair<const char*, int> cases[] = {{"PROTOCOL 10", 10}, {"PROTOCOL 3", 3}, {"PROTOCOL 4", 4},
        {"PROTOCOL   7", 7}, {"PROTOCOL 99999999999", 100000000}};
    for (const auto& [pszReply, iProtocol] : cases) {
        SCOPED_TRACE(pszReply);
        CDriver driver(Script(pszReply, NumberedFriends(1)));
        driver.Begin();
        EXPECT_EQ(driver.run.GetProtocol(), iProtocol);
        // Command ids start at protocol 4; the cases 3 and 4 sit on either side of that limit.
        EXPECT_EQ(driver.run.UsesCommandIds(), iProtocol >= 4);
        ASSERT_EQ(driver.reports.size(), 1u);
        EXPECT_EQ(driver.reports[0].iResult, resSuccess);
    }
}

TEST(SkypeImportRun, NamesAreKeptInTheSystemCodePage)
{
    // Valid UTF-8 comes through byte for byte, while the lone E9 byte turns into one question
    // mark. That literal is split in two because a "b" directly after \xE9 would be read as
    // another hex digit.
    const std::pair<std::string, std::string> cases[] = {
        {"\xC3\xA9mile Zola", "\xC3\xA9mile Zola"},
        {"\xE2\x82\xAC \xC5\x82\xD0\x96", "\xE2\x82\xAC \xC5\x82\xD0\x96"}, // euro, Polish l, Cyrillic Zhe
        {"\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xF0\x9F\x98\x80"}, // CJK and an emoji
        {"a\xE9" "b", "a?b"}, // a byte that is not UTF-8
        {"", "???"},
    };
    for (const auto& [sUtf8, sAnsi] : cases) {
        for (const char* pszProtocol : {"PROTOCOL 3", "PROTOCOL 8"}) {
            // The friend is OFFLINE so that one expected record fits both protocols: the old one
            // tags records that way without asking, the new one because of the status.
            CDriver driver(Script(pszProtocol, {{"h", sUtf8, "OFFLINE"}}));
            driver.Begin();
            ASSERT_EQ(driver.reports.size(), 1u);
            ASSERT_EQ(driver.reports[0].records.size(), 1u);
            EXPECT_EQ(driver.reports[0].records[0], sAnsi + " <h><#OFFLINE#>");
        }
    }
}

TEST(SkypeImportRun, UnusableHandlesAreRefusedNotCut)
{
    // The status query is the longest one built around a handle: 30 characters before it and 13
    // after. A handle of 56 makes exactly 99, which is kMaxQueryLength; one of 57 would make 100.
    const std::string sLongest(56, 'l');
    const std::string sTooLong(57, 'x');
    TSkypeScript script = Script("PROTOCOL 8", {{"good", "Good", "ONLINE"}, {sLongest, "Long", "ONLINE"}});
    // Of the seven items, those with a space, a control character, a line break or 57 characters
    // are dropped whole, leaving three. "tight" follows its comma without a space, so the
    // separator has to be the comma alone.
    script.replies["SEARCH FRIENDS"]
        = {"USERS good, bad one, ctl\x01x, line\nbreak, " + sTooLong + ", " + sLongest + ",tight"};
    CDriver driver(script);
    driver.Begin();

    for (const std::string& sCommand : driver.peer.Commands()) {
        EXPECT_LE(sCommand.size(), kMaxQueryLength) << sCommand;
        EXPECT_EQ(sCommand.find_first_of("\r\n\x01"), std::string::npos) << sCommand;
    }
    const std::vector<std::string> queries = driver.QueriesAfterSearch();
    ASSERT_GE(queries.size(), 3u);
    EXPECT_EQ(queries[0], "#1296_online_status^ GET USER good ONLINESTATUS");
    EXPECT_EQ(queries[1], "#1296_online_status^ GET USER " + sLongest + " ONLINESTATUS");
    EXPECT_EQ(queries[2], "#1296_online_status^ GET USER tight ONLINESTATUS");
    EXPECT_EQ(driver.run.GetFriendCount(), 3u);
}

TEST(SkypeImportRun, CancelAfterSettingOnlineBringsTheStatusBackBeforeItEnds)
{
    // Statuses the messenger can set again come back; others end offline.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"UNKNOWN", "SET USERSTATUS OFFLINE", "CONNSTATUS OFFLINE"},
        {"LOGGEDOUT", "SET USERSTATUS OFFLINE", "CONNSTATUS OFFLINE"},
        {"NA", "SET USERSTATUS NA", "USERSTATUS NA"},
        {"DND", "SET USERSTATUS DND", "USERSTATUS DND"},
    };
    for (const auto& [pszStatus, pszRestore, pszEnd] : cases) {
        SCOPED_TRACE(pszStatus);
        TSkypeScript script = Script("PROTOCOL 8", NumberedFriends(2));
        script.sUserStatus = pszStatus;
        // Leaving this command unanswered stops the run just after it changed the status, the
        // moment at which Cancel has something to undo.
        script.silent = {"SET USERSTATUS ONLINE"};
        // "SET USERSTATUS " is 15 characters long, so substr(15) yields the status word alone,
        // such as NA. The restoring command stays silent too, which lets the test decide when its
        // confirmation arrives.
        script.silent.insert(std::string("SET USERSTATUS ") + (std::string(pszRestore).substr(15)));
        CDriver driver(script);
        driver.Begin();
        EXPECT_EQ(driver.peer.Commands().back(), "SET USERSTATUS ONLINE");
        EXPECT_TRUE(driver.reports.empty());

        driver.run.Cancel();
        EXPECT_EQ(driver.peer.Commands().back(), pszRestore);
        EXPECT_TRUE(driver.reports.empty()) << "the end waits for the messenger";
        driver.peer.Notify("CONNSTATUS ONLINE"); // late: no friends are listed now
        driver.Drain();
        EXPECT_EQ(driver.peer.Commands().back(), pszRestore);
        // The confirmation awaited depends on the status restored: CONNSTATUS OFFLINE after going
        // offline, otherwise USERSTATUS with the old value.
        driver.peer.Notify(pszEnd);
        driver.Drain();
        ASSERT_EQ(driver.reports.size(), 1u);
        EXPECT_EQ(driver.reports[0].iResult, resStopRequest);
        driver.run.Cancel(); // a second Cancel reports again, sending nothing
        EXPECT_EQ(driver.peer.Commands().back(), pszRestore);
    }
}

TEST(SkypeImportRun, CancelWithoutAStatusChangeEndsAtOnce)
{
    TSkypeScript script = Script("PROTOCOL 8", NumberedFriends(2));
    // The run waits for the friend list here without having touched the user's status, so Cancel
    // reports from within its own call and no Drain is needed.
    script.silent = {"SEARCH FRIENDS"};
    CDriver driver(script);
    driver.Begin();
    driver.run.Cancel();
    ASSERT_EQ(driver.reports.size(), 1u);
    EXPECT_EQ(driver.reports[0].iResult, resStopRequest);
    EXPECT_EQ(driver.peer.Commands().back(), "#1296_search_friends^ SEARCH FRIENDS");
}

TEST(SkypeImportRun, AStatusSetOnlineGoesBackAtEveryEnd)
{
    for (const char* pszProtocol : {"PROTOCOL 3", "PROTOCOL 8"}) {
        SCOPED_TRACE(pszProtocol);
        TSkypeScript script = Script(pszProtocol, NumberedFriends(2));
        script.sUserStatus = "NA";
        CDriver driver(script);
        driver.Begin();
        ASSERT_EQ(driver.reports.size(), 1u);
        EXPECT_EQ(driver.reports[0].iResult, resSuccess);
        // The restoring command has to be the last one sent, after the name queries, since those
        // are made while the user is online.
        EXPECT_EQ(driver.peer.Commands().back(), "SET USERSTATUS NA");
        EXPECT_EQ(driver.peer.GetUserStatus(), "NA");
    }

    // An error ends it the same way; Stop after the end sends nothing more.
    TSkypeScript script = Script("PROTOCOL 8", NumberedFriends(2));
    script.sUserStatus = "UNKNOWN";
    script.replies["SEARCH FRIENDS"] = {"USERS "};
    CDriver driver(script);
    driver.Begin();
    ASSERT_EQ(driver.reports.size(), 1u);
    EXPECT_EQ(driver.reports[0].iResult, resError);
    EXPECT_EQ(driver.peer.Commands().back(), "SET USERSTATUS OFFLINE");
    // Counted before End, because a second restoring command would equal the last one and
    // comparing back() alone could not reveal it.
    const size_t uiSent = driver.peer.Commands().size();
    driver.run.End();
    EXPECT_EQ(driver.peer.Commands().size(), uiSent);
}

// Protocol 3 has no command ids, so the text alone must tell an answer from a notification.
// USERSTATUS AWAY arriving in place of friend0's name must neither be taken as that name nor move
// the run on.
TEST(SkypeImportRun, StatusNotificationsDuringTheRunDoNotRestartIt)
{
    TSkypeScript script = Script("PROTOCOL 3", NumberedFriends(3));
    script.sUserStatus = "UNKNOWN";
    script.replies["GET USER friend0 FULLNAME"] = {"USERSTATUS AWAY"};
    // Should the run wrongly go on to friend1, it would stall there and that query would show up
    // as the last command.
    script.silent = {"GET USER friend1 FULLNAME"};
    CDriver driver(script);
    driver.Begin();
    // Not a friend list, not a second search.
    EXPECT_EQ(driver.peer.Commands().back(), "GET USER friend0 FULLNAME");
    driver.peer.Notify("CONNSTATUS ONLINE");
    driver.Drain();
    EXPECT_EQ(driver.peer.Commands().back(), "GET USER friend0 FULLNAME");
    EXPECT_TRUE(driver.reports.empty());
}

// The first refusal leads to one more discovery, the second ends the run with an error. The count
// of 2 includes the discovery made by Begin; without this limit a peer that keeps refusing would
// be asked forever.
TEST(SkypeImportRun, AProtocolCommandRefusedTwiceEndsAfterOneMoreDiscovery)
{
    TSkypeScript script = Script("PROTOCOL 8", NumberedFriends(1));
    script.refused = {"PROTOCOL 99999"};
    CDriver driver(script);
    driver.Begin();
    EXPECT_EQ(driver.peer.GetDiscoverCount(), 2u);
    ASSERT_EQ(driver.reports.size(), 1u);
    EXPECT_EQ(driver.reports[0].iResult, resError);
}

TEST(SkypeImportRun, ARestartedApiBeginsTheConversationAgain)
{
    TSkypeScript script = Script("PROTOCOL 8", NumberedFriends(2));
    // Holds the run in the middle of the status queries, with friend0 already answered, so that
    // the restart finds a half-filled state to clear.
    script.silent = {"GET USER friend1 ONLINESTATUS"};
    CDriver driver(script);
    driver.Begin();
    driver.peer.SendAttach(eSkypeApiAvailable);
    driver.Drain();

    EXPECT_EQ(driver.peer.GetDiscoverCount(), 2u);
    const std::vector<std::string> commands = driver.peer.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "PROTOCOL 99999"), 2);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "#1296_online_status^ GET USER friend0 ONLINESTATUS"), 2);
    // Two friends read twice would make four if the first list were kept.
    EXPECT_EQ(driver.run.GetFriendCount(), 2u) << "the list is read anew, not added to";
    // The second round stalls at friend1 as the first did, so no end is due yet.
    EXPECT_TRUE(driver.reports.empty());
}

TEST(SkypeImportRun, ADiscoveryNobodyAnswersTimesOut)
{
    TSkypeScript script = Script("PROTOCOL 8", NumberedFriends(2));
    // Nobody attaches, so Begin leaves the run with its timer armed and no event to handle.
    script.bRunning = false;
    CDriver driver(script);
    driver.Begin();
    EXPECT_EQ(driver.uiTimerMs, CRun::kAttachTimeoutMs);
    EXPECT_TRUE(driver.reports.empty());
    driver.run.OnAttachTimeout();
    ASSERT_EQ(driver.reports.size(), 1u);
    EXPECT_EQ(driver.reports[0].iResult, resNotOnline);
    EXPECT_TRUE(driver.reports[0].records.empty());
    // The run disarms its timer when it ends.
    EXPECT_EQ(driver.uiTimerMs, 0u);
}

TEST(SkypeImportRun, APeerThatGoesAwayEndsTheRun)
{
    TSkypeScript script = Script("PROTOCOL 8", NumberedFriends(2));
    script.silent = {"SEARCH FRIENDS"};
    CDriver driver(script);
    driver.Begin();
    driver.peer.GoAway();
    driver.Drain();
    ASSERT_EQ(driver.reports.size(), 1u);
    EXPECT_EQ(driver.reports[0].iResult, resError);
}

TEST(SkypeImportRun, TheChatInvitationCreatesSendsAndLeaves)
{
    // The import runs to its end first; the invitation then reuses the same run with the protocol
    // already agreed.
    CDriver driver(Script("PROTOCOL 8", {{"bob", "Bob", "ONLINE"}}));
    driver.Begin();
    ASSERT_EQ(driver.reports.size(), 1u);
    // A line break in the text, or a space in the handle below, would break the one-line command,
    // so both calls return false.
    EXPECT_FALSE(driver.run.SetInvitationText("two\nlines"));
    EXPECT_FALSE(driver.run.SendInvitation("bad handle"));
    ASSERT_TRUE(driver.run.SetInvitationText("Join me here"));
    ASSERT_TRUE(driver.run.SendInvitation("bob"));
    driver.Drain();

    const std::vector<std::string> commands = driver.peer.Commands();
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[commands.size() - 3], "#1296_create_chat^ CHAT CREATE bob");
    // The chat's name is repeated after the caret in the command id, which ties the reply to its
    // chat.
    EXPECT_EQ(commands[commands.size() - 2], "#1296_message_chat^#me/$bob;1 CHATMESSAGE #me/$bob;1 Join me here");
    EXPECT_EQ(commands[commands.size() - 1], "#1296_leave_chat^ ALTER CHAT #me/$bob;1 LEAVE");
    // The invitation path ends through ReportInvitation, so the import's own report count stays at
    // one.
    EXPECT_EQ(driver.invitationResults, std::vector<int> {kResultChatsLeft});
    EXPECT_EQ(driver.reports.size(), 1u);
}

TEST(SkypeImportRun, SentChatsAreLeftWhenTheMessengerNeverConfirms)
{
    TSkypeScript script = Script("PROTOCOL 8", {{"bob", "Bob", "ONLINE"}});
    // SENDING does not count as delivered, so the chat stays pending and is not left by itself.
    script.replies["CHATMESSAGE #me/$bob;1 Hi"] = {"CHATMESSAGE 7 STATUS SENDING"};
    CDriver driver(script);
    driver.Begin();
    ASSERT_TRUE(driver.run.SetInvitationText("Hi"));
    ASSERT_TRUE(driver.run.SendInvitation("bob"));
    driver.Drain();
    const size_t uiReports = driver.reports.size();
    driver.run.Cancel(); // pending invitations: nothing
    EXPECT_EQ(driver.reports.size(), uiReports);

    // Leaves the chats without waiting for a confirmation, and the result is set by the time the
    // call returns.
    driver.run.LeaveSentChats();
    EXPECT_EQ(driver.peer.Commands().back(), "#1296_leave_chat^ ALTER CHAT #me/$bob;1 LEAVE");
    EXPECT_EQ(driver.run.GetResult(), kResultChatsLeft);
}

TEST(SkypeImportRun, SentChatsKeptAreCapped)
{
    TSkypeScript script = Script("PROTOCOL 8", {{"bob", "Bob", "ONLINE"}});
    // Keeps the peer from producing a chat of its own, so the count comes purely from the replies
    // fed in below.
    script.silent = {"CHAT CREATE bob"};
    CDriver driver(script);
    driver.Begin();
    ASSERT_TRUE(driver.run.SetInvitationText("Hi"));
    ASSERT_TRUE(driver.run.SendInvitation("bob"));
    // The bound is inclusive: ids 0 to 1000 make 1001 replies, one over the cap. They go directly
    // to the run, bypassing the queue.
    for (size_t i = 0; i <= kMaxPendingChats; ++i)
        driver.run.OnReply("#1296_message_chat^#c" + std::to_string(i) + " CHATMESSAGE " + std::to_string(i)
            + " STATUS SENDING");
    EXPECT_EQ(driver.run.GetPendingChatCount(), kMaxPendingChats);
    driver.run.LeaveSentChats();
    EXPECT_EQ(driver.run.GetPendingChatCount(), 0u);
    // The surplus id, 1000, was dropped instead of pushing out an older one, and chats are left in
    // order of arrival, so c999 is last.
    EXPECT_EQ(driver.peer.Commands().back(), "#1296_leave_chat^ ALTER CHAT #c999 LEAVE");
}

// The old protocol sends one MESSAGE command with no chat to create or leave. Its delivery comes
// through Report as a second entry after the import's, not through ReportInvitation.
TEST(SkypeImportRun, TheOldProtocolsMessageReportsItsDelivery)
{
    CDriver driver(Script("PROTOCOL 3", {{"bob", "Bob", "ONLINE"}}));
    driver.Begin();
    ASSERT_TRUE(driver.run.SetInvitationText("Hi there"));
    ASSERT_TRUE(driver.run.SendInvitation("bob"));
    driver.Drain();
    EXPECT_EQ(driver.peer.Commands().back(), "MESSAGE bob Hi there");
    ASSERT_EQ(driver.reports.size(), 2u);
    EXPECT_EQ(driver.reports[1].iResult, resMessageSuccess);
}

TEST(SkypeImportRun, ResultAndMessageNames)
{
    // Listed in the order of the enum's values, since the loop uses the index as the result code.
    const char* results[] = {"resNone", "resSuccess", "resError", "resNotOnline", "resOldVersionOfSkype",
        "resSkypeNotInstalled", "resSkypeNotAvailForCurrentUser", "resReset", "resRefused", "resPending",
        "resStoppedByApplication", "resMessageSuccess", "resStopRequest"};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(GetResultName(i), results[i]);
    // 13 is kResultChatsLeft, which lies outside EResult and therefore has no name of its own.
    // Values beyond either end yield a text with the number in it.
    EXPECT_EQ(GetResultName(13), "Unhandled EResult (13)");
    EXPECT_EQ(GetResultName(-1), "Unhandled EResult (-1)");
    const char* messages[] = {"mesUndefined", "mesProtocol", "mesProtocolResult", "mesSearchFriends",
        "mesSearchFriendsResult", "mesAccessDenied", "mesOnlineStatus", "mesOnlineStatusResult", "mesFullname",
        "mesFullnameResult", "mesSendMessage", "mesSendMessageResult", "mesSentMessage", "mesApiAvailable"};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(GetMessageName(i), messages[i]);
    EXPECT_EQ(GetMessageName(14), "Unhandled EMessage (14)");
}

} // namespace
} // namespace Zeq::Ng::SkypeImport
