/*
 * Checks CZeqBase through the files it writes and the threads it starts. The fixture tests write
 * through base objects of their own, so settings do not carry over between them, and then read the
 * files back line by line. The plain tests use events to bring threads into a known state before
 * the call under test.
 */
#include "framework/core/ZeqBase.h"

#include "framework/core/FrameworkLock.h"
#include "framework/core/LogTraceTesting.h"
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace Zeq::Ng {
namespace {

// Adds nothing to its base but a suite name. The plain tests below use the name ZeqBase, because
// googletest does not allow TEST and TEST_F in one suite.
class ZeqBaseTest : public LogTrace::LogTraceTest
{
};

// The text after the date, time and blank.
std::string AfterTime(const std::string& sLine)
{
    // The prefix is 10 characters of date, 8 of time and a blank after each, 20 in all. A shorter
    // line is returned whole, since substr throws when it starts past the end.
    return sLine.size() < 20 ? sLine : sLine.substr(20);
}

TEST_F(ZeqBaseTest, LogGoesToTheFrameworkLogAndNothingAfterShutdown)
{
    CZeqBase base;
    base.Log("first %d", 1);
    // A new object starts with its trace switch off, so this line must be missing from the trace
    // file.
    base.Trace("not traced");
    base.SetTrace(true);
    base.Trace("traced %s", "line");
    CZeqBase::Shutdown();
    base.Log("after shutdown");
    base.Trace("after shutdown");

    const std::vector<std::string> log = ReadLines("App[0].log");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(AfterTime(log[0]), "first 1");
    const std::vector<std::string> trace = ReadLines("App[0].trc");
    ASSERT_EQ(trace.size(), 2u); // the log line is mirrored into the trace
    EXPECT_EQ(TraceText(trace[0]), "first 1");
    EXPECT_EQ(TraceText(trace[1]), "traced line");
}

TEST_F(ZeqBaseTest, StopSilencesOnlyThatObject)
{
    CZeqBase stopped;
    CZeqBase other;
    stopped.Stop();
    stopped.Log("silent");
    other.Log("heard");
    const std::vector<std::string> log = ReadLines("App[0].log");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(AfterTime(log[0]), "heard");
}

TEST_F(ZeqBaseTest, OwnFilesFollowTheContinuationMode)
{
    struct TCase
    {
        int32_t iMode;
        const char* pszSecondLine; // after the prefix width
        bool bPrefixed;
    };
    // The indented row expects 20 blanks, the width of date and time alone, because log lines
    // carry neither a thread id nor trace indentation.
    const TCase cases[] = {
        {CZeqBase::eContinuationAsIs, "second", false},
        {CZeqBase::eContinuationFullPrefix, "second", true},
        {CZeqBase::eContinuationIndented, "                    second", false},
    };
    for (const TCase& row : cases) {
        // A file for each mode, so every round finds just its own two lines.
        const std::string sName = "own" + std::to_string(row.iMode) + ".log";
        CZeqBase base;
        base.SetLogFileName(sName);
        base.SetContinuationMode(row.iMode);
        base.Log("first\nsecond");
        EXPECT_EQ(base.GetLogFilePath(), folder / sName);

        const std::vector<std::string> lines = ReadLines(sName);
        ASSERT_EQ(lines.size(), 2u) << row.iMode;
        EXPECT_EQ(AfterTime(lines[0]), "first");
        if (row.bPrefixed) {
            EXPECT_EQ(AfterTime(lines[1]), "second");
            // The first 11 characters are the date and its blank.
            EXPECT_EQ(lines[1].substr(0, 11), lines[0].substr(0, 11));
        } else {
            EXPECT_EQ(lines[1], row.pszSecondLine) << row.iMode;
        }
    }
    // Nothing went to the framework's log.
    EXPECT_TRUE(ReadLines("App[0].log").empty());
}

TEST_F(ZeqBaseTest, OwnTraceFileWithThreadIdsAndAnAbsolutePath)
{
    CZeqBase base;
    base.SetTraceFileName(folder / "sub.trc");
    base.SetTraceThreadIds(true);
    base.SetTraceEnabled(true, false, false);
    base.Trace("value %d", 7);
    EXPECT_EQ(base.GetTraceFilePath(), folder / "sub.trc");

    const std::vector<std::string> lines = ReadLines("sub.trc");
    ASSERT_EQ(lines.size(), 1u);
    const std::string sText = AfterTime(lines[0]);
    // An id takes at least nine characters: two brackets, six digits and a blank. Longer ids are
    // possible, so the text is found by searching for the closing bracket.
    ASSERT_GE(sText.size(), 9u);
    EXPECT_EQ(sText[0], '[');
    EXPECT_EQ(sText.substr(sText.find("] ") + 2), "value 7");
}

TEST(ZeqBase, TraceSwitchedOffTakesNoLock)
{
    CZeqBase base;
    Platform::CEvent locked {Platform::EEventReset::Manual};
    Platform::CEvent release {Platform::EEventReset::Manual};
    std::thread holder([&] {
        Synchronization::CFrameworkLock lock;
        locked.Set();
        release.Wait();
    });
    // Without this wait Trace could run before the holder has the lock, and the test would prove
    // nothing.
    locked.Wait();
    base.Trace("never written %d", 1); // would block if it took the lock
    // A check that carries on after failing, because leaving early would destroy a thread not yet
    // joined and end the program.
    EXPECT_FALSE(base.IsTraceOn());
    release.Set();
    holder.join();
}

unsigned WaitForEvent(void* pArgument)
{
    static_cast<Platform::CEvent*>(pArgument)->Wait();
    return 0;
}

TEST(ZeqBase, WaitForThreadEnd)
{
    CZeqBase::TThreadHandle none;
    EXPECT_FALSE(CZeqBase::WaitForThreadEnd(&none, CZeqBase::kInfinite));

    // Declared before the handle, so it is destroyed after it; the thread waits on this event
    // through a bare pointer.
    Platform::CEvent finish {Platform::EEventReset::Manual};
    CZeqBase::TThreadHandle handle = CZeqBase::BeginThread(WaitForEvent, &finish);
    ASSERT_TRUE(handle);
    // The event is not set yet, so the thread cannot have ended and the wait must time out and
    // keep the handle.
    EXPECT_FALSE(CZeqBase::WaitForThreadEnd(&handle, 1));
    EXPECT_TRUE(handle);
    finish.Set();
    EXPECT_TRUE(CZeqBase::WaitForThreadEnd(&handle, CZeqBase::kInfinite));
    EXPECT_FALSE(handle);
    // The handle is null after the successful wait, so even an endless time-out returns at once.
    EXPECT_FALSE(CZeqBase::WaitForThreadEnd(&handle, CZeqBase::kInfinite));
}

} // namespace
} // namespace Zeq::Ng
