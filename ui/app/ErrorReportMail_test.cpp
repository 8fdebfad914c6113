// The error report's request path field by field, and its sending over
// HTTPS to a loopback server: only with consent, giving up on a stall, and
// reached by the kernel's reports once installed.
#include "ui/app/ErrorReportMail.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/TestFolder.h"
#include "platform/tls/TestCertificates.h"
#include "platform/web/TestTlsLayer.h"

namespace Zeq::Ng {
namespace {

// Every optional part is switched on and both user names are set, so a case starts from the full
// set and takes away what it wants to see missing.
TErrorReportFacts FullFacts()
{
    TErrorReportFacts facts;
    facts.sComputerAddress = "192.0.2.7";
    facts.sComputerName = "desk";
    facts.sLocalTime = "Tue 15 Dec 2026 10:11:12";
    facts.iHeartbeatMs = 10000;
    facts.bVersion = true;
    facts.sProductVersion = "1.02 build 003";
    facts.iMajor = 1;
    facts.iMinor = 2;
    facts.iBuild = 3;
    facts.bOsVersion = true;
    facts.iOsMajor = 6;
    facts.iOsMinor = 1;
    facts.iOsPatch = 12;
    facts.bUpTime = true;
    // Comes to 273906 seconds, which the path must show as "3 days 04:05:06"; each unit has a
    // different value, so swapped units would show.
    facts.iUpTimeSeconds = 3 * 86400 + 4 * 3600 + 5 * 60 + 6;
    facts.sAccountUser = "alice";
    facts.sLastUser = "bob";
    facts.sProduct = "ZeriDarevo";
    facts.sDomain = "zeridarevo.example";
    facts.sClientStart = "2026-12-15 09:00:00";
    facts.iSecondsSinceStart = 3661;
    facts.bLoggedOn = true;
    facts.sConnectionMethod = "UDP";
    // The two fractions fall on either side of a half: 8191.6 must come out as 8192 and 1024.2 as
    // 1024, which neither cutting off nor rounding up would give for both.
    facts.dTotalVirtualMiB = 8191.6;
    facts.dAvailableVirtualMiB = 1024.2;
    return facts;
}

// Each set of facts is a copy of the one before with more taken away, so the difference between
// two expected paths comes from the facts removed and the report's own fields.
TEST(ErrorReportPath, FieldsComeInTheirOrderEncodedAndOnlyWhenTheyApply)
{
    const TErrorReportFacts full = FullFacts();
    TErrorReportFacts bare = full;
    // The version numbers and texts stay filled in; the flags alone must drop PV, MAJORV, MINORV,
    // BUILDV, OS and UT from the path.
    bare.bVersion = false;
    bare.bOsVersion = false;
    bare.bUpTime = false;
    // With the account user gone, "bob" must appear as PVUN; in the full case VUN=alice keeps him
    // out.
    bare.sAccountUser.clear();
    // Logged off, the path loses CM although the connection method is still set.
    bare.bLoggedOn = false;
    TErrorReportFacts nobody = bare;
    nobody.sLastUser.clear();
    // In a report's initializer the third value is the address, sent as ADR only when not empty,
    // the fourth the subject and the fifth the text, which has no place in the path.
    const struct
    {
        const char* pszCase;
        TErrorReport report;
        TErrorReportFacts facts;
        const char* pszPath;
    } cases[] = {
        {"all", {false, false, "sip:x", "Crash & burn", "t"}, full,
            "MailTextV2.aspx?subject=Crash%20%26%20burn&ip=192.0.2.7&user=&cp=desk"
            "&time=Tue%2015%20Dec%202026%2010%3A11%3A12&HB=10000&ADR=sip%3Ax&PV=1.02%20build%20003&MAJORV=1"
            "&MINORV=2&BUILDV=3&OS=0_6.1.12&UT=3%20days%2004%3A05%3A06&VUN=alice&PRODUCT=ZeriDarevo"
            "&DOMAIN=zeridarevo.example&CST=2026-12-15%2009%3A00%3A00&CUT=0%20days%2001%3A01%3A01&CM=UDP"
            "&TVM=8192&AVM=1024"},
        {"last user, logged off", {false, false, "", "s", "t"}, bare,
            "MailTextV2.aspx?subject=s&ip=192.0.2.7&user=&cp=desk&time=Tue%2015%20Dec%202026%2010%3A11%3A12"
            "&HB=10000&PVUN=bob&PRODUCT=ZeriDarevo&DOMAIN=zeridarevo.example&CST=2026-12-15%2009%3A00%3A00"
            "&CUT=0%20days%2001%3A01%3A01&TVM=8192&AVM=1024"},
        {"no user at all", {false, false, "", "s", "t"}, nobody,
            "MailTextV2.aspx?subject=s&ip=192.0.2.7&user=&cp=desk&time=Tue%2015%20Dec%202026%2010%3A11%3A12"
            "&HB=10000&PRODUCT=ZeriDarevo&DOMAIN=zeridarevo.example&CST=2026-12-15%2009%3A00%3A00"
            "&CUT=0%20days%2001%3A01%3A01&TVM=8192&AVM=1024"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatErrorReportPath(c.report, c.facts), c.pszPath) << c.pszCase;
}

// The cases sit on the edges: 86399 is the last second before a day is counted, 90061 carries one
// of each unit, and a negative time counts as zero. The word stays "days" for one day too.
TEST(ErrorReportPath, DaysAndTime)
{
    const struct
    {
        int64_t iSeconds;
        const char* pszText;
    } cases[] = {
        {0, "0 days 00:00:00"},
        {59, "0 days 00:00:59"},
        {86399, "0 days 23:59:59"},
        {86400 + 3600 + 60 + 1, "1 days 01:01:01"},
        {400LL * 86400, "400 days 00:00:00"},
        {-5, "0 days 00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDaysAndTime(c.iSeconds), c.pszText) << c.iSeconds;
}

class ErrorReportMailTest : public ::testing::Test
{
protected:
    // The authority writes into the folder, so m_folder must stay declared before m_authority:
    // members are built in that order and destroyed in reverse.
    ErrorReportMailTest()
        : m_authority(m_folder.Path())
    {
        // The certificate must name the address the test servers listen on, because the sender
        // checks it; "web" is the stem of the files the tests load.
        m_authority.Issue("web", "127.0.0.13");
    }

    // The consent callback reads m_bConsent through this when it is asked, so a test can change
    // the answer after the sender is made. The sender must not outlive the fixture.
    std::unique_ptr<CErrorReportMail> MakeMail(const Platform::Testing::CTestHttpServer& server, uint32_t uiStall = 10)
    {
        TErrorReportMailSettings settings;
        settings.sHostUrl = "https://" + server.GetHost();
        settings.sCaFile = m_authority.CaFile();
        settings.uiStallSeconds = uiStall;
        return std::make_unique<CErrorReportMail>(
            settings, [this] { return m_bConsent; }, [] { return FullFacts(); });
    }

    Platform::CTestFolder m_folder;
    Platform::Tls::Test::CTestAuthority m_authority;
    bool m_bConsent = true;
};

TEST_F(ErrorReportMailTest, AReportIsPostedOnlyWithConsent)
{
    Platform::Testing::CTestTlsLayer tls(m_authority.Path("web.crt"), m_authority.Path("web.key"));
    Platform::Testing::CTestHttpServer server("127.0.0.13", &tls);
    // An error status must not lead to a second try: the test later expects exactly one request.
    server.SetAnswer(404, "gone\r\n");
    auto pMail = MakeMail(server);
    m_bConsent = false;
    pMail->Send({true, true, "", "no", "quiet"});
    // Without this wait an empty request list could just mean that a worker had not got there yet,
    // and the change of m_bConsent below could meet a worker still running.
    pMail->WaitForReports();
    EXPECT_TRUE(server.GetRequests().empty());

    m_bConsent = true;
    pMail->Send({true, true, "", "Unable to create testmutex", "Error:5"});
    pMail->WaitForReports();
    const auto requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 1u);
    // Both flags and the text differ from the report that was sent, so the comparison holds only
    // if the path depends on none of them.
    const TErrorReport expected {false, false, "", "Unable to create testmutex", ""};
    EXPECT_EQ(requests[0].sLine, "POST /" + FormatErrorReportPath(expected, FullFacts()) + " HTTP/1.1");
    // The second flag of the report adds the trace and log sections, both empty here; a report
    // without it has its bare text as the body.
    EXPECT_EQ(requests[0].sBody, "Error:5\r\n\r\nTrace:\r\n\r\n\r\nLog:\r\n");
    EXPECT_NE(requests[0].sHeaders.find("User-Agent: Zeridarevo message\r\n"), std::string::npos);
}

TEST_F(ErrorReportMailTest, AStalledServerEndsTheReport)
{
    Platform::Testing::CTestTlsLayer tls(m_authority.Path("web.crt"), m_authority.Path("web.key"));
    Platform::Testing::CTestHttpServer server("127.0.0.13", &tls);
    // The header promises 100 bytes and none follow, so the request can end only through the stall
    // limit.
    server.SetRawAnswer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", "");
    auto pMail = MakeMail(server, 1);
    const auto start = std::chrono::steady_clock::now();
    pMail->Send({false, false, "", "s", "t"});
    pMail->WaitForReports();
    // Eight seconds leave room for a slow machine over the limit of one second, yet stay below the
    // default of ten, so a sender that ignored the setting would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_EQ(server.GetRequests().size(), 1u);
}

// The names of this process's threads as the system keeps them.
std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    // Linux keeps one directory per thread here, with the thread's name in its comm file.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string sName;
        // A thread may end between the listing and the read; its file then gives no line and the
        // name is left out.
        if (std::getline(comm, sName))
            names.push_back(sName);
    }
    return names;
}

// The worker starts through the platform layer, which gives it its name
// and the signal stack a crash record needs.
TEST_F(ErrorReportMailTest, AnAsynchronousReportRunsOnANamedThreadOfOurs)
{
    Platform::Testing::CTestTlsLayer tls(m_authority.Path("web.crt"), m_authority.Path("web.key"));
    Platform::Testing::CTestHttpServer server("127.0.0.13", &tls);
    // The header goes out at once and the four bytes of "ok\r\n" only with SendRest, which keeps
    // the worker alive while its name is looked up.
    server.SetRawAnswer("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n", "ok\r\n");
    auto pMail = MakeMail(server);
    pMail->Send({true, false, "", "s", "t"});
    // The server holds its answer back: the worker waits on it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The deadline turns a request that never comes into a failed assertion below instead of an
    // endless loop.
    while (server.GetRequests().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server.GetRequests().size(), 1u);
    const std::vector<std::string> names = ThreadNames();
    // Linux cuts thread names to 15 characters; this one has 12 and so can be compared whole.
    EXPECT_NE(std::find(names.begin(), names.end(), "Error report"), names.end());
    // Without the rest of the answer the wait below would last until the stall limit.
    server.SendRest();
    pMail->WaitForReports();
}

// A report its caller would wait for still goes out on a worker, facts and
// all: the caller may hold the framework lock, and the answer never comes.
TEST_F(ErrorReportMailTest, EveryReportLeavesItsCallersThread)
{
    Platform::Testing::CTestTlsLayer tls(m_authority.Path("web.crt"), m_authority.Path("web.key"));
    Platform::Testing::CTestHttpServer server("127.0.0.13", &tls);
    server.SetRawAnswer("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n", "ok\r\n");
    TErrorReportMailSettings settings;
    settings.sHostUrl = "https://" + server.GetHost();
    settings.sCaFile = m_authority.CaFile();
    // Two workers may gather their facts at the same moment. The mutex and the list are declared
    // before the sender, whose destructor waits for the workers that use them.
    std::mutex mutex;
    std::vector<std::thread::id> factThreads;
    CErrorReportMail mail(settings, [] { return true; }, [&] {
        std::lock_guard lock(mutex);
        factThreads.push_back(std::this_thread::get_id());
        return FullFacts();
    });
    // Both values of the flag are tried, since a report marked as not asynchronous must leave the
    // caller's thread as well.
    for (const bool bAsync : {false, true})
        mail.Send({bAsync, false, "", "s", "t"});
    // The answer is held until both calls returned.
    server.SendRest();
    // Once the workers are joined, the list can be read without the mutex.
    mail.WaitForReports();
    EXPECT_EQ(server.GetRequests().size(), 2u);
    ASSERT_EQ(factThreads.size(), 2u);
    // The ids are compared only with the test's own thread, not with each other, because the id of
    // an ended thread may be given out again.
    for (const std::thread::id id : factThreads)
        EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(ErrorReportMailTest, KernelReportsReachTheServerThroughTheInstalledSink)
{
    Platform::Testing::CTestTlsLayer tls(m_authority.Path("web.crt"), m_authority.Path("web.key"));
    Platform::Testing::CTestHttpServer server("127.0.0.13", &tls);
    server.SetAnswer(200, "ok\r\n");
    auto pMail = MakeMail(server);
    // The sink is passed as a bare pointer and pMail keeps the ownership, so it must be taken out
    // again before pMail is destroyed.
    SetErrorReportSink(pMail.get());
    SendErrorReport(true, false, "", "Server timeout", "after %d s", 30);
    SetErrorReportSink(nullptr);
    // Taking out the sink does not recall the report already handed over; its worker still has to
    // be waited for.
    pMail->WaitForReports();
    const auto requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 1u);
    // rfind with position 0 can match only at the start, so this checks the beginning of the line
    // and leaves out the facts that follow.
    EXPECT_EQ(requests[0].sLine.rfind("POST /MailTextV2.aspx?subject=Server%20timeout&", 0), 0u) << requests[0].sLine;
    EXPECT_EQ(requests[0].sBody, "after 30 s");
}

} // namespace
} // namespace Zeq::Ng
