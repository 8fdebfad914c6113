// Worker threads to a window's handler on the GUI thread, which waits in Qt's
// event loop: one-way latency (p50, p99) of paced messages and the
// throughput of a flood, with 1 and 4 senders. The window path is winmsg's
// PostMessage, woken through the socket notifier on the queue's eventfd and
// dispatched through the message map. Beside it Qt's own:
// QCoreApplication::postEvent to a QObject of the GUI thread. Each message
// carries one heap record (an owned payload, or the posted QEvent itself).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>

#include "bench/platform/PostTiming.h"
#include "platform/ui/UiLoop.h"
#include "platform/ui/Wnd.h"

namespace {

using namespace Zeq::Platform;
using namespace Zeq::Bench;

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "ui_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
}

struct TStamp : TPayload
{
    explicit TStamp(int64_t iSentNs)
        : iSentNs(iSentNs)
    {
    }
    int64_t iSentNs;
};

class CStampWnd : public CWnd
{
public:
    explicit CStampWnd(TReceipts& receipts)
        : m_receipts(receipts)
    {
        CreateEx(0, "ZdBenchWindow", "", 0, RECT {0, 0, 10, 10}, nullptr, 0);
    }

protected:
    LRESULT OnStamp(WPARAM wParam, LPARAM)
    {
        m_receipts.Record(static_cast<TStamp&>(*GetPayload()).iSentNs, wParam);
        return 0;
    }
    DECLARE_MESSAGE_MAP()

private:
    TReceipts& m_receipts;
};

BEGIN_MESSAGE_MAP(CStampWnd, CWnd)
ON_MESSAGE(WM_APP + 1, OnStamp)
END_MESSAGE_MAP()

class CWindowChannel
{
public:
    explicit CWindowChannel(TReceipts& receipts)
        : m_wnd((EnsureApplication(), receipts))
        , m_hWnd(m_wnd.m_hWnd)
    {
    }
    void Send(size_t uiSender)
    {
        PostMessage(m_hWnd, WM_APP + 1, uiSender, 0, std::make_unique<TStamp>(NowNs()));
    }

private:
    CStampWnd m_wnd;
    HWND m_hWnd;
};

class CQtChannel
{
public:
    explicit CQtChannel(TReceipts& receipts)
        : m_receiver((EnsureApplication(), receipts))
    {
    }
    void Send(size_t uiSender)
    {
        QCoreApplication::postEvent(&m_receiver, new CStampEvent(NowNs(), uiSender));
    }

private:
    CQtReceiver m_receiver;
};

// With bPaced each sender sends one message and waits until it arrived
// before the next, so the GUI thread sleeps in Qt's loop each time: the
// wake-up path. Without, every sender sends its batch as fast as it can.
template<class TChannel, bool bPaced> void BM_ToGuiThread(benchmark::State& state)
{
    constexpr size_t kPerSender = bPaced ? 1000 : 10000;
    const size_t uiSenders = static_cast<size_t>(state.range(0));
    TReceipts receipts;
    receipts.latencies.reserve(kPerSender * uiSenders * 64);
    TChannel channel(receipts);
    AttachUiLoop();
    size_t uiTarget = 0;
    for (auto _ : state) {
        uiTarget += kPerSender * uiSenders;
        std::vector<std::thread> senders;
        for (size_t s = 0; s < uiSenders; ++s) {
            senders.emplace_back([&, s] {
                size_t uiMine = receipts.perSender[s].load(std::memory_order_acquire);
                for (size_t i = 0; i < kPerSender; ++i) {
                    channel.Send(s);
                    if (bPaced) {
                        ++uiMine;
                        while (receipts.perSender[s].load(std::memory_order_acquire) < uiMine)
                            std::this_thread::yield();
                    }
                }
            });
        }
        while (receipts.uiCount.load(std::memory_order_acquire) < uiTarget)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        for (std::thread& sender : senders)
            sender.join();
    }
    state.SetItemsProcessed(static_cast<int64_t>(uiTarget));
    if (bPaced)
        ReportLatencies(state, receipts.latencies);
}

BENCHMARK(BM_ToGuiThread<CWindowChannel, true>)
    ->Name("Window/paced")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(10)
    ->UseRealTime();
BENCHMARK(BM_ToGuiThread<CQtChannel, true>)
    ->Name("QtPostEvent/paced")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(10)
    ->UseRealTime();
BENCHMARK(BM_ToGuiThread<CWindowChannel, false>)
    ->Name("Window/flood")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(10)
    ->UseRealTime();
BENCHMARK(BM_ToGuiThread<CQtChannel, false>)
    ->Name("QtPostEvent/flood")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(10)
    ->UseRealTime();

} // namespace
