// The command service's socket: a PING round trip and 1000 notifications
// to 10 attached clients, beside a bare SOCK_SEQPACKET echo of the same
// packet and ZeroMQ REQ/REP over ipc:// in the same run.
#include "desktop/VoipAPI.h"
#include "desktop/VoipApiClient.h"
#include "desktop/VoipApiTesting.h"

#include "platform/TestFolder.h"

#include <benchmark/benchmark.h>
#include <zmq.h>

#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace Zeq::Ng;

// Times the command service's socket against two plain transports. TService starts a service in a
// temporary folder and attaches clients to it, leaving its constructor at the first failure, so
// the benchmarks judge the set-up by the number of clients they find. One benchmark then sends
// commands through a single client, the other has the service notify ten clients and counts what
// arrives. The two baselines answer from a thread of their own, which they end and join before
// closing the socket it reads. kWaitMs bounds the waits on the service, so a lost packet ends in
// an error instead of a hang.
constexpr uint32_t kWaitMs = 10000;

// A started service on its own runtime folder and attached clients.
struct TService
{
    // Returns early on a failure and reports nothing itself, so clients may end up shorter than
    // nClients, and the caller has to check its size.
    explicit TService(int nClients)
    {
        // Has to come before Start, so that the service works in the test folder and not in the
        // user's own.
        folder.UseForXdgFolders();
        std::string sError;
        if (!service.Start(false, callbacks, sError))
            return;
        for (int i = 0; i < nClients; ++i) {
            auto pClient = std::make_unique<VoipApi::CVoipApiClient>();
            VoipApi::TVoipApiPacket packet;
            if (!pClient->Connect(service.GetSocketPath(), sError) || !pClient->Discover())
                return;
            // The start attach, the attach reply, and maybe the main window's.
            while (pClient->Receive(packet, 200)) {
            }
            // A client gets here only after 200 ms without a packet, so the first packet a
            // benchmark reads is not left over from the attach.
            clients.push_back(std::move(pClient));
        }
    }
    // Members are destroyed in reverse order: the clients go first, then the service, then the
    // callbacks it was started with, and the folder last.
    Zeq::Platform::CTestFolder folder;
    VoipApi::CFakeCallbacks callbacks;
    VoipAPI service;
    std::vector<std::unique_ptr<VoipApi::CVoipApiClient>> clients;
};

void BM_VoipApiPingRoundTrip(benchmark::State& state)
{
    TService setup(1);
    if (setup.clients.empty()) {
        state.SkipWithError("no service");
        return;
    }
    VoipApi::CVoipApiClient& client = *setup.clients.front();
    VoipApi::TVoipApiPacket packet;
    for (auto _ : state) {
        client.SendCommand(1, VoipApi::WithNul("PING"));
        // Whatever packet arrives counts as the reply, its content is not looked at. That works
        // because the constructor has drained the client and only one command is under way at a
        // time.
        if (!client.Receive(packet, kWaitMs)) {
            // SkipWithError does not leave a range-for loop by itself, so the return has to
            // follow.
            state.SkipWithError("no reply");
            return;
        }
    }
}
BENCHMARK(BM_VoipApiPingRoundTrip)->UseRealTime();

void BM_VoipApi1000NotificationsTo10Clients(benchmark::State& state)
{
    constexpr int kClients = 10;
    constexpr int kCount = 1000;
    TService setup(kClients);
    if (setup.clients.size() != kClients) {
        state.SkipWithError("no service");
        return;
    }
    std::vector<pollfd> waits;
    // Kept in the order of the clients, so that one index serves both waits and received below.
    for (const auto& pClient : setup.clients)
        waits.push_back({pClient->GetSocket(), POLLIN, 0});
    // Each successful recv is counted as one notification, which needs a socket that keeps packet
    // boundaries.
    char buffer[512];
    // In bursts the per-client queue holds (256), each read before the next.
    constexpr int kBurst = 250;
    for (auto _ : state) {
        // 1000 / 250 gives four bursts, each read by all ten clients before the next is sent.
        for (int nBurst = 0; nBurst < kCount / kBurst; ++nBurst) {
            for (int i = 0; i < kBurst; ++i)
                setup.service.NotifyCallStatus(i, 7);
            std::vector<int> received(kClients, 0);
            // Starts at 10 * 250 = 2500 and falls by one for each packet read, so the burst is
            // over when every client has its 250.
            int nLeft = kClients * kBurst;
            while (nLeft > 0) {
                // Zero means that nothing arrived within the limit, a negative result that poll
                // failed; both end the run.
                if (poll(waits.data(), waits.size(), static_cast<int>(kWaitMs)) <= 0) {
                    state.SkipWithError("notifications lost");
                    return;
                }
                for (size_t c = 0; c < waits.size(); ++c) {
                    // MSG_DONTWAIT makes recv fail once a client's socket is empty, so the loop
                    // moves on to the next client instead of blocking on this one.
                    while ((waits[c].revents & POLLIN) && received[c] < kBurst
                        && recv(waits[c].fd, buffer, sizeof(buffer), MSG_DONTWAIT) > 0) {
                        ++received[c];
                        --nLeft;
                    }
                }
            }
        }
    }
    // Counts deliveries, not calls of the service: 10 * 1000 = 10000 per iteration.
    state.SetItemsProcessed(state.iterations() * kClients * kCount);
}
BENCHMARK(BM_VoipApi1000NotificationsTo10Clients)->UseRealTime();

// The same 21-byte packet echoed by a thread over a bare socket pair.
void BM_RawSeqpacketEcho(benchmark::State& state)
{
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    // The thread owns sockets[1] while it runs and leaves its loop when recv returns zero or an
    // error.
    std::thread echo([fd = sockets[1]] {
        char buffer[128];
        ssize_t nRead;
        while ((nRead = recv(fd, buffer, sizeof(buffer), 0)) > 0)
            send(fd, buffer, static_cast<size_t>(nRead), MSG_NOSIGNAL);
    });
    const std::string sPacket = VoipApi::EncodePacket(VoipApi::eVoipApiCopyData, 0, 1, VoipApi::WithNul("PING"));
    char buffer[128];
    for (auto _ : state) {
        send(sockets[0], sPacket.data(), sPacket.size(), MSG_NOSIGNAL);
        recv(sockets[0], buffer, sizeof(buffer), 0);
    }
    // Makes the thread's recv return zero, without which join would wait for good. Both
    // descriptors are closed only when the thread no longer uses them.
    shutdown(sockets[0], SHUT_RDWR);
    echo.join();
    close(sockets[0]);
    close(sockets[1]);
}
BENCHMARK(BM_RawSeqpacketEcho)->UseRealTime();

void BM_ZeroMqReqRepIpc(benchmark::State& state)
{
    Zeq::Platform::CTestFolder folder;
    const std::string sEndpoint = "ipc://" + folder.Path() + "/zmq";
    void* pContext = zmq_ctx_new();
    void* pReply = zmq_socket(pContext, ZMQ_REP);
    void* pRequest = zmq_socket(pContext, ZMQ_REQ);
    if (zmq_bind(pReply, sEndpoint.c_str()) != 0 || zmq_connect(pRequest, sEndpoint.c_str()) != 0) {
        state.SkipWithError("no ZeroMQ endpoint");
        return;
    }
    // A REP socket has to alternate between receiving and sending, which this loop keeps to.
    std::thread replier([pReply] {
        char buffer[128];
        while (zmq_recv(pReply, buffer, sizeof(buffer), 0) >= 0)
            zmq_send(pReply, "PONG", 5, 0);
    });
    char buffer[128];
    for (auto _ : state) {
        // The length 5 takes the terminating NUL along. A REQ socket accepts the next send only
        // after the reply to the last one has been received.
        zmq_send(pRequest, "PING", 5, 0);
        zmq_recv(pRequest, buffer, sizeof(buffer), 0);
    }
    zmq_close(pRequest);
    zmq_ctx_shutdown(pContext); // ends the replier's receive
    replier.join();
    // Closed only after the join, as two threads must not use one ZeroMQ socket at the same time.
    // zmq_ctx_term would block while it was still open.
    zmq_close(pReply);
    zmq_ctx_term(pContext);
}
BENCHMARK(BM_ZeroMqReqRepIpc)->UseRealTime();

} // namespace
