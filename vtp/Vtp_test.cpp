#include "vtp/Vtp.h"

#include "framework/core/FrameworkLock.h"
#include "framework/net/TestLoopback.h"
#include "platform/TestFolder.h"
#include "platform/tls/TestCertificates.h"
#include "testing/service/FakeUdpEcho.h"
#include "testing/service/FakeVtpProxy.h"
#include "vtp/BrowserProxyControl.h"
#include "vtp/Configuration.h"
#include "vtp/SslConnectionControl.h"
#include "vtp/TcpSession.h"
#include "util/base64/Base64.h"
#include "vtp/TestConfiguration.h"
#include "vtp/VtpClientMessage.h"
#include "vtp/VtpTcpServerSession.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace Zav {
namespace {

using Zeq::Ng::Connections::Zav::CPASClientMessage;
using Zeq::Platform::CRecursiveMutexGuard;

// The certificate, the PAS answer and the configured proxy list all use this one name, so they
// agree with each other.
constexpr const char* kVtpServiceName = "proxy.zeridarevo.test";

// Records lines from any thread and lets the test wait for them.
class CLines
{
public:
    void Add(const std::string& sLine)
    {
        std::lock_guard lock(m_lock);
        m_lines.push_back(sLine);
        m_changed.notify_all();
    }
    // The predicate searches the whole history, so a line that came before the call counts too,
    // and a text that was already recorded once satisfies a later wait immediately. After 30 s
    // without the line the result is false.
    bool WaitFor(const std::string& sLine)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(30),
            [&] { return std::find(m_lines.begin(), m_lines.end(), sLine) != m_lines.end(); });
    }
    // Hands out a copy made under the lock, so the caller can walk it while further lines are
    // added.
    std::vector<std::string> Get()
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

// One object plays every listener the tests need. The first word of a line (server, web, voice,
// tcp) tells which callback it came from, so equal codes and reasons from different sessions stay
// apart.
class CVtpClient : public IVtp,
                public Testing::CMemoryStorage,
                public ConnectionServerSession::IConnectionServerSession,
                public VtpTcpServerSession::IVtpTcpServerSession,
                public IVtpClientProtocolRxRtp,
                public TcpSession::ITcpSession
{
public:
    void VtpUp(int) override { lines.Add("up"); }
    void VtpDown() override { lines.Add("down"); }
    void VtpDown(const std::string& sReason) override { lines.Add("down " + sReason); }
    void ProxyWantsToStop() override { lines.Add("wants to stop"); }
    void PreferredWan(int iWan) override { lines.Add("wan " + std::to_string(iWan)); }

    void OnData(void*, const uint8_t* pData, unsigned uiLength) override
    {
        // The session number is all that is kept of the message; the test uses it to number its
        // writes and check their order.
        CVTPClientMessage message;
        EXPECT_TRUE(message.Decode(pData, uiLength));
        lines.Add("server data " + std::to_string(message.sessionNumber.iSessionNumber.Get()));
    }
    void OnClosed(void*, int iCode, const std::string& sReason) override
    {
        lines.Add("server closed " + std::to_string(iCode) + " " + sReason);
    }
    void OnOpenFailed(void*, int iCode, const std::string& sReason) override
    {
        lines.Add("server open failed " + std::to_string(iCode) + " " + sReason);
    }
    void OnServerGoingDown(void*) override { lines.Add("server going down"); }

    void OnData(VtpTcpServerSession::TServerSessionSlot*, void*, const uint8_t*, unsigned) override { }
    void OnClosed(VtpTcpServerSession::TServerSessionSlot*, void*, int iCode, const std::string& sReason) override
    {
        lines.Add("web closed " + std::to_string(iCode) + " " + sReason);
    }
    void OnOpenFailed(VtpTcpServerSession::TServerSessionSlot*, void*, int iCode, const std::string& sReason) override
    {
        lines.Add("web open failed " + std::to_string(iCode) + " " + sReason);
    }
    void OnServerGoingDown(VtpTcpServerSession::TServerSessionSlot*, void*) override { }

    void OnRxRtpClosed(TVtpChannel*, void*, int, const std::string& sReason) override
    {
        lines.Add("voice closed " + sReason);
    }
    void OnRxRtpData(TVtpChannel*, void*, uint16_t, uint32_t, const uint8_t* pPayload, unsigned uiLength) override
    {
        // Length and first byte are enough to recognise a payload: 42, 43, 44 gives "voice 3 42".
        // The payload must hold at least one byte.
        lines.Add("voice " + std::to_string(uiLength) + " " + std::to_string(pPayload[0]));
    }

    void OnConnected(TcpSession::TTcpProxyConnection*, void*) override { lines.Add("tcp connected"); }
    void OnClosed(TcpSession::TTcpProxyConnection*, void*, int iCode, const std::string& sReason) override
    {
        lines.Add("tcp closed " + std::to_string(iCode) + " " + sReason);
    }
    void OnData(TcpSession::TTcpProxyConnection*, void*, const uint8_t* pData, unsigned uiLength) override
    {
        // The data carries no terminating zero, so the string is built from the length.
        lines.Add("tcp data " + std::string(reinterpret_cast<const char*>(pData), uiLength));
    }

    CLines lines;
};

// The output of a command line (curl, against loopback only).
std::string RunCommand(const std::string& sCommand)
{
    std::string sOutput;
    FILE* pPipe = popen(sCommand.c_str(), "r");
    if (pPipe == nullptr) {
        return "cannot run";
    }
    char buffer[256];
    size_t uiRead = 0;
    while ((uiRead = fread(buffer, 1, sizeof(buffer), pPipe)) > 0) {
        sOutput.append(buffer, uiRead);
    }
    pclose(pPipe);
    return sOutput;
}

// A TCP socket to 127.0.0.1 at the port; -1 when it cannot connect.
int ConnectLoopback(int iPort)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(iPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads until the text holds sUntil or 10 s passed.
std::string ReadUntil(int fd, const std::string& sUntil)
{
    std::string sText;
    pollfd wait {fd, POLLIN, 0};
    // The 10 s start anew with each wait, so it is silence that ends the loop, not the total time.
    // On a timeout, a closed connection or an error the text read so far is returned, and the
    // caller's comparison then fails.
    while (sText.find(sUntil) == std::string::npos && poll(&wait, 1, 10000) > 0) {
        char buffer[512];
        const ssize_t iRead = recv(fd, buffer, sizeof(buffer), 0);
        if (iRead <= 0) {
            break;
        }
        // The whole chunk is kept, so the text can run on past sUntil.
        sText.append(buffer, static_cast<size_t>(iRead));
    }
    return sText;
}

// Stands in for the browser's own setting. It keeps the address and token that the local proxy
// announces, and the tests use them as the client's credentials.
class CBrowserSetting : public InternetExplorerProxy::IBrowserProxySetting
{
public:
    void UseProxy(const std::string& sAddress, int iPort, const std::string& sToken) override
    {
        sProxy = sAddress + ":" + std::to_string(iPort);
        sPassword = sToken;
    }
    // Only the address is cleared, so an empty sProxy is the sign that the browser goes direct
    // again.
    void UseNoProxy() override { sProxy.clear(); }
    std::string sProxy;
    std::string sPassword;
};

void VtpAddServer(CPASClientMessage& response, const char* pszName, const std::vector<TAddressPort>& addresses)
{
    // Asking for the element at index GetCount adds a new one at the end, so repeated calls build
    // up the list of servers.
    auto& server = response.dnsResponse.GetElement(response.dnsResponse.GetCount());
    server.sName.Set(pszName);
    for (uint32_t i = 0; i < addresses.size(); ++i) {
        server.addresses.GetElement(i).sIpAddress.Set(addresses[i].sAddress);
        server.addresses.GetElement(i).iPort.Set(addresses[i].iPort);
    }
}

class BrowserProxy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const CRecursiveMutexGuard guard(m_mutex);
        // Init has to come before Enable: it supplies the mutex and the setting through which
        // Enable announces port and token. The guard ends with SetUp, so the test bodies wait on
        // their sockets without holding the mutex.
        m_control.Init(m_mutex, &m_setting);
        ASSERT_TRUE(m_control.Enable());
    }
    void TearDown() override
    {
        const CRecursiveMutexGuard guard(m_mutex);
        m_control.Shutdown();
    }

    Zeq::Platform::CRecursiveMutex& m_mutex = Zeq::Ng::Synchronization::CSynchronization::GetMutex();
    // Declared before the control, which holds a pointer to it, and therefore destroyed after it.
    CBrowserSetting m_setting;
    InternetExplorerProxy::CBrowserProxyControl m_control;
};

// Nothing of a body is read before the token is checked: a huge announced
// body gets its 407 as soon as the header block is there.
TEST_F(BrowserProxy, AClientWithoutTheTokenIsRefusedWhenItsHeaderEnds)
{
    // As long as the real token but different from the first character on: a token starting with
    // 'a' becomes all 'b', any other becomes all 'a'. The refusal thus cannot come from the
    // length.
    const std::string sWrongToken(m_setting.sPassword.size(), m_setting.sPassword[0] == 'a' ? 'b' : 'a');
    for (const std::string& sAuthorization :
        {std::string(), "Proxy-Authorization: Basic " + Zeq::Ng::Base64Encode("zd:" + sWrongToken) + "\r\n"}) {
        const int fd = ConnectLoopback(m_control.GetPort());
        ASSERT_GE(fd, 0);
        // The header announces 10^12 bytes but only 1000 follow, so a proxy that waited for the
        // body would never answer and ReadUntil would run into its timeout.
        const std::string sHead = "POST http://127.0.0.21/x HTTP/1.1\r\nHost: 127.0.0.21\r\n" + sAuthorization
            + "Content-Length: 1000000000000\r\n\r\n" + std::string(1000, 'b');
        // The proxy may close its end while this is being sent; without MSG_NOSIGNAL that would
        // raise SIGPIPE and end the test process.
        send(fd, sHead.data(), sHead.size(), MSG_NOSIGNAL);
        // Calling rfind with position 0 matches at the very start only, so this tests a prefix and
        // ignores whatever follows the status line.
        EXPECT_EQ(ReadUntil(fd, "\r\n").rfind("HTTP/1.1 407 Proxy Authentication Required\r\n", 0), 0u)
            << sAuthorization;
        close(fd);
    }
}

// A request's host goes to the service as written: only a host name passes.
TEST_F(BrowserProxy, ARequestForAnInvalidHostNameIsRefused)
{
    const int fd = ConnectLoopback(m_control.GetPort());
    ASSERT_GE(fd, 0);
    // The token is right here, so the answer must be about the host name and not a 407.
    const std::string sRequest = "GET http://<script>x/ HTTP/1.1\r\nHost: <script>x\r\nProxy-Authorization: Basic "
        + Zeq::Ng::Base64Encode("zd:" + m_setting.sPassword) + "\r\n\r\n";
    send(fd, sRequest.data(), sRequest.size(), MSG_NOSIGNAL);
    EXPECT_EQ(ReadUntil(fd, "\r\n").rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u);
    close(fd);
}

TEST_F(BrowserProxy, OnlyAFewBrowserConnectionsAreServed)
{
    std::vector<pollfd> clients;
    // The condition is <=, so one connection more than the cap is opened: with a cap of 4 the
    // indexes 0 to 4 make five.
    for (size_t i = 0; i <= InternetExplorerProxy::CBrowserProxyControl::kMaxBrowsers; ++i) {
        // Connecting succeeds even past the cap, because the system completes the handshake before
        // the proxy accepts. The refusal therefore has to be looked for on the open sockets.
        const int fd = ConnectLoopback(m_control.GetPort());
        ASSERT_GE(fd, 0);
        clients.push_back({fd, POLLIN, 0});
    }
    // The one past the cap is closed without a word.
    int iClosed = -1;
    while (iClosed < 0 && poll(clients.data(), clients.size(), 10000) > 0) {
        for (size_t i = 0; i < clients.size() && iClosed < 0; ++i) {
            char c = 0;
            // A read of 0 bytes means the other end closed. The served connections have sent
            // nothing yet, so they have no answer to read and stay quiet.
            if (clients[i].revents != 0 && recv(clients[i].fd, &c, 1, 0) == 0) {
                iClosed = static_cast<int>(i);
            }
        }
    }
    ASSERT_GE(iClosed, 0);
    // Takes any connection other than the closed one: index 0, or 1 if 0 was the one closed.
    const int fdServed = clients[iClosed == 0 ? 1 : 0].fd;
    // Sent without a token on purpose: the 407 shows that this connection is served, and no origin
    // has to be reachable for it.
    const std::string sRequest = "GET http://127.0.0.21/x HTTP/1.1\r\nHost: 127.0.0.21\r\n\r\n";
    send(fdServed, sRequest.data(), sRequest.size(), MSG_NOSIGNAL);
    EXPECT_EQ(ReadUntil(fdServed, "\r\n").rfind("HTTP/1.1 407", 0), 0u);
    for (const pollfd& client : clients) {
        close(client.fd);
    }
}

// The transport against the stand-in service on loopback: the proxy (its
// PAS answer names the servers; its TCP proxy at 127.0.0.12:9000 echoes,
// refuses 127.0.0.40:7 and answers 127.0.0.21:80 as a web server) and the
// UDP echo for the port tests.
class Vtp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The certificate must exist before the proxy starts, since the proxy is given the paths
        // of its files.
        authority.Issue("proxy", kVtpServiceName);
        Zeq::Testing::CFakeVtpProxy::TSettings proxySettings;
        proxySettings.sCertificateFile = authority.Path("proxy.crt");
        proxySettings.sKeyFile = authority.Path("proxy.key");
        std::string sError;
        ASSERT_TRUE(proxy.Start(proxySettings, sError)) << sError;
        // Ten ports of 0 let the system pick free ones, so the real numbers are known only after
        // Start and are read back through GetPorts below.
        ASSERT_TRUE(echo.Start("127.0.0.2", std::vector<uint16_t>(10, 0), sError)) << sError;

        response.SetMessageType(CPASClientMessage::CMessageType::PasInfoResponse);
        response.proxyConnectInfo.GetElement(0u).sAddress.Set("127.0.0.2");
        response.proxyConnectInfo.GetElement(0u).sServiceName.Set(kVtpServiceName);
        VtpAddServer(response, "ConnectionServer", {{"127.0.0.10", 4000}});
        VtpAddServer(response, "ZovIriDirezuv", {{"127.0.0.30", 80}, {"127.0.0.31", 80}, {"127.0.0.32", 80}});
        VtpAddServer(response, "VtpTcpProxy", {{"127.0.0.12", 9000}});
        proxy.SetTcpProxy("127.0.0.12:9000", {"127.0.0.40:7"}, {"127.0.0.21:80"});
        // Passed by address. As a member, the response lives until after TearDown has stopped the
        // proxy.
        proxy.SetPasAnswer(Zeq::Testing::CFakeVtpProxy::EPasAnswer::Response, &response);
        // Every address of this name refuses, so a session to it runs through all three and then
        // gives up.
        for (const char* pszRefusing : {"127.0.0.30:80", "127.0.0.31:80", "127.0.0.32:80"}) {
            proxy.SetSessionAnswer(pszRefusing, Zeq::Testing::CFakeVtpProxy::ESessionAnswer::Refused);
        }

        settings.tls.sCaFile = authority.CaFile();
        const std::vector<uint16_t> echoPorts = echo.GetPorts();
        // The copy does not check the target's size: udpTestPorts must have room for all ten echo
        // ports.
        std::copy(echoPorts.begin(), echoPorts.end(), settings.udpTestPorts.begin());
        settings.iProxyPort = proxy.GetPort();
    }
    void TearDown() override
    {
        {
            const CRecursiveMutexGuard guard(mutex);
            // A test may have shut the transport down itself, and TearDown also runs when SetUp
            // failed before Init, so Shutdown is called only when there is something to end.
            if (vtp.IsInitialized()) {
                vtp.Shutdown();
            }
        }
        // The services stop after the transport, so it still has its peers while it shuts down.
        echo.Stop();
        proxy.Stop();
    }
    // Starts the transport and waits until it is up.
    void BringUp()
    {
        {
            const CRecursiveMutexGuard guard(mutex);
            ASSERT_TRUE(vtp.Init(mutex, 5, 1, 23, "ZeriDarevo", &client, &client, nullptr, settings));
            // The list names the proxy to connect to, so it is filled before Start.
            Os::GetConfiguration().SetProxyList({{"127.0.0.2", kVtpServiceName}});
            vtp.Start();
        }
        // Waits after the guard's block has ended. On failure the recorded lines are printed,
        // which shows how far the start got.
        ASSERT_TRUE(client.lines.WaitFor("up")) << testing::PrintToString(client.lines.Get());
    }

    Zeq::Platform::CTestFolder folder;
    // The authority keeps its files in the folder, so the folder is declared first and removed
    // last.
    Zeq::Platform::Tls::Test::CTestAuthority authority {folder.Path()};
    Zeq::Testing::CFakeVtpProxy proxy;
    Zeq::Testing::CFakeUdpEcho echo;
    CPASClientMessage response;
    TVtpSettings settings;
    CVtpClient client;
    // Outlives the browser proxy, which the transport's end also stops.
    CBrowserSetting browserSetting;
    // The one instance is shared by all tests of the process, which is why each test must leave it
    // shut down.
    CVtp& vtp = CVtp::GetInstance();
    Zeq::Platform::CRecursiveMutex& mutex = Zeq::Ng::Synchronization::CSynchronization::GetMutex();
};

TEST_F(Vtp, EndToEndAgainstTheStandIn)
{
    std::string sError;
    {
        // Before BringUp a voice session is refused at once with an error text, not queued.
        const CRecursiveMutexGuard guard(mutex);
        std::string sRtpError;
        void* pChannel = nullptr;
        EXPECT_FALSE(vtp.StartRtpSession(nullptr, "127.0.0.12", 5004, 8, 160, 3, &client, &pChannel, sRtpError));
        EXPECT_EQ(sRtpError, "Transport not up");
    }
    BringUp();
    // An ASSERT inside BringUp leaves only BringUp, so the test itself has to check and stop here.
    ASSERT_FALSE(HasFatalFailure());

    // The connection server, resolved from the PAS answer, echoes what is
    // written, also what was written before its connection was up.
    ConnectionServerSession::CConnectionServerSession& server = vtp.GetConnectionServerSession();
    {
        const CRecursiveMutexGuard guard(mutex);
        ASSERT_TRUE(server.Open(nullptr, &client, sError)) << sError;
        for (int i = 1; i <= 3; ++i) {
            CVTPClientMessage message;
            message.SetMessageType(CVTPClientMessage::ShutdownRequested);
            // The numbers 1 to 3 mark the order of the writes, all made in one go under the mutex.
            message.SetSessionNumber(i);
            server.Write(message);
        }
    }
    ASSERT_TRUE(client.lines.WaitFor("server data 3"));
    std::vector<std::string> data;
    // Lines of other kinds can lie in between, so only the server data is compared. The exact
    // match also catches a message that came twice.
    for (const std::string& sLine : client.lines.Get()) {
        if (sLine.rfind("server data", 0) == 0) {
            data.push_back(sLine);
        }
    }
    EXPECT_EQ(data, (std::vector<std::string> {"server data 1", "server data 2", "server data 3"}));

    // Three refusing addresses of a name end the session, and the name is forgotten.
    VtpTcpServerSession::TServerSessionSlot* pWeb = nullptr;
    {
        const CRecursiveMutexGuard guard(mutex);
        // Opening succeeds although every address refuses: the result says only that the attempt
        // began, and the failure arrives later through OnClosed.
        ASSERT_TRUE(VtpTcpServerSession::OpenWellKnown(nullptr, "ZovIriDirezuv", &client, &pWeb, sError)) << sError;
    }
    ASSERT_TRUE(client.lines.WaitFor("web closed -1 Server refuses connection"));
    {
        const CRecursiveMutexGuard guard(mutex);
        // With the entry gone, a later open of this name resolves it again from the start of a new
        // round.
        EXPECT_EQ(VtpTcpServerSession::Private::GetManager().GetCache().Find("ZovIriDirezuv"), nullptr);
    }

    // Connections through the TCP proxy.
    TcpSession::TTcpProxyConnection* pTcp = nullptr;
    {
        const CRecursiveMutexGuard guard(mutex);
        ASSERT_TRUE(TcpSession::GetTcpSession().Connect("127.0.0.20", 7, nullptr, &client, &pTcp, sError)) << sError;
        const std::string sHello = "hello";
        TcpSession::GetTcpSession().Write(pTcp, reinterpret_cast<const uint8_t*>(sHello.data()), 5);
    }
    ASSERT_TRUE(client.lines.WaitFor("tcp connected"));
    ASSERT_TRUE(client.lines.WaitFor("tcp data hello"));
    {
        const CRecursiveMutexGuard guard(mutex);
        // Closing from this side is reported through OnClosed as well, with code -1, which sets it
        // apart from the refusal that follows.
        TcpSession::GetTcpSession().Close(pTcp);
    }
    ASSERT_TRUE(client.lines.WaitFor("tcp closed -1 Unspecified"));
    {
        const CRecursiveMutexGuard guard(mutex);
        // Connect returns true here too; that the host refuses is known only from the callback.
        ASSERT_TRUE(TcpSession::GetTcpSession().Connect("127.0.0.40", 7, nullptr, &client, &pTcp, sError)) << sError;
    }
    ASSERT_TRUE(client.lines.WaitFor("tcp closed 10061 Closed by remote host"));

    // The browser's local proxy: a token, a GET to an origin through the TCP
    // proxy, a CONNECT tunnel, and the next port when 5060 is taken.
    const int fdHeld = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in held {};
    held.sin_family = AF_INET;
    held.sin_port = htons(5060);
    held.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding fails if another process already has the port. Then nothing is held here, and the
    // check for a higher port is skipped.
    const bool bHolding5060 = bind(fdHeld, reinterpret_cast<sockaddr*>(&held), sizeof(held)) == 0 && listen(fdHeld, 1) == 0;
    InternetExplorerProxy::CBrowserProxyControl& browserProxy = InternetExplorerProxy::GetBrowserProxyControl();
    {
        const CRecursiveMutexGuard guard(mutex);
        browserProxy.Init(mutex, &browserSetting);
        ASSERT_TRUE(browserProxy.Enable());
    }
    if (bHolding5060) {
        EXPECT_GT(browserProxy.GetPort(), 5060);
    }
    EXPECT_EQ(browserSetting.sProxy, "127.0.0.1:" + std::to_string(browserProxy.GetPort()));
    // The time limit keeps a proxy that never answers from hanging the test.
    const std::string sCurl = "curl -s -S --max-time 20 -x http://" + browserSetting.sProxy;
    EXPECT_EQ(RunCommand(sCurl + " --proxy-user zd:" + browserSetting.sPassword + " http://127.0.0.21/x 2>&1"), "ok");
    EXPECT_EQ(RunCommand(sCurl + " --proxy-user zd:" + browserSetting.sPassword
                  + " --data-binary 'a=1&b=2' http://127.0.0.21/x 2>&1"),
        "ok");
    // The page itself is thrown away and only the status code is printed. First no credentials are
    // sent, then a wrong token, and both must give 407.
    EXPECT_EQ(RunCommand(sCurl + " -o /dev/null -w '%{http_code}' http://127.0.0.21/x 2>&1"), "407");
    EXPECT_EQ(RunCommand(sCurl + " --proxy-user zd:wrong -o /dev/null -w '%{http_code}' http://127.0.0.21/x 2>&1"), "407");
    // The tunnel is driven over a plain socket, so that the exact bytes of the answer can be
    // compared.
    const int fdTunnel = ConnectLoopback(browserProxy.GetPort());
    ASSERT_GE(fdTunnel, 0);
    const std::string sConnect = "CONNECT 127.0.0.20:443 HTTP/1.1\r\nHost: 127.0.0.20:443\r\n"
                                 "Proxy-Authorization: Basic "
        + Zeq::Ng::Base64Encode("zd:" + browserSetting.sPassword) + "\r\n\r\n";
    send(fdTunnel, sConnect.data(), sConnect.size(), 0);
    EXPECT_EQ(ReadUntil(fdTunnel, "\r\n\r\n"), "HTTP/1.1 200 Connection Established\r\n\r\n");
    send(fdTunnel, "ping", 4, 0);
    // After the 200 the proxy passes bytes through unchanged, so the echo comes back without any
    // HTTP around it.
    EXPECT_EQ(ReadUntil(fdTunnel, "ping"), "ping");
    close(fdTunnel);
    const int fdRefused = ConnectLoopback(browserProxy.GetPort());
    // The token is right and the host is the same as for the tunnel; only the port differs, so the
    // 403 comes from port 25.
    const std::string sSmtp = "CONNECT 127.0.0.20:25 HTTP/1.1\r\nProxy-Authorization: Basic "
        + Zeq::Ng::Base64Encode("zd:" + browserSetting.sPassword) + "\r\n\r\n";
    send(fdRefused, sSmtp.data(), sSmtp.size(), 0);
    EXPECT_EQ(ReadUntil(fdRefused, "\r\n").rfind("HTTP/1.1 403 Forbidden", 0), 0u);
    close(fdRefused);
    close(fdHeld);
    {
        const CRecursiveMutexGuard guard(mutex);
        browserProxy.Disable();
    }
    // Disabling must take the setting back, or the browser would go on using a port nobody serves.
    EXPECT_TRUE(browserSetting.sProxy.empty());

    // A voice round trip.
    {
        const CRecursiveMutexGuard guard(mutex);
        void* pChannel = nullptr;
        ASSERT_TRUE(vtp.StartRtpSession(nullptr, "127.0.0.12", 5004, 8, 160, 3, &client, &pChannel, sError)) << sError;
        // SendRtpData is given no length, so the array has to be as long as the 3 passed to
        // StartRtpSession. The echo then reads "voice 3 42".
        const uint8_t payload[3] = {42, 43, 44};
        vtp.SendRtpData(pChannel, payload);
    }
    ASSERT_TRUE(client.lines.WaitFor("voice 3 42"));

    {
        const CRecursiveMutexGuard guard(mutex);
        // The server session and the voice channel are still open here, and both owners must be
        // told that the connection is gone.
        vtp.Shutdown();
    }
    EXPECT_TRUE(client.lines.WaitFor("server closed 0 Lost connection to VtpProxy"));
    EXPECT_TRUE(client.lines.WaitFor("voice closed Lost connection to VtpProxy"));
    EXPECT_FALSE(vtp.IsInitialized());
}

// The service confirms no write, so while it does not read, a browser's
// upload waits in the client's queue to it only up to the proxy's cap: the
// browser is held back. Once the service reads again all of it goes
// through, in order.
TEST_F(Vtp, ABrowserUploadWaitsForAServiceThatDoesNotRead)
{
    BringUp();
    ASSERT_FALSE(HasFatalFailure());
    using InternetExplorerProxy::CBrowserProxyControl;
    CBrowserProxyControl& browserProxy = InternetExplorerProxy::GetBrowserProxyControl();
    {
        const CRecursiveMutexGuard guard(mutex);
        browserProxy.Init(mutex, &browserSetting);
        ASSERT_TRUE(browserProxy.Enable());
    }
    const int fd = ConnectLoopback(browserProxy.GetPort());
    ASSERT_GE(fd, 0);
    const std::string sHeaders = "Host: 127.0.0.20:7\r\nProxy-Authorization: Basic "
        + Zeq::Ng::Base64Encode("zd:" + browserSetting.sPassword) + "\r\n";
    // The host at 127.0.0.20:7 echoes: the request comes back as it went on.
    ASSERT_TRUE(Zeq::Ng::Net::Test::SendAll(fd, "GET http://127.0.0.20:7/first HTTP/1.1\r\n" + sHeaders + "\r\n"));
    const std::string sFirst = ReadUntil(fd, "\r\n\r\n");
    ASSERT_EQ(sFirst.rfind("GET /first HTTP/1.1\r\n", 0), 0u) << sFirst;

    proxy.SetReading(false);
    // More than the system can buffer toward the proxy and toward the service.
    std::string sBody(CBrowserProxyControl::kMaxUnsentBytes + 2 * Zeq::Ng::Net::Test::MaxTcpBufferBytes()
            + 4 * 1024 * 1024,
        '\0');
    for (size_t i = 0; i < sBody.size(); ++i) {
        // The letters step by 7, and every 4093 bytes the pattern shifts by one more, so a lost,
        // repeated or swapped block shows up. Byte 4093 is 'a', where the plain steps would give
        // 'z'.
        sBody[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
    }
    const std::string sUpload = "POST http://127.0.0.20:7/up HTTP/1.1\r\n" + sHeaders
        + "Content-Length: " + std::to_string(sBody.size()) + "\r\n\r\n" + sBody;
    // Takes the mutex for each reading only, so the transport can work between two polls.
    const auto unsent = [&] {
        const CRecursiveMutexGuard guard(mutex);
        return GetSslConnectionControl().GetUnsentBytes();
    };
    std::string sEcho;
    // The echo returns on the same socket the upload goes out on. Without a reader alongside, the
    // way back would fill up and the upload would stall for that reason too. The thread alone
    // touches sEcho until it is joined.
    std::thread reader([&] {
        char buffer[65536];
        // Done when the end of the echo equals the body. The size is compared first, because the
        // subtraction would wrap round while less than a body has arrived.
        while (sEcho.size() < sBody.size()
            || sEcho.compare(sEcho.size() - sBody.size(), sBody.size(), sBody) != 0) {
            if (!Zeq::Ng::Net::Test::WaitReadable(fd, 60000)) {
                return;
            }
            const ssize_t iRead = recv(fd, buffer, sizeof(buffer), 0);
            if (iRead <= 0) {
                return;
            }
            sEcho.append(buffer, static_cast<size_t>(iRead));
        }
    });
    // uiSent is how much of the upload the socket took. The rest is sent from that offset later,
    // so every byte goes out exactly once.
    const size_t uiSent = Zeq::Ng::Net::Test::SendUntilHeldBack(
        fd, sUpload, [&] { return unsent() >= CBrowserProxyControl::kMaxUnsentBytes; });
    EXPECT_LT(uiSent, sUpload.size()) << "the upload went on toward a service that does not read";
    // Past the cap: the read that crossed it and the one under way when the
    // reads paused, each with its framing and encryption.
    EXPECT_LE(unsent(), CBrowserProxyControl::kMaxUnsentBytes + 2 * (CZeqAsyncSocket::kReadSize + 256));

    proxy.SetReading(true);
    EXPECT_TRUE(Zeq::Ng::Net::Test::SendAll(fd, sUpload.substr(uiSent)));
    // The join must come before sEcho is read here. It also ends if the echo stays incomplete,
    // since the reader gives up after 60 s of silence.
    reader.join();
    const size_t uiUpload = sEcho.find("POST /up HTTP/1.1\r\n");
    ASSERT_NE(uiUpload, std::string::npos) << sEcho.size() << " bytes came back";
    // The body must start right after the blank line and end the text: with the blank line at 300
    // and a body of 1000 the size has to be 300 + 4 + 1000 = 1304. More or less means bytes were
    // added or lost.
    EXPECT_EQ(sEcho.find("\r\n\r\n", uiUpload) + 4 + sBody.size(), sEcho.size()) << sEcho.size() << " bytes came back";
    // Compared inside a plain condition, so a mismatch does not print megabytes of text.
    EXPECT_TRUE(sEcho.size() >= sBody.size() && sEcho.compare(sEcho.size() - sBody.size(), sBody.size(), sBody) == 0)
        << "the body changed on the way";
    close(fd);
    {
        const CRecursiveMutexGuard guard(mutex);
        browserProxy.Disable();
    }
}

} // namespace
} // namespace Zav
