/*
 * Runs text, size and download requests through CWebRequestVtpWrapper and compares the callbacks
 * they make, logged as strings, with an expected list. The base fixture has no transport, so its
 * requests go over the engine to a local HTTP server. The derived fixture brings up the real
 * transport against a fake proxy, and a fake gateway answers by URL. A test sets an answer, starts
 * a request with a recorder, waits for the final callback and then looks at the log, the target
 * file and the folder. Recorders are locals, so a request has to end or be cancelled before its
 * recorder goes out of scope.
 */
#include "client/kernel/web/WebRequestVtpWrapper.h"

#include "client/kernel/web/WebCallLogTesting.h"
#include "client/kernel/web/WebConfig.h"
#include "client/kernel/web/WebGatewayMsg.h"
#include "client/kernel/web/WebRequestSession.h"
#include "framework/core/FrameworkLock.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "platform/tls/TestCertificates.h"
#include "platform/web/TestHttpServer.h"
#include "testing/service/FakeUdpEcho.h"
#include "testing/service/FakeVtpProxy.h"
#include "testing/service/FakeWebGateway.h"
#include "util/FileVersion.h"
#include "util/LabelSettings.h"
#include "vtp/Configuration.h"
#include "vtp/TestConfiguration.h"
#include "vtp/Vtp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace Zeq::Ng {
namespace {

using namespace std::chrono_literals;
using Platform::Testing::CTestHttpServer;
using Synchronization::CFrameworkLock;
using Synchronization::CSynchronization;
using Zeq::Testing::CFakeVtpProxy;
using Zeq::Testing::CFakeWebGateway;

// One object takes the callbacks of the three request kinds, so a test can start any kind with the
// same recorder. The single OnRequestFailed overrides the one inherited through each of the three
// interfaces. The flag given to Add marks the call that ends a request, which is what WaitFinal
// waits for.
class CWebRequestVtpWrapperRecorder : public Testing::CWebCallLog,
                  public IWebRequestVtpWrapperText,
                  public IWebRequestVtpWrapperSize,
                  public IWebRequestVtpWrapperFile
{
public:
    void OnRequestFailed(void*, uint32_t, const std::string& sError) override { Add("failed:" + sError, true); }
    void OnReplyLine(void*, uint32_t, const std::string& sLine) override { Add("line:" + sLine, false); }
    void OnRequestComplete(void*, uint32_t) override { Add("complete", true); }
    // On the engine the size is the last call of a request. Over the gateway the session's end
    // still follows, so those tests clear m_bSizeIsFinal and the size no longer counts as the end.
    void OnSize(void*, uint32_t, uint64_t uiSize) override { Add("size:" + std::to_string(uiSize), m_bSizeIsFinal); }
    void OnFileComplete(void*, uint32_t) override { Add("file", true); }
    void OnProgress(void*, uint32_t, uint64_t uiSoFar, uint64_t uiTotal) override
    {
        Add("progress:" + std::to_string(uiSoFar) + "/" + std::to_string(uiTotal), false);
    }

    // Over the gateway a size is not final; the request then just ends.
    bool m_bSizeIsFinal = true;
};

// The kernel's state as plain fields a test can change between requests. bVtpUp starts as false,
// so requests run on the engine until a test or the derived fixture sets it.
class CKernelState : public IWebKernelState
{
public:
    bool IsVtpUp() override { return bVtpUp; }
    bool IsLoggedOn() override { return false; }
    uint32_t GetConnectionMethod() override { return 2; }
    std::string GetUserName() override { return sUserName; }
    bool bVtpUp = false;
    std::string sUserName;
};

// One value for each Request method of the wrapper that Start can choose.
enum class EWebRequestVtpWrapperKind { Text, Size, Data };

// The engine, the wrapper on top of it, an HTTP server and a folder for downloads, new for each
// test. The transport is not started here; setting bVtpUp alone gives the case where the kernel
// reports it up but no gateway session can be opened.
class WebRequestVtpWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_engine.Init(CSynchronization::GetMutex(), nullptr);
        m_wrapper.SetKernelState(&m_kernel);
    }
    // The engine is stopped first, so nothing is still running when the live requests are counted.
    // A request the wrapper failed to release shows up here in whichever test left it.
    void TearDown() override
    {
        EXPECT_TRUE(m_engine.Stop(30000));
        EXPECT_EQ(m_wrapper.GetLiveRequests(), 0u);
    }
    // The recorder is passed both as the callback and as its context. Only a download uses
    // m_sTarget; the other kinds must leave that file alone, which the tests check.
    bool Start(EWebRequestVtpWrapperKind eKind, const std::string& sUrl, CWebRequestVtpWrapperRecorder& recorder, uint32_t& uiRequest)
    {
        switch (eKind) {
        case EWebRequestVtpWrapperKind::Text:
            return m_wrapper.RequestText(sUrl, &recorder, &recorder, uiRequest);
        case EWebRequestVtpWrapperKind::Size:
            return m_wrapper.RequestSize(sUrl, &recorder, &recorder, uiRequest);
        case EWebRequestVtpWrapperKind::Data:
            return m_wrapper.RequestData(sUrl, m_sTarget, &recorder, &recorder, uiRequest);
        }
        return false;
    }
    // Everything the folder holds: a download leaves its target or nothing.
    std::vector<std::string> FolderFiles()
    {
        std::vector<std::string> names;
        // The order of a directory listing is not specified. The tests compare with a list of one
        // name or none, so they do not depend on it.
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // A file that cannot be read is reported as a test failure, and the test goes on with whatever
    // was read.
    std::string Target()
    {
        std::string sContent, sError;
        EXPECT_TRUE(Platform::ReadWholeFile(m_sTarget, sContent, sError)) << sError;
        return sContent;
    }
    // The steps are chained, so sError holds the message of the first one that failed. ASSERT_TRUE
    // in a helper leaves just the helper; the calling test goes on, with the failure recorded.
    void WriteTarget(const std::string& sContent)
    {
        Platform::CAtomicFileWriter writer;
        std::string sError;
        ASSERT_TRUE(writer.Open(m_sTarget, sError) && writer.Write(sContent, sError) && writer.Commit(sError))
            << sError;
    }

    // The order of these members matters: m_wrapper is built from m_engine and m_sTarget from
    // m_folder, so each must come after the one it uses. Destruction runs the other way, and the
    // wrapper goes before its engine.
    CWebRequestSession m_engine;
    CWebRequestVtpWrapper m_wrapper {m_engine};
    CKernelState m_kernel;
    CTestHttpServer m_http {"127.0.0.13"};
    Platform::CTestFolder m_folder;
    std::string m_sTarget = m_folder / "update.bin";
};

// Without the transport, and when the gateway's session cannot be opened
// (here: the transport was never started), every kind runs on the engine
// with the same callbacks, and a download keeps the old file until done.
TEST_F(WebRequestVtpWrapperTest, RequestsRunOnTheEngineWhenTheGatewayIsNotReachable)
{
    struct TCase
    {
        EWebRequestVtpWrapperKind eKind;
        bool bVtpUp;
        std::vector<std::string> calls;
    };
    // The body set below is 7 bytes, "a" and "bc" with two bytes of line end each (3 + 4). The
    // same answer therefore reads as two lines without their line ends, as size 7, or as one
    // progress of 7 out of 7.
    const TCase cases[] = {
        {EWebRequestVtpWrapperKind::Text, false, {"line:a", "line:bc", "complete"}},
        {EWebRequestVtpWrapperKind::Text, true, {"line:a", "line:bc", "complete"}},
        {EWebRequestVtpWrapperKind::Size, false, {"size:7"}},
        {EWebRequestVtpWrapperKind::Size, true, {"size:7"}},
        {EWebRequestVtpWrapperKind::Data, false, {"progress:7/7", "file"}},
        {EWebRequestVtpWrapperKind::Data, true, {"progress:7/7", "file"}},
    };
    m_http.SetAnswer(200, "a\r\nbc\r\n");
    size_t uiSeen = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.eKind) << " vtp " << c.bVtpUp);
        m_kernel.bVtpUp = c.bVtpUp;
        // The old content is put back for each case, so that a download's result cannot be
        // mistaken for that of the case before.
        WriteTarget("old");
        CWebRequestVtpWrapperRecorder recorder;
        uint32_t uiRequest = 0;
        ASSERT_TRUE(Start(c.eKind, "http://" + m_http.GetHost() + "/x", recorder, uiRequest));
        EXPECT_NE(uiRequest, 0u);
        EXPECT_EQ(recorder.WaitFinal(), c.calls);
        // Each case must cost exactly one HTTP request. With bVtpUp set, this also shows that
        // falling back to the engine does not send the request twice.
        EXPECT_EQ(m_http.GetRequestLines().size(), ++uiSeen);
        EXPECT_EQ(Target(), c.eKind == EWebRequestVtpWrapperKind::Data ? "a\r\nbc\r\n" : "old");
        // A single name means that no temporary file is left beside the target.
        EXPECT_EQ(FolderFiles(), std::vector<std::string> {"update.bin"});
    }
    EXPECT_EQ(m_http.GetRequestLines().back(), "GET /x HTTP/1.1");

    // The engine's failures come through as they are.
    m_http.SetAnswer(404, "");
    CWebRequestVtpWrapperRecorder recorder;
    uint32_t uiRequest = 0;
    ASSERT_TRUE(Start(EWebRequestVtpWrapperKind::Text, "http://" + m_http.GetHost() + "/x", recorder, uiRequest));
    EXPECT_EQ(recorder.WaitFinal(), std::vector<std::string> {"failed:Http result is not ok (result: 404)"});
}

// A start that returns false must make no callback and must not count as a live request, since the
// caller gets no end to wait for.
TEST_F(WebRequestVtpWrapperTest, RefusedStartsLeaveNothingBehind)
{
    CWebRequestVtpWrapperRecorder recorder;
    uint32_t uiRequest = 0;
    // The engine refuses once stopped.
    ASSERT_TRUE(m_engine.Stop(30000));
    EXPECT_FALSE(Start(EWebRequestVtpWrapperKind::Text, "http://" + m_http.GetHost() + "/x", recorder, uiRequest));
    EXPECT_EQ(m_wrapper.GetLiveRequests(), 0u);
    // Started again for the rest of the test and for TearDown, which stops it once more.
    m_engine.Init(CSynchronization::GetMutex(), nullptr);

    // Over the transport a download needs its temporary file first.
    m_kernel.bVtpUp = true;
    // The folder "missing" is never created, so the temporary file cannot be opened there. The
    // start fails before anything is sent, and it does not fall back to the engine: the HTTP
    // server sees no request.
    const std::string sMissingFolder = m_folder / "missing/update.bin";
    EXPECT_FALSE(m_wrapper.RequestData("http://" + m_http.GetHost() + "/x", sMissingFolder, &recorder, &recorder,
        uiRequest));
    EXPECT_TRUE(recorder.Calls().empty());
    EXPECT_TRUE(m_http.GetRequestLines().empty());
    EXPECT_EQ(m_wrapper.GetLiveRequests(), 0u);
}

TEST_F(WebRequestVtpWrapperTest, CancelledEngineRequestsCallNothing)
{
    m_http.SetRawAnswer("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nfirst\n", std::string("never"));
    CWebRequestVtpWrapperRecorder cancelled;
    uint32_t uiRequest = 0;
    ASSERT_TRUE(Start(EWebRequestVtpWrapperKind::Text, "http://" + m_http.GetHost() + "/slow", cancelled, uiRequest));
    m_wrapper.Cancel(uiRequest);
    // A second cancel of the same handle must do nothing, as the caller may not know that the
    // request is already gone.
    m_wrapper.Cancel(uiRequest);
    m_http.SendRest();
    // The engine has to be idle before the log is read; otherwise a callback that came late would
    // go unseen.
    EXPECT_TRUE(m_engine.WaitIdle(30000));
    EXPECT_EQ(m_wrapper.GetLiveRequests(), 0u);
    // At most the line that may have come before the cancel, never an end.
    for (const std::string& sCall : cancelled.Calls())
        EXPECT_EQ(sCall, "line:first");
}

// ---- over the transport

using TAnswer = CFakeWebGateway::TAnswer;

// A text answer: the lines, then the session's end. Error code 0 is a clean end; with another code
// the request fails with sReason as its text.
TAnswer Lines(std::vector<std::string> lines, int iErrorCode = 0, std::string sReason = {})
{
    TAnswer answer;
    answer.lines = std::move(lines);
    answer.iErrorCode = iErrorCode;
    answer.sErrorReason = std::move(sReason);
    return answer;
}

// The same for a download. Each piece is a message of its own and leads to one progress call.
TAnswer Pieces(std::vector<std::string> pieces, int iErrorCode = 0, std::string sReason = {})
{
    TAnswer answer;
    answer.pieces = std::move(pieces);
    answer.iErrorCode = iErrorCode;
    answer.sErrorReason = std::move(sReason);
    return answer;
}

TAnswer Size(uint32_t uiSize)
{
    TAnswer answer;
    answer.size = uiSize;
    return answer;
}

// The bytes go out as the reply unchanged, which lets a test send messages that are cut off or
// lack a part.
TAnswer Raw(std::vector<uint8_t> message)
{
    TAnswer answer;
    answer.rawMessages.push_back(std::move(message));
    return answer;
}

// The gateway takes the request but does not end the session. Lines or pieces in a silent answer
// are still sent, which the lost connection test relies on.
TAnswer Silent()
{
    TAnswer answer;
    answer.bSilent = true;
    return answer;
}

// The certificate, the proxy's own answer and the proxy list in SetUp must carry this same name.
constexpr const char* kServiceName = "proxy.zeridarevo.test";
constexpr const char* kGateway = "127.0.0.30:80";

// The transport's owner: tells when it is up.
class COwner : public Zav::IVtp, public Zav::Testing::CMemoryStorage
{
public:
    void VtpUp(int) override { Set(true); }
    void VtpDown() override { Set(false); }
    void VtpDown(const std::string&) override { Set(false); }
    void ProxyWantsToStop() override { }
    void PreferredWan(int) override { }
    // Waits at most 30 seconds. The flag is tested before waiting, so a VtpUp that came earlier is
    // not missed.
    bool WaitUp()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 30s, [&] { return m_bUp; });
    }

private:
    void Set(bool bUp)
    {
        std::lock_guard lock(m_mutex);
        m_bUp = bUp;
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bUp = false;
};

// Adds the transport to the base fixture: a proxy with a certificate from a test authority, UDP
// echo ports, and a gateway behind the proxy. The HTTP server stays, so that tests can show it
// receives nothing.
class WebRequestOverVtpTest : public WebRequestVtpWrapperTest
{
protected:
    void SetUp() override
    {
        WebRequestVtpWrapperTest::SetUp();
        // The certificate must be issued before the proxy starts, since the proxy's settings name
        // its files.
        m_authority.Issue("proxy", kServiceName);
        CFakeVtpProxy::TSettings proxySettings;
        proxySettings.sCertificateFile = m_authority.Path("proxy.crt");
        proxySettings.sKeyFile = m_authority.Path("proxy.key");
        std::string sError;
        ASSERT_TRUE(m_proxy.Start(proxySettings, sError)) << sError;
        // Ten ports given as 0, so no fixed numbers are needed. The numbers actually in use are
        // read back with GetPorts and copied into the transport's settings below.
        ASSERT_TRUE(m_echo.Start("127.0.0.2", std::vector<uint16_t>(10, 0), sError)) << sError;

        // The proxy's answer tells the client where the proxy is and which address belongs to the
        // gateway's name. Without the second part the wrapper's gateway name would have no address
        // in this test.
        Zeq::Ng::Connections::Zav::CPASClientMessage response;
        response.SetMessageType(Zeq::Ng::Connections::Zav::CPASClientMessage::CMessageType::PasInfoResponse);
        response.proxyConnectInfo.GetElement(0u).sAddress.Set("127.0.0.2");
        response.proxyConnectInfo.GetElement(0u).sServiceName.Set(kServiceName);
        auto& server = response.dnsResponse.GetElement(0u);
        server.sName.Set(CWebRequestVtpWrapper::kGatewayName);
        server.addresses.GetElement(0u).sIpAddress.Set("127.0.0.30");
        server.addresses.GetElement(0u).iPort.Set(80);
        m_proxy.SetPasAnswer(CFakeVtpProxy::EPasAnswer::Response, &response);
        m_proxy.SetSessionServer(kGateway, m_gateway.AsSessionServer());

        Zav::TVtpSettings settings;
        // The authority that issued the proxy's certificate. The client has to know it to accept
        // the proxy's TLS connection.
        settings.tls.sCaFile = m_authority.CaFile();
        const std::vector<uint16_t> echoPorts = m_echo.GetPorts();
        std::copy(echoPorts.begin(), echoPorts.end(), settings.udpTestPorts.begin());
        settings.iProxyPort = m_proxy.GetPort();
        {
            // Init and Start run under the framework's lock, whose mutex is also given to the
            // transport. The block ends before WaitUp, so the test does not hold that lock while
            // it waits for the transport.
            CFrameworkLock lock;
            ASSERT_TRUE(Zav::CVtp::GetInstance().Init(
                CSynchronization::GetMutex(), 5, 1, 23, "ZeriDarevo", &m_owner, &m_owner, nullptr, settings));
            Zav::Os::GetConfiguration().SetProxyList({{"127.0.0.2", kServiceName}});
            Zav::CVtp::GetInstance().Start();
        }
        ASSERT_TRUE(m_owner.WaitUp());
        // Set last: from here on the wrapper chooses the transport, which by then has reported
        // that it is up.
        m_kernel.bVtpUp = true;
    }
    // The transport shuts down while the proxy and the echo ports are still there. The lock is
    // released before the base class stops the engine, which was given the same mutex.
    void TearDown() override
    {
        {
            CFrameworkLock lock;
            Zav::CVtp::GetInstance().Shutdown();
        }
        m_echo.Stop();
        m_proxy.Stop();
        WebRequestVtpWrapperTest::TearDown();
    }
    // The host is just part of the text the gateway is asked for. Answers are stored by the full
    // URL, so a test has to build the URL for SetAnswer and for the request in the same way.
    std::string Url(const std::string& sPath) { return "http://www.zeridarevo.test" + sPath; }
    // Suits requests that end with a final call. A size request that succeeds makes none here, as
    // m_bSizeIsFinal is false, so SessionEndsDecideTheOutcome waits for that case by itself.
    std::vector<std::string> Run(EWebRequestVtpWrapperKind eKind, const std::string& sPath)
    {
        CWebRequestVtpWrapperRecorder recorder;
        recorder.m_bSizeIsFinal = false;
        uint32_t uiRequest = 0;
        EXPECT_TRUE(Start(eKind, Url(sPath), recorder, uiRequest));
        recorder.WaitFinal();
        return recorder.Calls();
    }
    // Runs a text request to a known answer: every earlier event has been handled.
    void Settle()
    {
        m_gateway.SetAnswer(Url("/settle"), Lines({"settled"}));
        EXPECT_EQ(Run(EWebRequestVtpWrapperKind::Text, "/settle"), (std::vector<std::string> {"line:settled", "complete"}));
    }
    // The codec writes the message at the end of its buffer. With a total length of 100 and an
    // encoded length of 30, the message is the bytes 70 to 99.
    static std::vector<uint8_t> Encoded(CWebGatewayMsg& message)
    {
        message.Encode();
        const uint8_t* pEncoded = message.GetEncodedData() + message.GetTotalLength() - message.GetEncodedLength();
        return std::vector<uint8_t>(pEncoded, pEncoded + message.GetEncodedLength());
    }

    // m_certificates must come before m_authority, which is built with its path.
    Platform::CTestFolder m_certificates;
    Platform::Tls::Test::CTestAuthority m_authority {m_certificates.Path()};
    CFakeVtpProxy m_proxy;
    Zeq::Testing::CFakeUdpEcho m_echo;
    CFakeWebGateway m_gateway;
    COwner m_owner;
};

TEST_F(WebRequestOverVtpTest, TextRequestsAreOneGatewayMessageAndNoHttp)
{
    // The URL holds an escaped "&" (%26). The gateway must get it as it was given, neither decoded
    // nor escaped again, which the check of sUrl below shows. The empty line in the answer must
    // arrive as a line too.
    m_gateway.SetAnswer(Url("/config.aspx?PUN=a%26b"), Lines({"FORCEVTP=YES", "", "HEARTBEATINTERVAL=900"}));
    m_kernel.sUserName = "alice";
    EXPECT_EQ(Run(EWebRequestVtpWrapperKind::Text, "/config.aspx?PUN=a%26b"),
        (std::vector<std::string> {"line:FORCEVTP=YES", "line:", "line:HEARTBEATINTERVAL=900", "complete"}));
    // The second request runs without a user name. The message must then leave the field out, not
    // send it empty; the label and the version are present both times.
    m_kernel.sUserName.clear();
    EXPECT_EQ(Run(EWebRequestVtpWrapperKind::Text, "/config.aspx?PUN=a%26b").back(), "complete");

    std::string sVersion;
    CFileVersionST::GetInstance().GetProductVersion(sVersion);
    const std::vector<CFakeWebGateway::TRequest> requests = m_gateway.GetRequests();
    ASSERT_EQ(requests.size(), 2u);
    for (const CFakeWebGateway::TRequest& request : requests) {
        EXPECT_EQ(request.iType, 1);
        EXPECT_EQ(request.sUrl, Url("/config.aspx?PUN=a%26b"));
        EXPECT_TRUE(request.bLabelPresent);
        EXPECT_EQ(request.sLabel, GetProductName());
        EXPECT_TRUE(request.bVersionPresent);
        EXPECT_EQ(request.sVersion, sVersion);
    }
    EXPECT_TRUE(requests[0].bUsernamePresent);
    EXPECT_EQ(requests[0].sUsername, "alice");
    EXPECT_FALSE(requests[1].bUsernamePresent);
    EXPECT_TRUE(m_http.GetRequestLines().empty());
}

TEST_F(WebRequestOverVtpTest, SessionEndsDecideTheOutcome)
{
    // The line before the error is still delivered, and the failure carries the reason the session
    // ended with. "/unknown" below has no answer set, which the gateway reports as "Not Found".
    m_gateway.SetAnswer(Url("/broken"), Lines({"partial"}, 500, "Gateway error"));
    m_gateway.SetAnswer(Url("/size"), Size(1234));
    m_gateway.SetAnswer(Url("/nosize"), TAnswer());
    struct TCase
    {
        EWebRequestVtpWrapperKind eKind;
        const char* pszPath;
        std::vector<std::string> calls;
    };
    const TCase cases[] = {
        {EWebRequestVtpWrapperKind::Text, "/broken", {"line:partial", "failed:Gateway error"}},
        {EWebRequestVtpWrapperKind::Text, "/unknown", {"failed:Not Found"}},
        // Not final over the gateway: the clean end then calls nothing.
        {EWebRequestVtpWrapperKind::Size, "/size", {"size:1234"}},
        {EWebRequestVtpWrapperKind::Size, "/nosize", {"failed:No size in message"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszPath);
        CWebRequestVtpWrapperRecorder recorder;
        recorder.m_bSizeIsFinal = false;
        uint32_t uiRequest = 0;
        ASSERT_TRUE(Start(c.eKind, Url(c.pszPath), recorder, uiRequest));
        // A size that succeeds makes no final call here, so WaitFinal has nothing to wait for. The
        // loops poll instead, up to 3000 times 10 ms, which is 30 seconds, first for the size and
        // then for the request to be released.
        if (c.eKind == EWebRequestVtpWrapperKind::Size && c.calls.size() == 1 && c.calls[0].rfind("size:", 0) == 0) {
            // Wait for the size, then for the end that follows it.
            for (int i = 0; i < 3000 && recorder.Calls().empty(); ++i)
                std::this_thread::sleep_for(10ms);
            for (int i = 0; i < 3000 && m_wrapper.GetLiveRequests() != 0; ++i)
                std::this_thread::sleep_for(10ms);
            // One more full request after the end gives a stray callback time to reach the log
            // before it is compared.
            Settle();
            EXPECT_EQ(recorder.Calls(), c.calls);
            continue;
        }
        EXPECT_EQ(recorder.WaitFinal(), c.calls);
    }
}

TEST_F(WebRequestOverVtpTest, DownloadsReplaceTheFileOnlyOnACleanEnd)
{
    WriteTarget("old");
    // One piece arrives and then the session ends with an error. The target must keep "old" and
    // the temporary file must be gone.
    m_gateway.SetAnswer(Url("/cut"), Pieces({"new"}, 10054, "Reset"));
    EXPECT_EQ(Run(EWebRequestVtpWrapperKind::Data, "/cut"), (std::vector<std::string> {"progress:3/0", "failed:Reset"}));
    EXPECT_EQ(Target(), "old");
    EXPECT_EQ(FolderFiles(), std::vector<std::string> {"update.bin"});

    // The empty piece adds nothing but is still reported, so the count goes 3, 3, 7. The total is
    // 0 in each call, as the gateway's pieces do not tell it.
    m_gateway.SetAnswer(Url("/file"), Pieces({"abc", "", "defg"}));
    EXPECT_EQ(Run(EWebRequestVtpWrapperKind::Data, "/file"),
        (std::vector<std::string> {"progress:3/0", "progress:3/0", "progress:7/0", "file"}));
    EXPECT_EQ(Target(), "abcdefg");
    EXPECT_EQ(FolderFiles(), std::vector<std::string> {"update.bin"});
    EXPECT_EQ(m_gateway.GetRequests().back().iType, 2);
    EXPECT_TRUE(m_http.GetRequestLines().empty());
}

TEST_F(WebRequestOverVtpTest, ALostProxyConnectionFailsWhatWasUnderWay)
{
    WriteTarget("old");
    // The piece is sent but the session stays open, so the request is still waiting when the
    // connection is dropped.
    TAnswer answer = Pieces({"new"});
    answer.bSilent = true;
    m_gateway.SetAnswer(Url("/lost"), answer);
    CWebRequestVtpWrapperRecorder recorder;
    uint32_t uiRequest = 0;
    ASSERT_TRUE(Start(EWebRequestVtpWrapperKind::Data, Url("/lost"), recorder, uiRequest));
    // Waits for the first progress call, so that the drop hits a download with data already in its
    // temporary file.
    for (int i = 0; i < 3000 && recorder.Calls().empty(); ++i)
        std::this_thread::sleep_for(10ms);
    m_proxy.DropConnections();
    EXPECT_EQ(recorder.WaitFinal(), (std::vector<std::string> {"progress:3/0", "failed:Lost connection to VtpProxy"}));
    EXPECT_EQ(Target(), "old");
    EXPECT_EQ(FolderFiles(), std::vector<std::string> {"update.bin"});
}

TEST_F(WebRequestOverVtpTest, BadRepliesFailTheRequestOnce)
{
    CWebGatewayMsg noType;
    noType.textLine.SetPresent(true);
    noType.textLine.sLine.Set("x");
    CWebGatewayMsg dataWithoutBytes;
    dataWithoutBytes.messageType.SetPresent(true);
    dataWithoutBytes.messageType.eValue.Set(CWebGatewayMsg::CIEMessageType::WebRequestData);
    CWebGatewayMsg sizeWithoutSize;
    sizeWithoutSize.messageType.SetPresent(true);
    sizeWithoutSize.messageType.eValue.Set(CWebGatewayMsg::CIEMessageType::WebRequestSize);
    // A message that is valid but for its last byte, so decoding itself has to fail.
    std::vector<uint8_t> cut = Encoded(noType);
    cut.pop_back();
    std::string sCodecError;
    {
        // Decodes the same bytes here to learn the codec's own error text, which the request must
        // then pass on. The test thus does not depend on the wording.
        CFrameworkLock lock;
        CWebGatewayMsg decoded;
        EXPECT_FALSE(decoded.Decode(cut.data(), uint32_t(cut.size())));
        sCodecError = decoded.GetLastError();
    }
    // With an empty text the first case would merely expect "failed:" and prove little.
    ASSERT_FALSE(sCodecError.empty());
    struct TCase
    {
        EWebRequestVtpWrapperKind eKind;
        std::vector<uint8_t> reply;
        std::string sFailure;
    };
    const TCase cases[] = {
        {EWebRequestVtpWrapperKind::Text, cut, sCodecError},
        {EWebRequestVtpWrapperKind::Text, Encoded(noType), "No messagetype available in decoded message"},
        {EWebRequestVtpWrapperKind::Data, Encoded(dataWithoutBytes), "No binary data in message"},
        {EWebRequestVtpWrapperKind::Size, Encoded(sizeWithoutSize), "No size in message"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sFailure);
        m_gateway.SetAnswer(Url("/bad"), Raw(c.reply));
        // The log must hold exactly one call: a bad reply ends the request, and nothing may follow
        // the failure.
        EXPECT_EQ(Run(c.eKind, "/bad"), std::vector<std::string> {"failed:" + c.sFailure});
    }
    // The session's own end after the failure reaches nobody.
    Settle();
    // No target was written in this test, so an empty folder also shows that the failed download
    // removed its temporary file.
    EXPECT_EQ(FolderFiles(), std::vector<std::string> {});
}

TEST_F(WebRequestOverVtpTest, CancelledRequestsCallNothing)
{
    m_gateway.SetAnswer(Url("/silent"), Silent());
    for (EWebRequestVtpWrapperKind eKind : {EWebRequestVtpWrapperKind::Text, EWebRequestVtpWrapperKind::Data}) {
        CWebRequestVtpWrapperRecorder recorder;
        uint32_t uiRequest = 0;
        // The gateway's request count before the start. The loop below waits for it to change, so
        // that the cancel meets a request that has reached the gateway, not one still being set
        // up.
        const size_t uiBefore = m_gateway.GetRequests().size();
        ASSERT_TRUE(Start(eKind, Url("/silent"), recorder, uiRequest));
        for (int i = 0; i < 3000 && m_gateway.GetRequests().size() == uiBefore; ++i)
            std::this_thread::sleep_for(10ms);
        m_wrapper.Cancel(uiRequest);
        // A silent request has no end to wait for; a second request run to its end gives a late
        // callback the chance to show.
        Settle();
        EXPECT_TRUE(recorder.Calls().empty());
    }
    EXPECT_EQ(FolderFiles(), std::vector<std::string> {});
}

// Configuration events have no final one, so a test waits for a number of calls with WaitCalls
// instead of WaitFinal.
class CConfigListener : public Testing::CWebCallLog, public IWebConfig
{
public:
    void OnConfigLoaded() override { Add("loaded", false); }
    void OnConfigChanged() override { Add("changed", false); }
    void OnConfigFailed() override { Add("failed", false); }
};

TEST_F(WebRequestOverVtpTest, TheConfigurationArrivesThroughTheGateway)
{
    CWebConfig config;
    CConfigListener listener;
    // The wrapper serves as the configuration's text requester, so its request takes the same way
    // through the gateway as the others.
    config.SetSources(&m_wrapper, &m_kernel);
    config.SetListener(&listener);
    // Unknown to the gateway at first: it fails, and shows the URL it asked for.
    ASSERT_TRUE(config.Request("alice"));
    ASSERT_TRUE(listener.WaitCalls(1));
    ASSERT_EQ(m_gateway.GetRequests().size(), 1u);
    // The configuration builds the URL itself. The test reads it from the first, failed request
    // and sets the answer for that exact text.
    const std::string sUrl = m_gateway.GetRequests()[0].sUrl;
    EXPECT_NE(sUrl.find("/config.aspx?PUN=alice"), std::string::npos) << sUrl;

    m_gateway.SetAnswer(sUrl, Lines({"FORCEVTP=YES", "HEARTBEATINTERVAL=901"}));
    ASSERT_TRUE(config.Request("alice"));
    // Counts from the start of the log: the earlier "failed" is the first call, "loaded" the
    // second.
    ASSERT_TRUE(listener.WaitCalls(2));
    EXPECT_EQ(listener.Calls(), (std::vector<std::string> {"failed", "loaded"}));
    EXPECT_TRUE(config.GetForceVtp());
    EXPECT_EQ(config.GetHeartbeatInterval(), 901);
    // Stopped while the listener, a local as well, still exists.
    config.Stop();
}

} // namespace
} // namespace Zeq::Ng
