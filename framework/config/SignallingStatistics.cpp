/*
 * Turns running message totals into rates per second and sliding averages, one counter record per
 * connection number. A timer tick asks the source for the connected lists and passes each
 * connection to Report, which updates its record and hands the result to the receiver. A
 * connection must have been added first, since that creates the record and fixes the start of its
 * first interval.
 */
#include "framework/config/SignallingStatistics.h"

#include "platform/TickSource.h"

namespace Zeq::Ng::Connections {
namespace {

// The caller must rule out an elapsed time of 0. Multiplying before dividing keeps short intervals
// exact: 512 messages in 512 ms give 1000.
uint32_t Rate(uint64_t ui64Now, uint64_t ui64Before, uint32_t uiElapsedMs)
{
    return static_cast<uint32_t>((ui64Now - ui64Before) * 1000 / uiElapsedMs);
}

} // namespace

void CConfigurationConnectionSignalingStatistics::CCounterData::Update(
    uint64_t ui64ReceivedNow, uint64_t ui64SentNow, uint32_t uiWindow, uint32_t uiNow)
{
    // Unsigned subtraction stays right across one wrap of the tick.
    const uint32_t uiElapsed = uiNow - m_uiLastReading;
    if (uiElapsed == 0) {
        uiReceivedRate = 0;
        uiSentRate = 0;
    } else {
        uiReceivedRate = Rate(ui64ReceivedNow, ui64Received, uiElapsed);
        uiSentRate = Rate(ui64SentNow, ui64Sent, uiElapsed);
    }
    // Taking the rate as the average here also keeps a window of 0 away from the division below.
    if (uiWindow < 2) {
        uiReceivedAverage = uiReceivedRate;
        uiSentAverage = uiSentRate;
    } else {
        m_samples.push_back({uiReceivedRate, uiSentRate});
        if (m_samples.size() > uiWindow) {
            m_samples.pop_front();
        }
        uint64_t ui64ReceivedSum = 0;
        uint64_t ui64SentSum = 0;
        for (const TSlidingAvg& sample : m_samples) {
            ui64ReceivedSum += sample.uiReceivedRate;
            ui64SentSum += sample.uiSentRate;
        }
        // Divided by the window also while it is not yet full.
        uiReceivedAverage = static_cast<uint32_t>(ui64ReceivedSum / uiWindow);
        uiSentAverage = static_cast<uint32_t>(ui64SentSum / uiWindow);
    }
    // Stored only now, because the rates above need the previous totals.
    ui64Received = ui64ReceivedNow;
    ui64Sent = ui64SentNow;
    m_uiLastReading = uiNow;
}

CConfigurationConnectionSignalingStatistics::CConfigurationConnectionSignalingStatistics(
    IStatisticsSource& source, ISignalingStatisticsReceiver& receiver, uint32_t uiWindow, FTick tick)
    : m_source(source)
    , m_receiver(receiver)
    , m_uiWindow(uiWindow)
    , m_tick(tick ? std::move(tick) : FTick(&Platform::GetTickCount))
{
}

CConfigurationConnectionSignalingStatistics::~CConfigurationConnectionSignalingStatistics()
{
    // The key is this object's address, the same as in StartTimer, so the timer does not outlive
    // its target.
    Timers::CTimers::GetInstance().KillTimer(reinterpret_cast<uintptr_t>(this));
}

void CConfigurationConnectionSignalingStatistics::StartTimer(uint32_t uiIntervalMs)
{
    Timers::CTimers::GetInstance().SetTimer(*this, reinterpret_cast<uintptr_t>(this), uiIntervalMs, true);
}

void CConfigurationConnectionSignalingStatistics::OnConnectionAdded(
    const TStatisticsConnection& connection, uint32_t uiDirection)
{
    // A repeated add keeps the existing record with its last reading and is not announced again.
    if (m_counters.try_emplace(connection.uiConnection, m_tick()).second) {
        m_receiver.OnStatisticsAdded(connection, uiDirection);
    }
}

void CConfigurationConnectionSignalingStatistics::OnConnectionRemoved(
    const TStatisticsConnection& connection, uint32_t uiDirection)
{
    // Announced even when no record exists, as the map is not consulted first.
    m_receiver.OnStatisticsRemoved(connection, uiDirection);
    m_counters.erase(connection.uiConnection);
}

void CConfigurationConnectionSignalingStatistics::Report(
    const TStatisticsConnection& connection, uint32_t uiDirection)
{
    uint64_t ui64Received = 0;
    uint64_t ui64Sent = 0;
    auto it = m_counters.find(connection.uiConnection);
    // Without statistics the last reading stays as it is, so the next rate spans the whole gap.
    if (it == m_counters.end() || !m_source.GetStatistics(connection.uiConnection, ui64Received, ui64Sent)) {
        return;
    }
    CCounterData& data = it->second;
    data.Update(ui64Received, ui64Sent, m_uiWindow, m_tick());
    m_receiver.OnStatisticsReport(connection, uiDirection, data.ui64Received, data.uiReceivedRate,
        data.uiReceivedAverage, data.ui64Sent, data.uiSentRate, data.uiSentAverage);
}

void CConfigurationConnectionSignalingStatistics::OnTimer(uintptr_t)
{
    std::vector<TStatisticsConnection> inbound;
    std::vector<TStatisticsConnection> outbound;
    m_source.GetConnected(inbound, outbound);
    for (const TStatisticsConnection& connection : inbound) {
        Report(connection, eInbound);
    }
    for (const TStatisticsConnection& connection : outbound) {
        Report(connection, eOutbound);
    }
}

} // namespace Zeq::Ng::Connections
