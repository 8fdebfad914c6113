/*
 * Checks the rate and average arithmetic on a bare counter record, then the sequence of receiver
 * events for connections being added, reported and removed. A scripted source supplies totals and
 * connected lists, and a recording receiver turns each callback into a line of text. Ticks are
 * passed in by hand, so no test waits for real time or arms a timer.
 */
#include "framework/config/SignallingStatistics.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Connections {
namespace {

// Totals and connected lists are set separately, so a test can list a connection that the
// statistics class no longer tracks.
class CSource : public IStatisticsSource
{
public:
    bool GetStatistics(uint32_t uiConnection, uint64_t& ui64Received, uint64_t& ui64Sent) override
    {
        auto it = counters.find(uiConnection);
        if (it == counters.end()) {
            return false;
        }
        ui64Received = it->second.first;
        ui64Sent = it->second.second;
        return true;
    }
    void GetConnected(
        std::vector<TStatisticsConnection>& inbound, std::vector<TStatisticsConnection>& outbound) override
    {
        inbound = in;
        outbound = out;
    }
    std::map<uint32_t, std::pair<uint64_t, uint64_t>> counters;
    std::vector<TStatisticsConnection> in;
    std::vector<TStatisticsConnection> out;
};

// One string per callback lets a single comparison check order, direction and numbers together.
// The sent total is left out of the report line.
class CReceiver : public ISignalingStatisticsReceiver
{
public:
    void OnStatisticsAdded(const TStatisticsConnection& connection, uint32_t uiDirection) override
    {
        events.push_back("added " + connection.sName + " " + std::to_string(uiDirection));
    }
    void OnStatisticsRemoved(const TStatisticsConnection& connection, uint32_t uiDirection) override
    {
        events.push_back("removed " + connection.sName + " " + std::to_string(uiDirection));
    }
    void OnStatisticsReport(const TStatisticsConnection& connection, uint32_t uiDirection,
        uint64_t ui64Received, uint32_t uiReceivedRate, uint32_t uiReceivedAverage, uint64_t,
        uint32_t uiSentRate, uint32_t uiSentAverage) override
    {
        events.push_back("report " + connection.sName + " " + std::to_string(uiDirection) + " "
            + std::to_string(ui64Received) + " " + std::to_string(uiReceivedRate) + "/"
            + std::to_string(uiReceivedAverage) + " " + std::to_string(uiSentRate) + "/"
            + std::to_string(uiSentAverage));
    }
    std::vector<std::string> events;
};

TEST(SignallingStatistics, AveragesOverTheirWindow)
{
    using CCounterData = CConfigurationConnectionSignalingStatistics::CCounterData;
    // Rates of 100, 200, 300, 400 and 500 messages per second, one reading a second.
    CCounterData data(0);
    // Sums divided by the window of 4: 100/4, 300/4, 600/4 and 1000/4, then (200+300+400+500)/4
    // once the first sample has dropped out.
    const uint32_t expected[] = {25, 75, 150, 250, 350};
    uint64_t ui64Count = 0;
    for (uint32_t i = 0; i < 5; ++i) {
        ui64Count += 100 * (i + 1);
        // The sent total is half the received one, giving rates from 50 to 250; their averages
        // round down, so the first is 50/4 = 12, equal to 25/2.
        data.Update(ui64Count, ui64Count / 2, 4, 1000 * (i + 1));
        EXPECT_EQ(data.uiReceivedRate, 100 * (i + 1));
        EXPECT_EQ(data.uiReceivedAverage, expected[i]) << i;
        EXPECT_EQ(data.uiSentAverage, expected[i] / 2) << i;
    }
    // A second reading in the same millisecond has no rate; a window below 2 averages nothing.
    data.Update(ui64Count + 50, ui64Count, 1, 5000);
    EXPECT_EQ(data.uiReceivedRate, 0u);
    EXPECT_EQ(data.uiReceivedAverage, 0u);
    // The tick wraps around.
    CCounterData wrapped(0xFFFFFF00u);
    // From 0xFFFFFF00 to 0x100 is 0x200, or 512 ms, so 512 messages make 1000 per second.
    wrapped.Update(512, 0, 1, 0x100);
    EXPECT_EQ(wrapped.uiReceivedRate, 1000u);
}

TEST(SignallingStatistics, ReportsConnectionsAsTheyComeAndGo)
{
    CSource source;
    CReceiver receiver;
    uint32_t uiTick = 1000;
    // With a window of 1 each average equals its rate.
    CConfigurationConnectionSignalingStatistics statistics(source, receiver, 1, [&uiTick] { return uiTick; });
    const TStatisticsConnection server {7, "server", "127.0.0.1", 4000, 0, 0};
    const TStatisticsConnection link {9, "link", "127.0.0.1", 4000, 0, 0};
    statistics.OnConnectionAdded(server, eInbound);
    statistics.OnConnectionAdded(server, eInbound);
    statistics.OnConnectionAdded(link, eOutbound);
    // The records started at total 0 and tick 1000, so the reading at 2000 yields 20 received per
    // second for the server.
    source.counters[7] = {20, 10};
    source.counters[9] = {5, 5};
    source.in = {server};
    source.out = {link};
    uiTick = 2000;
    statistics.OnTimer(0);
    statistics.OnConnectionRemoved(link, eOutbound);
    // The second removal is still announced.
    statistics.OnConnectionRemoved(link, eOutbound);
    // The link is still in the source's outbound list but has no record, so it is not reported.
    // The tick has not moved, so the server's rates are 0.
    statistics.OnTimer(0);
    EXPECT_EQ(receiver.events,
        (std::vector<std::string> {"added server 0", "added link 1", "report server 0 20 20/20 10/10",
            "report link 1 5 5/5 5/5", "removed link 1", "removed link 1", "report server 0 20 0/0 0/0"}));
}

} // namespace
} // namespace Zeq::Ng::Connections
