/*
 * Runs the crash reporter from record to restart and checks three things: the result it fills in,
 * the requests that reach a loopback HTTP server and the files left on disk. A preset answer
 * replaces the dialog, and a real sshd on loopback takes the SFTP upload. The fixture writes a
 * valid record before each test, and a test that needs another one overwrites the same path before
 * it calls Run. Two tests need the sshd and skip themselves where it cannot run. Expected names
 * are computed at run time, because they contain this machine's name and address.
 */
#include "util/CrashReporter.h"

#include "framework/net/TestLoopback.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/TestFolder.h"
#include "platform/web/TestHttpServer.h"
#include "util/CrashReport.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Zeq::Ng {
namespace {

// Gives the same answer to every question without blocking and keeps the request, so that a test
// can check after Run what the user would have been shown.
class CFixedConsent : public ICrashReportConsent
{
public:
    explicit CFixedConsent(TCrashConsent answer)
        : m_answer(std::move(answer))
    {
    }
    TCrashConsent AskForConsent(const TCrashConsentRequest& request) override
    {
        // Stays empty until the first question, which is how UnreadableRecordIsKept proves that
        // nobody was asked.
        m_sAskedFor = request.sProductName;
        m_request = request;
        return m_answer;
    }
    std::string m_sAskedFor;
    TCrashConsentRequest m_request;

private:
    TCrashConsent m_answer;
};

// The report host on loopback. Every request gets the crash reply: the
// reporter reads only the crash request's answer.
class CReportHostStandIn : public Platform::Testing::CTestHttpServer
{
public:
    // The answer is set during construction, before a test can hand the address to a reporter. An
    // empty reply is valid and names no upload server.
    explicit CReportHostStandIn(const std::string& sCrashReply) { SetAnswer(200, sCrashReply); }
    // Ends without a '/', as sReportHostUrl requires.
    std::string Url() const { return "http://" + GetHost(); }
};

// True only when the tool could be started, was waited for and exited with 0. A program that is
// not installed therefore counts the same as one that failed.
bool RunTool(const std::vector<std::string>& argv)
{
    pid_t pid = 0;
    std::string sError;
    int iExitCode = -1;
    return Platform::StartProcess(argv, pid, sError) && Platform::WaitForProcess(pid, iExitCode)
        && iExitCode == 0;
}

// Drops the read error. Tests that care whether a file exists ask access() instead.
std::string ReadText(const std::string& sPath)
{
    std::string sText, sError;
    Platform::ReadWholeFile(sPath, sText, sError);
    return sText;
}

// Uses the effective user, the one sshd is started as. The name goes into both AllowUsers and the
// upload's login, and the two must agree or sshd refuses the login. Empty when the user has no
// passwd entry.
std::string CurrentUserName()
{
    const passwd* pEntry = getpwuid(geteuid());
    return pEntry ? pEntry->pw_name : "";
}

// A throw-away sshd on a free loopback port, as the user running the test,
// with its own host key and one authorized client key; SFTP starts in its
// "root" folder. As the system's root, sshd insists on its privilege
// separation folder in /run, so it gets a private /run of its own.
class CSshdStandIn
{
public:
    // Failures are noted in m_sProblem and do not fail the test, so the caller can skip. The order
    // matters: the keys must exist before the authorized_keys file is copied from one of them, and
    // the configuration must be complete before sshd starts.
    explicit CSshdStandIn(const Platform::CTestFolder& folder)
        : m_folder(folder)
    {
        const std::string sRoot = folder / "sftp";
        mkdir(sRoot.c_str(), 0700);
        // The empty -N argument makes keys without a passphrase, so sshd can load its host key
        // unattended and the client key works with the fixture's cleared passphrase.
        if (!RunTool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", folder / "host_key"})
            || !RunTool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", folder / "client_key"})) {
            m_sProblem = "ssh-keygen failed";
            return;
        }
        std::string sError;
        Platform::SaveFileAtomically(folder / "authorized_keys", ReadText(folder / "client_key.pub"), sError);
        m_iPort = FindFreePort();
        // With StrictModes on, sshd would check the owner and modes of the folders above
        // authorized_keys, which a temporary folder need not satisfy. internal-sftp needs no
        // separate server program, and its -d option makes relative paths start in "sftp": an
        // upload to "up/name" lands in sftp/up/name.
        const std::string sConfig = "Port " + std::to_string(m_iPort) + "\nListenAddress 127.0.0.1\nHostKey "
            + (folder / "host_key") + "\nPidFile " + (folder / "sshd.pid") + "\nAuthorizedKeysFile "
            + (folder / "authorized_keys")
            + "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
              "PermitRootLogin prohibit-password\nAllowUsers "
            + CurrentUserName() + "\nSubsystem sftp internal-sftp -d " + sRoot + "\nLogLevel FATAL\n";
        Platform::SaveFileAtomically(folder / "sshd_config", sConfig, sError);

        // -D keeps sshd in the foreground, so the started process stays the one to wait for. The
        // quotes are for the shell of the root branch; the other branch passes the path as an
        // argument of its own.
        const std::string sSshd = "/usr/sbin/sshd -D -e -f '" + (folder / "sshd_config") + "'";
        // unshare -m gives the process its own mount namespace, so the tmpfs hides /run from this
        // sshd alone and disappears with it. The exec replaces the shell, so m_pid is sshd itself
        // and SIGTERM reaches it directly.
        const std::vector<std::string> argv = geteuid() == 0
            ? std::vector<std::string> {"unshare", "-m", "sh", "-c",
                "mount -t tmpfs tmpfs /run && mkdir /run/sshd && exec " + sSshd}
            : std::vector<std::string> {"/usr/sbin/sshd", "-D", "-e", "-f", folder / "sshd_config"};
        if (access("/usr/sbin/sshd", X_OK) != 0 || !Platform::StartProcess(argv, m_pid, sError)) {
            // m_pid goes back to 0 here so that the destructor neither signals nor waits for a
            // process that was not started.
            m_sProblem = "sshd cannot be started: " + sError;
            m_pid = 0;
            return;
        }
        // After a timeout m_pid is still set and the destructor stops the process; after an early
        // exit it is already 0.
        if (!WaitUntilListening())
            m_sProblem = "sshd did not start listening (it needs privileges or files this environment lacks)";
    }
    // Waits after the signal, so that no zombie remains and sshd has ended before the folder with
    // its files is removed.
    ~CSshdStandIn()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // Empty means that sshd has accepted a connection. Check this before using the port or the
    // keys, which may not exist otherwise.
    const std::string& Problem() const { return m_sProblem; }
    int Port() const { return m_iPort; }
    // The .pub file has the form "type base64 comment", which is what the upload's sHostKey
    // setting takes.
    std::string HostKey() const { return ReadText(m_folder / "host_key.pub"); }
    std::string ClientKey() const { return ReadText(m_folder / "client_key"); }
    std::string Root() const { return m_folder / "sftp"; }

private:
    // Lets the system pick a port by listening on it, then closes the socket so that sshd can bind
    // the same number.
    static int FindFreePort()
    {
        uint16_t uiPort = 0;
        close(Net::Test::ListenLoopback(uiPort));
        return uiPort;
    }

    // Tries up to 500 times with pauses of 10 ms, so it gives up after roughly five seconds. It
    // ends early when the child has exited.
    bool WaitUntilListening()
    {
        for (int i = 0; i < 500; ++i) {
            // This waitpid reaps the child, and its process number may then be given to another
            // process. Clearing m_pid keeps the destructor from signalling that one.
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = 0;
                return false;
            }
            // A successful connect is the proof of readiness. It is closed at once, without any
            // SSH exchange.
            const int iFd = Net::Test::ConnectLoopback(static_cast<uint16_t>(m_iPort));
            if (iFd >= 0) {
                close(iFd);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Held by reference, so the folder must outlive this object. The tests pass the fixture's
    // member and keep the sshd as a local of the test body.
    const Platform::CTestFolder& m_folder;
    std::string m_sProblem;
    int m_iPort = 0;
    // 0 means that there is no child to stop.
    pid_t m_pid = 0;
};

// Gives each test its own dump folder with one record in it. The record and the named dump share
// that folder, so a test can tell from its contents whether both were removed.
class CrashReporterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_sDumpFolder = m_folder / "state";
        mkdir(m_sDumpFolder.c_str(), 0700);
        m_sRecordPath = m_sDumpFolder + "/crash-4242.rec";
        // An uptime of 3600000 ms is one hour, far from the crash shortly after start that stops a
        // restart.
        WriteRecord(std::time(nullptr), 3600000);
    }

    // iTime is in seconds since 1970, iUptimeMs in milliseconds. The text is kept in
    // m_sRecordText, since the tests compare the upload with it and ExpectedShortName parses it.
    // The account "alice/x" contains a slash on purpose: it must not reach the file name. A failed
    // assertion here leaves only this helper, not the calling test.
    void WriteRecord(int64_t iTime, int64_t iUptimeMs)
    {
        m_sRecordText = "ZeriDarevo crash record 1\npid 4242\ntime " + std::to_string(iTime) + "\nuptime "
            + std::to_string(iUptimeMs)
            + "\nsignal 11 SIGSEGV\ncode 1\naddress 0x0000000000000008\nproduct Test Product\n"
              "version 5.1 Build 23\nmajor 5\nminor 1\nbuild 23\naccount alice/x\n"
              "frame 0x0000000000401000 main+0x10\nend\n";
        std::string sError;
        ASSERT_TRUE(Platform::SaveFileAtomically(m_sRecordPath, m_sRecordText, sError)) << sError;
    }

    TCrashReporterSettings Settings(const std::string& sReportHostUrl) const
    {
        TCrashReporterSettings settings;
        settings.sReportHostUrl = sReportHostUrl;
        settings.sDumpFolder = m_sDumpFolder;
        settings.uploadHosts = {"127.0.0.1"};
        settings.upload.sPassword.clear();
        settings.upload.sKeyPassphrase.clear();
        return settings;
    }

    // The short name the reporter gives this record on this machine.
    std::string ExpectedShortName() const
    {
        // Follows the record text written last, so call it after any WriteRecord whose name is
        // wanted.
        TCrashRecord record;
        std::string sError;
        ParseCrashRecord(m_sRecordText, record, sError);
        // The account "alice/x" turns into "_alice_x": an underscore in front, and another in
        // place of the slash. The record's time is in seconds and is multiplied by 1000 for the
        // milliseconds GetLocalTimeAt takes.
        TCrashNameParts parts {"Test Product", "5.1 Build 23", "_alice_x", GetCrashComputerName(),
            GetLocalIpAddressText(), Platform::GetLocalTimeAt(record.iTime * 1000)};
        return MakeCrashShortName(parts);
    }

    Platform::CTestFolder m_folder;
    std::string m_sDumpFolder;
    std::string m_sRecordPath;
    std::string m_sRecordText;
};

// The complete successful path: consent with a text, crash request, upload over SFTP, error report
// and clean-up.
TEST_F(CrashReporterTest, ConsentYesReportsAndUploads)
{
    CSshdStandIn sshd(m_folder);
    if (!sshd.Problem().empty())
        GTEST_SKIP() << "No throw-away sshd in this environment: " << sshd.Problem();
    // The upload opens the remote file without creating folders, so the folder that FTPDIR names
    // must exist beforehand.
    mkdir((sshd.Root() + "/up").c_str(), 0700);
    CReportHostStandIn host("FTPSVR=127.0.0.1\r\nFTPDIR=up\r\n");

    TCrashReporterSettings settings = Settings(host.Url());
    settings.upload.sUser = CurrentUserName();
    settings.upload.sPrivateKey = sshd.ClientKey();
    settings.upload.sHostKey = sshd.HostKey();
    settings.upload.iPort = sshd.Port();
    // The line break in the info text checks its escaping: it must come out as %0d%0a both in the
    // report and in the request's address. The last value declines the restart, so the client path
    // below is not started.
    CFixedConsent consent({true, "line1\r\nline2", false});
    CCrashReporter reporter(settings, consent);
    TCrashReportResult result;
    std::string sError;
    ASSERT_TRUE(reporter.Run(m_sRecordPath, {"/opt/zd/client"}, result, sError)) << sError;

    const std::string sShortName = ExpectedShortName();
    const std::string sLongName = m_sDumpFolder + "/" + sShortName;
    EXPECT_EQ("Test Product", consent.m_sAskedFor);
    EXPECT_EQ(sShortName, result.sShortName);
    EXPECT_EQ("Dumpfile " + sShortName + " uploaded<br/>Shortname: " + sShortName
            + "<br/>Longname : " + sLongName + "<br/>Info     : line1%0d%0aline2<br/>",
        result.sReportText);
    // A non-empty info text adds "with info" to the subject; the tests with an empty text expect
    // plain "ApplicationCrash".
    EXPECT_EQ("ApplicationCrash with info", result.sSubject);
    EXPECT_TRUE(result.bReportSent);
    EXPECT_FALSE(result.bRestarted);

    // The upload carries the record; nothing of it stays on this machine.
    const std::string sUploaded = ReadText(sshd.Root() + "/up/" + sShortName);
    // Byte for byte the same as the record. Adding symbol names would not alter it either: it has
    // no module lines, and its frame line already carries a name.
    EXPECT_EQ(m_sRecordText, sUploaded);
    EXPECT_LT(sUploaded.size(), 500000u);
    EXPECT_NE(0, access(m_sRecordPath.c_str(), F_OK));
    EXPECT_NE(0, access(sLongName.c_str(), F_OK));

    const std::vector<Platform::Testing::CTestHttpServer::TRequest> requests = host.GetRequests();
    // Exactly two requests in a fixed order: the crash request, whose reply names the server, then
    // the error report, which can already state how the upload went.
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("GET /applicationcrash.aspx?v=2&error=" + UrlEncode(sShortName)
            + "&info=line1%0d%0aline2&dump=yes&major=5&minor=1&build=23 HTTP/1.1",
        requests[0].sLine);
    EXPECT_EQ(0u, requests[1].sLine.find("POST /MailTextV2.aspx?subject=ApplicationCrash%20with%20info&ip="));
    // The record has no trace or log lines, yet both headings are still sent.
    EXPECT_EQ(result.sReportText + "\r\n\r\nTrace:\r\n\r\n\r\nLog:\r\n", requests[1].sBody);
}

// The configured key is well formed, so its import succeeds and the refusal comes from the
// comparison after connecting, ahead of any login.
TEST_F(CrashReporterTest, ServerWithAnotherHostKeyGetsNothing)
{
    CSshdStandIn sshd(m_folder);
    if (!sshd.Problem().empty())
        GTEST_SKIP() << "No throw-away sshd in this environment: " << sshd.Problem();
    CReportHostStandIn host("FTPSVR=127.0.0.1\r\n");

    TCrashReporterSettings settings = Settings(host.Url());
    settings.upload.sUser = CurrentUserName();
    settings.upload.sPrivateKey = sshd.ClientKey();
    // A key the server does not have: the public half of the client's key.
    settings.upload.sHostKey = ReadText(m_folder / "client_key.pub");
    settings.upload.iPort = sshd.Port();
    CFixedConsent consent({true, "", false});
    TCrashReportResult result;
    std::string sError;
    ASSERT_TRUE(CCrashReporter(settings, consent).Run(m_sRecordPath, {"/opt/zd/client"}, result, sError))
        << sError;
    EXPECT_EQ(
        0u, result.sReportText.find("Upload failed (The server's host key is not the configured one)<br/>"))
        << result.sReportText;
    // The reply names no FTPDIR, so the start folder is the place to look for an upload.
    EXPECT_NE(0, access((sshd.Root() + "/" + result.sShortName).c_str(), F_OK));
}

// Covers the replies after which nothing is uploaded. In each case the report is still sent, with
// the reason as its first line.
TEST_F(CrashReporterTest, UploadDecisionWithoutUsableServer)
{
    struct TCase
    {
        const char* pszReply;
        std::string sFirstLine;
    };
    // The rows get one check further each time: no FTPSVR entry, a host outside uploadHosts, a
    // folder that is refused, and at last a missing host key. The "a/b" row shows that the slash
    // is replaced in the message. The last row also shows that a lower-case key and a bare line
    // feed are understood, since it gets as far as the host key.
    const TCase cases[] = {
        {"", "No dumpfile created because no ftpserver specified<br/>"},
        {"<html>error</html>\r\n", "No dumpfile created because no ftpserver specified<br/>"},
        {"FTPSVR=evil.example\r\n", "Upload failed (Upload host evil.example is not allowed)<br/>"},
        {"FTPSVR=127.0.0.1\r\nFTPDIR=..\r\n", "Upload failed (Upload folder .. is not allowed)<br/>"},
        {"FTPSVR=127.0.0.1\r\nFTPDIR=a/b\r\n", "Upload failed (Upload folder a_b is not allowed)<br/>"},
        {"ftpsvr=127.0.0.1\n", "Upload failed (No valid host key is configured for crash uploads)<br/>"},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.pszReply);
        // Run deletes the record it handled, so every case needs a new one.
        WriteRecord(std::time(nullptr), 3600000);
        // A new server per case starts with no requests, which the count of two at the end relies
        // on.
        CReportHostStandIn host(testCase.pszReply);
        CFixedConsent consent({true, "", false});
        CCrashReporter reporter(Settings(host.Url()), consent);
        TCrashReportResult result;
        std::string sError;
        ASSERT_TRUE(reporter.Run(m_sRecordPath, {"/opt/zd/client"}, result, sError)) << sError;
        const std::string sShortName = ExpectedShortName();
        EXPECT_EQ(testCase.sFirstLine + "Shortname: " + sShortName + "<br/>Longname : " + m_sDumpFolder + "/"
                + sShortName + "<br/>",
            result.sReportText);
        EXPECT_EQ("ApplicationCrash", result.sSubject);
        // The named dump must be gone even though it was not uploaded.
        EXPECT_NE(0, access((m_sDumpFolder + "/" + sShortName).c_str(), F_OK));
        EXPECT_EQ(2u, host.GetRequests().size());
    }
}

// The record names the dump: its product and version cannot lead out of
// the dump folder, and a time beyond the year 9999 names that year's end.
TEST_F(CrashReporterTest, TheRecordCannotMoveTheDumpOrOverflowItsTime)
{
    // The time is the largest 64-bit value, so multiplying it by 1000 without a limit would
    // overflow. Product and version try to climb out of the folder with "../".
    m_sRecordText = "ZeriDarevo crash record 1\npid 4242\ntime 9223372036854775807\nuptime 3600000\n"
                    "signal 11 SIGSEGV\ncode 1\naddress 0x0000000000000008\nproduct ../../../x\n"
                    "version ../y/\nmajor 5\nminor 1\nbuild 23\naccount alice\nend\n";
    std::string sError;
    ASSERT_TRUE(Platform::SaveFileAtomically(m_sRecordPath, m_sRecordText, sError)) << sError;
    CReportHostStandIn host("");
    CFixedConsent consent({true, "", false});
    CCrashReporter reporter(Settings(host.Url()), consent);
    TCrashReportResult result;
    ASSERT_TRUE(reporter.Run(m_sRecordPath, {"/opt/zd/client"}, result, sError)) << sError;
    // Each slash becomes an underscore while the dots stay: "../../../x" gives ".._.._.._x", which
    // without a separator is an ordinary file name. 253402300799 is the last second of the year
    // 9999 in UTC.
    TCrashNameParts parts {".._.._.._x", ".._y_", "_alice", GetCrashComputerName(), GetLocalIpAddressText(),
        Platform::GetLocalTimeAt(int64_t {253402300799} * 1000)};
    EXPECT_EQ(result.sShortName, MakeCrashShortName(parts));
    EXPECT_EQ(result.sLongName, m_sDumpFolder + "/" + result.sShortName);
    EXPECT_EQ(result.sShortName.find('/'), std::string::npos) << result.sShortName;
    // It was saved there: the report asks for it.
    ASSERT_FALSE(host.GetRequests().empty());
    EXPECT_NE(host.GetRequests()[0].sLine.find("&dump=yes"), std::string::npos);
}

TEST_F(CrashReporterTest, ErrorReportCarriesTheRecordsTraceAndLogLines)
{
    // Inserted in front of the first frame line, so the record still ends with its end line.
    m_sRecordText.insert(m_sRecordText.find("frame "), "trace t1\ntrace t2\nlog l1\n");
    std::string sError;
    ASSERT_TRUE(Platform::SaveFileAtomically(m_sRecordPath, m_sRecordText, sError)) << sError;
    CReportHostStandIn host("");
    CFixedConsent consent({true, "", false});
    CCrashReporter reporter(Settings(host.Url()), consent);
    TCrashReportResult result;
    ASSERT_TRUE(reporter.Run(m_sRecordPath, {"/opt/zd/client"}, result, sError)) << sError;
    const auto requests = host.GetRequests();
    ASSERT_EQ(requests.size(), 2u);
    // Lines are joined by CR LF, with none after the last one: "l1" ends the body.
    EXPECT_EQ(requests[1].sBody, result.sReportText + "\r\n\r\nTrace:\r\nt1\r\nt2\r\n\r\nLog:\r\nl1");
    // The question showed those lines and the record's size before the user agreed.
    EXPECT_EQ(consent.m_request.traceLines, (std::vector<std::string> {"t1", "t2"}));
    EXPECT_EQ(consent.m_request.logLines, (std::vector<std::string> {"l1"}));
    // The size counts the whole record, not just the lines shown.
    EXPECT_EQ(consent.m_request.uiRecordBytes, m_sRecordText.size());
}

TEST_F(CrashReporterTest, ConsentNoSendsNothing)
{
    // The reply would name a permitted server, so the empty request list shows that the refusal
    // stops even the first request.
    CReportHostStandIn host("FTPSVR=127.0.0.1\r\n");
    CFixedConsent consent({false, "my secret notes", false});
    CCrashReporter reporter(Settings(host.Url()), consent);
    TCrashReportResult result;
    std::string sError;
    ASSERT_TRUE(reporter.Run(m_sRecordPath, {"/opt/zd/client"}, result, sError)) << sError;
    // The typed text stays in the local result although nothing is sent.
    EXPECT_EQ("No crash-info sent"
              "Info     : my secret notes<br/>",
        result.sReportText);
    EXPECT_FALSE(result.bReportSent);
    EXPECT_TRUE(host.GetRequests().empty());
    EXPECT_NE(0, access(m_sRecordPath.c_str(), F_OK));
    // Nothing but the empty folder is left.
    EXPECT_EQ(0, rmdir(m_sDumpFolder.c_str()));
}

// Restarts a small script in place of the client and reads back the arguments it was given, then
// repeats the crash with a short uptime.
TEST_F(CrashReporterTest, RestartsOnceButNotInALoop)
{
    const std::string sClient = m_folder / "client.sh";
    const std::string sArguments = m_folder / "arguments";
    std::string sError;
    // The script writes aside and renames, so the file appears only whole.
    ASSERT_TRUE(Platform::SaveFileAtomically(sClient,
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + sArguments + ".tmp' && mv '" + sArguments + ".tmp' '"
            + sArguments + "'\n",
        sError));
    // The saved script needs the execute bit before it can be started.
    chmod(sClient.c_str(), 0700);
    CFixedConsent consent({false, "", true});
    CReportHostStandIn host("");

    TCrashReportResult first;
    ASSERT_TRUE(CCrashReporter(Settings(host.Url()), consent)
                    .Run(m_sRecordPath, {sClient, "-Password:secret", "-tcp"}, first, sError));
    EXPECT_TRUE(first.bRestarted);
    EXPECT_TRUE(first.sRestartError.empty());
    // Run does not wait for the restarted client, so the test polls for its file, for 30 seconds
    // at most (3000 times 10 ms).
    for (int i = 0; i < 3000 && access(sArguments.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The password argument is left out of the restart, the others are kept, and the crashed
    // process's number from the record is added as -pid.
    EXPECT_EQ("-tcp\n-pid:4242\n", ReadText(sArguments));

    // The restarted client crashes two seconds after its start.
    WriteRecord(std::time(nullptr) + 2, 2000);
    // The second record has an uptime of 2000 ms. The user still asks for a restart, but the
    // reporter refuses and fills in a message instead.
    TCrashReportResult second;
    ASSERT_TRUE(CCrashReporter(Settings(host.Url()), consent).Run(m_sRecordPath, {sClient}, second, sError));
    EXPECT_FALSE(second.bRestarted);
    EXPECT_FALSE(second.sRestartError.empty());
    EXPECT_TRUE(host.GetRequests().empty());
}

// Consent is refused, so the report host's address is not contacted and needs no server behind it.
TEST_F(CrashReporterTest, FailedRestartTellsTheUser)
{
    CFixedConsent consent({false, "", true});
    TCrashReportResult result;
    std::string sError;
    ASSERT_TRUE(CCrashReporter(Settings("http://127.0.0.1:1"), consent)
                    .Run(m_sRecordPath, {m_folder / "no-such-client"}, result, sError));
    EXPECT_FALSE(result.bRestarted);
    // A program that does not exist is reported with the Windows name and number of that error,
    // also on this platform.
    EXPECT_EQ("Unable to restart the voip application due to error ERROR_FILE_NOT_FOUND (2)\r\n"
              "Please restart it manually.",
        result.sRestartError);
}

// A record that does not parse makes Run return false before it asks the user, and the file stays
// for a later look.
TEST_F(CrashReporterTest, UnreadableRecordIsKept)
{
    std::string sError;
    ASSERT_TRUE(Platform::SaveFileAtomically(m_sRecordPath, "not a record", sError));
    CFixedConsent consent({true, "", true});
    TCrashReportResult result;
    EXPECT_FALSE(CCrashReporter(Settings("http://127.0.0.1:1"), consent)
                     .Run(m_sRecordPath, {"/opt/zd/client"}, result, sError));
    EXPECT_EQ(0, access(m_sRecordPath.c_str(), F_OK));
    EXPECT_TRUE(consent.m_sAskedFor.empty());
}

} // namespace
} // namespace Zeq::Ng
