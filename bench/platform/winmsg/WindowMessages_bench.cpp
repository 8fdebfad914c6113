// Cross-thread notifications to a thread that waits in its message loop:
// one-way latency (p50, p99) of paced messages and the throughput of a flood,
// with 1 and 4 senders. Beside them the same with Qt 6: QCoreApplication::
// postEvent to a QObject living in another thread's event loop. Each message
// carries one heap record (an owned payload, or the posted QEvent itself).
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "bench/platform/PostTiming.h"
#include "platform/winmsg/MessageQueue.h"
#include "platform/winmsg/WindowMessages.h"

namespace {

using Zeq::Platform::CMessageQueue;

using namespace Zeq::Bench;

constexpr Zeq::Platform::UINT kMsg = Zeq::Platform::WM_APP + 1;

struct TStamp : Zeq::Platform::TPayload
{
    explicit TStamp(int64_t iSentNs)
        : iSentNs(iSentNs)
    {
    }
    int64_t iSentNs;
};

class CWinMsgChannel : public Zeq::Platform::IWindowProc
{
public:
    explicit CWinMsgChannel(TReceipts& receipts)
        : m_receipts(receipts)
    {
        std::promise<void> ready;
        m_thread = std::thread([&] {
            m_pQueue = &CMessageQueue::ForCurrentThread();
            m_hWnd = Zeq::Platform::CreateWindowHandle(*this);
            ready.set_value();
            m_pQueue->RunUntilQuit();
            Zeq::Platform::DestroyWindowHandle(m_hWnd);
        });
        ready.get_future().wait();
    }
    ~CWinMsgChannel()
    {
        m_pQueue->PostQuit(0);
        m_thread.join();
    }
    void Send(size_t uiSender)
    {
        Zeq::Platform::SendNotifyMessage(m_hWnd, kMsg, uiSender, 0, std::make_unique<TStamp>(NowNs()));
    }
    void WindowProc(Zeq::Platform::HWND, Zeq::Platform::UINT, Zeq::Platform::WPARAM wParam,
        Zeq::Platform::LPARAM, Zeq::Platform::TPayloadPtr& pPayload) override
    {
        m_receipts.Record(static_cast<TStamp&>(*pPayload).iSentNs, wParam);
    }

private:
    TReceipts& m_receipts;
    std::thread m_thread;
    CMessageQueue* m_pQueue = nullptr;
    Zeq::Platform::HWND m_hWnd = 0;
};

class CQtChannel
{
public:
    explicit CQtChannel(TReceipts& receipts)
    {
        static int argc = 1;
        static char name[] = "winmsg_bench";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        m_receiver = std::make_unique<CQtReceiver>(receipts);
        m_receiver->moveToThread(&m_thread);
        m_thread.start();
    }
    ~CQtChannel()
    {
        m_thread.quit();
        m_thread.wait();
    }
    void Send(size_t uiSender)
    {
        QCoreApplication::postEvent(m_receiver.get(), new CStampEvent(NowNs(), uiSender));
    }

private:
    QThread m_thread;
    std::unique_ptr<CQtReceiver> m_receiver;
};

void WaitForCount(const std::atomic<size_t>& count, size_t uiTarget)
{
    while (count.load(std::memory_order_acquire) < uiTarget)
        std::this_thread::yield();
}

// With bPaced each sender sends one message and waits until it arrived
// before the next, so the receiver is idle in its loop each time: the wake-up
// path. Without, every sender sends its batch as fast as it can. An
// iteration ends when all arrived.
template<class TChannel, bool bPaced> void BM_Notify(benchmark::State& state)
{
    constexpr size_t kPerSender = bPaced ? 2000 : 10000;
    const size_t uiSenders = static_cast<size_t>(state.range(0));
    TReceipts receipts;
    receipts.latencies.reserve(kPerSender * uiSenders * 32);
    TChannel channel(receipts);
    size_t uiTarget = 0;
    for (auto _ : state) {
        std::vector<std::thread> senders;
        for (size_t s = 0; s < uiSenders; ++s) {
            senders.emplace_back([&, s] {
                size_t uiMine = receipts.perSender[s].load(std::memory_order_acquire);
                for (size_t i = 0; i < kPerSender; ++i) {
                    channel.Send(s);
                    if (bPaced)
                        WaitForCount(receipts.perSender[s], ++uiMine);
                }
            });
        }
        for (auto& sender : senders)
            sender.join();
        uiTarget += kPerSender * uiSenders;
        WaitForCount(receipts.uiCount, uiTarget);
    }
    state.SetItemsProcessed(static_cast<int64_t>(uiTarget));
    ReportLatencies(state, receipts.latencies);
}

BENCHMARK(BM_Notify<CWinMsgChannel, true>)
    ->Name("WinMsg_Latency")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(10)
    ->UseRealTime();
BENCHMARK(BM_Notify<CQtChannel, true>)
    ->Name("QtPostEvent_Latency")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(10)
    ->UseRealTime();
BENCHMARK(BM_Notify<CWinMsgChannel, false>)
    ->Name("WinMsg_Throughput")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(20)
    ->UseRealTime();
BENCHMARK(BM_Notify<CQtChannel, false>)
    ->Name("QtPostEvent_Throughput")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(20)
    ->UseRealTime();

} // namespace
