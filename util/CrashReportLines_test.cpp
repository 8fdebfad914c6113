/*
 * Checks the kept lines by a full round trip: lines are added through the observer, written into a
 * record file, and read back with ParseCrashRecord. The tests therefore see what a reader of the
 * record would see, including the order, the cut and the replaced line breaks.
 */
#include "util/CrashReportLines.h"

#include "platform/Files.h"
#include "platform/TestFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace Zeq::Ng {
namespace {

class CrashReportLinesTest : public testing::Test
{
protected:
    // The rings are static and shared by the whole process, so lines of an earlier test would
    // otherwise turn up in this one.
    void SetUp() override { ClearCrashReportLines(); }
    void TearDown() override { ClearCrashReportLines(); }

    // The kept lines as a record of their own, read back.
    TCrashRecord Recorded()
    {
        const std::string sPath = m_folder / "lines.rec";
        const int iFd = open(sPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
        EXPECT_GE(iFd, 0);
        {
            CCrashRecordWriter writer(iFd);
            // WriteCrashReportLines writes only the trace and log lines; the head and the closing
            // "end" are added here so that the text can be parsed as a record.
            writer.Text("ZeriDarevo crash record 1\npid 1\ntime 2\nsignal 11 SIGSEGV\n");
            WriteCrashReportLines(writer);
            writer.Text("end\n");
        }
        close(iFd);
        std::string sText, sError;
        EXPECT_TRUE(Platform::ReadWholeFile(sPath, sText, sError));
        TCrashRecord record;
        EXPECT_TRUE(ParseCrashRecord(sText, record, sError)) << sError;
        return record;
    }

    Platform::CTestFolder m_folder;
};

TEST_F(CrashReportLinesTest, KeepsTheMostRecentLinesOfEachKindOldestFirst)
{
    for (size_t i = 0; i < kCrashReportLines + 10; ++i)
        KeepLineForCrashReport(Storage::IStorageInterface::eTrace, ("trace " + std::to_string(i)).c_str());
    KeepLineForCrashReport(Storage::IStorageInterface::eLog, "first\r\nsecond");
    KeepLineForCrashReport(Storage::IStorageInterface::eStatus, "not kept");
    const TCrashRecord record = Recorded();
    // ASSERT stops the test here on a wrong size, since front() and back() on an empty vector are
    // undefined.
    ASSERT_EQ(record.traceLines.size(), kCrashReportLines);
    EXPECT_EQ(record.traceLines.front(), "trace 10");
    EXPECT_EQ(record.traceLines.back(), "trace " + std::to_string(kCrashReportLines + 9));
    // A line break cannot start a record line of its own.
    EXPECT_EQ(record.logLines, (std::vector<std::string> {"first  second"}));
}

TEST_F(CrashReportLinesTest, LongLinesAreCut)
{
    const std::string sLong(1000, 'x');
    KeepLineForCrashReport(Storage::IStorageInterface::eLog, sLong.c_str());
    const TCrashRecord record = Recorded();
    ASSERT_EQ(record.logLines.size(), 1u);
    // Of the 1000 characters 255 remain; the last byte of the 256-byte slot holds the terminating
    // zero.
    EXPECT_EQ(record.logLines[0], std::string(kCrashReportLineBytes - 1, 'x'));
    EXPECT_TRUE(record.traceLines.empty());
}

} // namespace
} // namespace Zeq::Ng
