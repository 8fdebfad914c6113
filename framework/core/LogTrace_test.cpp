/*
 * Drives the process-wide log and trace objects through their public calls and checks the lines
 * that end up in the log, trace, memory dump and fallback files. The fixture tests write as
 * "App[0]" and read the files back with ReadLines; the last two tests set up a folder of their
 * own. Lines are compared after their 20-character date and time prefix, which
 * StartsWithDateAndTime checks by shape. Since the state is shared by the whole process, switches,
 * observers and dumps have to be set, awaited and put back in the order the tests show.
 */
#include "framework/core/LogTrace.h"

#include "framework/core/LogTraceTesting.h"
#include "framework/core/MemTrace.h"
#include "framework/core/MemTraceConfig.h"
#include "framework/core/MemoryConfiguration.h"
#include "platform/LocalTime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <thread>

namespace Zeq::Ng::LogTrace {
namespace {

// "YYYY-mm-dd HH:MM:SS " with digits where the format puts them.
bool StartsWithDateAndTime(const std::string& sLine)
{
    // The shape is 20 characters long, with its final space, which is why the tests below cut
    // lines at position 20.
    const std::string sShape = "dddd-dd-dd dd:dd:dd ";
    if (sLine.size() < sShape.size()) {
        return false;
    }
    for (size_t i = 0; i < sShape.size(); ++i) {
        // A 'd' accepts any digit and every other character must match itself, so "2024-99-99
        // 99:99:99 " passes too: the shape is checked, not the calendar. The cast matters because
        // std::isdigit is undefined for negative char values.
        if (sShape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(sLine[i])) : sLine[i] != sShape[i]) {
            return false;
        }
    }
    return true;
}

// One Log call must give one line in each file. Both start with date and time, but only the trace
// line has the thread number between the time and the text.
TEST_F(LogTraceTest, LinesStartWithDateTimeAndForTracesTheThread)
{
    CLogTrace::GetInstance().Log("value %d", 5);
    const std::vector<std::string> log = ReadLines("App[0].log");
    const std::vector<std::string> trace = ReadLines("App[0].trc");
    ASSERT_EQ(log.size(), 1u);
    ASSERT_EQ(trace.size(), 1u);

    EXPECT_TRUE(StartsWithDateAndTime(log[0])) << log[0];
    EXPECT_EQ(log[0].substr(20), "value 5");
    const Platform::TLocalTime now = Platform::GetLocalTime();
    char szYear[8];
    std::snprintf(szYear, sizeof szYear, "%04d-", now.uiYear);
    // The year comes from the clock after the line was written, so a run across midnight on New
    // Year's Eve could see two different years.
    EXPECT_EQ(log[0].substr(0, 5), szYear);

    char szThread[32];
    // The precision pads the number with zeros to at least six digits: thread 42 gives "[000042]
    // ". Brackets and space make that nine characters, the minimum checked below; longer numbers
    // widen the prefix.
    std::snprintf(szThread, sizeof szThread, "[%.6u] ", Platform::GetCurrentThreadId());
    EXPECT_TRUE(StartsWithDateAndTime(trace[0])) << trace[0];
    EXPECT_EQ(trace[0].substr(20), szThread + std::string("value 5"));
    EXPECT_GE(std::string(szThread).size(), 9u);
}

// Indents add up while scopes are nested: 2 for "outer", 2 + 3 = 5 for "inner", and 2 again for
// "back" once the inner scope has ended. Only the end of the outermost scope writes the separator,
// a line with a single space, and only if something was traced inside it.
TEST_F(LogTraceTest, ScopesIndentAndTheOutermostEndsWithASeparator)
{
    CLogTrace& logTrace = CLogTrace::GetInstance();
    {
        CTraceScope outer(2);
        logTrace.Trace("outer");
        {
            CTraceScope inner(3);
            logTrace.Trace("inner");
        }
        logTrace.Trace("back");
    }
    {
        CTraceScope silent(4); // writes nothing, so no separator
    }
    logTrace.Trace("after");
    std::vector<std::string> texts;
    for (const std::string& sLine : ReadLines("App[0].trc")) {
        texts.push_back(TraceText(sLine));
    }
    EXPECT_EQ(texts, (std::vector<std::string> {"  outer", "     inner", "  back", " ", "after"}));
}

// Only the scope whose part is switched on and whose condition is true may indent. Part 2 is
// switched off and the third scope passes false, so "x" is indented by 2 and not by 2 + 3 + 4 = 9.
TEST_F(LogTraceTest, ConditionalScopeFollowsTheActivitySwitches)
{
    CLogTrace& logTrace = CLogTrace::GetInstance();
    logTrace.GetTrace().Start({}, {{2, 0, 0}});
    {
        CTraceScope on(1, 9, true, 2);
        CTraceScope off(2, 9, true, 3);
        CTraceScope notAsked(1, 9, false, 4);
        logTrace.Trace("x");
    }
    const std::vector<std::string> lines = ReadLines("App[0].trc");
    // The second line is the separator that the one active scope writes when it ends.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(TraceText(lines[0]), "  x");
}

// Sends lines through each combination of switches and compares three files. A Log line goes to
// log, trace and memory trace; with the trace disabled it still reaches the log and the memory
// trace. Activity lines reach the memory trace even when their part or the whole trace is off,
// while a plain Trace line with the trace disabled, and a Log line with both outputs disabled,
// reach none of the three.
TEST_F(LogTraceTest, WhichLinesReachWhichOutput)
{
    Configuration::CMemoryConfiguration configuration;
    // Level 2 is the lowest level at which the memory trace stores lines; with level 0 or 1 the
    // dump compared at the end would have no lines.
    configuration.SetValue("Storage\\Trace", "MemTraceLevel", Configuration::CConfigurationValue(2));
    CLogTrace& logTrace = CLogTrace::GetInstance();
    CLog& log = logTrace.GetLog();
    CTrace& trace = logTrace.GetTrace();
    logTrace.Start(configuration, configuration, {}, {{4, 0, 0}});

    log.SetEnabled(true, false);
    trace.SetEnabled(true, false);
    logTrace.Log("log, trace on");
    logTrace.Trace("trace on");
    trace.TraceActivity(1, 1, "activity traced");
    trace.TraceActivity(4, 1, "activity off");
    trace.SetEnabled(false, false);
    logTrace.Log("log, trace off");
    logTrace.Trace("trace off");
    trace.TraceActivity(1, 1, "activity, trace off");
    log.SetEnabled(false, false);
    logTrace.Log("log off");

    MemTraceDump();
    // Another thread writes the dump, so reading the file without this wait could find it missing
    // or incomplete.
    MemTrace::CMemTrace::GetInstance().WaitForDumps();
    logTrace.Exit();
    std::vector<std::string> logTexts;
    for (const std::string& sLine : ReadLines("App[0].log")) {
        logTexts.push_back(sLine.substr(20));
    }
    std::vector<std::string> traceTexts;
    for (const std::string& sLine : ReadLines("App[0].trc")) {
        traceTexts.push_back(TraceText(sLine));
    }
    std::vector<std::string> memTexts;
    for (const std::string& sLine : ReadLines("App[0]_dmp.trc")) {
        memTexts.push_back(sLine.substr(20, sLine.size() - 21)); // without time and "\r"
    }
    EXPECT_EQ(logTexts, (std::vector<std::string> {"log, trace on", "log, trace off"}));
    EXPECT_EQ(traceTexts, (std::vector<std::string> {"log, trace on", "trace on", "activity traced"}));
    EXPECT_EQ(memTexts,
        (std::vector<std::string> {
            "log, trace on", "trace on", "activity off", "log, trace off", "activity, trace off"}));
}

// Shared between ObserveLine, which has no parameter for a context, and the test that reads the
// result. The list outlives a test, so it has to be cleared before observing starts.
std::vector<std::pair<int32_t, std::string>>& ObservedLines()
{
    static std::vector<std::pair<int32_t, std::string>> lines;
    return lines;
}

void ObserveLine(Storage::IStorageInterface::EStorageType eType, const char* pszLine)
{
    // The text is copied into a std::string, so the entry stays valid whatever happens to pszLine
    // after the call.
    ObservedLines().emplace_back(eType, pszLine);
}

// A Log call is reported twice, first as a log line and then as a trace line, while a Trace call
// is reported once. The observer gets the formatted text without date, time or thread.
TEST_F(LogTraceTest, LineObserverSeesEveryWrittenLogAndTraceLine)
{
    Configuration::CMemoryConfiguration configuration;
    CLogTrace& logTrace = CLogTrace::GetInstance();
    logTrace.Start(configuration, configuration, {}, {});
    logTrace.GetLog().SetEnabled(true, false);
    logTrace.GetTrace().SetEnabled(true, false);
    ObservedLines().clear();
    CLogTraceBase::SetLineObserver(&ObserveLine);
    logTrace.Log("logged %d", 1);
    logTrace.Trace("traced");
    // Taking the observer away before the next trace shows that a null pointer ends the reports,
    // and keeps later tests from filling the list.
    CLogTraceBase::SetLineObserver(nullptr);
    logTrace.Trace("not seen");
    logTrace.Exit();
    const std::vector<std::pair<int32_t, std::string>> expected = {{Storage::IStorageInterface::eLog, "logged 1"},
        {Storage::IStorageInterface::eTrace, "logged 1"}, {Storage::IStorageInterface::eTrace, "traced"}};
    EXPECT_EQ(ObservedLines(), expected);
}

// Checks the switches given to Start and then the effect of five notifications. A part without a
// switch counts as traced, as part 4 does at first, and an activity's own switch decides for that
// activity: 5/7 is on while 5/8 is off.
TEST_F(LogTraceTest, ActivitySwitches)
{
    CTrace& trace = CTrace::GetInstance();
    trace.Start({{5, 7, 1}, {5, 8, 0}}, {{2, 0, 0}, {9, 0, 1}});
    struct Case
    {
        int32_t iPart;
        int32_t iActivity;
        bool bTraced;
    };
    const Case before[]
        = {{1, 3, true}, {2, 3, false}, {4, 0, true}, {5, 7, true}, {5, 8, false}, {9, 0, false}};
    for (const Case& c : before) {
        EXPECT_EQ(trace.IsTraced(c.iPart, c.iActivity), c.bTraced) << c.iPart << "/" << c.iActivity;
    }

    // Taking back a switch leaves the opposite of its value. Activity 5/7 was on and is off once
    // its entry names 5/8 instead; part 2 was off and is traced again after its deletion. Likewise
    // part 3 goes off when its entry moves to part 4.
    const TTraceSwitch oldActivity {5, 7, 1};
    trace.OnActivityChange("storage\\trace\\activities\\activity\\1", &oldActivity, {5, 8, 1});
    trace.OnActivityChange("storage\\trace\\activities\\activity\\2", nullptr, {6, 1, 0});
    trace.OnApplicationPartDelete("storage\\trace\\activities\\applicationpart\\1", {2, 0, 0});
    const TTraceSwitch oldPart {3, 0, 1};
    trace.OnApplicationPartChange("storage\\trace\\activities\\applicationpart\\2", &oldPart, {4, 0, 0});
    const Case after[]
        = {{2, 3, true}, {3, 1, false}, {4, 1, false}, {5, 7, false}, {5, 8, true}, {6, 1, false}};
    for (const Case& c : after) {
        EXPECT_EQ(trace.IsTraced(c.iPart, c.iActivity), c.bTraced) << c.iPart << "/" << c.iActivity;
    }
    trace.OnActivityDelete("storage\\trace\\activities\\activity\\1", {5, 8, 1});
    EXPECT_FALSE(trace.IsTraced(5, 8));

    // IsActivityTraced also depends on the output being enabled, so it is false for 1/1 although
    // no switch turns that part off.
    trace.SetEnabled(false, false);
    EXPECT_FALSE(trace.IsActivityTraced(1, 1));
    const std::vector<std::string> lines = ReadLines("App[0].trc");
    // Each of the five notifications above writes one trace line. Index 0 is the first activity
    // change and index 2 the deletion of the part.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(TraceText(lines[0]),
        "CTrace::CPrivate::CActivities::CActivity::IPushServiceSetChange - [CHANGE] "
        "Key=storage\\trace\\activities\\activity\\1");
    EXPECT_EQ(TraceText(lines[2]),
        "CTrace::CPrivate::CActivities::CApplicationPart::IPushServiceSetDelete - [DELETE] "
        "Key=storage\\trace\\activities\\applicationpart\\1");
}

// Three lines that don't fit the simple case: a long argument, a long format and an argument that
// cannot be converted. Each must still give exactly one whole line.
TEST_F(LogTraceTest, LongAndUnconvertibleLines)
{
    CLogTrace& logTrace = CLogTrace::GetInstance();
    const std::string sLong(3000, 'L');
    logTrace.Trace("%s", sLong.c_str());
#define ZD_F10 "FFFFFFFFFF"
#define ZD_F100 ZD_F10 ZD_F10 ZD_F10 ZD_F10 ZD_F10 ZD_F10 ZD_F10 ZD_F10 ZD_F10 ZD_F10
// The macros build a literal: 10 times 10 is 100, times 5 is 500, and three of these after "%d"
// give the 1500 letters that sLongFormat holds for the comparison.
#define ZD_F500 ZD_F100 ZD_F100 ZD_F100 ZD_F100 ZD_F100
    const std::string sLongFormat(1500, 'F');
    logTrace.Trace("%d" ZD_F500 ZD_F500 ZD_F500, 7); // a format longer than the first buffer
    logTrace.Trace("wide %ls", L"\u00e9t\u00e9"); // not convertible in the "C" locale
    const std::vector<std::string> lines = ReadLines("App[0].trc");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(TraceText(lines[0]), sLong);
    EXPECT_EQ(TraceText(lines[1]), "7" + sLongFormat);
    // When formatting fails, the line holds a fixed notice followed by the format string itself,
    // so "%ls" appears unexpanded and the place of the call can still be found.
    EXPECT_EQ(
        TraceText(lines[2]), "- ### UNICODE FORMAT ERROR. CHECK IF ALL %%s ARE OF TYPE TCHAR ### -wide %ls");
}

// Four threads write 400 lines each, with a scope around every line. The log must hold all 1600
// lines whole, and the lines of one thread in the order it wrote them; how the threads interleave
// is left open.
TEST_F(LogTraceTest, ThreadsLogAtTheSameTime)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                CTraceScope scope(1);
                CLogTrace::GetInstance().Log("thread %d line %d", t, i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<int> next(kThreads, 0);
    for (const std::string& sLine : ReadLines("App[0].log")) {
        int iThread = -1;
        int iLine = -1;
        // Text from two threads mixed into one line would fail to parse here or give a number out
        // of sequence.
        ASSERT_EQ(std::sscanf(sLine.c_str() + 20, "thread %d line %d", &iThread, &iLine), 2) << sLine;
        // Has to come before the next line, because iThread is used there as an index; a failed
        // ASSERT leaves the test.
        ASSERT_TRUE(iThread >= 0 && iThread < kThreads);
        EXPECT_EQ(iLine, next[iThread]++); // each thread's lines in its order
    }
    // A count of 400 for each thread shows that no line is missing at the end, which the order
    // check alone would not notice.
    EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

// Before Init the file name is "Unknown" and a logged line must not create a file of that name.
// Init then builds the names from application and instance number, here "App[2]".
TEST(LogTraceBeforeInit, ProducesNothing)
{
    Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    CLogTraceTesting::Reset();
    Storage::CStorage::GetInstance().ApplySettings(
        Storage::IStorageInterface::eLog, {true, folder.Path(), 1u << 30}, {});
    Storage::CStorageFileWriter::GetInstance().Start();
    CLogTrace& logTrace = CLogTrace::GetInstance();
    EXPECT_EQ(logTrace.GetLog().GetFileName(), "Unknown");
    logTrace.Log("too early");
    Storage::CStorageFileWriter::GetInstance().Stop();
    struct stat info
    {
    };
    // A result other than 0 from stat means that the file could not be found.
    EXPECT_NE(stat((folder / "Unknown").c_str(), &info), 0);

    TApplicationInfo application;
    application.sName = "App";
    application.iInstanceNumber = 2;
    logTrace.Init(application);
    EXPECT_EQ(logTrace.GetLog().GetFilePath(), folder / "App[2].log");
    EXPECT_EQ(logTrace.GetTrace().GetFileName(), "App[2].trc");
    // The singletons now carry the name "App[2]"; without the reset the next test in the process
    // would start with it.
    CLogTraceTesting::Reset();
}

// Writes two lines through the fallback and checks the whole file: its path, its exact size, its
// text and its access rights.
TEST(FallbackTrace, AppendsLinesToAPrivateFileInTheStateFolder)
{
    Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    CFallbackTrace fallback;
    fallback.SetApplication("App", 3);
    // The percent signs are there on purpose: passed as an argument to "%s", the text must arrive
    // unchanged and not be read as a format again.
    const std::string sText = "ng.configuration.init failed! {100% %s}";
    fallback.Write("%s", sText.c_str());
    fallback.Write("second %d", 2);
    const std::string sPath = folder / "state/ZeriDarevo/App[3].trc";
    EXPECT_EQ(fallback.GetFilePath(), sPath);
    std::string sContent;
    std::string sError;
    ASSERT_TRUE(Platform::ReadWholeFile(sPath, sContent, sError)) << sError;
    // Each line has 20 characters of date and time; the 1 is the line feed after sText and the 9
    // is the length of "second 2" with its line feed.
    ASSERT_EQ(sContent.size(), 2 * 20 + sText.size() + 1 + 9); // two lines of date, time and text
    EXPECT_TRUE(StartsWithDateAndTime(sContent));
    EXPECT_EQ(sContent.substr(20, sText.size() + 1), sText + "\n");
    EXPECT_EQ(sContent.substr(sContent.size() - 9), "second 2\n");
    struct stat info
    {
    };
    ASSERT_EQ(stat(sPath.c_str(), &info), 0);
    // The mask removes the file type bits from st_mode. What remains must be read and write for
    // the owner and nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace
} // namespace Zeq::Ng::LogTrace
