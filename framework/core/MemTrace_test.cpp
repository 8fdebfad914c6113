/*
 * Checks the memory trace from its settings down to single ring entries. Most tests set a level,
 * write lines, call MemTraceDump, wait with WaitForDumps and only then read "App[0]_dmp.trc",
 * since another thread writes that file. The configuration test goes through a store that also
 * delivers change notifications, while SetLevel calls the notification method directly. The array
 * tests use a CTraceArray of their own and need no files.
 */
#include "framework/core/MemTrace.h"

#include "framework/core/LogTraceTesting.h"
#include "framework/core/MemTraceConfig.h"
#include "framework/core/MemoryConfiguration.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zeq::Ng::LogTrace::MemTrace {
namespace {

using Configuration::CConfigurationValue;
using Private::CConfig;
using Private::CTraceArray;

// Turns variable arguments into the va_list that MemTraceWrite takes. The separate declaration
// carries the attribute, which GCC does not accept after the parameter list of a definition.
bool Write(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
bool Write(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    const bool bStored = MemTraceWrite(pszFormat, args);
    va_end(args);
    return bStored;
}

// Acts like a notification from the configuration, so a test can change the level without a store
// or a call of Start.
void SetLevel(int32_t iLevel)
{
    CConfig::GetInstance().OnPushValue(CConfig::kKey, CConfig::kLevel, CConfigurationValue(iLevel), false);
}

// Goes through valid, mistyped, out-of-range and deleted values and compares both settings and the
// complete log.
TEST_F(LogTraceTest, MemTraceConfigurationValues)
{
    Configuration::CMemoryConfiguration configuration;
    // Stored in lower case to show that the names match without regard to case.
    configuration.SetValue("storage\\trace", "memtracelevel", CConfigurationValue(3));
    configuration.SetValue(
        "Storage\\Trace", "MemTraceUseDynamicBufferOnly", CConfigurationValue(std::string("1")));
    CConfig& config = CConfig::GetInstance();
    config.Start(configuration, configuration);
    EXPECT_EQ(config.GetLevel(), 3);
    // The stored "1" is a string and not an integer, so it is ignored and the default stays.
    EXPECT_FALSE(config.UseDynamicBufferOnly());

    struct Case
    {
        const char* pszName;
        std::optional<CConfigurationValue> value; // none: deleted
        int32_t iLevel;
        bool bDynamic;
        const char* pszLog; // empty: no log line
    };
    // The rows build on each other, and each one lists both settings as they must be afterwards.
    // The string "4" in the second row leaves the 4 of the first; 6 and -1 reset the level to 0;
    // the rows for the other setting keep the level at 0.
    const Case cases[] = {
        {"MemTraceLevel", CConfigurationValue(4), 4, false, ""},
        {"MemTraceLevel", CConfigurationValue(std::string("4")), 4, false,
            "Configuration key 'Storage\\Trace\\MemTraceLevel' is not of type DWORD and therefore ignored"},
        {"MemTraceLevel", CConfigurationValue(6), 0, false,
            "Value of configuration key 'Storage\\Trace\\MemTraceLevel' is not valid"},
        {"MemTraceLevel", CConfigurationValue(5), 5, false, ""},
        {"MemTraceLevel", CConfigurationValue(-1), 0, false,
            "Value of configuration key 'Storage\\Trace\\MemTraceLevel' is not valid"},
        {"MemTraceLevel", CConfigurationValue(2), 2, false, ""},
        {"MemTraceLevel", std::nullopt, 0, false, ""},
        {"MemTraceUseDynamicBufferOnly", CConfigurationValue(7), 0, true, ""},
        {"MemTraceUseDynamicBufferOnly", CConfigurationValue(std::string("0")), 0, true,
            "Configuration key 'Storage\\Trace\\MemTraceUseDynamicBufferOnly' is not of type DWORD and "
            "therefore "
            "ignored"},
        {"MemTraceUseDynamicBufferOnly", std::nullopt, 0, false, ""},
    };
    // The first line comes from Start, which already met the mistyped string before any row was
    // applied.
    std::vector<std::string> expectedLog {
        "Configuration key 'Storage\\Trace\\MemTraceUseDynamicBufferOnly' is not of type DWORD and therefore "
        "ignored"};
    for (const Case& c : cases) {
        if (c.value) {
            // The store was also passed to Start as the push service, so a change made here has
            // reached OnPushValue by the time of the checks below.
            configuration.SetValue("Storage\\Trace", c.pszName, *c.value);
        } else {
            configuration.DeleteValue("Storage\\Trace", c.pszName);
        }
        EXPECT_EQ(config.GetLevel(), c.iLevel) << c.pszName;
        EXPECT_EQ(config.UseDynamicBufferOnly(), c.bDynamic) << c.pszName;
        if (*c.pszLog != '\0') {
            expectedLog.push_back(c.pszLog);
        }
    }
    // Called directly because Start registers only the two known names.
    config.OnPushValue(CConfig::kKey, "Other", CConfigurationValue(1), false);
    expectedLog.push_back("Invalid configuration change received (Other)");
    config.Exit();
    EXPECT_EQ(configuration.GetSubscriptionCount(), 0u);
    configuration.SetValue("Storage\\Trace", "MemTraceLevel", CConfigurationValue(3));
    // The level stays at the 0 left by its deletion in the table: after Exit the change to 3 no
    // longer arrives.
    EXPECT_EQ(config.GetLevel(), 0);

    std::vector<std::string> log;
    for (const std::string& sLine : ReadLines("App[0].log")) {
        log.push_back(sLine.substr(20));
    }
    EXPECT_EQ(log, expectedLog);
}

// Writes one line at each level from 0 to 5. The result of Write tells whether it was stored, and
// the dump confirms it: levels 0 and 1 leave nothing behind.
TEST_F(LogTraceTest, MemTraceLevelsDecideFormattingAndStoring)
{
    const std::string sDump = folder / "App[0]_dmp.trc";
    struct Case
    {
        int32_t iLevel;
        bool bStored;
        bool bDumpOnStatus;
    };
    const Case cases[] = {{0, false, false}, {1, false, false}, {2, true, false}, {3, true, false},
        {4, true, true}, {5, true, true}};
    for (const Case& c : cases) {
        SetLevel(c.iLevel);
        EXPECT_EQ(Write("level %d", c.iLevel), c.bStored);
        EXPECT_EQ(CConfig::GetInstance().IsDumpOnStatusMessage(), c.bDumpOnStatus);
    }
    // Dump does not look at the level, so the lines stored at levels 2 to 5 are still written
    // after the level went down to 1.
    SetLevel(1);
    MemTraceDump();
    CMemTrace::GetInstance().WaitForDumps();
    const std::string sContent = ReadTestFile(sDump);
    EXPECT_EQ(sContent.find("level 0"), std::string::npos);
    EXPECT_EQ(sContent.find("level 1"), std::string::npos);
    // The two comparisons differ only if exactly one of the two spellings is in the dump.
    EXPECT_NE(sContent.find("level 2 \r\n") == std::string::npos,
        sContent.find("level 2\r\n") == std::string::npos);
    EXPECT_NE(sContent.find("level 5\r\n"), std::string::npos);
}

// Lines that need a larger buffer or cannot be formatted must be stored like others. The short
// line at the end shows that nothing of the long ones remains in the shared buffer.
TEST_F(LogTraceTest, MemTraceKeepsLongAndUnconvertibleLines)
{
    SetLevel(2);
    const std::string sLong(4500, 'L'); // more than two steps of the format buffer
    EXPECT_TRUE(Write("%s", sLong.c_str()));
    EXPECT_TRUE(Write("wide %ls", L"\u00e9")); // not convertible in the "C" locale
    EXPECT_TRUE(Write("short"));
    MemTraceDump();
    CMemTrace::GetInstance().WaitForDumps();
    std::vector<std::string> texts;
    for (const std::string& sLine : ReadLines("App[0]_dmp.trc")) {
        // Removes the 20 characters of date and time and the "\r" that ReadLines leaves at the
        // end: 20 + 1 = 21.
        texts.push_back(sLine.substr(20, sLine.size() - 21));
    }
    EXPECT_EQ(texts,
        (std::vector<std::string> {
            sLong, "- ### UNICODE FORMAT ERROR. CHECK IF ALL %%s ARE OF TYPE TCHAR ### -wide %ls", "short"}));
}

TEST_F(LogTraceTest, MemTraceDumpOfAWrappedRing)
{
    SetLevel(2);
    for (int i = 1; i <= 100001; ++i) {
        ASSERT_TRUE(Write("line %d", i));
    }
    MemTraceDump();
    CMemTrace::GetInstance().WaitForDumps();

    const std::string sContent = ReadTestFile(folder / "App[0]_dmp.trc");
    const std::string sBanner = "*****************************************\r\n"
                                "*                                       *\r\n"
                                "*         file is not contiguous        *\r\n"
                                "*                                       *\r\n"
                                "*****************************************\r\n";
    ASSERT_EQ(sContent.compare(0, sBanner.size(), sBanner), 0);
    size_t uiPos = sBanner.size();
    int iExpected = 2;
    for (; uiPos < sContent.size(); ++iExpected) {
        const size_t uiEnd = sContent.find("\r\n", uiPos);
        ASSERT_NE(uiEnd, std::string::npos);
        const std::string sLine = sContent.substr(uiPos, uiEnd - uiPos);
        // Cutting at 19 keeps the space after the time, which is why the expected text starts with
        // one.
        ASSERT_EQ(sLine.substr(19), " line " + std::to_string(iExpected));
        uiPos = uiEnd + 2;
    }
    // The counter has moved one past the last line, 100001.
    EXPECT_EQ(iExpected, 100002);
}

// Seven dumps are asked for while none is taken from the queue. Rings 1 to 5 fill it, rings 6 and
// 7 are thrown away, and each loss gives one log line.
TEST_F(LogTraceTest, MemTraceDumpQueueHoldsFiveRings)
{
    // The dump thread takes nothing from the queue until all seven dumps were asked for.
    CMemTrace::GetInstance().HoldDumps(true);
    SetLevel(2);
    for (int i = 1; i <= 7; ++i) {
        Write("ring %d", i);
        MemTraceDump();
    }
    // Must come before the wait: a held dump thread never finishes, and WaitForDumps would block
    // for good.
    CMemTrace::GetInstance().HoldDumps(false);
    CMemTrace::GetInstance().WaitForDumps();
    const std::string sRead = ReadTestFile(folder / "App[0]_dmp.trc");
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(sRead.find("ring " + std::to_string(i) + "\r\n") != std::string::npos, i <= 5) << i;
    int iThrownAway = 0;
    for (const std::string& sLine : ReadLines("App[0].log")) {
        // The comparison adds 1 for a matching line and 0 for any other.
        iThrownAway
            += sLine.substr(20) == "MemTraceArray thrown away because 5 arrays are already on the queue";
    }
    EXPECT_EQ(iThrownAway, 2);
}

// The dump thread can report a failure only through the log, so exactly one line is expected there
// and the lost ring is not written anywhere else.
TEST_F(LogTraceTest, MemTraceDumpFailureIsLogged)
{
    ASSERT_EQ(mkdir((folder / "App[0]_dmp.trc").c_str(), 0700), 0); // cannot be opened as a file
    SetLevel(2);
    Write("lost");
    MemTraceDump();
    CMemTrace::GetInstance().WaitForDumps();
    const std::vector<std::string> log = ReadLines("App[0].log");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].substr(20), "Something went wrong while writing a trace dump");
}

// Tries the lengths around the limit. With the terminating zero, 298 characters need 299 bytes,
// which is below 300, while 299 characters need 300 and move to the heap. When only dynamic
// buffers are asked for, even 10 characters go there.
TEST(MemTraceArray, TextsUpTo298BytesStayInline)
{
    struct Case
    {
        size_t uiLength;
        bool bDynamicOnly;
        bool bOnHeap;
    };
    const Case cases[] = {{0, false, false}, {298, false, false}, {299, false, true}, {5000, false, true},
        {10, true, true}, {298, true, true}};
    CTraceArray array;
    for (const Case& c : cases) {
        const std::string sText(c.uiLength, 'x');
        array.Add(sText, 1234, c.bDynamicOnly);
        // The ring is far from full, so the last index is the entry just added.
        const Private::TTraceEntry& entry = array.GetEntry(array.GetCount() - 1);
        EXPECT_EQ(entry.pHeap != nullptr, c.bOnHeap) << c.uiLength;
        EXPECT_EQ(entry.GetText(), sText);
        EXPECT_EQ(entry.iTime, 1234);
    }
}

// Fills the ring exactly, which still counts as contiguous, and then reuses slots in both
// directions: a heap text replaced by an inline one, and inline texts replaced by heap ones.
TEST(MemTraceArray, ReusedEntriesMoveBetweenInlineAndHeap)
{
    CTraceArray array;
    for (uint32_t i = 0; i < CTraceArray::kCapacity; ++i) {
        array.Add(i == 0 ? std::string(1000, 'a') : "s", 0, false);
    }
    EXPECT_TRUE(array.IsContiguous());
    array.Add("short again", 0, false); // overwrites the entry with the heap text
    EXPECT_FALSE(array.IsContiguous());
    EXPECT_EQ(array.GetCount(), CTraceArray::kCapacity);
    const Private::TTraceEntry& newest = array.GetEntry(CTraceArray::kCapacity - 1);
    // A null pointer shows that the block of the 1000 letters was given up and the text now lies
    // inline.
    EXPECT_EQ(newest.pHeap, nullptr);
    EXPECT_EQ(newest.GetText(), "short again");
    // Index 0 now means the second slot, since the first one holds the newest text.
    EXPECT_EQ(array.GetEntry(0).GetText(), "s");

    array.Add(std::string(400, 'b'), 0, true);
    array.Add("tiny", 0, true); // overwrites entry 2 which had an inline text
    EXPECT_EQ(array.GetEntry(CTraceArray::kCapacity - 1).GetText(), "tiny");
    // Four letters would fit inline; the block is there because the last argument asked for the
    // heap.
    EXPECT_NE(array.GetEntry(CTraceArray::kCapacity - 1).pHeap, nullptr);
}

// Folder names that contain ".trc" are changed as well, and a path without it stays the same.
TEST(MemTraceDumpPath, EveryTraceExtensionIsReplaced)
{
    EXPECT_EQ(CMemTrace::GetDumpPath("/s/App[0].trc"), "/s/App[0]_dmp.trc");
    EXPECT_EQ(CMemTrace::GetDumpPath("/a.trc/App[0].trc"), "/a_dmp.trc/App[0]_dmp.trc");
    EXPECT_EQ(CMemTrace::GetDumpPath("/s/Unknown"), "/s/Unknown");
}

} // namespace
} // namespace Zeq::Ng::LogTrace::MemTrace
