/*
 * Pins the exact texts and decisions of the crash report helpers, mostly with tables of input and
 * expected output. The texts are compared in full because the report host and the file names
 * depend on their form. Only the upload refusals need real files, which are made in a test folder;
 * the rest works on values alone, apart from the system user's name, which differs by machine and
 * is checked by its properties.
 */
#include "util/CrashReport.h"

#include "platform/TestFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace Zeq::Ng {
namespace {

TEST(CrashReport, NamesFromOutsideKeepOnlySafeCharacters)
{
    // The reduction works on bytes, not characters: the two UTF-8 bytes of the u-umlaut give two
    // underscores. Dots are kept, so ".." survives in the text, but without its slashes it no
    // longer leads to another folder.
    const std::pair<const char*, const char*> cases[] = {
        {"alice", "alice"},
        {"bob@example.com", "bob@example.com"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"a b\\c:d*e", "a_b_c_d_e"},
        {"J\xc3\xbcrgen", "J__rgen"},
    };
    for (const auto& [pszIn, pszOut] : cases)
        EXPECT_EQ(pszOut, ReduceToSafeNameCharacters(pszIn)) << pszIn;
}

TEST(CrashReport, UserPartPrefersTheAccount)
{
    // The first underscore is the account mark, the second replaces the slash.
    EXPECT_EQ("_a_b", GetCrashUserPart("a/b"));
    const std::string sSystemUser = GetCrashUserPart("");
    ASSERT_FALSE(sSystemUser.empty());
    // Without an account there is no leading underscore, which is how a system user is told from
    // an account in the report.
    EXPECT_NE('_', sSystemUser.front());
    // Reducing the name a second time changes nothing, so it was already reduced.
    EXPECT_EQ(sSystemUser, ReduceToSafeNameCharacters(sSystemUser));
}

TEST(CrashReport, ShortName)
{
    TCrashNameParts parts;
    parts.sProductName = "Zeri";
    parts.sProductVersion = "5.1 Build 23";
    parts.sUser = "_alice";
    parts.sComputer = "PC1";
    parts.sAddress = "10.0.0.7";
    // Month, day, hour and minute are single digits here to show the padding to two places: 3
    // becomes "03", so the month counts from 1.
    parts.time.uiYear = 2026;
    parts.time.uiMonth = 3;
    parts.time.uiDay = 4;
    parts.time.uiHour = 5;
    parts.time.uiMinute = 6;
    EXPECT_EQ("Zeri(5.1 Build 23) _alice@PC1(10.0.0.7) (2026-03-04 05.06).dmp", MakeCrashShortName(parts));
}

TEST(CrashReport, InfoLineBreaksAndRequestUrl)
{
    EXPECT_EQ("line1%0d%0aline2", MarkInfoLineBreaks("line1\r\nline2"));
    EXPECT_EQ("a%0ab%0dc", MarkInfoLineBreaks("a\nb\rc"));
    // The info's own '&', '=' and '%' become "%26", "%3d" and "%25", so a text the user typed
    // cannot add a parameter to the query. The line break is encoded once, as "%0d%0a" and not
    // "%250d%250a".
    EXPECT_EQ("http://report.example/applicationcrash.aspx?v=2&error=P%285%29%20u%40c.dmp"
              "&info=line1%0d%0aline2%26x%3d1%25&dump=yes&major=5&minor=1&build=23",
        BuildCrashRequestUrl("http://report.example", "P(5) u@c.dmp", "line1\r\nline2&x=1%", true, 5, 1, 23));
    EXPECT_EQ("h/applicationcrash.aspx?v=2&error=e&info=&dump=no&major=0&minor=0&build=0",
        BuildCrashRequestUrl("h", "e", "", false, 0, 0, 0));
}

TEST(CrashReport, ReplyLines)
{
    struct TCase
    {
        const char* pszReply;
        const char* pszServer;
        const char* pszDirectory;
    };
    // The third case mixes the spelling of the keys, repeats both, and ends without a line break.
    // In the fourth, a key without '=' is passed over.
    const TCase cases[] = {
        {"FTPSVR=127.0.0.1\r\nFTPDIR=up\r\n", "127.0.0.1", "up"},
        {"ftpsvr=host.example\n", "host.example", "."},
        {"FTPSVR=a\nFTPSVR=b\nFtpDir=x\nFTPDIR=y", "b", "y"},
        {"<html>\nFTPSVR\nFTPSVR=\n", "", "."},
        {"", "", "."},
    };
    for (const TCase& testCase : cases) {
        std::string sServer;
        // Starts as ".", as the reporter does, so a reply without a folder line must leave it
        // unchanged.
        std::string sDirectory = ".";
        ReadCrashReply(testCase.pszReply, sServer, sDirectory);
        EXPECT_EQ(testCase.pszServer, sServer) << testCase.pszReply;
        EXPECT_EQ(testCase.pszDirectory, sDirectory) << testCase.pszReply;
    }
}

TEST(CrashReport, UploadTargetMustBeConfiguredAndPlain)
{
    const std::vector<std::string> allowed = {"dump.example", "127.0.0.1"};
    struct TCase
    {
        const char* pszServer;
        const char* pszDirectory;
        bool bAllowed;
    };
    // The whole host must match: "dump.example.evil" begins with an allowed host and is still
    // refused. An empty server matches nothing.
    const TCase cases[] = {
        {"dump.example", "up", true},
        {"DUMP.Example", ".", true},
        {"127.0.0.1", "", true},
        {"evil.example", "up", false},
        {"dump.example.evil", "up", false},
        {"", "up", false},
        {"dump.example", "..", false},
        {"dump.example", "a/b", false},
        {"dump.example", "/tmp", false},
        {"dump.example", "a\\b", false},
    };
    for (const TCase& testCase : cases) {
        std::string sError;
        EXPECT_EQ(
            testCase.bAllowed, CheckUploadTarget(testCase.pszServer, testCase.pszDirectory, allowed, sError))
            << testCase.pszServer << " " << testCase.pszDirectory;
        // An error text is set exactly when the target is refused; the reporter puts it into the
        // report.
        EXPECT_EQ(testCase.bAllowed, sError.empty());
    }
    EXPECT_EQ("name.dmp", MakeRemotePath("", "name.dmp"));
    // "." is not treated like an empty folder and stays in the path.
    EXPECT_EQ("./name.dmp", MakeRemotePath(".", "name.dmp"));
}

TEST(CrashReport, UploadRefusals)
{
    Zeq::Platform::CTestFolder folder;
    // Makes a file of the given size without writing its contents, as the refusal depends on the
    // size alone. ftruncate also sets the size when the file already exists, as with the second
    // "small.dmp".
    const auto dumpOf = [&](const std::string& sName, off_t iSize) {
        const std::string sPath = folder / sName;
        const int iFd = open(sPath.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        EXPECT_GE(iFd, 0);
        EXPECT_EQ(ftruncate(iFd, iSize), 0);
        close(iFd);
        return sPath;
    };
    struct TCase
    {
        bool bDumpSaved;
        std::string sServer;
        std::string sPath;
        std::string sRefusal;
    };
    // The first two cases have a small file on disk, so only the missing server or the unsaved
    // dump can cause the refusal. The last three stand around the limit: 499999 bytes pass, 500000
    // and 500001 do not.
    const TCase cases[] = {
        {true, "", dumpOf("small.dmp", 10), "No dumpfile created because no ftpserver specified<br/>"},
        {false, "host", dumpOf("small.dmp", 10), "No dumpfile created<br/>"},
        {true, "host", folder / "missing.dmp", "Filestatus of dumpfile not accessible<br/>"},
        {true, "host", dumpOf("below.dmp", 499999), ""},
        {true, "host", dumpOf("limit.dmp", 500000), "Dumpfile to large (500000)<br/>"},
        {true, "host", dumpOf("above.dmp", 500001), "Dumpfile to large (500001)<br/>"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(GetUploadRefusal(c.bDumpSaved, c.sServer, c.sPath), c.sRefusal) << c.sPath;
}

TEST(CrashReport, RestartForwardsKnownSwitchesButNoCredentials)
{
    // The switches start with '-', '/' or '+', differ in case, and separate values with ':' or
    // '='. Account, password, call and message switches, the old "-pid:7" and unknown words must
    // all disappear.
    const std::vector<std::string> clientArguments = {"/opt/zd/client", "-Password:secret", "-Username:bob",
        "-tcp", "-minimized", "/Server:\"host1\"", "+NOSPLASH", "-pwd=secret", "-port=5060", "plain", "-vtp",
        "-donotlogon", "-LogonSilent", "-noversioncheck", "-noballoon", "-elevated", "-status:3",
        "-ServiceProcessor:sp", "-ResellerModule:rm", "-callto:+3120", "-sms:1", "-smstext:hi", "-pid:7",
        "-DoLiveUpdate:1"};
    // The result has a fixed order and spelling whatever the input's: "+NOSPLASH" becomes
    // "-nosplash", the quotes around host1 go, and "-port=5060" becomes "-port:5060".
    const std::vector<std::string> expected = {"/opt/zd/client", "-tcp", "-vtp", "-nosplash", "-noversioncheck",
        "-noballoon", "-logonsilent", "-donotlogon", "-elevated", "-Server:host1", "-port:5060", "-status:3",
        "-ServiceProcessor:sp", "-ResellerModule:rm", "-pid:42"};
    EXPECT_EQ(expected, BuildCrashRestartArguments(clientArguments, 42));
    // Without a program name there is nothing to start; the reporter turns the empty list into
    // ERROR_INVALID_PARAMETER.
    EXPECT_TRUE(BuildCrashRestartArguments({}, 42).empty());
}

TEST(CrashReport, RestartLoop)
{
    struct TCase
    {
        int64_t iLastRestart;
        int64_t iCrashTime;
        int64_t iUptimeMs;
        bool bLoop;
    };
    // Restart and crash times are in seconds, uptimes in milliseconds. An uptime of 59999 still
    // counts as starting and 60000 does not; a crash 100 seconds after the restart is inside the
    // window of 120, one 200 seconds after is outside.
    const TCase cases[] = {
        {0, 1000, 100, false}, // never restarted by a crash
        {1000, 1005, 4000, true}, // crashed again while starting
        {1000, 1100, 59999, true}, {1000, 1100, 60000, false}, // ran long enough
        {1000, 1200, 100, false}, // the restart was long ago
        {2000, 1000, 100, false}, // a marker from the future counts for nothing
    };
    for (const TCase& testCase : cases)
        EXPECT_EQ(testCase.bLoop,
            IsCrashRestartLoop(testCase.iLastRestart, testCase.iCrashTime, testCase.iUptimeMs))
            << testCase.iLastRestart << " " << testCase.iCrashTime << " " << testCase.iUptimeMs;
}

} // namespace
} // namespace Zeq::Ng
