/*
 * Drives the checker without a network: a fake requester keeps the callback and cookie of the last
 * request, and Reply feeds lines back through them in the same call. The fake host and kernel
 * supply fixed values, while the files compared are real ones in a temporary folder. CRecorder
 * turns callbacks into texts, so a whole exchange is compared as one list. A request must be
 * started before Reply is used, as the fake has no callback until then. The program's own version
 * is not faked, so the expected URLs depend on the version the test program reports.
 */
#include "client/kernel/web/VersionChecker.h"

#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "util/LabelSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace Zeq::Ng::VersionChecker {
namespace {

class CFakeRequester : public IWebTextRequester
{
public:
    bool RequestText(const std::string& sUrl, IWebRequestVtpWrapperText* pCallback, void* pContext,
        uint32_t& uiRequest) override
    {
        // A refused request leaves the remembered callback and the caller's number untouched.
        if (!bStarts)
            return false;
        sLastUrl = sUrl;
        pLastCallback = pCallback;
        pLastContext = pContext;
        uiRequest = ++uiLastRequest;
        return true;
    }
    // Only notes the number. Reply can still feed a cancelled request, which lets the tests show
    // that the checker itself drops late lines.
    void Cancel(uint32_t uiRequest) override { cancelled.push_back(uiRequest); }

    // Feeds the reply of the last request, line by line, then its end.
    void Reply(const std::vector<std::string>& lines, bool bComplete = true)
    {
        for (const std::string& sLine : lines)
            pLastCallback->OnReplyLine(pLastContext, uiLastRequest, sLine);
        // Passing false leaves the request open after its lines.
        if (bComplete)
            pLastCallback->OnRequestComplete(pLastContext, uiLastRequest);
    }

    bool bStarts = true;
    std::string sLastUrl;
    IWebRequestVtpWrapperText* pLastCallback = nullptr;
    void* pLastContext = nullptr;
    uint32_t uiLastRequest = 0;
    std::vector<uint32_t> cancelled;
};

class CFakeHost : public IVersionCheckHost
{
public:
    int GetRequestVersion() override { return iRequestVersion; }
    std::string GetComputerAddress() override { return "192.0.2.7"; }
    std::string GetMacAddress() override { return "0011AABBCCDD"; }
    bool GetUpTime(TTimeSpan& span) override
    {
        // Filled even when the result is false, so up time in the URL would show that the result
        // had been ignored.
        span = {3, 4, 5, 6};
        return bUpTime;
    }
    std::string GetExecutableFolder() override { return sFolder; }
    bool ReadLanguageVersion(const std::string& sPath, int& iVersion) override
    {
        // The map is keyed by the bare name, so the temporary folder's path is stripped first.
        const auto found = languageVersions.find(sPath.substr(sPath.rfind('/') + 1));
        if (found == languageVersions.end())
            return false;
        iVersion = found->second;
        return true;
    }

    int iRequestVersion = 4;
    bool bUpTime = true;
    std::string sFolder;
    std::map<std::string, int> languageVersions;
};

// Only bLoggedOn varies between tests; it decides whether the URL ends with the CM part.
class CKernel : public IWebKernelState
{
public:
    bool IsVtpUp() override { return false; }
    bool IsLoggedOn() override { return bLoggedOn; }
    // The real name function turns this 0 into the "UDP" that the URL test expects.
    uint32_t GetConnectionMethod() override { return 0; }
    std::string GetUserName() override { return {}; }
    bool bLoggedOn = true;
};

// Every callback as a text; files as "file:<obsolete>|<name>|<local>|<new>".
class CRecorder : public IVersionCheckerCheck, public IVersionCheckerFiles
{
public:
    // Each of the two interfaces brings its own IVersionChecker base; this one override serves
    // both, so a failed check and a failed list look alike.
    void OnVersionCheckFailed(void*, uint32_t, const std::string& sError) override { calls.push_back("failed:" + sError); }
    void OnNewVersionAvailable(void*, uint32_t) override { calls.push_back("new version"); }
    void OnVersionUpToDate(void*, uint32_t) override { calls.push_back("up to date"); }
    void OnDirectory(void*, uint32_t, const std::string& sFolder) override { calls.push_back("folder:" + sFolder); }
    void OnFile(void*, uint32_t, const CNewFile& file) override
    {
        calls.push_back("file:" + std::to_string(file.iObsolete) + "|" + file.sName + "|" + file.sLocalVersion + "|"
            + file.sNewVersion);
        // Kept apart from the texts, because the temporary folder differs from run to run.
        paths.push_back(file.sLocalPath);
    }
    void OnFilesComplete(void*, uint32_t) override { calls.push_back("complete"); }
    std::vector<std::string> calls;
    std::vector<std::string> paths;
};

// Each test gets a new folder, fakes and checker, so request numbers start at 1 and no open
// request carries over.
class VersionCheckerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The checker appends names directly to this folder, so the slash must be there.
        m_host.sFolder = m_folder.Path() + "/";
        m_checker.SetKernelState(&m_kernel);
    }
    void Write(const std::string& sName, const std::string& sContent)
    {
        std::string sError;
        Platform::CAtomicFileWriter writer;
        // A failed ASSERT leaves only this helper; the test that called it carries on.
        ASSERT_TRUE(writer.Open(m_host.sFolder + sName, sError) && writer.Write(sContent, sError)
            && writer.Commit(sError))
            << sError;
    }
    // A file whose version block says 3.2 build 7.
    void PlaceVersionedFile(const std::string& sName)
    {
        std::filesystem::copy_file(ZD_WEB_VERSION_FIXTURE, m_host.sFolder + sName);
    }
    // Runs one whole check and returns its callbacks. The recorder is local, so the request must
    // be over before the function returns; Reply sends the end after the lines and sees to that.
    std::vector<std::string> RunCheck(const std::vector<std::string>& lines)
    {
        CRecorder recorder;
        uint32_t uiHandle = 0;
        // EXPECT rather than ASSERT, since a failed ASSERT needs a function that returns void.
        EXPECT_TRUE(m_checker.Check(vcirAutomaticCycle, "alice", &recorder, &recorder, uiHandle));
        m_requester.Reply(lines);
        return recorder.calls;
    }

    Platform::CTestFolder m_folder;
    CFakeRequester m_requester;
    CFakeHost m_host;
    CKernel m_kernel;
    // Declared last, so it is destroyed first: its destructor may still cancel requests through
    // m_requester.
    CVersionChecker m_checker {m_requester, m_host};
};

TEST_F(VersionCheckerTest, RequestUrlCarriesItsPartsInOrder)
{
    const std::string sBase = GetClientUrl() + "/latestversion.aspx?requestversion=4&ip=192.0.2.7&mac=0011AABBCCDD";
    // The up time is the fake host's {3, 4, 5, 6} after encoding. No special build appears, so the
    // test program must not have one.
    const std::string sTail = "&MAJORV=2&MINORV=1&BUILDV=40&UT=3%20days%2004%3A05%3A06";
    struct TCase
    {
        EVersionCheckReason eReason;
        const char* pszUser;
        bool bLoggedOn;
        std::string sUrl;
    };
    const TCase cases[] = {
        {vcirAutomaticCycle, "alice", true, sBase + "&ir=1&username=alice" + sTail + "&CM=UDP"},
        {vcirManualCalled, "alice", true, sBase + "&manual=yes&ir=2&username=alice" + sTail + "&CM=UDP"},
        {vcirBaloonClicked, "", false, sBase + "&baloonclicked=yes&ir=3" + sTail},
        {vcirWrongVersion, "", false, sBase + "&ir=4" + sTail},
        // The name cannot add parameters of its own.
        {vcirWrongVersion, "a&ir=9 b", false, sBase + "&ir=4&username=a%26ir%3D9%20b" + sTail},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sUrl);
        // The URL reads the logged-on state at the moment it is built, so this is set before each
        // call.
        m_kernel.bLoggedOn = c.bLoggedOn;
        EXPECT_EQ(m_checker.BuildRequestUrl(c.eReason, c.pszUser), c.sUrl);
    }
    m_host.iRequestVersion = 7;
    // With no up time and nobody logged on, the UT and CM parts disappear entirely instead of
    // staying empty.
    m_host.bUpTime = false;
    m_kernel.bLoggedOn = false;
    EXPECT_EQ(m_checker.BuildRequestUrl(vcirWrongVersion, ""),
        GetClientUrl() + "/latestversion.aspx?requestversion=7&ip=192.0.2.7&mac=0011AABBCCDD&ir=4"
                         "&MAJORV=2&MINORV=1&BUILDV=40");

    // The request goes out with that URL.
    CRecorder recorder;
    uint32_t uiHandle = 0;
    ASSERT_TRUE(m_checker.Check(vcirWrongVersion, "", &recorder, &recorder, uiHandle));
    // The URL can be built a second time and compared because the fakes return the same values on
    // each call.
    EXPECT_EQ(m_requester.sLastUrl, m_checker.BuildRequestUrl(vcirWrongVersion, ""));
    EXPECT_NE(uiHandle, 0u);
    m_checker.Cancel(uiHandle);
    // What reaches the requester is the number it gave out in RequestText, kept in the record for
    // this purpose.
    EXPECT_EQ(m_requester.cancelled, std::vector<uint32_t> {m_requester.uiLastRequest});
}

TEST_F(VersionCheckerTest, ReplyLinesAgainstTheProgramFolder)
{
    // The files are placed once for all cases, which works because the checker never changes them.
    PlaceVersionedFile("core.so");
    // Exists but has no version to read, so even a required 9.9 leaves it unreported.
    Write("plain.txt", "no version here");
    Write("gone.txt", "x");
    // The language files can be empty: only their existence is read from disk, and their versions
    // come from the map below.
    Write("en.lang", "");
    Write("de.lang", "");
    Write("fr.lang", "");
    m_host.languageVersions = {{"en.lang", 11}, {"de.lang", 12}, {"fr.lang", 11}};
    struct TCase
    {
        const char* pszLine;
        // The file list's calls; a check reports a new version exactly when there are any.
        std::vector<std::string> files;
    };
    // Each line is a reply of its own. "3.1 build 99" shows that a lower minor number outweighs a
    // higher build, and "99999999999" does not fit an int. "CORE.SO" is a new file because the
    // test expects a file system that tells upper from lower case.
    const TCase cases[] = {
        {"core.so=3.2 build 8", {"file:0|core.so|3.02 build 007|3.02 build 008"}},
        {"core.so=3.2.7.1", {"file:0|core.so|3.02 build 007|3.2.7.1"}},
        {"core.so=3.2 build 7", {}},
        {"core.so=3.1 build 99", {}},
        {"core.so=not a version", {}},
        {"plain.txt=9.9 build 9", {}},
        {"new.dll=1.0 build 1", {"file:0|new.dll|-|new file"}},
        {"DELETE=gone.txt", {"file:1|gone.txt|-|obsolete"}},
        {"DELETEME=gone.txt", {"file:1|gone.txt|-|obsolete"}},
        {"DELETE=missing.txt", {}},
        {"en.lang=12", {"file:0|en.lang|11|12"}},
        {"de.lang=12", {}},
        {"fr.lang=1a", {}},
        {"fr.lang=99999999999", {}},
        {"CORE.SO=1.0 build 1", {"file:0|CORE.SO|-|new file"}},
        {"core.so=3.3 build 1=x", {}},
        {"no equals sign", {}},
        // Names that would leave the folder are not looked at.
        {"../core.so=9.9 build 9", {}},
        {"sub/new.dll=1.0 build 1", {}},
        {"DELETE=/etc/hostname", {}},
        {"DELETE=..", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszLine);
        CRecorder recorder;
        uint32_t uiHandle = 0;
        ASSERT_TRUE(m_checker.Check2(vcirManualCalled, "alice", &recorder, &recorder, uiHandle));
        m_requester.Reply({c.pszLine});
        std::vector<std::string> expected = c.files;
        // The completion follows whether or not the line was usable, so a skipped line never ends
        // a list.
        expected.push_back("complete");
        EXPECT_EQ(recorder.calls, expected);
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // path begins with the folder.
        for (const std::string& sPath : recorder.paths)
            EXPECT_EQ(sPath.rfind(m_host.sFolder, 0), 0u);
        // The same line goes to a plain check, which must agree: any reported file means a new
        // version, none means up to date.
        EXPECT_EQ(RunCheck({c.pszLine}),
            std::vector<std::string> {c.files.empty() ? "up to date" : "new version"});
    }
    // The DELETE cases reported this file several times, yet it is still there.
    EXPECT_TRUE(std::filesystem::exists(m_host.sFolder + "gone.txt"));
}

TEST_F(VersionCheckerTest, EachRequestEndsWithOneFinalCallback)
{
    Write("gone.txt", "x");
    const std::string sNotAvailable = "failed:The server seems not to be available";
    // A check ends at the first out-of-date file; its request is cancelled.
    EXPECT_EQ(RunCheck({"DIRECTORY=Sounds", "new.dll=1.0 build 1", "DELETE=gone.txt"}),
        std::vector<std::string> {"new version"});
    // The folder line had no effect on the check, and the DELETE line after the cancel found no
    // record, so a single callback was recorded.
    EXPECT_EQ(m_requester.cancelled.back(), m_requester.uiLastRequest);
    // An error page ends either kind at once; what a list reported stays.
    for (const char* pszLine : {"<html>", "a=b;", "x?y", "{", "see http://example.test", "a&b"}) {
        SCOPED_TRACE(pszLine);
        // The second line would report a new version if the request were still alive, and the end
        // that Reply sends would add another callback.
        EXPECT_EQ(RunCheck({pszLine, "new.dll=1.0 build 1"}), std::vector<std::string> {sNotAvailable});
        EXPECT_EQ(m_requester.cancelled.back(), m_requester.uiLastRequest);
    }
    CRecorder list;
    uint32_t uiHandle = 0;
    ASSERT_TRUE(m_checker.Check2(vcirManualCalled, "", &list, &list, uiHandle));
    // Two lines are reported before "<body>" ends the list; the last line and the completion are
    // then dropped.
    m_requester.Reply({"DIRECTORY=Sounds", "DELETE=gone.txt", "<body>", "new.dll=1.0 build 1"});
    EXPECT_EQ(list.calls, (std::vector<std::string> {"folder:Sounds", "file:1|gone.txt|-|obsolete", sNotAvailable}));

    // The web request's failure comes through with its text.
    CRecorder failed;
    ASSERT_TRUE(m_checker.Check(vcirAutomaticCycle, "", &failed, &failed, uiHandle));
    // Reply has no way to fail a request, so the callback is called directly.
    m_requester.pLastCallback->OnRequestFailed(m_requester.pLastContext, m_requester.uiLastRequest, "Timeout");
    // A reply after the failure must add nothing, as the handle has already ended.
    m_requester.Reply({"new.dll=1.0 build 1"});
    EXPECT_EQ(failed.calls, std::vector<std::string> {"failed:Timeout"});

    // Cancelled: nothing more.
    CRecorder cancelled;
    ASSERT_TRUE(m_checker.Check2(vcirAutomaticCycle, "", &cancelled, &cancelled, uiHandle));
    m_checker.Cancel(uiHandle);
    // The fake still holds the old callback and cookie, so this stands for a reply that was on its
    // way when the cancel came.
    m_requester.Reply({"new.dll=1.0 build 1"});
    EXPECT_TRUE(cancelled.calls.empty());

    // Refused: false and nothing.
    m_requester.bStarts = false;
    CRecorder refused;
    // The record filed before the attempt is taken out again, and the caller learns of the refusal
    // from the result alone.
    EXPECT_FALSE(m_checker.Check(vcirAutomaticCycle, "", &refused, &refused, uiHandle));
    EXPECT_TRUE(refused.calls.empty());
}

TEST(VersionCheckerNamesTest, ReasonNames)
{
    EXPECT_STREQ(VersionCheckReasonName(vcirAutomaticCycle), "vcirAutomaticCycle");
    EXPECT_STREQ(VersionCheckReasonName(vcirManualCalled), "vcirManualCalled");
    EXPECT_STREQ(VersionCheckReasonName(vcirBaloonClicked), "vcirBaloonClicked");
    EXPECT_STREQ(VersionCheckReasonName(vcirWrongVersion), "vcirWrongVersion");
    // 0 and 5 lie just outside the named values 1 to 4. The enum has a fixed underlying type, so
    // these casts are well defined.
    EXPECT_STREQ(VersionCheckReasonName(EVersionCheckReason(0)), "Unknown");
    EXPECT_STREQ(VersionCheckReasonName(EVersionCheckReason(5)), "Unknown");
}

} // namespace
} // namespace Zeq::Ng::VersionChecker
