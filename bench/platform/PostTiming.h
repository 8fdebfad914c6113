/*
 * Measures how long stamped messages take to reach another thread. The sender takes NowNs when it
 * sends, and the receiving thread hands that stamp to TReceipts::Record, which stores the elapsed
 * time and then raises the counters that other threads poll. CQtReceiver does this for posted
 * CStampEvents. ReportLatencies sorts the samples in place, so it must run after receiving has
 * ended.
 */
#pragma once
// Shared by the message benchmarks: receipt times of stamped messages, the
// Qt peer (a QObject receiving posted events stamped at sending) and the
// latency percentiles.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include <QEvent>
#include <QObject>

namespace Zeq::Bench {

inline int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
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
        // The vector has no lock, so one thread alone may record. The release increments follow
        // the append, so a thread that reads the new count with acquire also sees the sample.
        // uiSender must be 0 to 3, the size of perSender.
        latencies.push_back(NowNs() - iSentNs);
        perSender[uiSender].fetch_add(1, std::memory_order_release);
        uiCount.fetch_add(1, std::memory_order_release);
    }
};

inline const QEvent::Type kStampEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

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

inline void ReportLatencies(benchmark::State& state, std::vector<int64_t>& latencies)
{
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    // Picks a sample by rounding the index down: of 1000 samples, p50 is index 499 and p99 index
    // 989. Dividing by 1000 turns nanoseconds into microseconds.
    const auto at = [&](double dShare) {
        return static_cast<double>(
                   latencies[static_cast<size_t>(dShare * static_cast<double>(latencies.size() - 1))])
            / 1000.0;
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
}

} // namespace Zeq::Bench
