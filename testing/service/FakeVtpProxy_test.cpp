/*
 * Runs the fake proxy against the real TLS connector and client protocol over loopback. The
 * fixture issues a certificate, starts the proxy and connects a client that turns its callbacks
 * into text events and received bytes per channel. Tests act through the client protocol or the
 * proxy's scripting calls, then wait on those events or on the frames the proxy recorded. Protocol
 * calls from the test thread hold the client's mutex, while waits are made without it, because the
 * callbacks that would end the wait need it.
 */
#include "testing/service/FakeVtpProxy.h"

#include "platform/TestFolder.h"
#include "platform/tls/TestCertificates.h"
#include "vtp/PasExchange.h"
#include "vtp/ProxyFailedInfoTable.h"
#include "vtp/ProxyList.h"
#include "vtp/SslConnector.h"
#include "vtp/TestConfiguration.h"
#include "vtp/VtpClientProtocol.h"
#include "vtp/VtpTcpProxyMessage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace Zeq::Testing {
namespace {

using Zav::CVtpClientProtocol;
using Zav::TVtpChannel;
using Zeq::Ng::Connections::Zav::CPASClientMessage;

// Upper limit of a single wait. Waits end as soon as their condition holds, so a passing test does
// not spend it.
constexpr uint32_t kPatienceMs = 20000;
constexpr const char* kServiceName = "proxy.zeridarevo.test";

// The client's transport stack as far as it is built: the TLS connector and
// the client protocol over it, recording what reaches the client.
class CFakeVtpProxyClient : public Zav::ISslConnector,
                public Zav::IVtpClientProtocolTx,
                public Zav::IVtpClientProtocolReport,
                public Zav::IVtpClientProtocolEcho,
                public Zav::IVtpClientProtocolRxVtp,
                public Zav::IVtpClientProtocolRxRtp
{
public:
    // Called with mutex held, so the test thread takes it around protocol calls.
    Zeq::Platform::CRecursiveMutex mutex;
    Zav::Os::CSslConnector connector;
    // Handed to the protocol by pointer. It is declared before the protocol, so it is destroyed
    // after it.
    Zav::Testing::CTestClock clock;
    CVtpClientProtocol protocol;
    // Written by Connect in SetUp while the mutex is held, so Connected cannot read it too early.
    int iConnection = 0;

    void Connected(int, int*) override
    {
        // Sent before the event is recorded, so the identification goes out ahead of whatever a
        // test sends after waiting for "connected".
        protocol.Tx_ClientIdentification(iConnection, 5, 1, 23, "ZeriDarevo");
        Add("connected");
    }
    void ConnectError(int, int*, int, const std::string& sText) override { Add("connect error " + sText); }
    void Disconnected(int, int*, int, const std::string&) override
    {
        // The protocol drops its sessions before the event is recorded, so this call has returned
        // by the time a test sees "disconnected".
        protocol.StopAllSessions(iConnection);
        Add("disconnected");
    }
    void DataReceived(int iHandle, int*, const uint8_t* pData, unsigned uiLength) override
    {
        // From here the protocol calls back into the report, echo and session methods of this same
        // object.
        protocol.Rx_Receive(iHandle, pData, uiLength);
    }
    void Send(int iHandle, const uint8_t* pData, unsigned uiLength) override
    {
        std::string sError;
        // A failed write marks the test as failed and shows the connector's text, but the callback
        // still returns normally.
        EXPECT_TRUE(connector.Write(iHandle, pData, static_cast<int>(uiLength), &sError)) << sError;
    }
    void ReportText(const std::string& sText) override { Add("report " + sText); }
    void PreferredWanUpdate(int iWan) override { Add("wan " + std::to_string(iWan)); }
    void ShutdownRequested() override { Add("shutdown"); }
    void NoMoreActiveSessions() override { Add("no more sessions"); }
    void EchoResponse(int, const uint8_t* pData, unsigned uiLength) override
    {
        // The event holds the length and the first byte, or -1 for an empty echo. The probe {49,
        // 1, 2, 3, 4} comes back as "echo 5 49".
        Add("echo " + std::to_string(uiLength) + " " + std::to_string(uiLength > 0 ? pData[0] : -1));
    }
    void OnSessionEnded(TVtpChannel* pChannel, void*, int iCode, const std::string& sReason) override
    {
        Add("ended " + std::to_string(pChannel->btChannel) + " " + std::to_string(iCode) + " " + sReason);
    }
    void OnData(TVtpChannel* pChannel, void*, const uint8_t* pData, unsigned uiLength) override
    {
        // The bytes are kept twice: joined in data for tests that compare content, and cut as
        // delivered in chunks for tests that compare message boundaries. Both change under one
        // lock, so a waiter sees them in step.
        std::lock_guard lock(m_lock);
        data[pChannel->btChannel].insert(data[pChannel->btChannel].end(), pData, pData + uiLength);
        chunks[pChannel->btChannel].emplace_back(pData, pData + uiLength);
        m_changed.notify_all();
    }
    void OnConnected(TVtpChannel* pChannel, void*) override { Add("established " + std::to_string(pChannel->btChannel)); }
    void OnConnectFailed(TVtpChannel* pChannel, void*, int iCode, const std::string&) override
    {
        // The reason text is left out of the event, so tests can match only the channel and the
        // code.
        Add("failed " + std::to_string(pChannel->btChannel) + " " + std::to_string(iCode));
    }
    void OnRefused(TVtpChannel* pChannel, void*) override { Add("refused " + std::to_string(pChannel->btChannel)); }
    void OnStopRequest(TVtpChannel* pChannel, void*) override { Add("stop " + std::to_string(pChannel->btChannel)); }
    void OnRxRtpClosed(TVtpChannel* pChannel, void*, int, const std::string& sReason) override
    {
        Add("voice closed " + std::to_string(pChannel->btChannel) + " " + sReason);
    }
    void OnRxRtpData(TVtpChannel*, void*, uint16_t uiSequence, uint32_t, const uint8_t* pPayload, unsigned) override
    {
        // The first payload byte tells which frame arrived, the sequence number how it was
        // numbered on the way.
        Add("voice " + std::to_string(uiSequence) + " " + std::to_string(pPayload[0]));
    }

    // Waits until the text has been seen uiTimes times.
    bool WaitFor(const std::string& sText, size_t uiTimes = 1)
    {
        // The whole history is searched for the exact text, so an event that came before the call
        // counts too. To wait for a repeat, pass a higher uiTimes. The result is false after the
        // timeout.
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kPatienceMs), [&] {
            return static_cast<size_t>(std::count(events.begin(), events.end(), sText)) >= uiTimes;
        });
    }
    // uiCount is the channel's total since the start, not the bytes since the last call. A channel
    // without data yet simply gets an empty entry.
    bool WaitForData(uint8_t btChannel, size_t uiCount)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(
            lock, std::chrono::milliseconds(kPatienceMs), [&] { return data[btChannel].size() >= uiCount; });
    }
    std::vector<uint8_t> Data(uint8_t btChannel)
    {
        std::lock_guard lock(m_lock);
        return data[btChannel];
    }
    // The channel's received pieces once there are at least uiCount.
    std::vector<std::vector<uint8_t>> Chunks(uint8_t btChannel, size_t uiCount)
    {
        std::unique_lock lock(m_lock);
        // The wait's result is ignored, so after a timeout fewer than uiCount pieces come back and
        // the caller has to check the size or use at().
        m_changed.wait_for(
            lock, std::chrono::milliseconds(kPatienceMs), [&] { return chunks[btChannel].size() >= uiCount; });
        return chunks[btChannel];
    }
    size_t Count(const std::string& sPrefix)
    {
        std::lock_guard lock(m_lock);
        // rfind with position 0 matches only at the start of the event. Unlike WaitFor, this takes
        // a prefix, so end it with a space where a longer number could also match.
        return static_cast<size_t>(std::count_if(
            events.begin(), events.end(), [&](const std::string& s) { return s.rfind(sPrefix, 0) == 0; }));
    }

private:
    void Add(const std::string& sEvent)
    {
        std::lock_guard lock(m_lock);
        events.push_back(sEvent);
        m_changed.notify_all();
    }

    // Guards events, data and chunks. Callbacks take it while they already hold mutex, so code
    // that holds m_lock must not take mutex, or the two orders could deadlock.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> events;
    std::map<uint8_t, std::vector<uint8_t>> data;
    std::map<uint8_t, std::vector<std::vector<uint8_t>>> chunks;
};

// Each test gets its own proxy, client and connection. SetUp only starts the connection, which is
// why the tests first wait for "connected".
class FakeVtpProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The certificate carries the same name that Connect is given below, and the client's CA
        // file comes from the same authority.
        authority.Issue("proxy", kServiceName);
        CFakeVtpProxy::TSettings settings;
        settings.sCertificateFile = authority.Path("proxy.crt");
        settings.sKeyFile = authority.Path("proxy.key");
        std::string sError;
        ASSERT_TRUE(proxy.Start(settings, sError)) << sError;
        Zeq::Platform::Tls::TTlsSettings tls;
        tls.sCaFile = authority.CaFile();
        ASSERT_TRUE(client.connector.Init(client.mutex, tls, sError)) << sError;
        // Held until Connect has returned. Callbacks need this mutex, so none runs before the
        // protocol is initialised and iConnection is filled in.
        const Zeq::Platform::CRecursiveMutexGuard guard(client.mutex);
        client.protocol.Init(&client.clock, &client, &client);
        ASSERT_TRUE(client.connector.Connect(
            "127.0.0.2", proxy.GetPort(), kServiceName, 7, &client.iConnection, &sError, &client))
            << sError;
    }
    void TearDown() override
    {
        // gtest also runs TearDown after a fatal failure in SetUp, so these calls can meet a
        // connector or proxy that never started.
        client.connector.Shutdown();
        proxy.Stop();
    }
    // Returns once the session has been requested, not when it is up. The caller waits for
    // "established", "failed" or "refused" with the channel's number.
    TVtpChannel* OpenTcp(const std::string& sAddress, int iPort)
    {
        const Zeq::Platform::CRecursiveMutexGuard guard(client.mutex);
        TVtpChannel* pChannel = nullptr;
        // ASSERT_TRUE works only in functions that return void, so a failure is recorded here and
        // the function goes on.
        EXPECT_TRUE(
            client.protocol.Tx_VtpTcpSessionStart(client.iConnection, nullptr, sAddress, iPort, &client, &pChannel));
        return pChannel;
    }

    Zeq::Platform::CTestFolder folder;
    // Takes the folder's path in its initializer, so folder has to stay declared above it.
    Zeq::Platform::Tls::Test::CTestAuthority authority {folder.Path()};
    CFakeVtpProxy proxy;
    CFakeVtpProxyClient client;
};

TEST_F(FakeVtpProxyTest, IdentificationAndFiftyEchoes)
{
    ASSERT_TRUE(client.WaitFor("connected"));
    // "connected" says only that the client has sent its identification, so the proxy's side needs
    // a wait of its own.
    ASSERT_TRUE(proxy.WaitFor(
        [](const auto& frames) { return !frames.empty() && frames[0].iType == 1; }, kPatienceMs));
    Zav::CVTPClientMessage identification;
    const auto frames = proxy.GetFrames();
    ASSERT_TRUE(identification.Decode(frames[0].body.data(), static_cast<uint32_t>(frames[0].body.size())));
    EXPECT_EQ(identification.clientIdentification.sDescription.Get(), "ZeriDarevo");

    for (int i = 0; i < 50; ++i) {
        // Taken anew for each probe, so callbacks can run between the sends.
        const Zeq::Platform::CRecursiveMutexGuard guard(client.mutex);
        // The counter in the first byte makes each echo's event different, from "echo 5 0" to
        // "echo 5 49".
        const uint8_t probe[5] = {static_cast<uint8_t>(i), 1, 2, 3, 4};
        client.protocol.Tx_EchoDataRequest(client.iConnection, &client, probe, sizeof(probe));
    }
    // Echoes are expected in the order of the probes, so once the last one is here the count below
    // is final.
    EXPECT_TRUE(client.WaitFor("echo 5 49"));
    EXPECT_EQ(client.Count("echo 5 "), 50u);
}

TEST_F(FakeVtpProxyTest, EchoKnobs)
{
    ASSERT_TRUE(client.WaitFor("connected"));
    // Counted from one: of the four probes the first two are answered, the third and fourth are
    // not.
    proxy.SetEchoSilentFrom(3);
    proxy.SetShortEchoes(true);
    proxy.SetEchoDelay(30);
    for (uint8_t i = 0; i < 4; ++i) {
        const Zeq::Platform::CRecursiveMutexGuard guard(client.mutex);
        const uint8_t probe[5] = {i, 1, 2, 3, 4};
        client.protocol.Tx_EchoDataRequest(client.iConnection, &client, probe, sizeof(probe));
    }
    // Short echoes bring back one byte of the five, so the second probe gives "echo 1 1".
    ASSERT_TRUE(client.WaitFor("echo 1 1"));
    // Five frames are the identification and four probes. Only then is it certain that the
    // unanswered probes reached the proxy too.
    ASSERT_TRUE(proxy.WaitFor([](const auto& frames) { return frames.size() >= 5; }, kPatienceMs));
    EXPECT_EQ(client.Count("echo "), 2u);
}

TEST_F(FakeVtpProxyTest, SessionsPerDestinationAndTheirBytes)
{
    ASSERT_TRUE(client.WaitFor("connected"));
    // The key is the address and port of the session as text, matching what OpenTcp is given
    // below.
    proxy.SetSessionAnswer("127.0.0.20:80", CFakeVtpProxy::ESessionAnswer::FailedWithReason);
    proxy.SetSessionAnswer("127.0.0.21:80", CFakeVtpProxy::ESessionAnswer::Refused);
    proxy.SetSessionAnswer("127.0.0.22:80", CFakeVtpProxy::ESessionAnswer::Failed);
    // No answer is scripted for this destination, so the session is established and its bytes come
    // back.
    TVtpChannel* pEcho = OpenTcp("127.0.0.12", 80);
    TVtpChannel* pFailed = OpenTcp("127.0.0.20", 80);
    TVtpChannel* pRefused = OpenTcp("127.0.0.21", 80);
    TVtpChannel* pPlainFailure = OpenTcp("127.0.0.22", 80);
    EXPECT_TRUE(client.WaitFor("established " + std::to_string(pEcho->btChannel)));
    // The scripted failure with a reason carries code 10061, the plain one below code 0.
    EXPECT_TRUE(client.WaitFor("failed " + std::to_string(pFailed->btChannel) + " 10061"));
    EXPECT_TRUE(client.WaitFor("refused " + std::to_string(pRefused->btChannel)));
    EXPECT_TRUE(client.WaitFor("failed " + std::to_string(pPlainFailure->btChannel) + " 0"));

    std::vector<uint8_t> bytes(40000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A period of 251 does not line up with blocks of a power of two: offset 256 holds 5, not
        // 0. Blocks lost or swapped at such borders therefore show in the comparison.
        bytes[i] = static_cast<uint8_t>(i % 251);
    }
    {
        const Zeq::Platform::CRecursiveMutexGuard guard(client.mutex);
        client.protocol.Tx_VtpTcpSendData(pEcho, bytes.data(), static_cast<unsigned>(bytes.size()), false);
    }
    ASSERT_TRUE(client.WaitForData(pEcho->btChannel, bytes.size()));
    EXPECT_TRUE(client.Data(pEcho->btChannel) == bytes);
    // The client acknowledged the echoed frame.
    EXPECT_TRUE(proxy.WaitFor(
        [&](const auto& frames) {
            return std::any_of(frames.begin(), frames.end(),
                [&](const auto& frame) { return frame.btChannel == pEcho->btChannel && frame.iType == 2; });
        },
        kPatienceMs));

    // The client's stop is confirmed by the proxy.
    {
        const Zeq::Platform::CRecursiveMutexGuard guard(client.mutex);
        client.protocol.Tx_StopSession(pEcho, false);
    }
    // The echo session was opened first and has channel 1.
    EXPECT_TRUE(client.WaitFor("ended 1 0 Proxy issued or forwarded end session"));
    // The other three sessions failed or were refused, so ending this one leaves none active.
    EXPECT_TRUE(client.WaitFor("no more sessions"));
}

TEST_F(FakeVtpProxyTest, AScriptedPasAnswer)
{
    ASSERT_TRUE(client.WaitFor("connected"));
    CPASClientMessage response;
    response.SetMessageType(CPASClientMessage::CMessageType::PasInfoResponse);
    auto& proxyEntry = response.proxyConnectInfo.GetElement(0u);
    proxyEntry.sAddress.Set("127.0.0.2");
    proxyEntry.sServiceName.Set(kServiceName);
    // The scripted answer has to be in place before the client sends its request below.
    proxy.SetPasAnswer(CFakeVtpProxy::EPasAnswer::Response, &response);

    Zav::Testing::CTestConfiguration configuration;
    Zav::CProxyList proxies;
    Zav::CEmergencyProxyList emergency;
    Zav::CProxyFailedInfoTable failures;
    TVtpChannel* pPas = nullptr;
    {
        const Zeq::Platform::CRecursiveMutexGuard guard(client.mutex);
        proxies.Init(&configuration, &client.clock);
        emergency.Init(&configuration, &client.clock);
        ASSERT_TRUE(client.protocol.Tx_PasServerSessionStart(client.iConnection, &client, &pPas));
    }
    ASSERT_TRUE(client.WaitFor("established " + std::to_string(pPas->btChannel)));
    {
        const Zeq::Platform::CRecursiveMutexGuard guard(client.mutex);
        CPASClientMessage request;
        // The values in braces are the same that Connected sends as the client's identification.
        Zav::BuildPasRequest(request, proxies, failures, {5, 1, 23, "ZeriDarevo"}, "127.0.0.2");
        client.protocol.Tx_VtpTcpSendData(pPas, request);
    }
    // One byte is enough to wait for as long as the whole answer comes in a single OnData call. An
    // answer split over several calls would need a higher count.
    ASSERT_TRUE(client.WaitForData(pPas->btChannel, 1));
    const auto answerBytes = client.Data(pPas->btChannel);
    CPASClientMessage answer;
    std::string sReason;
    ASSERT_EQ(Zav::ReadPasAnswer(answer, answerBytes.data(), static_cast<uint32_t>(answerBytes.size()), sReason),
        Zav::EPasAnswer::Response);
    Zav::ApplyPasResponse(answer, configuration, proxies, emergency, failures);
    // The pair scripted into the response above has to come out as the only entry in the
    // configuration.
    EXPECT_EQ(configuration.proxies, (std::vector<Zav::TStringPair> {{"127.0.0.2", kServiceName}}));
}

TEST_F(FakeVtpProxyTest, VoiceIsLoopedBackWithScriptedSequenceNumbers)
{
    ASSERT_TRUE(client.WaitFor("connected"));
    proxy.SetVoiceSequence({250, 251, 3});
    TVtpChannel* pVoice = nullptr;
    {
        // Held over the start and all three sends, so the frames go out without waiting for the
        // session to be established.
        const Zeq::Platform::CRecursiveMutexGuard guard(client.mutex);
        ASSERT_TRUE(client.protocol.Tx_UdpRtpSessionStart(
            client.iConnection, nullptr, "127.0.0.12", 5004, 8, 160, 3, &client, &pVoice));
        for (uint8_t i = 1; i <= 3; ++i) {
            // The send call takes no length. The array has to be as long as the frame size given
            // at the session's start, here 3.
            const uint8_t payload[3] = {i, i, i};
            client.protocol.Tx_UdpRtpSendData(pVoice, payload);
        }
    }
    EXPECT_TRUE(client.WaitFor("voice 250 1"));
    EXPECT_TRUE(client.WaitFor("voice 251 2"));
    // A scripted 3 after 251 is read as a wrap past 255, so the client gets 256 + 3 = 259.
    EXPECT_TRUE(client.WaitFor("voice 259 3"));
    // The voice session is still open here, and the clock counts one holder for it.
    EXPECT_EQ(client.clock.iHolders, 1);
}

// A loopback UDP socket standing for the far end of relayed voice.
class CUdpPeer
{
public:
    CUdpPeer()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t uiLength = sizeof(address);
        // The port is still 0, so the system picks a free one, which getsockname then reads back.
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &uiLength);
        m_uiPort = ntohs(address.sin_port);
        // Whole seconds only: 20000 ms gives 20. A patience under 1000 ms would give 0, which for
        // SO_RCVTIMEO means to wait without limit.
        const timeval patience {kPatienceMs / 1000, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience));
    }
    ~CUdpPeer() { close(m_fd); }
    // A copy would close the same descriptor a second time.
    CUdpPeer(const CUdpPeer&) = delete;
    CUdpPeer& operator=(const CUdpPeer&) = delete;

    uint16_t Port() const { return m_uiPort; }
    // The next datagram, empty after the patience has run out.
    std::vector<uint8_t> Receive()
    {
        uint8_t buffer[2048];
        socklen_t uiFrom = sizeof(m_from);
        const ssize_t iRead = recvfrom(m_fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&m_from), &uiFrom);
        // A timeout, an error and an empty datagram all give an empty vector.
        return iRead > 0 ? std::vector<uint8_t>(buffer, buffer + iRead) : std::vector<uint8_t>();
    }
    // Answers to where the last datagram came from.
    void Answer(const std::vector<uint8_t>& bytes)
    {
        sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&m_from), sizeof(m_from));
    }

private:
    int m_fd = -1;
    uint16_t m_uiPort = 0;
    // Sender of the last datagram. Receive fills it in, so Answer has a target only after a
    // datagram has arrived.
    sockaddr_in m_from {};
};

TEST_F(FakeVtpProxyTest, VoiceIsRelayedToALoopbackUdpPortWithScriptedSequenceNumbers)
{
    ASSERT_TRUE(client.WaitFor("connected"));
    CUdpPeer peer;
    std::string sError;
    ASSERT_TRUE(proxy.SetVoiceRelay("127.0.0.1", peer.Port(), sError)) << sError;
    proxy.SetVoiceSequence({7, 9});
    TVtpChannel* pVoice = nullptr;
    {
        const Zeq::Platform::CRecursiveMutexGuard guard(client.mutex);
        ASSERT_TRUE(client.protocol.Tx_UdpRtpSessionStart(
            client.iConnection, nullptr, "127.0.0.12", 5004, 8, 160, 3, &client, &pVoice));
        const uint8_t payload[3] = {0x80, 0x00, 0xff};
        client.protocol.Tx_UdpRtpSendData(pVoice, payload);
    }
    // In relay mode the payload arrives bare, without a header. This also gives the peer the
    // address that its answers below go to.
    EXPECT_EQ(peer.Receive(), (std::vector<uint8_t> {0x80, 0x00, 0xff}));

    // A datagram that is not one voice frame long does not reach the client.
    peer.Answer({1, 1});
    peer.Answer({4, 5, 6});
    peer.Answer({8, 0, 0});
    // The two-byte datagram used up no scripted number: {4, 5, 6} gets 7 and {8, 0, 0} gets 9.
    EXPECT_TRUE(client.WaitFor("voice 7 4"));
    EXPECT_TRUE(client.WaitFor("voice 9 8"));
    EXPECT_EQ(client.Count("voice "), 2u);
}

// The header a relay reads: payload type, a frame counter and the frame
// size times it, the channel as the SSRC.
TEST_F(FakeVtpProxyTest, VoiceGoesAsRtpToTheDestinationItsChannelNames)
{
    ASSERT_TRUE(client.WaitFor("connected"));
    CUdpPeer peer;
    proxy.SetVoiceToDestination(true);
    TVtpChannel* pVoice = nullptr;
    {
        const Zeq::Platform::CRecursiveMutexGuard guard(client.mutex);
        // Here the far end is the address and port named by the session itself, with no
        // SetVoiceRelay call.
        ASSERT_TRUE(client.protocol.Tx_UdpRtpSessionStart(
            client.iConnection, nullptr, "127.0.0.1", peer.Port(), 8, 160, 3, &client, &pVoice));
        for (uint8_t i = 0; i < 2; ++i) {
            const uint8_t payload[3] = {0x10, 0x20, i};
            client.protocol.Tx_UdpRtpSendData(pVoice, payload);
        }
    }
    const uint8_t btSsrc = pVoice->btChannel;
    // Twelve header bytes, then the payload. Sequence number and timestamp both start at 0, and
    // the channel number is the last byte of the SSRC.
    EXPECT_EQ(peer.Receive(), (std::vector<uint8_t> {0x80, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, btSsrc, 0x10, 0x20, 0}));
    // The second frame has sequence number 1 and timestamp 1 * 160 = 160.
    EXPECT_EQ(peer.Receive(), (std::vector<uint8_t> {0x80, 8, 0, 1, 0, 0, 0, 160, 0, 0, 0, btSsrc, 0x10, 0x20, 1}));

    // Only an RTP packet with one payload of the channel's size reaches the client.
    peer.Answer({0x80, 8, 0, 5, 0, 0, 3, 32, 0, 0, 0, 1, 4, 5, 6});
    // One payload byte too few, so it is dropped.
    peer.Answer({0x80, 8, 0, 6, 0, 0, 3, 192, 0, 0, 0, 1, 7, 8});
    // Bare payload, which the relay mode above accepts, is dropped here for want of an RTP header.
    peer.Answer({4, 5, 6});
    peer.Answer({0x80, 8, 0, 7, 0, 0, 4, 96, 0, 0, 0, 1, 9, 8, 7});
    // The packets' own sequence numbers 5 and 7 are not passed on. Without a script the delivered
    // frames are numbered 0 and 1, and dropped ones leave no gap.
    EXPECT_TRUE(client.WaitFor("voice 0 4"));
    EXPECT_TRUE(client.WaitFor("voice 1 9"));
    EXPECT_EQ(client.Count("voice "), 2u);
}

// What a session's server has to say unasked goes out when it gets its turn.
TEST_F(FakeVtpProxyTest, ASessionServerSpeaksWhenItIsGivenATurn)
{
    ASSERT_TRUE(client.WaitFor("connected"));
    std::mutex lock;
    std::vector<std::vector<uint8_t>> waiting;
    proxy.SetSessionServer("127.0.0.10:11113", [&](uint64_t, const std::string&, const uint8_t* pData, size_t uiLength) {
        // The test thread adds to waiting while the proxy may be calling this server.
        std::lock_guard guard(lock);
        CFakeVtpProxy::TSessionReply reply;
        // A turn without client bytes comes with a null pData, and then only the waiting messages
        // go out.
        if (pData != nullptr)
            reply.messages.emplace_back(pData, pData + uiLength);
        for (auto& message : waiting)
            reply.messages.push_back(std::move(message));
        // The messages were moved from, so without this the next call would send their emptied
        // remains.
        waiting.clear();
        return reply;
    });
    TVtpChannel* pSession = OpenTcp("127.0.0.10", 11113);
    ASSERT_TRUE(client.WaitFor("established " + std::to_string(pSession->btChannel)));
    {
        const Zeq::Platform::CRecursiveMutexGuard guard(client.mutex);
        const uint8_t hello[2] = {'h', 'i'};
        client.protocol.Tx_VtpTcpSendData(pSession, hello, sizeof hello, false);
    }
    // Waiting for the echo of "hi" first keeps the unasked message out of that reply.
    ASSERT_TRUE(client.WaitForData(pSession->btChannel, 2));
    {
        std::lock_guard guard(lock);
        waiting.push_back({'u', 'n', 'a', 's', 'k', 'e', 'd'});
    }
    // The session is open to port 11113, so a turn for port 9 has nobody to serve.
    proxy.ServeSessions("127.0.0.10:9");
    proxy.ServeSessions("127.0.0.10:11113");
    // Nine bytes in total: 2 of "hi" and 7 of "unasked".
    ASSERT_TRUE(client.WaitForData(pSession->btChannel, 9));
    EXPECT_EQ(client.Chunks(pSession->btChannel, 2),
        (std::vector<std::vector<uint8_t>> {{'h', 'i'}, {'u', 'n', 'a', 's', 'k', 'e', 'd'}}));
}

TEST(FakeVtpProxy, RelaysVoiceToLoopbackOnly)
{
    CFakeVtpProxy proxy;
    std::string sError;
    // The proxy is not started, as the target is already checked when it is set.
    EXPECT_FALSE(proxy.SetVoiceRelay("10.0.0.1", 5004, sError));
    EXPECT_EQ(sError, "Voice is relayed to 127.0.0.0/8 only");
    EXPECT_FALSE(proxy.SetVoiceRelay("127.0.0.1", 0, sError));
    EXPECT_EQ(sError, "Voice relay needs a port");
}

TEST_F(FakeVtpProxyTest, CommandsOfTheProxy)
{
    ASSERT_TRUE(client.WaitFor("connected"));
    TVtpChannel* pFirst = OpenTcp("127.0.0.12", 80);
    TVtpChannel* pSecond = OpenTcp("127.0.0.12", 81);
    // The sessions are opened in order, so waiting for the second is enough.
    ASSERT_TRUE(client.WaitFor("established " + std::to_string(pSecond->btChannel)));
    proxy.SendStopRequest(pFirst->btChannel);
    EXPECT_TRUE(client.WaitFor("stop 1"));
    proxy.SendPreferredWan(2);
    EXPECT_TRUE(client.WaitFor("wan 2"));
    // A request only: the connection stays up, and the commands below still go over it.
    proxy.SendShutdownRequested();
    EXPECT_TRUE(client.WaitFor("shutdown"));
    proxy.SendEndSession(pFirst->btChannel, true, 7, "maintenance");
    EXPECT_TRUE(client.WaitFor("ended 1 7 maintenance"));
    // The client's reply is recorded and not answered again.
    EXPECT_TRUE(proxy.WaitFor(
        [](const auto& frames) {
            return std::count_if(frames.begin(), frames.end(), [](const auto& f) { return f.iType == 4; }) == 1;
        },
        kPatienceMs));

    // The second session is still open, so it ends with code 0 and the client's text for a lost
    // connection.
    proxy.DropConnections();
    EXPECT_TRUE(client.WaitFor("disconnected"));
    EXPECT_TRUE(client.WaitFor("ended 2 0 Lost connection to VtpProxy"));
}

// The TCP proxy's messages of a session, decoded from the client's received data.
std::vector<std::string> TcpProxyNotifications(const std::vector<uint8_t>& stream)
{
    // Reads the input as one message and gives at most one note, so callers pass a single chunk.
    // Name, data and error are joined by spaces, as in "Notify_ConnectError 10061". Bytes that
    // cannot be decoded give an empty list.
    std::vector<std::string> notes;
    CVtpTcpProxyMessage message;
    if (message.Decode(stream.data(), static_cast<uint32_t>(stream.size())) && message.messageType.IsPresent()) {
        std::string sNote = CVtpTcpProxyMessage::GetMessageTypeName(message.messageType.eMessageType.Get());
        if (message.data.IsPresent()) {
            sNote += " " + std::string(reinterpret_cast<const char*>(message.data.binMessage.GetData()),
                message.data.binMessage.GetLength());
        }
        if (message.errorInfo.IsPresent()) {
            sNote += " " + std::to_string(message.errorInfo.iError.Get());
        }
        notes.push_back(sNote);
    }
    return notes;
}

TEST_F(FakeVtpProxyTest, TheTcpProxyRelaysRealLoopbackConnections)
{
    ASSERT_TRUE(client.WaitFor("connected"));
    // A loopback echo server for one connection.
    const int fdListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t uiLength = sizeof(address);
    ASSERT_EQ(bind(fdListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    listen(fdListen, 1);
    getsockname(fdListen, reinterpret_cast<sockaddr*>(&address), &uiLength);
    std::thread echo([fdListen] {
        const int fd = accept(fdListen, nullptr, nullptr);
        char buffer[256];
        ssize_t iRead = 0;
        // Ends when the relay closes its side and recv returns 0.
        while ((iRead = recv(fd, buffer, sizeof(buffer), 0)) > 0) {
            send(fd, buffer, static_cast<size_t>(iRead), 0);
        }
        close(fd);
    });
    // Sessions to this destination talk to the proxy's own TCP proxy instead of having their bytes
    // echoed.
    proxy.SetTcpProxy("127.0.0.12:9000");
    proxy.SetTcpProxyRelay(true);

    const auto command = [&](TVtpChannel* pChannel, CVtpTcpProxyMessage::EMessageType eType, const std::string& sHost,
                             int iPort, const std::string& sData) {
        CVtpTcpProxyMessage message;
        message.SetMessageType(eType);
        // An empty host leaves out the connection part and empty data the data part, so one helper
        // builds all three commands.
        if (!sHost.empty()) {
            message.createConnection.eConnectType.Set(CVtpTcpProxyMessage::RawSocket);
            message.createConnection.sHost.Set(sHost);
            message.createConnection.iPort.Set(iPort);
            message.createConnection.SetPresent(true);
        }
        if (!sData.empty()) {
            message.data.binMessage.SetData(reinterpret_cast<const uint8_t*>(sData.data()),
                static_cast<uint32_t>(sData.size()), true);
            message.data.SetPresent(true);
        }
        const Zeq::Platform::CRecursiveMutexGuard guard(client.mutex);
        client.protocol.Tx_VtpTcpSendData(pChannel, message);
    };
    // Each notification arrives as one EndPointData; the echo may come in several.
    TVtpChannel* pRelay = OpenTcp("127.0.0.12", 9000);
    ASSERT_TRUE(client.WaitFor("established " + std::to_string(pRelay->btChannel)));
    command(pRelay, CVtpTcpProxyMessage::Cmd_CreateConnection, "127.0.0.1", ntohs(address.sin_port), "");
    // If nothing arrived in time, at(0) throws and the test fails instead of reading past the end.
    EXPECT_EQ(TcpProxyNotifications(client.Chunks(pRelay->btChannel, 1).at(0)),
        std::vector<std::string> {"Notify_Connected"});
    command(pRelay, CVtpTcpProxyMessage::Cmd_WriteData, "", 0, "abc");
    std::string sEchoed;
    // Chunk 0 was the connect notification. TCP may split "abc" into up to three pieces, which
    // would be chunks 1 to 3.
    for (size_t uiChunk = 1; sEchoed.size() < 3 && uiChunk < 4; ++uiChunk) {
        const auto chunks = client.Chunks(pRelay->btChannel, uiChunk + 1);
        ASSERT_GT(chunks.size(), uiChunk);
        const auto notes = TcpProxyNotifications(chunks[uiChunk]);
        ASSERT_EQ(notes.size(), 1u);
        ASSERT_EQ(notes[0].rfind("Notify_ReceivedData ", 0), 0u) << notes[0];
        // 20 is the length of "Notify_ReceivedData " with its space, so only the data is left.
        sEchoed += notes[0].substr(20);
    }
    EXPECT_EQ(sEchoed, "abc");
    command(pRelay, CVtpTcpProxyMessage::Cmd_CloseConnection, "", 0, "");
    // The close command has to come first, as the echo thread stays in recv until its connection
    // ends.
    echo.join();
    close(fdListen);

    // Outside loopback nothing is opened.
    TVtpChannel* pOutside = OpenTcp("127.0.0.12", 9000);
    ASSERT_TRUE(client.WaitFor("established " + std::to_string(pOutside->btChannel)));
    command(pOutside, CVtpTcpProxyMessage::Cmd_CreateConnection, "10.0.0.1", 80, "");
    // The session to the proxy is established as before. The refusal comes as a notification
    // inside it.
    EXPECT_EQ(TcpProxyNotifications(client.Chunks(pOutside->btChannel, 1).at(0)),
        std::vector<std::string> {"Notify_ConnectError 10061"});
}

TEST(FakeVtpProxy, BindsToLoopbackOnly)
{
    CFakeVtpProxy proxy;
    CFakeVtpProxy::TSettings settings;
    settings.sAddress = "0.0.0.0";
    std::string sError;
    // No certificate files are set, yet the error is about the address, so that is refused first.
    EXPECT_FALSE(proxy.Start(settings, sError));
    EXPECT_EQ(sError, "The stand-in binds to 127.0.0.0/8 only");
}

} // namespace
} // namespace Zeq::Testing
