// Segmentation layer: messages per second through a sender and a receiver
// layer on an in-memory channel (100 bytes and 64 KiB), and one
// retransmission cycle over 64 connections x 100 outstanding fragments;
// beside usrsctp carrying the same messages between two SCTP sockets over
// its in-memory AF_CONN transport. Both sides read each message into one
// buffer kept between messages.
#include "client/calls/p2p/SarTesting.h"
#include "platform/TickSource.h"

#include <benchmark/benchmark.h>
#include <usrsctp.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace {

using Zeq::Ng::Testing::CSarEndpoint;

// Times message transfer and retransmission in memory, with no network and no waiting for real
// time. Carry hands the datagrams one endpoint has sent to the other, and the message benchmark
// calls it in both directions until neither has anything left to deliver. The retransmission
// benchmark uses a single endpoint, answers its first datagram by hand and moves a test clock. The
// usrsctp peer works alike: its stack puts packets into one static queue, and Pump feeds them back
// into the stack on the same thread.
void Carry(CSarEndpoint& from, CSarEndpoint& to)
{
    for (CSarEndpoint::TDatagram& datagram : from.TakeSent())
        to.Receive(datagram.uiConnection, datagram.bytes);
}

void BM_SarMessages(benchmark::State& state)
{
    const auto uiLength = static_cast<uint32_t>(state.range(0));
    CSarEndpoint sender;
    CSarEndpoint receiver;
    if (!sender.Init(0) || !receiver.Init(0))
        std::abort();
    const std::vector<uint8_t> message(uiLength, 0x5A);
    // Received into one buffer, as the usrsctp peer reads into its own.
    std::vector<uint8_t> buffer;
    // Reserved once, and clear keeps the capacity, so a message of uiLength bytes needs no
    // allocation here.
    buffer.reserve(uiLength);
    receiver.pDeliverInto = &buffer;
    for (auto _ : state) {
        buffer.clear();
        sender.layer.Send(1, message.data(), uiLength, false);
        // Receiving can itself produce datagrams, so one pass is not enough: the loop ends only
        // when both sides are silent.
        while (!sender.sent.empty() || !receiver.sent.empty()) {
            Carry(sender, receiver);
            Carry(receiver, sender);
        }
        // A lost or doubled piece changes the length and ends the run instead of giving a wrong
        // rate.
        if (buffer.size() != uiLength)
            std::abort();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * uiLength);
}
BENCHMARK(BM_SarMessages)->Arg(100)->Arg(65536);

void BM_SarRetransmitCycle(benchmark::State& state)
{
    // Declared before the endpoint, so the test clock is in place for its whole life; time then
    // moves only through Advance.
    Zeq::Platform::CTestTickSource clock(1000);
    Zeq::Platform::CScopedTickSource scopedClock(clock);
    CSarEndpoint endpoint;
    if (!endpoint.Init(0, 100, 0xFFFFFFFFu))
        std::abort();
    const std::vector<uint8_t> message(100, 0x5A);
    for (uint64_t uiConnection = 0; uiConnection < 64; ++uiConnection) {
        endpoint.layer.Send(uiConnection, message.data(), 100, false);
        std::vector<uint8_t> resetAck(18, 0);
        resetAck[0] = 0x60;
        resetAck[2] = 1;
        // Bytes 3 and 4 are copied from the datagram just sent, so the answer fits this
        // connection's own value. Send must therefore have put a datagram into sent before this.
        resetAck[3] = endpoint.sent.back().bytes[3];
        resetAck[4] = endpoint.sent.back().bytes[4];
        endpoint.Receive(uiConnection, resetAck);
        for (int i = 0; i < 100; ++i)
            endpoint.layer.Send(uiConnection, message.data(), 100, false);
    }
    for (auto _ : state) {
        // Moves the clock far enough for every outstanding fragment to be resent, which the count
        // below checks.
        clock.Advance(4000);
        // Without this the count would include the datagrams of the setup or of the cycle before.
        endpoint.sent.clear();
        endpoint.layer.RetransmitCycle();
        // 64 connections with 100 messages of one fragment each make 6400. The first message of
        // each connection must no longer be outstanding, or there would be 6464.
        if (endpoint.sent.size() != 6400)
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * 6400);
}
BENCHMARK(BM_SarRetransmitCycle);

// Two SCTP sockets of one usrsctp stack without threads, joined by a packet
// queue through AF_CONN like a loopback: one address, two ports.
class CUsrsctpPair
{
public:
    // Sets up the process-wide stack and the static queue, so only one pair may exist at a time.
    // The object's address serves as its SCTP address and must not change.
    CUsrsctpPair()
    {
        usrsctp_init_nothreads(0, &CUsrsctpPair::Output, nullptr);
        // Leaves the CRC32c checksum out of the stack's work; the packets never leave memory.
        usrsctp_enable_crc32c_offload();
        usrsctp_register_address(this);
        m_pListener = Socket();
        m_pClient = Socket();
        struct sockaddr_conn server = Address(5001);
        struct sockaddr_conn client = Address(5002);
        if (usrsctp_bind(m_pListener, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0
            || usrsctp_listen(m_pListener, 1) != 0
            || usrsctp_bind(m_pClient, reinterpret_cast<sockaddr*>(&client), sizeof client) != 0)
            std::abort();
        // The socket is non-blocking, so this only starts the handshake. Pump carries its packets
        // to the end, and only then is there a connection to accept.
        usrsctp_connect(m_pClient, reinterpret_cast<sockaddr*>(&server), sizeof server);
        Pump();
        m_pServer = usrsctp_accept(m_pListener, nullptr, nullptr);
        if (m_pServer == nullptr)
            std::abort();
        // A blocking read would never return, since packets move only when this same thread calls
        // Pump.
        usrsctp_set_non_blocking(m_pServer, 1);
    }
    // The order matters: closing queues the shutdown packets, Pump delivers them, and then
    // usrsctp_finish is repeated, with the timers moved on by a second each time, until no
    // association is left.
    ~CUsrsctpPair()
    {
        usrsctp_close(m_pClient);
        usrsctp_close(m_pServer);
        usrsctp_close(m_pListener);
        Pump();
        usrsctp_deregister_address(this);
        while (usrsctp_finish() != 0)
            usrsctp_handle_timers(1000);
        // The queue outlives the object, so leftover packets would otherwise reach the next pair.
        Packets().clear();
    }

    void Send(const std::vector<uint8_t>& message)
    {
        // All zero means stream 0 and ordered delivery.
        struct sctp_sndinfo info = {};
        if (usrsctp_sendv(m_pClient, message.data(), message.size(), nullptr, 0, &info, sizeof info,
                SCTP_SENDV_SNDINFO, 0)
            < 0)
            std::abort();
    }
    // Carries packets until the whole message has been read.
    void Receive(std::vector<uint8_t>& buffer, size_t uiExpected)
    {
        size_t uiRead = 0;
        for (;;) {
            Pump();
            struct sctp_rcvinfo info = {};
            socklen_t uiInfoLength = sizeof info;
            unsigned int uiInfoType = 0;
            int iFlags = 0;
            // A large message can arrive in several pieces, so each read goes on behind the last
            // one; MSG_EOR marks the final piece.
            const ssize_t iLength = usrsctp_recvv(m_pServer, buffer.data() + uiRead, buffer.size() - uiRead, nullptr,
                nullptr, &info, &uiInfoLength, &uiInfoType, &iFlags);
            if (iLength > 0) {
                uiRead += static_cast<size_t>(iLength);
                if ((iFlags & MSG_EOR) != 0)
                    break;
            } else if (Packets().empty()) {
                usrsctp_handle_timers(10); // a delayed SACK or a window update is due
            }
        }
        if (uiRead != uiExpected)
            std::abort();
    }

private:
    // SOCK_STREAM gives the one-to-one style that listen and accept need. SCTP_NODELAY keeps small
    // messages from waiting to be bundled.
    struct socket* Socket()
    {
        struct socket* pSocket = usrsctp_socket(AF_CONN, SOCK_STREAM, IPPROTO_SCTP, nullptr, nullptr, 0, nullptr);
        if (pSocket == nullptr)
            std::abort();
        usrsctp_set_non_blocking(pSocket, 1);
        const int iOn = 1;
        usrsctp_setsockopt(pSocket, IPPROTO_SCTP, SCTP_NODELAY, &iOn, sizeof iOn);
        return pSocket;
    }
    struct sockaddr_conn Address(uint16_t uiPort)
    {
        struct sockaddr_conn address = {};
        address.sconn_family = AF_CONN;
        address.sconn_port = htons(uiPort);
        // Both ends share this address; ports 5001 and 5002 tell them apart.
        address.sconn_addr = this;
        return address;
    }
    static std::deque<std::vector<uint8_t>>& Packets()
    {
        static std::deque<std::vector<uint8_t>> packets;
        return packets;
    }
    // The stack owns the buffer only lent here, so the bytes are copied. Queueing them instead of
    // delivering at once keeps the stack from being entered again from its own callback.
    static int Output(void*, void* pBuffer, size_t uiLength, uint8_t, uint8_t)
    {
        const auto* pBytes = static_cast<const uint8_t*>(pBuffer);
        Packets().emplace_back(pBytes, pBytes + uiLength);
        return 0;
    }
    void Pump()
    {
        while (!Packets().empty()) {
            const std::vector<uint8_t> packet = std::move(Packets().front());
            // Taken off before delivery, because usrsctp_conninput can append answers through
            // Output; the loop carries those as well.
            Packets().pop_front();
            usrsctp_conninput(this, packet.data(), packet.size(), 0);
        }
    }

    struct socket* m_pListener = nullptr;
    struct socket* m_pClient = nullptr;
    struct socket* m_pServer = nullptr;
};

void BM_UsrsctpMessages(benchmark::State& state)
{
    const auto uiLength = static_cast<size_t>(state.range(0));
    CUsrsctpPair pair;
    const std::vector<uint8_t> message(uiLength, 0x5A);
    // One byte more than the message, so a read still has room if all bytes have come but MSG_EOR
    // has not.
    std::vector<uint8_t> buffer(uiLength + 1);
    for (auto _ : state) {
        pair.Send(message);
        pair.Receive(buffer, uiLength);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(uiLength));
}
BENCHMARK(BM_UsrsctpMessages)->Arg(100)->Arg(65536);

} // namespace
