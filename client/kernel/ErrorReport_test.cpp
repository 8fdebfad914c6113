/*
 * Checks the path of an error report from SendErrorReport to the installed sink: the fields and
 * formatted text arrive, reports without a sink vanish, and removing a sink waits for a report in
 * progress. The sink is process-wide state, so each test has to leave none installed for the next
 * one.
 */
#include "client/kernel/ErrorReport.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "client/kernel/KernelTesting.h"

namespace Zeq::Ng {
namespace {

TEST(ErrorReportTest, ReportReachesTheSinkWithItsTextFormatted)
{
    // Installs itself as the sink for its lifetime; the test never calls SetErrorReportSink.
    CRecordingErrorReportSink sink;
    SendErrorReport(false, true, "", "Unable to retrieve product version (logon)",
                    "Product info could not be retrieved from the resource.\r\n[%s [%d]", "not found", 2);
    SendErrorReport(true, false, "support@zeridarevo.test", "WanTest error",
                    "A timer is still running in the destructor");

    const std::vector<TErrorReport> reports = sink.GetReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[0].bAsync);
    EXPECT_TRUE(reports[0].bWithTraceAndLog);
    EXPECT_EQ(reports[0].sAddress, "");
    EXPECT_EQ(reports[0].sSubject, "Unable to retrieve product version (logon)");
    // %s takes "not found" and %d takes 2; the unpaired bracket belongs to the format and stays.
    EXPECT_EQ(reports[0].sText, "Product info could not be retrieved from the resource.\r\n[not found [2]");
    EXPECT_TRUE(reports[1].bAsync);
    EXPECT_FALSE(reports[1].bWithTraceAndLog);
    EXPECT_EQ(reports[1].sAddress, "support@zeridarevo.test");
    EXPECT_EQ(reports[1].sSubject, "WanTest error");
    EXPECT_EQ(reports[1].sText, "A timer is still running in the destructor");
}

TEST(ErrorReportTest, WithoutASinkReportsAreDropped)
{
    {
        // Its scope ends before the report is sent, so the report meets no sink, not even a
        // destroyed one.
        CRecordingErrorReportSink gone;
    }
    SendErrorReport(false, false, "", "Server Timeout", "%d", 1);
    CRecordingErrorReportSink sink;
    EXPECT_TRUE(sink.GetReports().empty());
}

// The sink may go as soon as it is removed: a report handed to it before
// has ended by then.
TEST(ErrorReportTest, RemovingTheSinkWaitsForAReportItIsHandling)
{
    class CHoldingSink final : public IErrorReportSink
    {
    public:
        void Send(const TErrorReport&) override
        {
            std::unique_lock lock(mutex);
            bEntered = true;
            changed.notify_all();
            // Keeps Send, and with it the shared sink lock of SendErrorReport, busy until the test
            // releases it. The wait frees the mutex, so the test can set bReleased meanwhile.
            changed.wait(lock, [this] { return bReleased; });
            bEnded = true;
        }
        std::mutex mutex;
        std::condition_variable changed;
        bool bEntered = false;
        bool bReleased = false;
        bool bEnded = false;
    } sink;
    SetErrorReportSink(&sink);
    std::thread reporter([] { SendErrorReport(false, false, "", "s", "t"); });
    {
        std::unique_lock lock(sink.mutex);
        // Without this wait the remover could take the sink away before the reporter reached it,
        // and Send would never run.
        sink.changed.wait(lock, [&] { return sink.bEntered; });
    }
    bool bEndedWhenRemoved = false;
    std::thread remover([&] {
        // Needs the sink lock exclusively, so it returns only after Send has; bEnded must then be
        // true, whether this thread starts before or after the release.
        SetErrorReportSink(nullptr);
        std::lock_guard lock(sink.mutex);
        bEndedWhenRemoved = sink.bEnded;
    });
    {
        std::lock_guard lock(sink.mutex);
        sink.bReleased = true;
        sink.changed.notify_all();
    }
    reporter.join();
    // The join makes the remover's write to bEndedWhenRemoved visible here and ends its use of
    // sink.
    remover.join();
    EXPECT_TRUE(bEndedWhenRemoved);
}

} // namespace
} // namespace Zeq::Ng
