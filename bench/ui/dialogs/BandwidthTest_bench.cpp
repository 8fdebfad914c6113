// Loopback throughput of 64 KiB blocks: a whole bandwidth test (upload and
// download through the socket engine, against the loopback test server)
// beside a plain standalone Asio echo that carries the same bytes each way.
#include <asio.hpp>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/core/FrameworkLock.h"
#include "testing/service/BandwidthTestServer.h"
#include "ui/dialogs/BandwidthTest.h"

namespace {

// Moves 256 blocks of 64 KiB in each direction over loopback, once through the complete bandwidth
// test and once through a small Asio echo. In the first, the test reports through
// CFinished::Callback, and the benchmark thread sleeps in Wait until an end state arrives. In the
// second, a thread runs the echo while the benchmark thread reads and a writer thread sends. Both
// report the bytes of both directions, so their rates can be compared.
constexpr int32_t kBlockSize = 65536;
constexpr int32_t kBlocks = 256;
// Widened before the multiplication; the product is 16,777,216 bytes.
constexpr int64_t kBytesEachWay = int64_t(kBlockSize) * kBlocks;

// Hands the end of a test from the callback to the waiting benchmark thread. The mutex guards both
// flags, and one object serves all rounds.
class CFinished
{
public:
    static void Callback(void* pUser, Zeq::Ng::CBandwidthTest::EResultType eType, Zeq::Ng::CBandwidthTest::TResult)
    {
        auto& self = *static_cast<CFinished*>(pUser);
        // Only the five results that end a test get past this; anything else must not wake the
        // waiter.
        if (eType != Zeq::Ng::CBandwidthTest::Finished && eType != Zeq::Ng::CBandwidthTest::Stopped
            && eType != Zeq::Ng::CBandwidthTest::ConnectError && eType != Zeq::Ng::CBandwidthTest::UploadError
            && eType != Zeq::Ng::CBandwidthTest::DownloadError)
            return;
        std::lock_guard lock(self.m_mutex);
        self.m_bDone = true;
        self.m_bFinished = eType == Zeq::Ng::CBandwidthTest::Finished;
        self.m_done.notify_all();
    }
    // True when the test finished, false when it failed.
    bool Wait()
    {
        std::unique_lock lock(m_mutex);
        // The flag is checked before sleeping, so a result that came before Wait was called is not
        // lost.
        m_done.wait(lock, [this] { return m_bDone; });
        // Cleared for the next round, which would otherwise return at once with the old result.
        m_bDone = false;
        return m_bFinished;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_bDone = false;
    bool m_bFinished = false;
};

void BM_BandwidthTest64K(benchmark::State& state)
{
    Zeq::CTimerService timers;
    timers.Start(Zeq::Ng::Synchronization::CSynchronization::GetMutex());
    Zeq::Ng::DnsOld::CDnsQuery resolver;
    CZeqAsyncSocket engine;
    engine.Start(nullptr, nullptr, CZeqAsyncSocket::kDefaultKeepAliveMs, 2, -1, false);
    Zeq::Testing::CBandwidthTestServer server;
    Zeq::Testing::CBandwidthTestServer::TSettings settings;
    settings.sAddress = "127.0.0.1";
    // Block counts and size equal the echo's, so both carry the same payload.
    settings.iUploadCount = kBlocks;
    settings.iDownloadCount = kBlocks;
    settings.iMessageSize = kBlockSize;
    settings.iBurstCount = 8;
    settings.iMinOutstanding = 4;
    std::string sError;
    if (!server.Start(settings, sError)) {
        state.SkipWithError(sError.c_str());
        return;
    }
    CFinished finished;
    {
        // The inner scope destroys the test before the engine, server and timers it works with are
        // stopped. finished stands outside, as the test holds a pointer to it.
        Zeq::Ng::CBandwidthTest test(resolver, timers);
        test.Init(&engine, &CFinished::Callback, &finished);
        for (auto _ : state) {
            test.Start("127.0.0.1", server.GetPort());
            if (!finished.Wait()) {
                state.SkipWithError("the test failed");
                break;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * 2 * kBytesEachWay);
    engine.Shutdown();
    server.Stop();
    timers.Stop();
}
// The benchmark thread mostly sleeps in Wait, so its CPU time would say little; wall time is used.
BENCHMARK(BM_BandwidthTest64K)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes over a bare Asio echo: one writer thread, the reader here.
void BM_AsioEcho64K(benchmark::State& state)
{
    asio::io_context io;
    // Port 0 lets the system pick a free one, which the client later reads from local_endpoint.
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    asio::ip::tcp::socket serverSide(io);
    std::vector<char> echoBuffer(kBlockSize);
    // Starts the next read only after the previous write has completed, so one buffer is enough.
    // The handlers refer to this object by reference, so it must live until the I/O thread is
    // joined.
    std::function<void()> echo = [&] {
        serverSide.async_read_some(asio::buffer(echoBuffer), [&](const asio::error_code& error, size_t uiRead) {
            if (error)
                return;
            asio::async_write(serverSide, asio::buffer(echoBuffer.data(), uiRead),
                [&](const asio::error_code& writeError, size_t) {
                    if (!writeError)
                        echo();
                });
        });
    };
    // Queued before the thread calls run(), which would return at once if it had no work.
    acceptor.async_accept(serverSide, [&](const asio::error_code& error) {
        if (!error)
            echo();
    });
    std::thread ioThread([&] { io.run(); });
    asio::io_context clientIo;
    asio::ip::tcp::socket client(clientIo);
    client.connect(acceptor.local_endpoint());
    const std::vector<char> block(kBlockSize, 'd');
    std::vector<char> reply(kBlockSize);
    for (auto _ : state) {
        // Sending needs its own thread: writing all 16 MiB before reading any reply could fill the
        // socket buffers both ways and block both ends.
        std::thread writer([&] {
            for (int32_t i = 0; i < kBlocks; ++i)
                asio::write(client, asio::buffer(block));
        });
        int64_t iRead = 0;
        // read_some may return less than a block, so bytes are counted, not calls.
        while (iRead < kBytesEachWay)
            iRead += static_cast<int64_t>(client.read_some(asio::buffer(reply)));
        writer.join();
    }
    state.SetBytesProcessed(state.iterations() * 2 * kBytesEachWay);
    client.close();
    io.stop();
    // The handlers use locals of this function, so the thread has to end before they go.
    ioThread.join();
}
BENCHMARK(BM_AsioEcho64K)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
