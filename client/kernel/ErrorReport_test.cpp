#include "client/kernel/ErrorReport.h"

#include <gtest/gtest.h>

#include "client/kernel/KernelTesting.h"

namespace Zeq::Ng {
namespace {

TEST(ErrorReportTest, ReportReachesTheSinkWithItsTextFormatted)
{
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
        CRecordingErrorReportSink gone;
    }
    SendErrorReport(false, false, "", "Server Timeout", "%d", 1);
    CRecordingErrorReportSink sink;
    EXPECT_TRUE(sink.GetReports().empty());
}

} // namespace
} // namespace Zeq::Ng
