/*
 * Runs the web-request engine against a local test server and compares the exact sequence of
 * callbacks. A recorder turns callbacks into short strings and marks the final ones, and the
 * fixture supplies the lock, the session, the server and a folder for downloads. Most cases set
 * the server's answer, start a request, wait for the final call and then for the table to empty,
 * so that late extra calls or leftover files would show. The last test builds its own session,
 * because it needs a Stop that fails.
 */
#include "client/kernel/web/WebRequestSession.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

#include "client/kernel/web/WebCallLogTesting.h"
#include "platform/TestFolder.h"
#include "platform/tls/TestCertificates.h"
#include "platform/web/LineSplitter.h"
#include "platform/web/TestHttpServer.h"
#include "platform/web/TestTlsLayer.h"

namespace Zeq {
namespace {

using namespace std::chrono_literals;
using Platform::Testing::CTestHttpServer;

// Implements all four result interfaces, so one object serves each kind of request. The second
// argument of Add marks a final call, which WaitFinal waits for and Finals counts. The single
// OnProgress overrides that of the file and of the data interface, as their signatures are the
// same. User pointer and handle are ignored.
class CWebRequestSessionRecorder : public Ng::Testing::CWebCallLog,
                  public IWebRequestText,
                  public IWebRequestSize,
                  public IWebRequestFile,
                  public IWebRequestData
{
public:
    void OnRequestFailed(void*, uint32_t, const std::string& sMessage) override { Add("failed:" + sMessage, true); }
    void OnReplyLine(void*, uint32_t, const std::string& sLine) override { Add("line:" + sLine, false); }
    void OnRequestComplete(void*, uint32_t) override { Add("complete", true); }
    void OnSize(void*, uint32_t, uint64_t uiLength) override { Add("size:" + std::to_string(uiLength), true); }
    void OnFileComplete(void*, uint32_t, const std::string& sPath, uint64_t uiBytes) override
    {
        Add("file:" + sPath + ":" + std::to_string(uiBytes), true);
    }
    void OnProgress(void*, uint32_t, uint64_t uiSoFar, uint64_t uiLength) override
    {
        Add("progress:" + std::to_string(uiSoFar) + "/" + std::to_string(uiLength), false);
    }
    void OnDataBlock(void*, uint32_t, const char* pData, size_t uiLength) override
    {
        // The length is passed along because a block is raw bytes without a terminating zero.
        // OnDataBlock ends a whole-body request but not a chunked one, hence the flag.
        Add("block:" + std::string(pData, uiLength), m_bBlockIsFinal);
    }
    void OnDataComplete(void*, uint32_t, uint64_t uiTotal) override
    {
        Add("datacomplete:" + std::to_string(uiTotal), true);
    }

    // The calls once a final one came (or what came within the bound).
    // A whole-body data request ends with its one block.
    bool m_bBlockIsFinal = false;
};

enum class EKind { Text, Size, File, Data, Chunked };

// Gives each test a fresh session that is already initialised. m_lock is declared before m_session
// and therefore outlives it, as the engine keeps a bare pointer to the lock. TearDown stops the
// session before the server and the folder are destroyed.
class WebRequestSessionTest : public ::testing::Test
{
protected:
    void SetUp() override { m_session.Init(m_lock, nullptr); }
    void TearDown() override
    {
        // True means that no request was left running within 30 seconds, so a thread that hangs
        // fails the test that started it.
        EXPECT_TRUE(m_session.Stop(30000));
        EXPECT_EQ(m_session.GetLiveRequests(), 0u);
    }
    std::string Url(const std::string& sPath = "/a") { return "http://" + m_server.GetHost() + sPath; }
    // Starts a request of the given kind and returns its handle. A start that is refused fails the
    // test, so a bad URL has to show up later as a failure callback.
    uint32_t Start(EKind eKind, const std::string& sUrl, CWebRequestSessionRecorder& recorder)
    {
        uint32_t uiRequest = 0;
        bool bStarted = false;
        switch (eKind) {
        case EKind::Text:
            bStarted = m_session.StartRequest(sUrl, &recorder, this, uiRequest);
            break;
        case EKind::Size:
            bStarted = m_session.StartSizeRequest(sUrl, &recorder, this, uiRequest);
            break;
        case EKind::File:
            bStarted = m_session.StartFileRequest(sUrl, m_sTarget, &recorder, this, uiRequest);
            break;
        case EKind::Data:
            // Set before the start, since the block may arrive on the request's thread before
            // StartDataRequest returns.
            recorder.m_bBlockIsFinal = true;
            bStarted = m_session.StartDataRequest(sUrl, &recorder, this, uiRequest);
            break;
        case EKind::Chunked:
            // A piece size of 4 makes short bodies span several pieces: ten bytes come as 4, 4 and
            // 2.
            bStarted = m_session.StartChunkedDataRequest(sUrl, 4, &recorder, this, uiRequest);
            break;
        }
        EXPECT_TRUE(bStarted);
        return uiRequest;
    }
    // Everything the folder holds: a download leaves its target or nothing.
    std::vector<std::string> FolderFiles()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    Platform::CRecursiveMutex m_lock;
    CWebRequestSession m_session;
    CTestHttpServer m_server {"127.0.0.13"};
    Platform::CTestFolder m_folder;
    std::string m_sTarget = m_folder / "download.bin";
};

// Tries both edges of the accepted range, 200 and 299, their outer neighbours 199 and 300, and a
// common error.
TEST_F(WebRequestSessionTest, OnlyTwoHundredStatusesAreAccepted)
{
    struct TCase
    {
        uint32_t uiStatus;
        std::vector<std::string> calls;
    };
    const TCase cases[] = {
        {200, {"line:ok", "complete"}},
        {299, {"line:ok", "complete"}},
        {199, {"failed:Http result is not ok (result: 199)"}},
        {300, {"failed:Http result is not ok (result: 300)"}},
        {404, {"failed:Http result is not ok (result: 404)"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.uiStatus);
        // The announced length of 4 covers "ok" and its line end. Refused statuses carry the same
        // body, yet no line of it may be reported.
        m_server.SetRawAnswer("HTTP/1.1 " + std::to_string(c.uiStatus) + " X\r\nContent-Length: 4\r\n\r\nok\r\n");
        CWebRequestSessionRecorder recorder;
        Start(EKind::Text, Url(), recorder);
        EXPECT_EQ(recorder.WaitFinal(), c.calls);
        // The recorder goes out of scope at the end of the pass, so the request has to be gone by
        // then. Counting the finals afterwards also catches a second one.
        EXPECT_TRUE(m_session.WaitIdle(30000));
        EXPECT_EQ(recorder.Finals(), 1u);
    }
}

// Sends the same ten bytes in two ways that announce no length: ended by closing the connection,
// and in chunked transfer coding.
TEST_F(WebRequestSessionTest, AnswersWithoutALengthServeOnlyDataRequests)
{
    const std::string sNoLength = "HTTP/1.1 200 X\r\nConnection: close\r\n\r\nabcdefghij";
    // The transfer chunks hold 6 and 4 bytes, which differs on purpose from the piece size of 4,
    // so the expected blocks show that pieces are cut anew from the joined body.
    const std::string sChunked
        = "HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n4\r\nghij\r\n0\r\n\r\n";
    // 12150 is the value of ERROR_HTTP_HEADER_NOT_FOUND, which OnHead puts into the message.
    const std::string sNoLengthFailure = "failed:Unable to get the length of the requested data (error: 12150)";
    struct TCase
    {
        EKind eKind;
        std::vector<std::string> calls;
    };
    // The chunked progress shows 0 as the length because none was announced. The whole-body
    // request tells no progress, since ten bytes stay below one read size.
    const TCase cases[] = {
        {EKind::Text, {sNoLengthFailure}},
        {EKind::Size, {sNoLengthFailure}},
        {EKind::File, {sNoLengthFailure}},
        {EKind::Data, {"block:abcdefghij"}},
        {EKind::Chunked,
            {"block:abcd", "progress:4/0", "block:efgh", "progress:8/0", "block:ij", "progress:10/0",
                "datacomplete:10"}},
    };
    for (const std::string& sAnswer : {sNoLength, sChunked}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(sAnswer + " kind " + std::to_string(static_cast<int>(c.eKind)));
            m_server.SetRawAnswer(sAnswer);
            CWebRequestSessionRecorder recorder;
            Start(c.eKind, Url(), recorder);
            EXPECT_EQ(recorder.WaitFinal(), c.calls);
            EXPECT_TRUE(m_session.WaitIdle(30000));
            // OnHead refuses the file request before OpenTempFile runs, so not even a temporary
            // file appears.
            EXPECT_TRUE(FolderFiles().empty());
        }
    }
}

// Covers the kinds that compare the bytes received with the announced length when the stream has
// ended.
TEST_F(WebRequestSessionTest, ABodyShorterThanItsLengthFailsAndLeavesNoFile)
{
    // Announces 10 bytes, sends 3 and closes the connection.
    m_server.SetRawAnswer("HTTP/1.1 200 X\r\nContent-Length: 10\r\nConnection: close\r\n\r\nabc");
    struct TCase
    {
        EKind eKind;
        std::string sFailure;
    };
    const TCase cases[] = {
        {EKind::File, "failed:Only 3 of 10 bytes where read"},
        {EKind::Chunked, "failed:Not all data could be read (3 read of 10)"},
        {EKind::Data, "failed:Not all data could be read (3 read of 10)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sFailure);
        CWebRequestSessionRecorder recorder;
        Start(c.eKind, Url(), recorder);
        // Only the last call is compared, because the file and the chunked request first report
        // the 3 bytes they got, as progress 3/10 and for the chunked one also as a block.
        EXPECT_EQ(recorder.WaitFinal().back(), c.sFailure);
        EXPECT_TRUE(m_session.WaitIdle(30000));
        EXPECT_EQ(recorder.Finals(), 1u);
        // Looked at after WaitIdle, since the temporary file is removed after the failure
        // callback, while the thread is still in the table.
        EXPECT_TRUE(FolderFiles().empty());
    }
}

TEST_F(WebRequestSessionTest, ADownloadTakesItsNameOnlyWhenComplete)
{
    // More than one read size, so progress comes more than once.
    std::string sBody(250000, 'x');
    // Distinct first and last bytes let the comparison notice a body that is shifted or cut at
    // either end.
    sBody[0] = 'a';
    sBody.back() = 'z';
    m_server.SetAnswer(200, sBody);
    CWebRequestSessionRecorder recorder;
    Start(EKind::File, Url(), recorder);
    // 250000 bytes make two full writes of 102400 and a rest of 45200, hence progress at 102400,
    // 204800 and 250000.
    const std::vector<std::string> expected {"progress:102400/250000", "progress:204800/250000",
        "progress:250000/250000", "file:" + m_sTarget + ":250000"};
    EXPECT_EQ(recorder.WaitFinal(), expected);
    // The file can be read right after the final call, because FinishFile renames it before
    // calling OnFileComplete.
    std::ifstream file(m_sTarget, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(), sBody);
    EXPECT_TRUE(m_session.WaitIdle(30000));
    EXPECT_EQ(FolderFiles(), std::vector<std::string> {"download.bin"});
}

TEST_F(WebRequestSessionTest, LinesEndWithOrWithoutCarriageReturnAndTheLastNeedsNoEnd)
{
    // Both bodies hold the same four lines, one of them empty. "last" has no line end and is
    // handed over when the stream finishes.
    for (const std::string sBody : {"YES\r\nA=1\r\n\r\nlast", "YES\nA=1\n\nlast"}) {
        m_server.SetAnswer(200, sBody);
        CWebRequestSessionRecorder recorder;
        uint32_t uiRequest = Start(EKind::Text, Url(), recorder);
        (void)uiRequest;
        const std::vector<std::string> expected {"line:YES", "line:A=1", "line:", "line:last", "complete"};
        EXPECT_EQ(recorder.WaitFinal(), expected);
        EXPECT_TRUE(m_session.WaitIdle(30000));
    }
}

// Checks the cap on a single line at its exact edge, and the cap on the whole body with lines that
// are each short enough.
TEST_F(WebRequestSessionTest, ATextAnswerPastItsCapsFailsClearly)
{
    struct TCase
    {
        std::string sBody;
        std::vector<std::string> expected;
    };
    const std::string sLongestLine(Platform::kMaxTextLineBytes, 'x');
    std::string sManyLines;
    // Each line takes 524288 bytes with its end. Sixteen of them make exactly 8388608, which is
    // not yet past the cap, so the loop adds a seventeenth.
    while (sManyLines.size() <= Platform::kMaxTextBodyBytes)
        sManyLines += sLongestLine.substr(0, Platform::kMaxTextLineBytes / 2 - 1) + "\n";
    // The first body holds a line of exactly the longest length, which passes. The second adds one
    // byte to it and fails after "a" was delivered. The third breaks the body cap alone.
    const TCase cases[] = {
        {"a\n" + sLongestLine + "\nb", {"line:a", "line:" + sLongestLine, "line:b", "complete"}},
        {"a\n" + sLongestLine + "y", {"line:a", "failed:The answer has a line longer than 1048576 bytes"}},
        {sManyLines, {"failed:The answer is longer than 8388608 bytes"}},
    };
    for (const TCase& c : cases) {
        m_server.SetAnswer(200, c.sBody);
        CWebRequestSessionRecorder recorder;
        Start(EKind::Text, Url(), recorder);
        std::vector<std::string> calls = recorder.WaitFinal();
        // Whatever short lines came before the end.
        std::erase_if(calls, [&](const std::string& sCall) {
            // A single expected call singles out the third case, where the number of lines
            // delivered before the failure is not pinned down. The other two are compared in full.
            return c.expected.size() == 1 && sCall.starts_with("line:");
        });
        EXPECT_EQ(calls, c.expected);
        EXPECT_TRUE(m_session.WaitIdle(30000));
    }
}

TEST_F(WebRequestSessionTest, TheLineDelayComesBeforeEachLine)
{
    m_server.SetAnswer(200, "1\n2\n3\n");
    CWebRequestSessionRecorder recorder;
    // Taken before the request starts, so the measured time includes connecting and only a lower
    // bound can be checked.
    const auto start = std::chrono::steady_clock::now();
    {
        // Held while the delay is set, so no line can come before it.
        Platform::CRecursiveMutexGuard guard(m_lock);
        const uint32_t uiRequest = Start(EKind::Text, Url(), recorder);
        m_session.SetLineDelay(uiRequest, 40);
    }
    // Three lines and the completion make four calls. The completion goes straight through Deliver
    // and has no pause of its own.
    EXPECT_EQ(recorder.WaitFinal().size(), 4u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 120ms);
}

// Releases a request in the middle of its body. The server holds back the rest until told, so the
// request is certain to be live at that moment.
TEST_F(WebRequestSessionTest, AReleasedRequestCallsNothingMore)
{
    std::string sFirst, sRest;
    // The first 5 lines go into sFirst and the other 995 into sRest.
    for (int i = 0; i < 1000; ++i)
        (i < 5 ? sFirst : sRest) += "line " + std::to_string(i) + "\r\n";
    // The announced length covers both parts although only the first is sent now, so the request
    // keeps waiting for more.
    m_server.SetRawAnswer(
        "HTTP/1.1 200 X\r\nContent-Length: " + std::to_string(sFirst.size() + sRest.size()) + "\r\n\r\n" + sFirst,
        sRest);
    CWebRequestSessionRecorder recorder;
    const uint32_t uiRequest = Start(EKind::Text, Url(), recorder);
    // With five lines in, the head has been handled as well, so the status code below is already
    // set.
    ASSERT_TRUE(recorder.WaitCalls(5));
    EXPECT_EQ(m_session.GetUrl(uiRequest), Url());
    EXPECT_EQ(m_session.GetStatusCode(uiRequest), 200u);
    m_session.ReleaseRequest(uiRequest);
    // Read after ReleaseRequest has returned, when no callback can still be running, so the count
    // is settled.
    const size_t uiCallsAtRelease = recorder.Calls().size();
    m_server.SendRest();
    EXPECT_TRUE(m_session.WaitIdle(30000));
    EXPECT_EQ(m_session.GetLiveRequests(), 0u);
    EXPECT_EQ(recorder.Calls().size(), uiCallsAtRelease);
    // A released request ends without any final call, not even a failure.
    EXPECT_EQ(recorder.Finals(), 0u);
    // The thread has left the table, so the handle is unknown now and gives an empty URL.
    EXPECT_EQ(m_session.GetUrl(uiRequest), "");
}

TEST_F(WebRequestSessionTest, PostSendsAFormAndSizeRequestsReportOnlyTheLength)
{
    m_server.SetAnswer(200, "hello");
    CWebRequestSessionRecorder posted;
    // Set by hand, since this test calls StartDataRequest itself to reach the overload with a
    // form.
    posted.m_bBlockIsFinal = true;
    uint32_t uiRequest = 0;
    // The body holds %41 to show that the form is sent as given, neither decoded nor escaped
    // again.
    ASSERT_TRUE(m_session.StartDataRequest(Url("/form.aspx"), "a=1&b=%41", &posted, this, uiRequest));
    // The block is the sole call: five bytes do not reach a read size, so there is no progress.
    EXPECT_EQ(posted.WaitFinal(), std::vector<std::string> {"block:hello"});
    EXPECT_TRUE(m_session.WaitIdle(30000));
    const auto requests = m_server.GetRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].sLine, "POST /form.aspx HTTP/1.1");
    EXPECT_EQ(requests[0].sBody, "a=1&b=%41");
    EXPECT_NE(requests[0].sHeaders.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);

    CWebRequestSessionRecorder sized;
    Start(EKind::Size, Url(), sized);
    EXPECT_EQ(sized.WaitFinal(), std::vector<std::string> {"size:5"});
    EXPECT_TRUE(m_session.WaitIdle(30000));
    // A size request is an ordinary GET that stops after the head.
    EXPECT_EQ(m_server.GetRequestLines().back(), "GET /a HTTP/1.1");
}

TEST_F(WebRequestSessionTest, OnlyHttpUrlsAreRequested)
{
    // Two schemes other than HTTP and a text that is no URL. The start itself succeeds, because
    // the URL is first looked at on the request's thread, and the refusal comes as a callback.
    for (const char* pszUrl : {"ftp://127.0.0.13/a", "file:///etc/passwd", "no url"}) {
        SCOPED_TRACE(pszUrl);
        CWebRequestSessionRecorder recorder;
        Start(EKind::Text, pszUrl, recorder);
        EXPECT_EQ(recorder.WaitFinal(), std::vector<std::string> {"failed:Url could not be parsed"});
        EXPECT_TRUE(m_session.WaitIdle(30000));
    }
    // Relies on nothing listening on port 1, so the URL is valid and the connection is what fails.
    CWebRequestSessionRecorder refused;
    Start(EKind::Text, "http://127.0.0.13:1/", refused);
    EXPECT_EQ(refused.WaitFinal(), std::vector<std::string> {"failed:Unable to get a Http Connection"});
}

// Both certificates come from the same trusted authority and differ in the host they are issued
// for, so the second pass can fail on the name alone.
TEST_F(WebRequestSessionTest, HttpsChecksTheCertificateAndTheHostName)
{
    Platform::Tls::Test::CTestAuthority authority(m_folder.Path());
    authority.Issue("right", "127.0.0.13");
    authority.Issue("wrong", "127.0.0.14");
    // Has to come before the requests start, since each takes a copy of the path at its start.
    m_session.SetCaFile(authority.CaFile());
    struct TCase
    {
        const char* pszCertificate;
        bool bPasses;
    };
    for (const TCase c : {TCase {"right", true}, TCase {"wrong", false}}) {
        SCOPED_TRACE(c.pszCertificate);
        // Layer and server are built anew in each pass, as the certificate is given to the layer's
        // constructor.
        Platform::Testing::CTestTlsLayer tls(
            authority.Path(std::string(c.pszCertificate) + ".crt"), authority.Path(std::string(c.pszCertificate) + ".key"));
        CTestHttpServer server("127.0.0.13", &tls);
        server.SetAnswer(200, "secure\r\n");
        CWebRequestSessionRecorder recorder;
        Start(EKind::Text, "https://" + server.GetHost() + "/a", recorder);
        const std::vector<std::string> calls = recorder.WaitFinal();
        EXPECT_TRUE(m_session.WaitIdle(30000));
        if (c.bPasses) {
            EXPECT_EQ(calls, (std::vector<std::string> {"line:secure", "complete"}));
        } else {
            ASSERT_EQ(calls.size(), 1u);
            // This text comes from the stream's own error by the default branch of
            // ReportStreamError, so the test asks only that it names the host.
            EXPECT_NE(calls[0].find("127.0.0.13"), std::string::npos) << calls[0];
        }
    }
}

// Uses no fixture, because the fixture's TearDown expects Stop to succeed and here it must give
// up.
TEST(WebRequestSession, StopGivesUpOnAStalledServerAndTheLateThreadStaysSilent)
{
    Platform::CRecursiveMutex lock;
    CWebRequestSession session;
    session.Init(lock, nullptr);
    CWebRequestSessionRecorder recorder;
    // Held by pointer so that the server can be destroyed in the middle of the test.
    auto pServer = std::make_unique<CTestHttpServer>("127.0.0.13");
    // The head announces 100 bytes and none follow, so the request stays waiting for its body.
    pServer->SetRawAnswer("HTTP/1.1 200 X\r\nContent-Length: 100\r\n\r\n", "");
    uint32_t uiRequest = 0;
    ASSERT_TRUE(session.StartRequest("http://" + pServer->GetHost() + "/", &recorder, nullptr, uiRequest));
    // Until the server took the request, the thread might not have started.
    for (int i = 0; i < 3000 && pServer->GetRequests().empty(); ++i)
        std::this_thread::sleep_for(10ms);
    const auto start = std::chrono::steady_clock::now();
    {
        // The caller may hold the lock; Stop lets it go while it waits. The
        // request asks whether to go on about once a second from its start:
        // giving up half-way between two asks keeps the check below clear of
        // the ask that ends it.
        Platform::CRecursiveMutexGuard guard(lock);
        // False says that the request was still running when the wait ran out. From here on
        // Deliver refuses its calls.
        EXPECT_FALSE(session.Stop(1500));
    }
    // The wait is 1.5 seconds, so the bound of 5 leaves room for a slow machine yet shows that
    // Stop did not wait for the server.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(session.GetLiveRequests(), 1u);
    pServer.reset();
    // Waiting still works after Stop, because the table and its condition variable live in the
    // engine, which Stop keeps. It also makes sure the thread is done before the recorder goes.
    EXPECT_TRUE(session.WaitIdle(30000));
    // Neither a line nor a failure was recorded, although the request ended without its body.
    EXPECT_TRUE(recorder.Calls().empty());
    // Stop cleared the lock pointer, so Start refuses before it creates a request.
    EXPECT_FALSE(session.StartRequest("http://127.0.0.13:1/", &recorder, nullptr, uiRequest));
}

} // namespace
} // namespace Zeq
