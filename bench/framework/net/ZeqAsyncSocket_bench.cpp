// Loopback round trips and bulk throughput through the socket engine, beside
// the same exchanges over plain blocking sockets.
#include <atomic>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/net/TestLoopback.h"
#include "framework/net/ZeqAsyncSocket.h"

namespace {

using namespace Zeq::Ng::Net::Test;
using HConnection = CZeqAsyncSocket::HConnection;

// An engine with an echoing listener and one outbound connection to it, or a
// listener that only counts the bytes it receives.
class CEngineFixture
{
public:
    explicit CEngineFixture(bool bEcho)
        : m_bEcho(bEcho)
    {
        m_engine.StartEx(&Callback, this, 0, 0, -1, false);
        uint16_t uiPort = 0;
        HConnection hListener {};
        m_engine.Listen(0, nullptr, 0, hListener, 2, nullptr, &uiPort);
        m_engine.Connect("127.0.0.1", uiPort, nullptr, 0, 2, m_hClient, nullptr);
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_iConnected == 2; });
    }
    ~CEngineFixture() { m_engine.Shutdown(); }

    void RoundTrip(const char* pData, uint32_t uiLength)
    {
        const uint64_t uiBefore = m_uiReplies.load();
        m_engine.Send(m_hClient, pData, uiLength);
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_uiReplies.load() != uiBefore; });
    }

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
        auto* pSelf = static_cast<CEngineFixture*>(pContext);
        if (uiEvent == CZeqAsyncSocket::eConnected) {
            std::lock_guard guard(pSelf->m_mutex);
            ++pSelf->m_iConnected;
            pSelf->m_changed.notify_all();
        } else if (uiEvent == CZeqAsyncSocket::eData) {
            if (h == pSelf->m_hClient) {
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
    int m_iConnected = 0;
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
        m_fdClient = ConnectLoopback(uiPort);
        m_fdServer = AcceptLoopback(fdListen);
        close(fdListen);
        m_thread = std::thread([this, bEcho] {
            std::vector<char> buffer(65536);
            for (;;) {
                const ssize_t n = recv(m_fdServer, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    return;
                if (bEcho)
                    SendAll(m_fdServer, std::string(buffer.data(), static_cast<size_t>(n)));
                else
                    m_uiReceived += static_cast<uint64_t>(n);
            }
        });
    }
    ~CBlockingFixture()
    {
        shutdown(m_fdClient, SHUT_RDWR);
        m_thread.join();
        close(m_fdClient);
        close(m_fdServer);
    }
    void RoundTrip(const std::string& s)
    {
        SendAll(m_fdClient, s);
        ReceiveExactly(m_fdClient, s.size());
    }
    void Bulk(const std::string& block, uint32_t uiCount)
    {
        const uint64_t uiTarget = m_uiReceived.load() + uint64_t(block.size()) * uiCount;
        for (uint32_t i = 0; i < uiCount; ++i)
            SendAll(m_fdClient, block);
        while (m_uiReceived.load() < uiTarget)
            std::this_thread::yield();
    }

private:
    int m_fdClient = -1;
    int m_fdServer = -1;
    std::atomic<uint64_t> m_uiReceived {0};
    std::thread m_thread;
};

void BM_EngineRoundTrip(benchmark::State& state)
{
    CEngineFixture fixture(true);
    const std::string s(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state)
        fixture.RoundTrip(s.data(), static_cast<uint32_t>(s.size()));
}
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

constexpr uint32_t kBulkBlocks = 64;

void BM_EngineBulk(benchmark::State& state)
{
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
    const std::string block(static_cast<size_t>(state.range(0)) + 4, 'x');
    for (auto _ : state)
        fixture.Bulk(block, kBulkBlocks);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * kBulkBlocks);
}
BENCHMARK(BM_BlockingBulk)->Arg(65536)->UseRealTime();

} // namespace
