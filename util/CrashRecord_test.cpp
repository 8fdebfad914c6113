/*
 * Tests both directions of the crash record. The writer tests send text through a real file by way
 * of WriteAndRead and compare what arrives there, while the parser tests work on record texts
 * written out by hand.
 */
#include "util/CrashRecord.h"

#include "platform/Files.h"
#include "platform/TestFolder.h"

#include <csignal>
#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

std::string WriteAndRead(const std::function<void(CCrashRecordWriter&)>& write)
{
    Platform::CTestFolder folder;
    std::string sError;
    const std::string sPath = folder / "record";
    {
        // The writer is declared after the file, so it is destroyed first and its destructor
        // flushes into a descriptor that is still open. The block ends before the file is read,
        // since short texts reach it only through that flush.
        Platform::CFileDescriptor file = Platform::OpenFile(sPath, Platform::EOpenMode::CreateNew, sError);
        CCrashRecordWriter writer(file.Get());
        write(writer);
    }
    std::string sText;
    Platform::ReadWholeFile(sPath, sText, sError);
    return sText;
}

TEST(CrashRecordWriter, FormatsNumbersAndKeepsValuesOnOneLine)
{
    EXPECT_EQ("-42 0 9223372036854775807 0x00000000deadbeef a b c\n", WriteAndRead([](CCrashRecordWriter& w) {
        w.Decimal(-42).Text(" ").Decimal(0).Text(" ").Decimal(INT64_MAX).Text(" ").Hex(0xDEADBEEF).Text(" ");
        w.Value("a\nb\rc").EndLine();
    }));
}

TEST(CrashRecordWriter, StopsAtTheSizeLimit)
{
    // 500 chunks of 1000 bytes make 500000, which is 100000 more than the limit. The writer
    // accepts 400 chunks in full and nothing of the rest.
    const std::string sChunk(1000, 'x');
    const std::string sText = WriteAndRead([&](CCrashRecordWriter& w) {
        for (int i = 0; i < 500; ++i)
            w.Text(sChunk.data(), sChunk.size());
        EXPECT_EQ(0u, w.Remaining());
    });
    EXPECT_EQ(kMaxCrashRecordSize, sText.size());
}

TEST(CrashRecord, ParsesHeaderFields)
{
    // The register line ends the parsing, so the lines from there on only show that they do no
    // harm.
    const std::string sText = "ZeriDarevo crash record 1\npid 4242\ntime 1700000000\nuptime 1234\n"
                              "signal 11 SIGSEGV\ncode 1\naddress 0x0000000000000008\nproduct Test Product\n"
                              "version 5.1 Build 23\nmajor 5\nminor 1\nbuild 23\naccount alice\n"
                              "register rip 0x0000000000401000\nframe 0x0000000000401000 main+0x10\nend\n";
    TCrashRecord record;
    std::string sError;
    ASSERT_TRUE(ParseCrashRecord(sText, record, sError)) << sError;
    EXPECT_EQ(4242, record.iPid);
    EXPECT_EQ(1700000000, record.iTime);
    EXPECT_EQ(1234, record.iUptimeMs);
    EXPECT_EQ(SIGSEGV, record.iSignal);
    EXPECT_EQ("Test Product", record.sProductName);
    EXPECT_EQ("5.1 Build 23", record.sProductVersion);
    EXPECT_EQ(5, record.iMajor);
    EXPECT_EQ(1, record.iMinor);
    EXPECT_EQ(23, record.iBuild);
    EXPECT_EQ("alice", record.sAccount);
}

TEST(CrashRecord, RefusesForeignOrIncompleteText)
{
    // In order: no text, a foreign first line, a missing pid, a missing time, and a signal that is
    // not a number.
    const char* texts[] = {
        "",
        "MDMP\npid 1\ntime 2\nsignal 11\n",
        "ZeriDarevo crash record 1\ntime 2\nsignal 11\n",
        "ZeriDarevo crash record 1\npid 1\nsignal 11\n",
        "ZeriDarevo crash record 1\npid 1\ntime 2\nsignal x\n",
    };
    for (const char* pszText : texts) {
        TCrashRecord record;
        std::string sError;
        EXPECT_FALSE(ParseCrashRecord(pszText, record, sError)) << pszText;
        EXPECT_FALSE(sError.empty());
    }
}

} // namespace
} // namespace Zeq::Ng
