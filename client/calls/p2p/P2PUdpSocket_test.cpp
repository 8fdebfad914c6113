/*
 * Runs two P2PUdpSocket ends, a and b, against each other over loopback and checks ports,
 * addressing, slot closing, retransmission and restart. CEnd collects the callbacks of its socket
 * and feeds raw datagrams back through ReceiveFromLayer, which is what lets a record be
 * reassembled and acknowledged. Tests take the framework lock to operate a socket and leave that
 * scope before waiting, because the receive threads need the lock to deliver. A test clock stands
 * in for real time, so a retransmission interval passes by advancing it and calling OnTimersDue.
 */
#include "client/calls/p2p/P2PUdpSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "client/calls/p2p/P2PTesting.h"
#include "client/calls/p2p/SarFrame.h"
#include "framework/core/FrameworkLock.h"
#include "framework/net/TestLoopback.h"
#include "platform/TickSource.h"
#include "platform/net/AdapterList.h"

namespace Zeq::Ng {
namespace {

using Synchronization::CFrameworkLock;
namespace Loop = Net::Test;

// Kept in network byte order, the form SetBindAddress takes.
const uint32_t kP2PUdpSocketLoopback = htonl(INADDR_LOOPBACK);

struct TP2PUdpSocketReceived
{
    uintptr_t uiLink;
    TP2PAddress source;
    std::vector<uint8_t> bytes;
    bool bReassembled;
};

struct TLayerClosed
{
    uintptr_t uiLink;
    TP2PAddress address;
    uint32_t uiSlot;
    uint32_t uiReason;
};

// One socket with what it reported. Raw signaling goes back into the
// segmentation layer of the slot its lead byte names, as the connection does.
class CEnd
{
public:
    explicit CEnd(Platform::Net::CAdapterList& adapters)
        : socket(adapters)
    {
        // Address() reports this same address, so the comparisons of datagram sources depend on
        // the bind.
        socket.SetBindAddress(kP2PUdpSocketLoopback);
    }

    // Datagrams of at most 534 bytes, a 4000 ms retransmission interval, 4 retransmissions and 100
    // outstanding. The message size and the clock steps in the tests are chosen to fit these
    // values.
    bool Start() { return socket.Start(this, &OnReceive, &OnLinkClosed, &OnLayerClosed, 534, 4000, 4, 100); }

    // Gives a usable destination once the main port is open, since the port comes from the socket.
    TP2PAddress Address() const { return MakeP2PAddress(kP2PUdpSocketLoopback, socket.GetPort()); }

    P2PUdpSocket socket;
    // When false, raw datagrams are recorded but never reach the layer, so this end neither
    // reassembles records nor takes in acknowledgements.
    bool bBridge = true;
    int32_t iBridgePeerSlot = -1; // what the engine would know of the sender's slot
    std::vector<TP2PUdpSocketReceived> received;
    std::vector<std::string> linkClosed;
    std::vector<TLayerClosed> layerClosed;

private:
    static void OnReceive(void* pOwner, uintptr_t uiLink, uint32_t uiValue, const TP2PAddress& source,
        const uint8_t* pData, uint32_t uiLength, bool bReassembled)
    {
        auto& self = *static_cast<CEnd*>(pOwner);
        // The bytes are copied, and stored before the bridge call, so a raw datagram precedes the
        // record that the layer makes from it.
        self.received.push_back({uiLink, source, {pData, pData + uiLength}, bReassembled});
        // Reassembled records must not go back into the layer, and the length check protects the
        // read of the lead byte.
        if (!bReassembled && self.bBridge && uiLength > 0) {
            // The mask keeps the slot within 0..63: a lead byte of 9 gives slot 9, 0x81 gives slot
            // 1. The server slot 64 can't be reached this way.
            self.socket.ReceiveFromLayer(
                uiLink, uiValue, source, pData, uiLength, pData[0] & 0x3F, self.iBridgePeerSlot);
        }
    }
    static void OnLinkClosed(void* pOwner, uintptr_t, int32_t iCode, const char* pszText)
    {
        static_cast<CEnd*>(pOwner)->linkClosed.push_back(std::to_string(iCode) + " " + pszText);
    }
    static void OnLayerClosed(
        void* pOwner, uintptr_t uiLink, const TP2PAddress& address, uint32_t uiSlot, uint32_t uiReason)
    {
        static_cast<CEnd*>(pOwner)->layerClosed.push_back({uiLink, address, uiSlot, uiReason});
    }
};

class P2PUdpSocketTest : public ::testing::Test
{
protected:
    // Starts both ends without opening a port, so that a test can choose its own sockets.
    void SetUp() override
    {
        adapters.SetBindAddress("127.0.0.1");
        CFrameworkLock lock;
        ASSERT_TRUE(a.Start());
        ASSERT_TRUE(b.Start());
    }
    void TearDown() override
    {
        CFrameworkLock lock;
        a.socket.Stop();
        b.socket.Stop();
    }
    void OpenBoth()
    {
        CFrameworkLock lock;
        std::string sError;
        ASSERT_TRUE(a.socket.OpenMainPort(sError)) << sError;
        ASSERT_TRUE(b.socket.OpenMainPort(sError)) << sError;
    }
    // Returns the first reassembled record, or an empty vector while there is none, which the wait
    // conditions read as "not yet".
    static std::vector<uint8_t> Reassembled(const CEnd& end)
    {
        for (const TP2PUdpSocketReceived& received : end.received) {
            if (received.bReassembled)
                return received.bytes;
        }
        return {};
    }

    // Members are destroyed in reverse order, so the clock and the adapter list outlive the two
    // ends that depend on them.
    Platform::CTestTickSource clock {5000};
    Platform::CScopedTickSource scopedClock {clock};
    Platform::Net::CAdapterList adapters;
    CEnd a {adapters};
    CEnd b {adapters};
};

TEST_F(P2PUdpSocketTest, MainPortOnTheUserPortOrAFreeOne)
{
    uint16_t uiTaken = 0;
    // The descriptor stays open through the loop to keep this port occupied for the third case.
    const int fdTaken = Loop::BindLoopback(SOCK_DGRAM, uiTaken);
    ASSERT_GE(fdTaken, 0);
    struct TCase
    {
        uint32_t uiUserPort; // 0: none set
        bool bOpens;
        bool bFreePort;
    };
    // 70000 lies above 65535 and must count as no user port. Cut to 16 bits it would be 4464,
    // which the check for 10000 or more would also catch.
    const TCase cases[] = {
        {0, true, true}, // 3830 counts only when set
        {70000, true, true},
        {uiTaken, false, false},
    };
    for (const TCase& c : cases) {
        CFrameworkLock lock;
        // Declared after the lock, so it is destroyed while the lock is still held.
        P2PUdpSocket socket(adapters);
        socket.SetBindAddress(kP2PUdpSocketLoopback);
        ASSERT_TRUE(socket.Start(
            this, [](void*, uintptr_t, uint32_t, const TP2PAddress&, const uint8_t*, uint32_t, bool) {},
            [](void*, uintptr_t, int32_t, const char*) {},
            [](void*, uintptr_t, const TP2PAddress&, uint32_t, uint32_t) {}, 534, 4000, 4, 100));
        if (c.uiUserPort != 0)
            socket.SetUserPort(c.uiUserPort);
        std::string sError;
        EXPECT_EQ(socket.OpenMainPort(sError), c.bOpens) << c.uiUserPort;
        if (c.bFreePort) {
            EXPECT_GE(socket.GetPort(), 10000) << c.uiUserPort;
            EXPECT_NE(socket.GetMainLink(), 0u);
        }
        if (!c.bOpens) {
            // Searching backwards from position 0 makes this a prefix test; the rest of the text
            // depends on the system error.
            EXPECT_EQ(sError.rfind("P2PUdp(727) ERR(", 0), 0u) << sError;
        }
        socket.Stop();
    }
    close(fdTaken);
}

TEST_F(P2PUdpSocketTest, SocketsAskForATwoMebibyteReceiveBuffer)
{
    OpenBoth();
    uint32_t uiMax = 0;
    // If the limit can't be read, uiMax stays 0 and the weaker check applies.
    std::ifstream("/proc/sys/net/core/rmem_max") >> uiMax;
    int iSize = 0;
    socklen_t uiSize = sizeof iSize;
    ASSERT_EQ(
        getsockopt(static_cast<int>(a.socket.GetMainLink()), SOL_SOCKET, SO_RCVBUF, &iSize, &uiSize), 0);
    if (uiMax >= P2PUdpSocket::kReceiveBufferSize) {
        // Linux reports double the size that was set, so 4194304 read back means 2097152
        // requested.
        EXPECT_EQ(static_cast<uint32_t>(iSize) / 2, P2PUdpSocket::kReceiveBufferSize);
    } else {
        EXPECT_GT(iSize, 0); // the system's cap: the socket keeps its default
    }
}

TEST_F(P2PUdpSocketTest, ReliableRecordToAPeerSlotCarriesThePeerSlotInFrontOfTheFrame)
{
    OpenBoth();
    // 1200 bytes at no more than 534 per datagram need three of them.
    const std::vector<uint8_t> message(1200, 0x5A); // three fragments
    b.iBridgePeerSlot = 5; // B's slot 9 answers A's slot 5
    {
        CFrameworkLock lock;
        std::string sError;
        // Slot 5 selects A's own connection, while 9 travels as the lead byte and picks the slot
        // at B.
        ASSERT_TRUE(a.socket.Send(a.socket.GetMainLink(), b.Address(), message.data(),
            static_cast<uint32_t>(message.size()), sError, true, 5, 9));
    }
    // Both conditions are needed: the record may be complete at B before an acknowledgement has
    // reached A.
    ASSERT_TRUE(Testing::WaitUnderLock([&] { return !Reassembled(b).empty() && !a.received.empty(); }));
    CFrameworkLock lock;
    EXPECT_EQ(Reassembled(b), message);
    const TP2PUdpSocketReceived& first = b.received.at(0);
    EXPECT_FALSE(first.bReassembled);
    EXPECT_EQ(first.bytes.at(0), 9);
    // Byte 0 is the lead byte, so the frame's flags follow at byte 1.
    EXPECT_NE(first.bytes.at(1) & (sarFragment | sarCompleteData), 0);
    EXPECT_EQ(first.source, a.Address());
    // B's acknowledgements carry A's slot as their lead byte.
    for (const TP2PUdpSocketReceived& received : a.received)
        EXPECT_EQ(received.bytes.at(0), 5);
}

TEST_F(P2PUdpSocketTest, NothingGoesToTheOwnAddressAndPort)
{
    OpenBoth();
    const uint8_t data[] = {0x81, 0x00, 0x01};
    {
        CFrameworkLock lock;
        std::string sError;
        const TP2PAddress own = MakeP2PAddress(kP2PUdpSocketLoopback, a.socket.GetPort());
        EXPECT_FALSE(a.socket.Send(a.socket.GetMainLink(), own, data, sizeof data, sError, false, 0, -1));
        EXPECT_FALSE(a.socket.Send(a.socket.GetMainLink(), own, data, sizeof data, sError, true, 64, -1));
        // Slot 65 is the first one past the server slot and is refused even with a valid
        // destination.
        EXPECT_FALSE(
            a.socket.Send(a.socket.GetMainLink(), b.Address(), data, sizeof data, sError, true, 65, -1));
        // An accepted send after the refused ones shows that the link itself works, and its
        // arrival gives the test something to wait for.
        ASSERT_TRUE(
            a.socket.Send(a.socket.GetMainLink(), b.Address(), data, sizeof data, sError, false, 0, -1));
    }
    ASSERT_TRUE(Testing::WaitUnderLock([&] { return !b.received.empty(); }));
    CFrameworkLock lock;
    EXPECT_TRUE(a.received.empty());
    EXPECT_EQ(b.received[0].bytes, std::vector<uint8_t>(data, data + sizeof data));
}

TEST_F(P2PUdpSocketTest, TwoSlotsOnOneExtraSocketKeepItUntilTheLastCloses)
{
    OpenBoth();
    uintptr_t uiExtra = 0;
    uint16_t uiExtraPort = 0;
    const uint8_t data[] = {'h', 'i'};
    a.bBridge = false; // both stay outstanding
    {
        CFrameworkLock lock;
        std::string sError;
        ASSERT_TRUE(a.socket.OpenExtraSocket(uiExtra, uiExtraPort, sError)) << sError;
        // Different peer slots, 30 and 31, give B a separate connection for each record.
        ASSERT_TRUE(a.socket.Send(uiExtra, b.Address(), data, sizeof data, sError, true, 3, 30));
        ASSERT_TRUE(a.socket.Send(uiExtra, b.Address(), data, sizeof data, sError, true, 4, 31));
    }
    ASSERT_TRUE(Testing::WaitUnderLock([&] {
        int iDelivered = 0;
        for (const TP2PUdpSocketReceived& received : b.received)
            iDelivered += received.bReassembled;
        return iDelivered == 2;
    }));
    {
        CFrameworkLock lock;
        // The close is reported before CloseSlot returns, so the result can be checked without a
        // wait.
        a.socket.CloseSlot(3, true);
        ASSERT_EQ(a.layerClosed.size(), 1u);
        EXPECT_EQ(a.layerClosed[0].uiLink, uiExtra);
        EXPECT_EQ(a.layerClosed[0].uiSlot, 3u);
        EXPECT_EQ(a.layerClosed[0].uiReason, static_cast<uint32_t>(sarEnforcedClose));
        EXPECT_EQ(a.layerClosed[0].address, b.Address());
        std::string sError;
        // Slot 4 still sends through the socket.
        EXPECT_TRUE(a.socket.Send(uiExtra, b.Address(), data, sizeof data, sError, false, 0, -1));
        // With its last slot gone the extra socket is closed too, so the same unreliable send that
        // just succeeded now fails.
        a.socket.CloseSlot(4, true);
        ASSERT_EQ(a.layerClosed.size(), 2u);
        EXPECT_FALSE(a.socket.Send(uiExtra, b.Address(), data, sizeof data, sError, false, 0, -1));
        EXPECT_FALSE(sError.empty());
    }
}

TEST_F(P2PUdpSocketTest, TheCycleRetransmitsOnBothLayers)
{
    OpenBoth();
    b.bBridge = false; // nothing is acknowledged
    const uint8_t data[] = {'r', 'e', 'c'};
    {
        CFrameworkLock lock;
        std::string sError;
        ASSERT_TRUE(
            a.socket.Send(a.socket.GetMainLink(), b.Address(), data, sizeof data, sError, true, 64, -1));
        ASSERT_TRUE(
            a.socket.Send(a.socket.GetMainLink(), b.Address(), data, sizeof data, sError, true, 7, 2));
    }
    ASSERT_TRUE(Testing::WaitUnderLock([&] { return b.received.size() == 2; }));
    {
        CFrameworkLock lock;
        // Emptied so that the next count of two covers the repeated frames alone.
        b.received.clear();
    }
    // Advances by exactly the interval given to Start, which makes both records due.
    clock.Advance(4000);
    a.socket.OnTimersDue();
    ASSERT_TRUE(Testing::WaitUnderLock([&] { return b.received.size() == 2; }));
    CFrameworkLock lock;
    // The server's frame starts with its flags, the peer's with the lead byte.
    std::vector<uint8_t> leads;
    for (const TP2PUdpSocketReceived& received : b.received)
        leads.push_back(received.bytes.at(0));
    // The arrival order of the two frames isn't fixed; sorting puts the peer's lead byte 2 ahead
    // of the server's larger flags byte.
    std::sort(leads.begin(), leads.end());
    EXPECT_EQ(leads[0], 2);
    EXPECT_NE(leads[1] & (sarCompleteData | sarReset), 0);
}

TEST_F(P2PUdpSocketTest, ServerLayerFailureClosesTheServerLinkAndReportsIt)
{
    OpenBoth();
    b.bBridge = false;
    const uint8_t data[] = {'s'};
    // Saved now, because the main link reads 0 after the failure.
    const uintptr_t uiMain = a.socket.GetMainLink();
    {
        CFrameworkLock lock;
        std::string sError;
        ASSERT_TRUE(a.socket.Send(uiMain, b.Address(), data, sizeof data, sError, true, 64, -1));
    }
    // Twelve intervals go well past the limit of 4 retransmissions, and the single report expected
    // below shows that later cycles don't repeat it.
    for (int i = 0; i < 12; ++i) {
        clock.Advance(4000);
        a.socket.OnTimersDue();
    }
    CFrameworkLock lock;
    ASSERT_EQ(a.layerClosed.size(), 1u);
    EXPECT_EQ(a.layerClosed[0].uiLink, uiMain);
    EXPECT_EQ(a.layerClosed[0].uiSlot, 64u);
    EXPECT_EQ(a.layerClosed[0].uiReason, static_cast<uint32_t>(sarTooManyRetransmissions));
    // The failed slot used the main socket, so closing that link clears the main link as well.
    EXPECT_EQ(a.socket.GetMainLink(), 0u);
}

TEST_F(P2PUdpSocketTest, StopEndsEveryThreadAndANewStartBeginsAfresh)
{
    OpenBoth();
    CFrameworkLock lock;
    a.socket.Stop();
    EXPECT_FALSE(a.socket.IsRunning());
    std::string sError;
    // A stopped socket refuses to open a port until Start is called again.
    EXPECT_FALSE(a.socket.OpenMainPort(sError));
    const uint8_t data[] = {1};
    EXPECT_FALSE(a.socket.Send(0, b.Address(), data, 1, sError, false, 0, -1));
    // The same object must be reusable, with nothing from the first run blocking a new main port.
    ASSERT_TRUE(a.Start());
    EXPECT_TRUE(a.socket.OpenMainPort(sError)) << sError;
}

} // namespace
} // namespace Zeq::Ng
