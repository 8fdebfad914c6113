/*
 * Runs CP2PConnection over real loopback sockets in its TCP, UDP and VTP methods, with a fake NAT
 * detector that logs its calls. The far ends live in the test: CFramedServer accepts TCP links and
 * wraps them in CFramedEnd, and CUdpServerEnd answers datagrams through its own segmentation
 * layer. The fixture gathers what the connection reports in received and records, and hands raw
 * signaling back as the engine would. Both lists are filled under the framework lock, so tests
 * read them and call the connection with it held, and wait for results without holding it.
 */
#include "client/calls/p2p/P2PConnection.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "client/calls/p2p/P2PTesting.h"
#include "client/calls/p2p/SarLayer.h"
#include "client/calls/p2p/SarReceiver.h"
#include "client/calls/p2p/SarTesting.h"
#include "framework/core/FrameworkLock.h"
#include "framework/net/TestLoopback.h"
#include "platform/net/AdapterList.h"

namespace Zeq::Ng {
namespace {

using Synchronization::CFrameworkLock;
namespace Loop = Net::Test;

// In network byte order, as MakeP2PAddress and SetBindAddress take it.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// The far end of one TCP link in the socket engine's typed framing: a frame
// is a 32-bit big-endian payload length, a type byte (1 keep-alive, 2 its
// answer, 3 data) and the payload.
class CFramedEnd
{
public:
    // Takes over the descriptor, which the destructor closes.
    explicit CFramedEnd(int fd)
        : m_fd(fd)
    {
    }
    ~CFramedEnd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    CFramedEnd(const CFramedEnd&) = delete;
    CFramedEnd& operator=(const CFramedEnd&) = delete;

    // The next data payload; keep-alives are answered on the way.
    int GetFd() const { return m_fd; }
    // Reads the five header bytes and then exactly the announced payload. False means that the
    // link ended or gave too few bytes, in the header or in the payload.
    bool ReadData(std::string& sPayload)
    {
        for (;;) {
            const std::string sHeader = Loop::ReceiveExactly(m_fd, 5);
            if (sHeader.size() < 5)
                return false;
            // The bytes go through uint8_t first, because a signed char of 0x80 or more would
            // spread its sign over the higher bits. The header 00 00 00 04 03 announces four bytes
            // of data.
            const uint32_t uiLength = uint32_t(uint8_t(sHeader[0])) << 24
                | uint32_t(uint8_t(sHeader[1])) << 16 | uint32_t(uint8_t(sHeader[2])) << 8
                | uint8_t(sHeader[3]);
            // The answer starts with zero bytes, so its length of 5 must be given; as a plain C
            // string it would be empty.
            if (sHeader[4] == 1)
                Loop::SendAll(m_fd, std::string("\0\0\0\0\2", 5));
            // Skips just the header, which is enough for keep-alives and their answers as they
            // carry no payload.
            if (sHeader[4] != 3)
                continue;
            sPayload = Loop::ReceiveExactly(m_fd, uiLength);
            return sPayload.size() == uiLength;
        }
    }
    bool SendData(const std::string& sPayload)
    {
        const auto uiLength = static_cast<uint32_t>(sPayload.size());
        // The length counts the payload without the five header bytes: "late" goes out as 00 00 00
        // 04 03 followed by its four letters.
        std::string sFrame {
            char(uiLength >> 24), char(uiLength >> 16), char(uiLength >> 8), char(uiLength), 3};
        return Loop::SendAll(m_fd, sFrame + sPayload);
    }
    void Close()
    {
        close(m_fd);
        // Keeps the destructor from closing the number again, which may belong to another socket
        // by then.
        m_fd = -1;
    }

private:
    int m_fd;
};

// A loopback listener; with bProxy each accepted link first answers an HTTPS
// CONNECT as a proxy would and then carries the tunnel's frames.
class CFramedServer
{
public:
    CFramedServer()
        : m_fd(Loop::ListenLoopback(m_uiPort))
    {
    }
    ~CFramedServer()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    uint16_t GetPort() const { return m_uiPort; }

    // Gives null when no link comes in; otherwise the returned object owns the link. With bProxy
    // the CONNECT exchange is over before it is handed out, so the caller sees frames from the
    // first byte.
    std::unique_ptr<CFramedEnd> Accept(bool bProxy = false)
    {
        const int fd = Loop::AcceptLoopback(m_fd);
        if (fd < 0)
            return nullptr;
        if (bProxy) {
            std::string sRequest;
            // Reads byte by byte to stop exactly behind the blank line; a larger read could
            // swallow the start of the tunnel's frames.
            while (sRequest.find("\r\n\r\n") == std::string::npos) {
                const std::string sByte = Loop::ReceiveExactly(fd, 1);
                if (sByte.empty())
                    break;
                sRequest += sByte;
            }
            m_sConnectRequest = sRequest;
            Loop::SendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
        }
        return std::make_unique<CFramedEnd>(fd);
    }
    const std::string& GetConnectRequest() const { return m_sConnectRequest; }

private:
    // Must stay declared before m_fd: ListenLoopback fills it while m_fd is initialised, and in
    // the other order the default 0 would overwrite the port.
    uint16_t m_uiPort = 0;
    int m_fd;
    std::string m_sConnectRequest;
};

// The connection server's end of a UDP link: a socket whose datagrams go
// through a segmentation layer of its own, one connection per client
// address, answers to the port last heard from, as the service's server does.
class CUdpServerEnd
{
public:
    CUdpServerEnd()
        : m_fd(Loop::BindLoopback(SOCK_DGRAM, m_uiPort))
    {
        m_sar.Init(0);
    }
    ~CUdpServerEnd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CUdpServerEnd(const CUdpServerEnd&) = delete;
    CUdpServerEnd& operator=(const CUdpServerEnd&) = delete;

    TP2PAddress Address() const { return MakeP2PAddress(kLoopback, m_uiPort); }
    // Serves datagrams until one more message is delivered; false when
    // none came within the time-out.
    bool WaitForDelivery(int iTimeoutMs = 10000)
    {
        const size_t uiBefore = m_sar.delivered.size();
        // A fixed deadline, so that datagrams which complete no message, such as acknowledgements,
        // don't prolong the wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(iTimeoutMs);
        while (m_sar.delivered.size() == uiBefore) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !Loop::WaitReadable(m_fd, static_cast<int>(left.count())))
                return false;
            uint8_t buffer[2048];
            sockaddr_in source {};
            socklen_t uiLength = sizeof source;
            const ssize_t iRead = recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&source), &uiLength);
            if (iRead <= 0)
                continue;
            // Answers go to the latest source, so a client that comes back on a new port is
            // reached there.
            m_client = source;
            // All datagrams enter connection 1 whatever port they come from, which lets a client's
            // new connection meet the state left by its previous one.
            m_sar.Receive(1, std::vector<uint8_t>(buffer, buffer + iRead));
            // The server sends nowhere else, so its acknowledgements leave only while a test waits
            // for a delivery.
            for (const auto& datagram : m_sar.TakeSent())
                sendto(m_fd, datagram.bytes.data(), datagram.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&m_client),
                    sizeof m_client);
        }
        return true;
    }
    // What was delivered so far; short records come padded with zeros.
    std::vector<std::string> Delivered() const
    {
        std::vector<std::string> texts;
        // Going through c_str() ends each text at its first zero byte, which removes the padding
        // but would also cut a binary record.
        for (const auto& delivery : m_sar.delivered)
            texts.push_back(std::string(delivery.message.begin(), delivery.message.end()).c_str());
        return texts;
    }
    // Needs at least one delivery, since back() of an empty vector is undefined.
    const Testing::CSarEndpoint::TDelivery& Last() const { return m_sar.delivered.back(); }

private:
    uint16_t m_uiPort = 0;
    int m_fd;
    sockaddr_in m_client {};
    Testing::CSarEndpoint m_sar;
};

// One call of the receive callback. uiReassembled is 0 for bytes as they came from the socket and
// 1 for a message put together by the segmentation layer.
struct TReceived
{
    uintptr_t uiLink;
    std::vector<uint8_t> bytes;
    uint32_t uiReassembled;
    uint32_t uiTransport;
};

class P2PConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        adapters.SetBindAddress("127.0.0.1");
        connection.SetBindAddress(kLoopback);
    }
    void TearDown() override
    {
        // The lists are declared after the connection and thus destroyed before it, so it has to
        // be stopped here, while its callbacks can still reach them. Some tests have stopped it
        // already, which makes this a second Stop.
        CFrameworkLock lock;
        connection.Stop();
    }

    bool Start(uint32_t uiMethod)
    {
        CFrameworkLock lock;
        return connection.Start("example.test", this, &OnReceive, &OnRecord, uiMethod, true);
    }
    // True means that the attempt has begun. In TCP mode its outcome comes later as a record, so
    // even a refusing port gives true here.
    bool Connect(uint16_t uiPort, std::string* pError = nullptr)
    {
        CFrameworkLock lock;
        std::string sError;
        const bool bConnected
            = connection.Connect(MakeP2PAddress(kLoopback, uiPort), "alice", "proxyuser", "", sError);
        if (pError != nullptr)
            *pError = sError;
        return bConnected;
    }
    // "message type method session description" of each record.
    std::vector<std::string> RecordTexts()
    {
        // A TCP log-on that worked reads "OK RT_CONNECTION 1 -1": method 1, session -1 and no
        // description.
        CFrameworkLock lock;
        std::vector<std::string> texts;
        for (const P2PRecord& record : records) {
            texts.push_back(std::string(P2PMessageName(record.uiMessage)) + " "
                + P2PRecordTypeName(record.uiType) + " " + std::to_string(record.connection.uiMethod) + " "
                + std::to_string(record.connection.iSessionId)
                + (record.connection.sDescription.empty() ? "" : " " + record.connection.sDescription));
        }
        return texts;
    }
    // Waits for at least this many records; tests compare the whole list afterwards to catch
    // surplus ones.
    bool WaitForRecords(size_t uiCount)
    {
        return Testing::WaitUnderLock([&] { return records.size() >= uiCount; });
    }
    void UseProxyText(const std::string& sText)
    {
        TProxySources sources;
        // Gives the same text whichever variable is asked for; an empty text stands for an
        // environment without a proxy. Set it before detection starts, as StartProxyDetection
        // picks the sources then.
        sources.environment = [sText](const std::string&) { return sText; };
        connection.SetProxySources(sources);
    }

    // Runs with the framework lock already held by the caller, so it appends without taking it.
    static void OnReceive(void* pUser, uintptr_t uiLink, uint32_t, const TP2PAddress& source, uint8_t* pData,
        uint32_t uiLength, uint32_t uiReassembled, uint32_t uiTransport)
    {
        auto& self = *static_cast<P2PConnectionTest*>(pUser);
        self.received.push_back({uiLink, {pData, pData + uiLength}, uiReassembled, uiTransport});
        // As the engine does: raw peer signaling back into its segmentation link.
        if (self.iPeerCallId >= 0 && uiReassembled == 0 && !self.connection.IsServerLink(uiLink))
            self.connection.ReceiveSignaling(self.iPeerCallId, uiLink, source, pData, uiLength, 9);
        // And the UDP server's datagrams into the server's.
        if (self.udpServer && source == *self.udpServer && uiReassembled == 0)
            self.connection.ReceiveSignaling(MAX_CALLID, uiLink, source, pData, uiLength, 0);
    }
    static void OnRecord(void* pUser, const P2PRecord& record)
    {
        static_cast<P2PConnectionTest*>(pUser)->records.push_back(record);
    }

    Platform::Net::CAdapterList adapters;
    Testing::CFakeNatDetector detector;
    // Holds on to the detector and the adapters, so both are declared before it and outlive it.
    CP2PConnection connection {detector, adapters};
    std::vector<P2PRecord> records;
    std::vector<TReceived> received;
    // A negative value switches off the return of peer signaling in OnReceive; a test sets the
    // call id whose link it exercises.
    int32_t iPeerCallId = -1;
    std::optional<TP2PAddress> udpServer;
};

// Follows the server link through connecting, a record out, data in and the far end's closing.
TEST_F(P2PConnectionTest, TcpServerLinkUpDataBothWaysAndClosed)
{
    CFramedServer server;
    ASSERT_TRUE(Start(cmTcp));
    ASSERT_TRUE(Connect(server.GetPort()));
    auto far = server.Accept();
    ASSERT_TRUE(far);
    ASSERT_TRUE(WaitForRecords(1));
    EXPECT_EQ(RecordTexts(), std::vector<std::string>({"OK RT_CONNECTION 1 -1"}));

    const uint8_t record[] = {0x01, 0xAA, 0xBB};
    {
        CFrameworkLock lock;
        // MAX_CALLID selects the server link; the empty address and the UDP transport play no part
        // in TCP mode.
        EXPECT_TRUE(connection.SendRecord(MAX_CALLID, {}, record, sizeof record, 0, trUdp));
    }
    std::string sPayload;
    ASSERT_TRUE(far->ReadData(sPayload));
    // The server receives the record's bare bytes, without the channel and key that peer links put
    // in front.
    EXPECT_EQ(sPayload, std::string("\x01\xAA\xBB", 3));

    ASSERT_TRUE(far->SendData(std::string("\x02\x10\x20\x30", 4)));
    ASSERT_TRUE(Testing::WaitUnderLock([&] { return !received.empty(); }));
    {
        CFrameworkLock lock;
        EXPECT_TRUE(connection.IsServerLink(received[0].uiLink));
        EXPECT_EQ(received[0].bytes, std::vector<uint8_t>({0x02, 0x10, 0x20, 0x30}));
        // Server data skips the segmentation layer and so arrives raw.
        EXPECT_EQ(received[0].uiReassembled, 0u);
        EXPECT_EQ(received[0].uiTransport, static_cast<uint32_t>(trTcp));
    }
    far->Close();
    ASSERT_TRUE(WaitForRecords(2));
    EXPECT_EQ(RecordTexts()[1], "CLOSED RT_CONNECTION 1 64");
    // A link that is down takes records without sending them.
    CFrameworkLock lock;
    EXPECT_TRUE(connection.SendRecord(MAX_CALLID, {}, record, sizeof record, 0, trUdp));
    sockaddr_in proxy {};
    EXPECT_FALSE(connection.GetProxyAddress(proxy));
}

// The direct attempt is refused, the detection finds the proxy in the environment text, and the
// link is then opened through it.
TEST_F(P2PConnectionTest, UnreachableServerFallsBackToTheDetectedProxy)
{
    Loop::CRefusingPort refusing;
    CFramedServer proxy;
    UseProxyText("http://127.0.0.1:" + std::to_string(proxy.GetPort()));
    ASSERT_TRUE(Start(cmTcp));
    sockaddr_in found {};
    {
        CFrameworkLock lock;
        EXPECT_FALSE(connection.GetProxyAddress(found));
    }
    ASSERT_TRUE(Connect(refusing.GetPort()));
    auto far = proxy.Accept(true);
    ASSERT_TRUE(far);
    ASSERT_TRUE(WaitForRecords(1));
    // A single OK record: the refused direct attempt leaves no trace, since it only triggers the
    // detection.
    EXPECT_EQ(RecordTexts(), std::vector<std::string>({"OK RT_CONNECTION 1 -1"}));
    // The tunnel is requested to port 443, not to the refusing port given to Connect, because the
    // link through the proxy uses the fixed TCP port.
    EXPECT_EQ(proxy.GetConnectRequest(),
        "CONNECT 127.0.0.1:443 HTTP/1.1\r\nProxy-authorization: Basic "
        "cHJveHl1c2VyOg==\r\n\r\n");
    CFrameworkLock lock;
    ASSERT_TRUE(connection.GetProxyAddress(found));
    EXPECT_EQ(ntohs(found.sin_port), proxy.GetPort());
}

// With both ways exhausted there is one ERROR record, which carries the detector's reason in its
// brackets.
TEST_F(P2PConnectionTest, NoProxyAfterTheDirectFailureIsAnError)
{
    Loop::CRefusingPort refusing;
    UseProxyText("");
    ASSERT_TRUE(Start(cmTcp));
    ASSERT_TRUE(Connect(refusing.GetPort()));
    ASSERT_TRUE(WaitForRecords(1));
    EXPECT_EQ(RecordTexts(),
        std::vector<std::string>({"ERROR RT_CONNECTION 1 -1 Https direct method failed and "
                                  "Proxy detection failed [No proxies configured]"}));
    CFrameworkLock lock;
    sockaddr_in found {};
    EXPECT_FALSE(connection.GetProxyAddress(found));
}

// The link stays open while the generation moves on, so its events still arrive but carry the old
// number and must be dropped.
TEST_F(P2PConnectionTest, EventsOfAnEarlierGenerationChangeNothing)
{
    CFramedServer server;
    ASSERT_TRUE(Start(cmTcp));
    ASSERT_TRUE(Connect(server.GetPort()));
    auto far = server.Accept();
    ASSERT_TRUE(WaitForRecords(1));
    {
        CFrameworkLock lock;
        connection.NextGeneration();
    }
    ASSERT_TRUE(far->SendData("late"));
    far->Close();
    // Nothing to wait for but time: the link's data and its closing are dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Still just the log-on's record: the closing of the old link has added none.
    EXPECT_EQ(RecordTexts(), std::vector<std::string>({"OK RT_CONNECTION 1 -1"}));
    CFrameworkLock lock;
    EXPECT_TRUE(received.empty());
}

// Covers both directions of a peer link. A second segmentation layer plays the peer and sends a
// long message in, then a record of ours is checked byte by byte on its way out.
TEST_F(P2PConnectionTest, PeerTcpLinkFramesCarryChannelAndKeyAndReassembleWithTransportOne)
{
    CFramedServer server;
    CFramedServer peerServer;
    ASSERT_TRUE(Start(cmTcp));
    ASSERT_TRUE(Connect(server.GetPort()));
    auto far = server.Accept();
    ASSERT_TRUE(WaitForRecords(1));
    // From here OnReceive returns raw peer data to the link's layer, without which nothing would
    // be reassembled.
    iPeerCallId = 5;
    const std::string sRecord = "\x09\x01 a record of twenty-six";
    const auto* pRecord = reinterpret_cast<const uint8_t*>(sRecord.data());
    {
        CFrameworkLock lock;
        connection.SetPeerTcpPort(peerServer.GetPort());
        connection.SetProxyChannel(5, 0x1234);
        // The port 9999 is ignored; the link goes to the port set by SetPeerTcpPort, where
        // peerServer listens.
        connection.OpenPeerTcpLink(5, MakeP2PAddress(kLoopback, 9999));
        // Until the link is up a record is taken and nothing is sent.
        EXPECT_FALSE(connection.IsPeerTcpLinkUp(5));
        EXPECT_TRUE(connection.SendRecord(5, {}, pRecord, static_cast<uint32_t>(sRecord.size()), 9, trTcp));
    }
    auto peer = peerServer.Accept();
    ASSERT_TRUE(peer);
    ASSERT_TRUE(Testing::WaitUnderLock([&] { return connection.IsPeerTcpLinkUp(5); }));

    // The peer's records arrive as [lead][frame] and are reassembled by the link's layer.
    struct TCollector
    {
        std::vector<std::string> frames;
        // Collects the frames instead of sending them, because the layer calls it with the
        // framework lock held; the loop below puts them on the socket later.
        static bool Send(void* pUser, uint64_t, const uint8_t* pFrame, uint32_t uiLength)
        {
            auto& self = *static_cast<TCollector*>(pUser);
            self.frames.emplace_back(pFrame, pFrame + uiLength);
            self.frames.back()[0] = 5; // the lead byte: our call id, kind signaling
            return true;
        }
        static void Closed(void*, uint64_t, uint32_t) { }
        static void Deliver(void*, uint64_t, uint32_t, const uint8_t*, uint32_t, bool) { }
    } collector;
    // At 1000 bytes it is longer than the 534 of a datagram, so it takes at least two segments and
    // really tests the reassembly.
    const std::string sMessage(1000, 'm');
    CSarLayer sender;
    {
        CFrameworkLock lock;
        // The same parameters as the link's own layer except for the last: one byte is reserved
        // here for the lead byte, where our frames reserve three for channel and key.
        ASSERT_TRUE(sender.Init(nullptr, &collector, &TCollector::Send, &TCollector::Closed,
            &TCollector::Deliver, 534, 5000, 5, 200, 1));
        ASSERT_TRUE(sender.Send(9, reinterpret_cast<const uint8_t*>(sMessage.data()),
            static_cast<uint32_t>(sMessage.size()), false));
    }
    // The link's acknowledgements come back as [channel][key][frame]: the
    // sender reads them behind the channel and goes on.
    const auto delivered = [&] {
        CFrameworkLock lock;
        for (const TReceived& r : received) {
            if (r.uiReassembled == 1)
                return true;
        }
        return false;
    };
    size_t uiSent = 0;
    // Each round sends the new frames and then waits up to 20 ms for an acknowledgement, which may
    // release further frames for the next round. The limit of 200 rounds ends a run that makes no
    // progress.
    for (int i = 0; i < 200 && !delivered(); ++i) {
        std::vector<std::string> frames;
        {
            CFrameworkLock lock;
            // Copies just the frames added since the last round, so that the blocking socket calls
            // run without the lock.
            frames.assign(
                collector.frames.begin() + static_cast<std::ptrdiff_t>(uiSent), collector.frames.end());
            uiSent = collector.frames.size();
        }
        for (const std::string& sDatagram : frames)
            ASSERT_TRUE(peer->SendData(sDatagram));
        std::string sAck;
        if (Loop::WaitReadable(peer->GetFd(), 20) && peer->ReadData(sAck) && sAck.size() > 2) {
            CFrameworkLock lock;
            // Dropping the two channel bytes leaves the key as a single leading byte, which is the
            // one byte this layer's offset expects. The size check above makes sure that something
            // remains.
            sender.GetReceiver().Receive(
                9, reinterpret_cast<const uint8_t*>(sAck.data()) + 2, static_cast<uint32_t>(sAck.size() - 2));
        }
    }
    ASSERT_TRUE(delivered());
    {
        CFrameworkLock lock;
        for (const TReceived& r : received) {
            EXPECT_EQ(r.uiTransport, static_cast<uint32_t>(trTcp));
            if (r.uiReassembled == 1) {
                EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), sMessage);
            }
        }
        // Our records go out as [channel BE16][key][segmentation frame].
        EXPECT_TRUE(connection.SendRecord(5, {}, pRecord, static_cast<uint32_t>(sRecord.size()), 9, trTcp));
    }
    std::string sFrame;
    // Acknowledgements for the long message may still come before the record, so frames are read
    // until one contains it. Those on the way must carry the same three-byte prefix too.
    while (sFrame.find(sRecord) == std::string::npos) {
        ASSERT_TRUE(peer->ReadData(sFrame));
        ASSERT_GE(sFrame.size(), 3u + kSarAckSize);
        EXPECT_EQ(sFrame.substr(0, 3), std::string("\x12\x34\x09", 3));
    }
    // Behind the prefix and the segmentation header the record follows unchanged and ends the
    // frame.
    EXPECT_EQ(sFrame.substr(3 + kSarHeaderSize), sRecord);
}

// Uses one connection object in two methods in turn, which also shows that it can be started again
// after Stop.
TEST_F(P2PConnectionTest, VtpSendsNothingAndUdpOpensTheMainPortAndDetects)
{
    const uint8_t record[] = {1, 2, 3};
    ASSERT_TRUE(Start(cmVtp));
    // Nothing listens on port 1; Connect succeeds because VTP opens no socket here.
    ASSERT_TRUE(Connect(1));
    {
        CFrameworkLock lock;
        EXPECT_TRUE(connection.SendRecord(MAX_CALLID, {}, record, sizeof record, 0, trUdp));
        uint16_t uiPort = 0;
        EXPECT_FALSE(connection.GetUdpPort(uiPort));
        connection.Stop();
    }
    // The detector belongs to the UDP method, so the whole VTP run must not have touched it.
    EXPECT_TRUE(detector.calls.empty());

    ASSERT_TRUE(Start(cmUdp));
    std::string sError;
    ASSERT_TRUE(Connect(6000, &sError)) << sError;
    CFrameworkLock lock;
    uint16_t uiPort = 0;
    EXPECT_TRUE(connection.GetUdpPort(uiPort));
    EXPECT_GE(uiPort, 10000);
    // The detector is started with the domain from Start, and detection begins with the user from
    // Connect.
    EXPECT_EQ(detector.calls, std::vector<std::string>({"Start example.test", "StartDetection alice"}));
    connection.Disconnect();
    // Disconnect already closes the main port, while the detector is stopped by the Stop that
    // follows.
    EXPECT_FALSE(connection.GetUdpPort(uiPort));
    connection.Stop();
    EXPECT_EQ(detector.calls.back(), "Stop");
}

TEST_F(P2PConnectionTest, ReleasingAnIdClosesItsSegmentationLinkWithARecord)
{
    uint16_t uiPeerPort = 0;
    // A bare socket that never answers, so the link still has an unacknowledged record when it is
    // closed.
    const int fdPeer = Loop::BindLoopback(SOCK_DGRAM, uiPeerPort);
    ASSERT_GE(fdPeer, 0);
    ASSERT_TRUE(Start(cmUdp));
    std::string sError;
    ASSERT_TRUE(Connect(6000, &sError)) << sError;
    const TP2PAddress peer = MakeP2PAddress(kLoopback, uiPeerPort);
    const uint8_t record[] = {0x07, 0x01, 'x'};
    // Held to the end, so no callback from another thread can add a record between the steps.
    CFrameworkLock lock;
    ASSERT_TRUE(connection.SendRecord(3, peer, record, sizeof record, 7, trUdp));
    EXPECT_TRUE(Loop::WaitReadable(fdPeer));
    connection.CloseLink(3, true);
    // CloseLink reports before it returns: the record is there although the lock was never
    // released.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].uiMessage, static_cast<uint32_t>(CLOSED));
    EXPECT_EQ(records[0].uiType, static_cast<uint32_t>(RT_SAR));
    EXPECT_EQ(records[0].sar.uiSocket, connection.GetUdpSocket().GetMainLink());
    EXPECT_EQ(records[0].sar.address, peer);
    EXPECT_EQ(records[0].sar.iSessionId, 3);
    EXPECT_EQ(records[0].sar.uiCloseReason, static_cast<uint32_t>(sarEnforcedClose));
    // The server's link stops detection first.
    connection.CloseLink(MAX_CALLID, false);
    EXPECT_EQ(detector.calls.back(), "StopDetection");
    close(fdPeer);
}

// A sign-out closes the socket right after the log-off, before its
// acknowledgement; a record may still be sent while logged off. The next
// log-on's key exchange must reach the server first, on a new connection:
// carried behind those, it waited for their retransmission, and an
// abandoned attempt's exchange went with it, whose answer the next attempt
// took for its own.
TEST_F(P2PConnectionTest, EachUdpConnectStartsTheServersConnectionAgain)
{
    CUdpServerEnd server;
    udpServer = server.Address();
    // The result is ignored on purpose, as one of the records is sent while logged off.
    const auto send = [&](const std::string& sRecord) {
        CFrameworkLock lock;
        connection.SendRecord(MAX_CALLID, server.Address(), reinterpret_cast<const uint8_t*>(sRecord.data()),
            static_cast<uint32_t>(sRecord.size()), 0, trUdp);
    };
    // Counts raw datagrams from the server. It reads received without locking, so it must run
    // inside WaitUnderLock.
    const auto fromServer = [&] {
        return std::count_if(received.begin(), received.end(), [&](const TReceived& r) { return r.uiReassembled == 0; });
    };
    ASSERT_TRUE(Start(cmUdp));
    std::string sError;
    ASSERT_TRUE(Connect(PortOf(server.Address()), &sError)) << sError;
    send("logon");
    ASSERT_TRUE(server.WaitForDelivery());
    // Until the client has the server's ResetAck, later records wait.
    ASSERT_TRUE(Testing::WaitUnderLock([&] { return fromServer() >= 1; }));
    {
        CFrameworkLock lock;
        const uint8_t logoff[] = {'o', 'f', 'f'};
        // Record and disconnect share one hold of the lock, so the client cannot process an
        // acknowledgement in between and really drops the connection with the log-off outstanding.
        connection.SendRecord(MAX_CALLID, server.Address(), logoff, sizeof logoff, 0, trUdp);
        connection.Disconnect();
    }
    ASSERT_TRUE(server.WaitForDelivery());
    send("acknowledged while logged off");
    {
        CFrameworkLock lock;
        // Leaves only what the second Connect reports for the count at the end.
        records.clear();
    }

    ASSERT_TRUE(Connect(PortOf(server.Address()), &sError)) << sError;
    send("key exchange");
    ASSERT_TRUE(server.WaitForDelivery());
    // The record sent while logged off is missing from the list: it neither reached the server nor
    // delayed the key exchange.
    EXPECT_EQ(server.Delivered(), std::vector<std::string>({"logon", "off", "key exchange"}));
    // Shows that the exchange opened a new connection rather than continuing the one that carried
    // the log-off.
    EXPECT_TRUE(server.Last().bFirst);
    // The dropped connection is reported as enforced, which the kernel takes for no time-out.
    CFrameworkLock lock;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].uiType, static_cast<uint32_t>(RT_SAR));
    EXPECT_EQ(records[0].sar.iSessionId, MAX_CALLID);
    EXPECT_EQ(records[0].sar.uiCloseReason, static_cast<uint32_t>(sarEnforcedClose));
}

// Fails the start in the detector first and then the connect at the UDP port, and checks what each
// leaves behind.
TEST_F(P2PConnectionTest, AFailedStartLeavesNothingRunning)
{
    uint16_t uiTaken = 0;
    const int fdTaken = Loop::BindLoopback(SOCK_DGRAM, uiTaken);
    ASSERT_GE(fdTaken, 0);
    {
        CFrameworkLock lock;
        detector.bStartSucceeds = false;
        EXPECT_FALSE(connection.Start("example.test", this, &OnReceive, &OnRecord, cmUdp, true));
        // The detector's refusal must also take down the UDP socket object, or the next Start
        // would meet one that is still running.
        EXPECT_FALSE(connection.GetUdpSocket().IsRunning());
        detector.bStartSucceeds = true;
        ASSERT_TRUE(connection.Start("example.test", this, &OnReceive, &OnRecord, cmUdp, true));
        // The port is already bound by fdTaken, so opening the main socket has to fail in Connect.
        connection.SetUdpPort(uiTaken);
    }
    std::string sError;
    EXPECT_FALSE(Connect(6000, &sError));
    // rfind with position 0 tests for a prefix; what follows depends on the system's error and is
    // left unchecked.
    EXPECT_EQ(sError.rfind("P2PUdp(727) ERR(", 0), 0u) << sError;
    close(fdTaken);
}

} // namespace
} // namespace Zeq::Ng
