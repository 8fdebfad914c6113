#pragma once
// Message traffic of the connections of the configured servers and links:
// per connection the engine's message counters, the messages per second
// received and sent since the last reading, and a sliding average over a
// window of readings, handed to a statistics receiver on a timer.
//
// Called under the framework lock (connection events and the timer).
#include "framework/core/Timers.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Zeq::Ng::Connections {

// What a configured connection is, as the receiver is told.
struct TStatisticsConnection
{
    uint32_t uiConnection = 0;
    std::string sName;
    std::string sAddress;
    uint32_t uiPort = 0;
    uint32_t uiFlowControl = 0;
    uintptr_t uiUserValue = 0;
};

enum EStatisticsDirection : uint32_t { eInbound = 0, eOutbound = 1 };

class ISignalingStatisticsReceiver
{
public:
    virtual ~ISignalingStatisticsReceiver() = default;
    virtual void OnStatisticsAdded(const TStatisticsConnection& connection, uint32_t uiDirection) = 0;
    virtual void OnStatisticsRemoved(const TStatisticsConnection& connection, uint32_t uiDirection) = 0;
    virtual void OnStatisticsReport(const TStatisticsConnection& connection, uint32_t uiDirection,
        uint64_t ui64Received, uint32_t uiReceivedRate, uint32_t uiReceivedAverage, uint64_t ui64Sent,
        uint32_t uiSentRate, uint32_t uiSentAverage)
        = 0;
};

// Where the statistics come from: the engine's counters and the connections now up.
class IStatisticsSource
{
public:
    virtual ~IStatisticsSource() = default;
    // Messages received and sent on the connection; false when it has none.
    virtual bool GetStatistics(uint32_t uiConnection, uint64_t& ui64Received, uint64_t& ui64Sent) = 0;
    virtual void GetConnected(
        std::vector<TStatisticsConnection>& inbound, std::vector<TStatisticsConnection>& outbound)
        = 0;
};

class CConfigurationConnectionSignalingStatistics final : public Timers::ITimers
{
public:
    // Milliseconds of a 32-bit tick.
    using FTick = std::function<uint32_t()>;

    class CCounterData
    {
    public:
        explicit CCounterData(uint32_t uiNow)
            : m_uiLastReading(uiNow)
        {
        }
        void Update(uint64_t ui64Received, uint64_t ui64Sent, uint32_t uiWindow, uint32_t uiNow);

        uint64_t ui64Received = 0;
        uint32_t uiReceivedRate = 0;
        uint32_t uiReceivedAverage = 0;
        uint64_t ui64Sent = 0;
        uint32_t uiSentRate = 0;
        uint32_t uiSentAverage = 0;

    private:
        struct TSlidingAvg
        {
            uint32_t uiReceivedRate = 0;
            uint32_t uiSentRate = 0;
        };
        uint32_t m_uiLastReading;
        std::deque<TSlidingAvg> m_samples;
    };

    CConfigurationConnectionSignalingStatistics(IStatisticsSource& source,
        ISignalingStatisticsReceiver& receiver, uint32_t uiWindow, FTick tick = {});
    ~CConfigurationConnectionSignalingStatistics();

    void OnConnectionAdded(const TStatisticsConnection& connection, uint32_t uiDirection);
    void OnConnectionRemoved(const TStatisticsConnection& connection, uint32_t uiDirection);
    void Report(const TStatisticsConnection& connection, uint32_t uiDirection);
    // Reports every connection that is up, inbound first.
    void OnTimer(uintptr_t uiKey) override;
    // Arms the repeating report timer at the framework timers.
    void StartTimer(uint32_t uiIntervalMs);

private:
    IStatisticsSource& m_source;
    ISignalingStatisticsReceiver& m_receiver;
    uint32_t m_uiWindow;
    FTick m_tick;
    std::map<uint32_t, CCounterData> m_counters;
};

} // namespace Zeq::Ng::Connections
