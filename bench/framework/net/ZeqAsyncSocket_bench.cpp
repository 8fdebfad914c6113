// Loopback round trips and bulk throughput through the socket engine and the
// framework's TCP engine, beside the same exchanges over a plain standalone
// Asio echo (one io_context, async_read_some and async_write) and over plain
// blocking sockets.
#include <array>
#include <asio.hpp>
#include <atomic>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "framework/net/AsyncTcp64.h"
#include "framework/net/TestLoopback.h"
#include "framework/net/ZeqAsyncSocket.h"
#include "platform/RecursiveMutex.h"

namespace {

using namespace Zeq::Ng::Net::Test;
using HConnection = CZeqAsyncSocket::HConnection;

// An engine with an echoing listener and one outbound connection to it, or a
// listener that only counts the bytes it receives.
class CEngineFixture
{
public:
    // Returns only when two connect events have arrived, one for each end of the link. The
    // predicate tests the count under the mutex, so events that come before the wait are not lost.
    explicit CEngineFixture(bool bEcho)
        : m_bEcho(bEcho)
    {
        m_engine.StartEx(&Callback, this, 0, 0, -1, false);
        // Listening on port 0 lets the system pick a free port. Listen stores it here, so it must
        // come before Connect.
        uint16_t uiPort = 0;
        HConnection hListener {};
        m_engine.Listen(0, nullptr, 0, hListener, 2, nullptr, &uiPort);
        m_engine.Connect("127.0.0.1", uiPort, nullptr, 0, 2, m_hClient, nullptr);
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_iConnected == 2; });
    }
    // Shutdown is called explicitly because m_engine is declared before the mutex and condition
    // variable and would be destroyed after them, while its callbacks use both.
    ~CEngineFixture() { m_engine.Shutdown(); }

    // Keeps one message in flight. The first data event on the client connection ends the wait and
    // is taken as the whole reply; its length is not compared.
    void RoundTrip(const char* pData, uint32_t uiLength)
    {
        // Read before Send, so a reply that arrives before the wait begins still counts as a
        // change.
        const uint64_t uiBefore = m_uiReplies.load();
        m_engine.Send(m_hClient, pData, uiLength);
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_uiReplies.load() != uiBefore; });
    }

    // The counter is never reset, so the target is the present total plus this batch: 64 blocks of
    // 65536 bytes add 4194304. The sends are issued back to back, with a single wait at the end.
    void Bulk(const std::vector<char>& block, uint32_t uiCount)
    {
        const uint64_t uiTarget = m_uiReceived.load() + uint64_t(block.size()) * uiCount;
        for (uint32_t i = 0; i < uiCount; ++i)
            m_engine.Send(m_hClient, block.data(), static_cast<uint32_t>(block.size()));
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_uiReceived.load() >= uiTarget; });
    }

private:
    static void Callback(void* pContext, CZeqAsyncSocket* pEngine, uint32_t uiEvent, uint32_t, HConnection h,
        void*, uint32_t, void*, uint32_t, const void* pBuffer, uint32_t uiLength, uint32_t, uint32_t,
        uint32_t)
    {
        // The context is the this pointer given to StartEx.
        auto* pSelf = static_cast<CEngineFixture*>(pContext);
        if (uiEvent == CZeqAsyncSocket::eConnected) {
            std::lock_guard guard(pSelf->m_mutex);
            ++pSelf->m_iConnected;
            pSelf->m_changed.notify_all();
        } else if (uiEvent == CZeqAsyncSocket::eData) {
            // The client's own connection is tested first, because both ends report through this
            // callback. Without the test an echoed reply would be echoed again, without end.
            if (h == pSelf->m_hClient) {
                // The counter is atomic, yet it changes under the mutex: otherwise the change and
                // its notification could fall between a waiter's test and its sleep, and the
                // wake-up would be lost.
                std::lock_guard guard(pSelf->m_mutex);
                ++pSelf->m_uiReplies;
                pSelf->m_changed.notify_all();
            } else if (pSelf->m_bEcho) {
                pEngine->Send(h, pBuffer, uiLength);
            } else {
                std::lock_guard guard(pSelf->m_mutex);
                pSelf->m_uiReceived += uiLength;
                pSelf->m_changed.notify_all();
            }
        }
    }

    const bool m_bEcho;
    CZeqAsyncSocket m_engine;
    HConnection m_hClient {};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // A plain int, so it is touched only with m_mutex held.
    int m_iConnected = 0;
    // Atomic because RoundTrip and Bulk read the counters before they take the mutex.
    std::atomic<uint64_t> m_uiReplies {0};
    std::atomic<uint64_t> m_uiReceived {0};
};

// A blocking socket pair with a thread on the far end that echoes or drains.
class CBlockingFixture
{
public:
    explicit CBlockingFixture(bool bEcho)
    {
        uint16_t uiPort = 0;
        const int fdListen = ListenLoopback(uiPort);
        // Connecting before accepting works on one thread because the kernel completes the
        // connection in the listener's backlog.
        m_fdClient = ConnectLoopback(uiPort);
        m_fdServer = AcceptLoopback(fdListen);
        close(fdListen);
        // Started last, when m_fdServer is already set. The thread takes bEcho by value, since the
        // constructor's parameter is gone once it returns.
        m_thread = std::thread([this, bEcho] {
            std::vector<char> buffer(65536);
            for (;;) {
                const ssize_t n = recv(m_fdServer, buffer.data(), buffer.size(), 0);
                // Zero means the client end was shut down and a negative value means an error;
                // both end the thread.
                if (n <= 0)
                    return;
                // Echoes whatever chunk arrived. Chunks need not match the sender's messages,
                // since the near end counts bytes.
                if (bEcho)
                    SendAll(m_fdServer, std::string(buffer.data(), static_cast<size_t>(n)));
                else
                    m_uiReceived += static_cast<uint64_t>(n);
            }
        });
    }
    ~CBlockingFixture()
    {
        // Shutting down the client end makes the far end's recv return, which lets join finish.
        // The descriptors are closed only after that, when the thread no longer uses them.
        shutdown(m_fdClient, SHUT_RDWR);
        m_thread.join();
        close(m_fdClient);
        close(m_fdServer);
    }
    void RoundTrip(const std::string& s)
    {
        SendAll(m_fdClient, s);
        // TCP may deliver the echo in pieces, so the trip ends when as many bytes have come back
        // as were sent.
        ReceiveExactly(m_fdClient, s.size());
    }
    void Bulk(const std::string& block, uint32_t uiCount)
    {
        const uint64_t uiTarget = m_uiReceived.load() + uint64_t(block.size()) * uiCount;
        for (uint32_t i = 0; i < uiCount; ++i)
            SendAll(m_fdClient, block);
        // Polls the counter, so the draining thread needs only an atomic add per read, with no
        // lock or notification.
        while (m_uiReceived.load() < uiTarget)
            std::this_thread::yield();
    }

private:
    int m_fdClient = -1;
    int m_fdServer = -1;
    std::atomic<uint64_t> m_uiReceived {0};
    std::thread m_thread;
};

// Plain Asio on one io_context thread: a connected pair whose far end echoes
// or counts what it reads; the near end's writes are posted to the thread.
class CAsioFixture
{
public:
    // Connects and accepts synchronously, then queues the first far-end read before the thread
    // starts, so run() finds work at once.
    explicit CAsioFixture(bool bEcho)
        : m_bEcho(bEcho)
    {
        asio::ip::tcp::acceptor acceptor(m_io, {asio::ip::address_v4::loopback(), 0});
        m_client.connect(acceptor.local_endpoint());
        acceptor.accept(m_server);
        // Turns off Nagle's algorithm on both ends, so small messages are not held back waiting
        // for an acknowledgement.
        m_client.set_option(asio::ip::tcp::no_delay(true));
        m_server.set_option(asio::ip::tcp::no_delay(true));
        ReadServer();
        m_thread = std::thread([this] { m_io.run(); });
    }
    ~CAsioFixture()
    {
        m_work.reset();
        // A far-end read is normally still pending, so dropping the work guard alone would not end
        // run(). The join then makes sure no handler runs while the members are destroyed.
        m_io.stop();
        m_thread.join();
    }

    void RoundTrip(const std::string& s)
    {
        std::atomic<bool> bDone {false};
        // Posted so that m_client is used on the io_context thread. The lambdas may capture s and
        // bDone by reference because this function does not return until the last handler has set
        // bDone.
        asio::post(m_io, [&] {
            asio::async_write(m_client, asio::buffer(s), [&](const asio::error_code&, size_t) {
                // Sized to the message because async_read completes only when the buffer is full,
                // that is, when the whole echo is back.
                m_reply.resize(s.size());
                asio::async_read(m_client, asio::buffer(m_reply), [&](const asio::error_code&, size_t) {
                    std::lock_guard guard(m_mutex);
                    bDone = true;
                    m_changed.notify_all();
                });
            });
        });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return bDone.load(); });
    }

    void Bulk(const std::string& block, uint32_t uiCount)
    {
        const uint64_t uiTarget = m_uiReceived.load() + uint64_t(block.size()) * uiCount;
        // The block is captured by reference through the whole chain of writes and must stay alive
        // and unchanged until Bulk returns.
        asio::post(m_io, [this, &block, uiCount] { WriteBlocks(block, uiCount); });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_uiReceived.load() >= uiTarget; });
    }

private:
    // Sends one block at a time and starts the next from the completion handler, since overlapping
    // async_write calls on one socket could mix their bytes. With a count of 3 it writes at 3, 2
    // and 1 and stops at 0; an error also ends the chain.
    void WriteBlocks(const std::string& block, uint32_t uiLeft)
    {
        if (uiLeft == 0)
            return;
        asio::async_write(m_client, asio::buffer(block),
            [this, &block, uiLeft](const asio::error_code& error, size_t) {
                if (!error)
                    WriteBlocks(block, uiLeft - 1);
            });
    }
    // Keeps itself going by starting the next read from a handler. An error ends the loop.
    void ReadServer()
    {
        m_server.async_read_some(asio::buffer(m_buffer), [this](const asio::error_code& error, size_t n) {
            if (error)
                return;
            if (m_bEcho) {
                // The next read waits for this write to complete, because both use m_buffer and an
                // earlier read would overwrite bytes still being sent.
                asio::async_write(m_server, asio::buffer(m_buffer.data(), n),
                    [this](const asio::error_code& writeError, size_t) {
                        if (!writeError)
                            ReadServer();
                    });
                return;
            }
            {
                // The inner scope releases the mutex before the next read is started.
                std::lock_guard guard(m_mutex);
                m_uiReceived += n;
                m_changed.notify_all();
            }
            ReadServer();
        });
    }

    const bool m_bEcho;
    // The hint of 1 tells Asio that a single thread runs the context.
    asio::io_context m_io {1};
    // Keeps run() from returning when no operation is pending. It is optional so that the
    // destructor can release it early.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work {m_io.get_executor()};
    // Declared after m_io, because a socket needs its context at construction and must be
    // destroyed before it.
    asio::ip::tcp::socket m_client {m_io};
    asio::ip::tcp::socket m_server {m_io};
    std::array<char, 65536> m_buffer {};
    std::string m_reply;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<uint64_t> m_uiReceived {0};
    std::thread m_thread;
};

// The framework's TCP engine with its own lock: a length-prefixed link to
// an echoing or counting server of the same engine.
class CTcp64Fixture : public Zeq::Ng::Connections::IAsyncTcp64Server,
                      public Zeq::Ng::Connections::IAsyncTcp64ClientOutbound
{
public:
    // Both ends live in one engine and report to this object. The user number tells them apart: 1
    // for the server's side, 2 for the outbound connection.
    explicit CTcp64Fixture(bool bEcho)
        : m_bEcho(bEcho)
    {
        using Zeq::Ng::Connections::CAsyncTcp64;
        m_engine.Init(&m_lock, 0, 0, false, false, nullptr);
        // The listener's address is in network byte order, hence the htonl.
        const uint32_t uiLoopback = htonl(INADDR_LOOPBACK);
        uint32_t uiListener = 0;
        uint32_t uiPort = 0;
        m_engine.StartServer(
            this, 1, 0, uiListener, CAsyncTcp64::eCT_LENGTH, false, &uiLoopback, &uiPort, nullptr, 15, 10);
        m_engine.Connect(this, 2, "127.0.0.1", uiPort, m_uiClient, CAsyncTcp64::eCT_LENGTH, false, nullptr,
            nullptr);
        std::unique_lock lock(m_mutex);
        // Waits for the outbound side only; the accept callback does not signal the condition
        // variable.
        m_changed.wait(lock, [this] { return m_bConnected; });
    }
    ~CTcp64Fixture() { m_engine.Shutdown(); }

    void RoundTrip(const char* pData, uint32_t uiLength)
    {
        const uint64_t uiBefore = m_uiReplies.load();
        m_engine.Send(m_uiClient, pData, uiLength, nullptr, nullptr);
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_uiReplies.load() != uiBefore; });
    }

    void Bulk(const std::vector<char>& block, uint32_t uiCount)
    {
        // The counter runs on across calls, so the target is relative to its present value.
        const uint64_t uiTarget = m_uiReceived.load() + uint64_t(block.size()) * uiCount;
        for (uint32_t i = 0; i < uiCount; ++i)
            m_engine.Send(m_uiClient, block.data(), static_cast<uint32_t>(block.size()), nullptr, nullptr);
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_uiReceived.load() >= uiTarget; });
    }

    void IAsyncTcp64ServerAccepted(uint32_t, uint32_t, uint32_t uiConnection) override
    {
        // Attaches the accepted connection to this object as user 1, so that its data arrives in
        // IAsyncTcp64ClientData and takes the far-end branches there.
        m_engine.AttachClient(uiConnection, this, 1, nullptr);
    }
    void IAsyncTcp64ClientOutboundConnected(uint32_t, uint32_t) override
    {
        std::lock_guard guard(m_mutex);
        m_bConnected = true;
        m_changed.notify_all();
    }
    void IAsyncTcp64ClientOutboundConnectFailed(
        uint32_t, uint32_t, const char*, uint32_t, const Zeq::Ng::Connections::CAsyncTcp64Error&) override
    {
    }
    void IAsyncTcp64ClientClosed(
        uint32_t, uint32_t, const char*, uint32_t, const Zeq::Ng::Connections::CAsyncTcp64Error&) override
    {
    }
    void IAsyncTcp64ClientSendBufferNotification(uint32_t, uint32_t, uint32_t, uint32_t) override { }
    void IAsyncTcp64ClientData(uint32_t uiUser, uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength) override
    {
        // User 2 is the near end, where data is a reply to RoundTrip. Data for user 1 has reached
        // the far end and is echoed or counted.
        if (uiUser == 2) {
            std::lock_guard guard(m_mutex);
            ++m_uiReplies;
            m_changed.notify_all();
        } else if (m_bEcho) {
            m_engine.Send(uiConnection, pData, uiLength, nullptr, nullptr);
        } else {
            std::lock_guard guard(m_mutex);
            m_uiReceived += uiLength;
            m_changed.notify_all();
        }
    }

private:
    const bool m_bEcho;
    // Belongs to the engine, which gets its address in Init, and is declared first so that it
    // outlives it. The fixture's own state is guarded by m_mutex instead.
    Zeq::Platform::CRecursiveMutex m_lock;
    Zeq::Ng::Connections::CAsyncTcp64 m_engine;
    uint32_t m_uiClient = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bConnected = false;
    std::atomic<uint64_t> m_uiReplies {0};
    std::atomic<uint64_t> m_uiReceived {0};
};

void BM_EngineRoundTrip(benchmark::State& state)
{
    CEngineFixture fixture(true);
    const std::string s(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state)
        fixture.RoundTrip(s.data(), static_cast<uint32_t>(s.size()));
}
// Wall time is what counts here: the benchmark thread sleeps while other threads do the work, so
// its CPU time would leave out most of a trip.
BENCHMARK(BM_EngineRoundTrip)->Arg(64)->Arg(4096)->UseRealTime();

void BM_BlockingRoundTrip(benchmark::State& state)
{
    CBlockingFixture fixture(true);
    // The 4-byte length the engine adds, so both move the same bytes.
    const std::string s(static_cast<size_t>(state.range(0)) + 4, 'x');
    for (auto _ : state)
        fixture.RoundTrip(s);
}
BENCHMARK(BM_BlockingRoundTrip)->Arg(64)->Arg(4096)->UseRealTime();

void BM_Tcp64RoundTrip(benchmark::State& state)
{
    CTcp64Fixture fixture(true);
    const std::string s(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state)
        fixture.RoundTrip(s.data(), static_cast<uint32_t>(s.size()));
}
BENCHMARK(BM_Tcp64RoundTrip)->Arg(64)->Arg(4096)->UseRealTime();

void BM_AsioRoundTrip(benchmark::State& state)
{
    CAsioFixture fixture(true);
    // Adds the same 4 bytes as the blocking case, so 64 and 4096 become 68 and 4100 on the wire.
    const std::string s(static_cast<size_t>(state.range(0)) + 4, 'x');
    for (auto _ : state)
        fixture.RoundTrip(s);
}
BENCHMARK(BM_AsioRoundTrip)->Arg(64)->Arg(4096)->UseRealTime();

// Blocks sent per iteration. At 65536 bytes each that is 4 MiB, which spreads the cost of the one
// wait at the end over many sends.
constexpr uint32_t kBulkBlocks = 64;

void BM_Tcp64Bulk(benchmark::State& state)
{
    CTcp64Fixture fixture(false);
    const std::vector<char> block(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state)
        fixture.Bulk(block, kBulkBlocks);
    // Counts payload only, without the length prefix of the link.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * kBulkBlocks);
}
BENCHMARK(BM_Tcp64Bulk)->Arg(65536)->UseRealTime();

void BM_AsioBulk(benchmark::State& state)
{
    CAsioFixture fixture(false);
    const std::string block(static_cast<size_t>(state.range(0)) + 4, 'x');
    for (auto _ : state)
        fixture.Bulk(block, kBulkBlocks);
    // Uses the argument and not block.size(), so the 4 extra bytes per block are moved but not
    // reported, as with the engines' prefix.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * kBulkBlocks);
}
BENCHMARK(BM_AsioBulk)->Arg(65536)->UseRealTime();

void BM_EngineBulk(benchmark::State& state)
{
    // False makes the far end count bytes instead of echoing them, which is what Bulk waits on.
    CEngineFixture fixture(false);
    const std::vector<char> block(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state)
        fixture.Bulk(block, kBulkBlocks);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * kBulkBlocks);
}
BENCHMARK(BM_EngineBulk)->Arg(65536)->UseRealTime();

void BM_BlockingBulk(benchmark::State& state)
{
    CBlockingFixture fixture(false);
    // The 4 extra bytes stand in for the length prefix and are left out of the reported bytes
    // below.
    const std::string block(static_cast<size_t>(state.range(0)) + 4, 'x');
    for (auto _ : state)
        fixture.Bulk(block, kBulkBlocks);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * kBulkBlocks);
}
BENCHMARK(BM_BlockingBulk)->Arg(65536)->UseRealTime();

} // namespace
