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

#include "platform/winmsg/MessageQueue.h"
#include "platform/winmsg/WindowMessages.h"

namespace {

using Zeq::Platform::CMessageQueue;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the receiving thread keeps of each message, read after the run.
struct TReceipts
{
    std::vector<int64_t> latencies;
    std::atomic<size_t> uiCount {0};
    std::vector<std::atomic<size_t>> perSender = std::vector<std::atomic<size_t>>(4);

    void Record(int64_t iSentNs, size_t uiSender)
    {
        latencies.push_back(NowNs() - iSentNs);
        perSender[uiSender].fetch_add(1, std::memory_order_release);
        uiCount.fetch_add(1, std::memory_order_release);
    }
};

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
    void WindowProc(Zeq::Platform::HWND, Zeq::Platform::UINT, Zeq::Platform::WPARAM wParam, Zeq::Platform::LPARAM,
                    Zeq::Platform::TPayloadPtr& pPayload) override
    {
        m_receipts.Record(static_cast<TStamp&>(*pPayload).iSentNs, wParam);
    }

private:
    TReceipts& m_receipts;
    std::thread m_thread;
    CMessageQueue* m_pQueue = nullptr;
    Zeq::Platform::HWND m_hWnd = 0;
};

const QEvent::Type kStampEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct CStampEvent : QEvent
{
    CStampEvent(int64_t iSentNs, size_t uiSender)
        : QEvent(kStampEvent)
        , iSentNs(iSentNs)
        , uiSender(uiSender)
    {
    }
    int64_t iSentNs;
    size_t uiSender;
};

class CQtReceiver : public QObject
{
public:
    explicit CQtReceiver(TReceipts& receipts)
        : m_receipts(receipts)
    {
    }
    bool event(QEvent* pEvent) override
    {
        if (pEvent->type() != kStampEvent)
            return QObject::event(pEvent);
        const auto* pStamp = static_cast<CStampEvent*>(pEvent);
        m_receipts.Record(pStamp->iSentNs, pStamp->uiSender);
        return true;
    }

private:
    TReceipts& m_receipts;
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

void ReportLatencies(benchmark::State& state, std::vector<int64_t>& latencies)
{
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double dShare) {
        return static_cast<double>(latencies[static_cast<size_t>(dShare * static_cast<double>(latencies.size() - 1))]) /
               1000.0;
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
}

void WaitForCount(const std::atomic<size_t>& count, size_t uiTarget)
{
    while (count.load(std::memory_order_acquire) < uiTarget)
        std::this_thread::yield();
}

// With bPaced each sender sends one message and waits until it arrived
// before the next, so the receiver is idle in its loop each time: the wake-up
// path. Without, every sender sends its batch as fast as it can. An
// iteration ends when all arrived.
template <class TChannel, bool bPaced>
void BM_Notify(benchmark::State& state)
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

BENCHMARK(BM_Notify<CWinMsgChannel, true>)->Name("WinMsg_Latency")->Arg(1)->Arg(4)->Iterations(10)->UseRealTime();
BENCHMARK(BM_Notify<CQtChannel, true>)->Name("QtPostEvent_Latency")->Arg(1)->Arg(4)->Iterations(10)->UseRealTime();
BENCHMARK(BM_Notify<CWinMsgChannel, false>)->Name("WinMsg_Throughput")->Arg(1)->Arg(4)->Iterations(20)->UseRealTime();
BENCHMARK(BM_Notify<CQtChannel, false>)->Name("QtPostEvent_Throughput")->Arg(1)->Arg(4)->Iterations(20)->UseRealTime();

} // namespace
