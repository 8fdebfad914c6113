/*
 * Checks the failure table through what it reports: a setter is called, the key is added to a
 * request, and the resulting element is compared as one line of text. The cases cover the values
 * each setter leaves, the independence of the two field groups, the limit of 32 records with their
 * reuse after Clear, and the order of details in a request.
 */
#include "vtp/ProxyFailedInfoTable.h"

#include <gtest/gtest.h>

namespace Zav {
namespace {

using Zeq::Ng::Connections::Zav::CPASClientMessage;
using CDetails = CPASClientMessage::CProxyFailedInfoDetails;

// The report's values, as text.
std::string Report(const CDetails& d)
{
    // The bar separates the connection and probe fields from the UDP fields. The figures follow
    // the request's order, limits before packet count and size, not the setters' argument order.
    // The brackets make an empty additional info visible.
    return d.sAddress.Get() + " " + d.sServiceName.Get() + " " + std::to_string(d.eConnectStatus.GetValue()) + " ["
        + d.sAdditionalInfo.Get() + "] " + std::to_string(d.iSocketError.Get()) + " "
        + std::to_string(d.iMaxRoundtrip.Get()) + " " + std::to_string(d.iMaxDelay.Get()) + " "
        + std::to_string(d.iNrOfPackets.Get()) + " " + std::to_string(d.iPayloadSize.Get()) + " "
        + std::to_string(d.iMeasuredRoundtrip.Get()) + " " + std::to_string(d.iMeasuredDelay.Get()) + " | "
        + std::to_string(d.eUdpPortTestResult.GetValue()) + " " + std::to_string(d.iUdpPortUsed.Get()) + " "
        + std::to_string(d.iUdpRateTestPacketsSent.Get()) + " " + std::to_string(d.iUdpRateTestPacketsLost.Get())
        + " " + std::to_string(d.iUdpRateTestPacketsOutOfSequence.Get()) + " "
        + std::to_string(d.iUdpRateTestAvgRttMs.Get());
}

// Uses a new request for each call, so the count is 1 for a key that was added and 0 for an empty
// key, which gives "none".
std::string ReportOf(const CProxyFailedInfoTable& table, const std::string& sKey)
{
    CPASClientMessage request;
    table.AddDetailsToRequest(request, sKey);
    return request.proxyFailedInfoDetails.GetCount() == 1 ? Report(request.proxyFailedInfoDetails.GetElement(0u))
                                                          : "none";
}

TEST(ProxyFailedInfoTable, EachRecordingWritesItsGroup)
{
    const struct {
        // The lambdas capture nothing, so they convert to plain function pointers and the table
        // needs no std::function.
        void (*record)(CProxyFailedInfoTable&);
        const char* pszReport;
    } cases[] = {
        {[](CProxyFailedInfoTable& t) { t.SetProbedAndConnected("a", "s", 50, 42, 20000, 5000, 90, 30); },
            "a s 1 [] 0 20000 5000 50 42 90 30 | -2 -1 -1 -1 -1 -1"},
        {[](CProxyFailedInfoTable& t) { t.SetProbeFailed("a", "s", 50, 42, 20000, 5000, 21000, 30); },
            "a s 2 [] 0 20000 5000 50 42 21000 30 | -2 -1 -1 -1 -1 -1"},
        {[](CProxyFailedInfoTable& t) { t.SetDisconnectedWhileProbing("a", "s", 50, 42, 10054); },
            "a s 3 [Disconnected while probing] 10054 -1 -1 50 42 -1 -1 | -2 -1 -1 -1 -1 -1"},
        {[](CProxyFailedInfoTable& t) { t.SetDisconnectedInPasSession("a", "s", "Sm_X", 7); },
            "a s 4 [Sm_X] 7 -1 -1 -1 -1 -1 -1 | -2 -1 -1 -1 -1 -1"},
        {[](CProxyFailedInfoTable& t) { t.SetDisconnectedByClient("a", "s", "Sm_Y"); },
            "a s 5 [Sm_Y] 0 -1 -1 -1 -1 -1 -1 | -2 -1 -1 -1 -1 -1"},
        {[](CProxyFailedInfoTable& t) { t.SetCouldNotConnect("a", "s", "refused", 10061); },
            "a s 6 [refused] 10061 -1 -1 -1 -1 -1 -1 | -2 -1 -1 -1 -1 -1"},
        {[](CProxyFailedInfoTable& t) { t.SetEmergencyConnect("a", "s"); },
            "a s 8 [Emergency proxy connected] 0 -1 -1 -1 -1 -1 -1 | -2 -1 -1 -1 -1 -1"},
        {[](CProxyFailedInfoTable& t) { t.SetUdpPortTestFailed("a", "s"); },
            "a s 0 [] 0 -1 -1 -1 -1 -1 -1 | 1 -1 -1 -1 -1 -1"},
        {[](CProxyFailedInfoTable& t) { t.SetUdpPortTestSucceeded("a", "s", 5004); },
            "a s 0 [] 0 -1 -1 -1 -1 -1 -1 | 2 5004 -1 -1 -1 -1"},
        {[](CProxyFailedInfoTable& t) { t.SetUdpRateTestFailed("a", "s", 5004); },
            "a s 0 [] 0 -1 -1 -1 -1 -1 -1 | 2 5004 0 0 0 0"},
        {[](CProxyFailedInfoTable& t) { t.SetUdpRateTestResult("a", "s", 5004, 100, 3, 2, 45); },
            "a s 0 [] 0 -1 -1 -1 -1 -1 -1 | 2 5004 100 3 2 45"},
    };
    // Each case gets its own table, so the group that the setter does not write must show the
    // defaults: "0 [] 0" and six -1 before the bar, or -2 and five -1 after it. The two rows with
    // port 5004 and no measured rate differ only in -1 against 0: port test passed, or rate test
    // failed.
    for (const auto& c : cases) {
        CProxyFailedInfoTable table;
        c.record(table);
        EXPECT_EQ(ReportOf(table, "a"), c.pszReport);
    }
}

// One key receives results of both kinds in turn, under a different service name each time, so the
// report shows which call wrote the name last.
TEST(ProxyFailedInfoTable, RecordingAgainKeepsTheOtherGroup)
{
    CProxyFailedInfoTable table;
    table.SetUdpRateTestResult("a", "s", 5004, 100, 3, 2, 45);
    table.SetProbeFailed("a", "t", 50, 42, 20000, 5000, 21000, 30);
    table.SetCouldNotConnect("a", "u", "refused", 10061);
    // The probe figures 50, 42 and so on are gone, because the newer connection outcome resets its
    // whole group. The UDP figures from the first call are still there.
    EXPECT_EQ(ReportOf(table, "a"), "a u 6 [refused] 10061 -1 -1 -1 -1 -1 -1 | 2 5004 100 3 2 45");
    table.SetUdpPortTestFailed("a", "v");
    // Now the other way round: port 5004 and the rate figures fall back to -1, while status 6 and
    // its error stay.
    EXPECT_EQ(ReportOf(table, "a"), "a v 6 [refused] 10061 -1 -1 -1 -1 -1 -1 | 1 -1 -1 -1 -1 -1");
}

TEST(ProxyFailedInfoTable, AThirtyThirdAddressIsNotRecorded)
{
    CProxyFailedInfoTable table;
    // Fills all 32 records with distinct keys; the loop index doubles as the socket error, so a
    // record can be recognised by it.
    for (int i = 0; i < 32; ++i) {
        table.SetCouldNotConnect("10.0.0." + std::to_string(i), "s", "x", i);
    }
    table.SetCouldNotConnect("10.0.1.0", "s", "x", 99);
    EXPECT_EQ(table.Find("10.0.1.0"), nullptr);
    // The unrecorded address is still reported, with status 0 and socket error -1. The two blanks
    // after it enclose the empty service name.
    EXPECT_EQ(ReportOf(table, "10.0.1.0"), "10.0.1.0  0 [] -1 -1 -1 -1 -1 -1 -1 | -2 -1 -1 -1 -1 -1");
    // The last address that fitted is intact, so the refused one did not displace it.
    EXPECT_EQ(ReportOf(table, "10.0.0.31"), "10.0.0.31 s 6 [x] 31 -1 -1 -1 -1 -1 -1 | -2 -1 -1 -1 -1 -1");
    EXPECT_EQ(ReportOf(table, ""), "none");

    // Freed records are taken round robin from the one after the last taken.
    table.Clear();
    EXPECT_EQ(table.Find("10.0.0.5"), nullptr);
    table.SetEmergencyConnect("b", "s");
    table.SetEmergencyConnect("c", "s");
    const TProxyFailedInfo* pB = table.Find("b");
    const TProxyFailedInfo* pC = table.Find("c");
    ASSERT_NE(pB, nullptr);
    ASSERT_NE(pC, nullptr);
    // Both pointers lie in the same array, so their difference is the distance in records. Taking
    // 32 records brought the cursor back to index 0, so "b" gets index 1 and "c" index 2.
    EXPECT_EQ(pC - pB, 1);
}

// Only the middle key has a record. The other two must still take their places in the request, or
// the positions would no longer match the keys asked for.
TEST(ProxyFailedInfoTable, DetailsFollowTheRequestsOrder)
{
    CProxyFailedInfoTable table;
    table.SetCouldNotConnect("10.0.0.2", "s", "x", 1);
    CPASClientMessage request;
    for (const char* pszKey : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) {
        table.AddDetailsToRequest(request, pszKey);
    }
    ASSERT_EQ(request.proxyFailedInfoDetails.GetCount(), 3u);
    EXPECT_EQ(request.proxyFailedInfoDetails.GetElement(0u).sAddress.Get(), "10.0.0.1");
    EXPECT_EQ(request.proxyFailedInfoDetails.GetElement(1u).eConnectStatus.Get(), CDetails::CouldNotConnect);
    EXPECT_EQ(request.proxyFailedInfoDetails.GetElement(2u).eConnectStatus.Get(), CDetails::NeverUsed);
}

} // namespace
} // namespace Zav
