/*
 * Drives a CBandwidthTestServer over real loopback sockets and compares its answers byte for byte
 * with frames written out by hand. The fixture starts one server per test and closes the test's
 * sockets before stopping it. The tests walk through a complete exchange, the failure switches, an
 * oversized frame and a client that does not read. What the server saw is checked through its
 * connection records, after WaitFor where its own progress has to be awaited.
 */
#include "testing/service/BandwidthTestServer.h"

#include <gtest/gtest.h>
#include <thread>

#include "framework/net/TestLoopback.h"
#include "platform/TestBytes.h"

namespace Zeq::Testing {
namespace {

using namespace Zeq::Ng::Net::Test;
using Zeq::Platform::Testing::Hex;

// Frames hold NUL and other unprintable bytes, so comparing them as hex keeps a failed expectation
// readable.
std::string HexOf(const std::string& s)
{
    return Hex(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

std::string FromHex(std::string_view sHex)
{
    // The bars and blanks in the literals separate header from payload for the reader and add no
    // bytes: kAck comes out as 5 + 4 = 9 bytes.
    const std::vector<uint8_t> bytes = Zeq::Platform::Testing::Bytes(sHex);
    return std::string(bytes.begin(), bytes.end());
}

// Frames of a client, written by hand.
const std::string kKeepAlive = FromHex("00 00 00 00 01");
const std::string kKeepAliveReply = FromHex("00 00 00 00 02");
// The length counts the payload with its NUL but not the five header bytes: 11 characters + 1 = 12
// = 0x0c, so 17 bytes travel.
const std::string kClientId42 = FromHex("00 00 00 0c 03 | 63 6c 69 65 6e 74 69 64 3d 34 32 00"); // "clientid=42"
const std::string kVersion2 = FromHex("00 00 00 0a 03 | 56 45 52 53 49 4f 4e 3d 32 00"); // "VERSION=2"
const std::string kBlock = FromHex("00 00 00 0b 03 | 64 61 74 61 00 00 00 00 00 00 00"); // "data" in 11 bytes
const std::string kAck = FromHex("00 00 00 04 03 | 61 63 6b 00"); // "ack"

class BandwidthTestServerTest : public ::testing::Test
{
protected:
    // Two blocks each way unless the test says otherwise.
    static CBandwidthTestServer::TSettings Small()
    {
        // What is not set here keeps the server's defaults, which show up in the configuration
        // text the first test expects.
        CBandwidthTestServer::TSettings settings;
        settings.iUploadCount = 2;
        settings.iDownloadCount = 2;
        return settings;
    }
    void StartServer(CBandwidthTestServer::TSettings settings = Small())
    {
        // Overrides the address of whatever settings the caller passes, so a test cannot listen
        // beyond loopback.
        settings.sAddress = "127.0.0.1";
        std::string sError;
        ASSERT_TRUE(m_server.Start(settings, sError)) << sError;
    }
    int Connect()
    {
        const int fd = ConnectLoopback(m_server.GetPort());
        // A failed connect is stored too; TearDown skips the negative value.
        m_fds.push_back(fd);
        return fd;
    }
    // Runs after a failed ASSERT as well, so a test may return early without closing its sockets.
    void TearDown() override
    {
        for (const int fd : m_fds)
            if (fd >= 0)
                close(fd);
        m_server.Stop();
    }

    // GoogleTest builds a new fixture for each test, so the records start empty and waiting for
    // records.size() == 1 means this test's first connection.
    CBandwidthTestServer m_server;
    std::vector<int> m_fds;
};

TEST_F(BandwidthTestServerTest, WholeExchangeIsByteExact)
{
    StartServer();
    const int fd = Connect();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, kKeepAlive));
    EXPECT_EQ(HexOf(ReceiveExactly(fd, 5)), HexOf(kKeepAliveReply));
    ASSERT_TRUE(SendAll(fd, kClientId42 + kVersion2));
    const std::string sConfig = "VERSION=2;CONNECTIONCOUNT=1;UPLOADCOUNT=2;DOWNLOADCOUNT=2;MESSAGESIZE=11;"
                                "BURSTCOUNT=3;MINOUTSTANDING=3;Q UPLOAD=1000;Q DOWNLOAD=2000;Q DELAY=150;Q LOSS=3";
    // The text is 153 characters long; with its NUL that makes 154 = 0x9a.
    const std::string sConfigFrame = FromHex("00 00 00 9a 03") + sConfig + '\0';
    // The five extra bytes are a keep-alive the server sends on its own right after the
    // configuration. The reply to it below is what iKeepAliveReplies counts.
    EXPECT_EQ(HexOf(ReceiveExactly(fd, sConfigFrame.size() + 5)), HexOf(sConfigFrame + kKeepAlive));
    ASSERT_TRUE(SendAll(fd, kKeepAliveReply));
    // A type-4 frame changes nothing; keep-alives are still answered.
    ASSERT_TRUE(SendAll(fd, FromHex("00 00 00 00 04") + kBlock + kKeepAlive));
    EXPECT_EQ(HexOf(ReceiveExactly(fd, 9 + 5)), HexOf(kAck + kKeepAliveReply));
    // The last upload block's ack comes before the first download block,
    // on the same connection; the next block waits for the client's ack.
    ASSERT_TRUE(SendAll(fd, kBlock));
    EXPECT_EQ(HexOf(ReceiveExactly(fd, 9 + 16)), HexOf(kAck + kBlock));
    ASSERT_TRUE(SendAll(fd, kAck));
    EXPECT_EQ(HexOf(ReceiveExactly(fd, 16)), HexOf(kBlock));
    ASSERT_TRUE(SendAll(fd, kAck));
    // A finished send does not mean the server has read the bytes, so wait for the second ack
    // before looking at the record.
    ASSERT_TRUE(m_server.WaitFor([](const auto& records) { return records.size() == 1 && records[0].iAcks == 2; }));
    const auto records = m_server.GetConnections();
    EXPECT_EQ(records[0].sClientId, "42");
    EXPECT_TRUE(records[0].bVersion);
    EXPECT_EQ(records[0].iBlocks, 2);
    EXPECT_EQ(records[0].iKeepAlives, 2);
    EXPECT_EQ(records[0].iKeepAliveReplies, 1);
    // Only data frames are kept: client id, version, two blocks and two acks make six. The
    // keep-alives and the type-4 frame are not among them.
    ASSERT_EQ(records[0].frames.size(), 6u);
    // The explicit 12 takes in the literal's own NUL, which is part of the payload.
    EXPECT_EQ(records[0].frames[0], std::string("clientid=42", 12));
}

TEST_F(BandwidthTestServerTest, FailureSwitchesAnswerTheVersion)
{
    const std::string sConfig = CBandwidthTestServer::FormatConfig(Small());
    // Swaps the first nine characters, "VERSION=2", and keeps the rest, so both texts are equally
    // long.
    const std::string sInvalid = "VERSION=1" + sConfig.substr(9);
    using EFailure = CBandwidthTestServer::EFailure;
    const struct
    {
        EFailure eFailure;
        bool bConnects;
        std::string sAnswer; // to keep-alive, client id and version; empty: it closes
        bool bCloses;
    } cases[] = {
        {EFailure::None, true, kKeepAliveReply + CBandwidthTestServer::MakeFrame(sConfig + '\0') + kKeepAlive, false},
        {EFailure::InvalidConfig, true, kKeepAliveReply + CBandwidthTestServer::MakeFrame(sInvalid + '\0') + kKeepAlive,
            false},
        {EFailure::MissingNul, true, kKeepAliveReply + CBandwidthTestServer::MakeFrame(sConfig) + kKeepAlive, false},
        {EFailure::StopWatchdog, true, FromHex("00 00 00 00 04"), false},
        {EFailure::CloseAfterAccept, true, "", true},
        {EFailure::Refuse, false, "", false},
    };
    StartServer();
    for (const auto& entry : cases) {
        SCOPED_TRACE(static_cast<int>(entry.eFailure));
        // Set before connecting, because Refuse and CloseAfterAccept already act on the connection
        // attempt itself.
        m_server.SetFailure(entry.eFailure);
        const int fd = Connect();
        ASSERT_EQ(fd >= 0, entry.bConnects);
        if (fd < 0)
            continue;
        // A server that closes at once can make this send fail, which is no error in that case.
        ASSERT_TRUE(SendAll(fd, kKeepAlive + kClientId42 + kVersion2) || entry.bCloses);
        if (entry.bCloses) {
            EXPECT_TRUE(WaitForClose(fd));
            continue;
        }
        EXPECT_EQ(HexOf(ReceiveExactly(fd, entry.sAnswer.size())), HexOf(entry.sAnswer));
    }
    // Back to normal, the server listens again on its port.
    m_server.SetFailure(EFailure::None);
    EXPECT_GE(Connect(), 0);
}

TEST_F(BandwidthTestServerTest, SilentServerAndClosingUpload)
{
    StartServer();
    m_server.SetFailure(CBandwidthTestServer::EFailure::Silent);
    const int fdSilent = Connect();
    ASSERT_TRUE(SendAll(fdSilent, kKeepAlive + kClientId42 + kVersion2));
    // Silence proves something only once the server has read the version; without this wait the
    // check could pass before the frames arrived.
    ASSERT_TRUE(m_server.WaitFor([](const auto& records) { return records.size() == 1 && records[0].bVersion; }));
    EXPECT_FALSE(WaitReadable(fdSilent, 50));
    // The keep-alive is counted although it got no reply.
    EXPECT_EQ(m_server.GetConnections()[0].iKeepAlives, 1);

    // With two blocks the first is the middle one: its connection closes
    // without an ack.
    m_server.SetFailure(CBandwidthTestServer::EFailure::CloseMidUpload);
    const int fd = Connect();
    ASSERT_TRUE(SendAll(fd, FromHex("00 00 00 0b 03 | 63 6c 69 65 6e 74 69 64 3d 37 00") + kBlock));
    EXPECT_TRUE(WaitForClose(fd));
}

TEST_F(BandwidthTestServerTest, FrameAboveTheCeilingClosesTheConnection)
{
    // 0x06400001 is 104857601, one more than 100 * 1024 * 1024. Just two payload bytes follow, so
    // the close has to come from the header alone.
    StartServer();
    const int fd = Connect();
    // 100 MiB + 1 announced.
    ASSERT_TRUE(SendAll(fd, FromHex("06 40 00 01 03 | 00 00")));
    EXPECT_TRUE(WaitForClose(fd));
    ASSERT_TRUE(m_server.WaitFor([](const auto& records) { return records.size() == 1 && records[0].bClosed; }));
}

TEST_F(BandwidthTestServerTest, UnreadAnswersStopTheReading)
{
    // Far more blocks than answers fit the queue, to a client whose small
    // receive window holds the answers back: the server stops reading the
    // connection instead of queueing without end.
    CBandwidthTestServer::TSettings settings;
    settings.iUploadCount = 100000; // no download starts
    settings.uiMaxQueuedBytes = 4096;
    settings.iSendBuffer = 4096;
    StartServer(settings);
    // Connected by hand, because the small receive buffer has to be set before the handshake to
    // limit the window from the start.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_fds.push_back(fd);
    int iBuffer = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &iBuffer, sizeof(iBuffer));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(m_server.GetPort());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // 40000 blocks of 16 bytes draw 40000 acks of 9 bytes, 360000 bytes in all against a queue
    // limit of 4096.
    constexpr size_t kBlocks = 40000;
    std::string sBlocks = kClientId42;
    for (size_t i = 0; i < kBlocks; ++i)
        sBlocks += kBlock;
    // Sending needs its own thread: once the server stops reading, send blocks until this thread
    // drains the acks.
    std::thread sender([&] { SendAll(fd, sBlocks); });
    // Once the queue was full, a wide window lets the answers out.
    EXPECT_TRUE(m_server.WaitForQueue(settings.uiMaxQueuedBytes));
    iBuffer = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &iBuffer, sizeof(iBuffer));
    size_t uiReceived = 0;
    while (uiReceived < kBlocks * kAck.size() && WaitReadable(fd)) {
        char buffer[65536];
        const ssize_t r = recv(fd, buffer, sizeof(buffer), 0);
        if (r <= 0)
            break;
        uiReceived += static_cast<size_t>(r);
    }
    sender.join();
    EXPECT_EQ(uiReceived, kBlocks * kAck.size());
    // One read's worth of answers may join a full queue.
    EXPECT_LE(m_server.GetLargestQueue(),
        settings.uiMaxQueuedBytes + CBandwidthTestServer::kReadSize / kBlock.size() * kAck.size());
}

} // namespace
} // namespace Zeq::Testing
