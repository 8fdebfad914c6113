/*
 * Runs the viewer class with small shell scripts in place of real viewers. Each script reports its
 * process id through the file it is told to show, so a test knows when the viewer is ready and can
 * check afterwards that this very process is gone.
 */
#include "util/TraceViewer.h"

#include "platform/TestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace Zeq::Ng {
namespace {

class TraceViewerTest : public ::testing::Test
{
protected:
    // A viewer script that writes its process id into the file it is given
    // once it is ready.
    std::string MakeViewer(const std::string& sName, const std::string& sBody)
    {
        const std::string sPath = m_folder / sName;
        std::ofstream(sPath) << "#!/bin/sh\n" << sBody << "\n";
        chmod(sPath.c_str(), 0700);
        return sPath;
    }
    // Waits for the viewer to report; 0 when it never does.
    static pid_t WaitForPid(const std::string& sFile)
    {
        // Gives up after 2000 rounds of 5 ms, about 10 seconds.
        for (int i = 0; i < 2000; ++i) {
            pid_t pid = 0;
            if (std::ifstream(sFile) >> pid && pid > 0)
                return pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }
    // Signal 0 only tests for existence. A child that has ended but was not reaped still counts as
    // alive, so false proves the reaping too.
    static bool IsAlive(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

    Platform::CTestFolder m_folder;
    // TERM is ignored before the id is reported, and exec keeps both the id and the ignored signal
    // for sleep. The rename makes the id appear complete or not at all.
    const std::string m_sStubborn
        = MakeViewer("stubborn", "trap '' TERM\necho $$ > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"\nexec sleep 60");
};

TEST_F(TraceViewerTest, ViewerThatIgnoresTermIsKilledAfterTheTimeOut)
{
    // The first program cannot start, so Open has to fall back to the second.
    CTraceFileViewer viewer({"/nonexistent/tfv", m_sStubborn}, 50);
    EXPECT_FALSE(viewer.IsRunning());
    viewer.Open(m_folder / "first.trc");
    const pid_t pid = WaitForPid(m_folder / "first.trc");
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(viewer.IsRunning());
    // The running viewer keeps its file; nothing new starts.
    viewer.Open(m_folder / "second.trc");
    viewer.Close();
    EXPECT_FALSE(viewer.IsRunning());
    EXPECT_FALSE(IsAlive(pid));
}

TEST_F(TraceViewerTest, ViewerThatEndedCountsAsNotRunning)
{
    const std::string sQuick = MakeViewer("quick", "echo $$ > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"");
    CTraceFileViewer viewer({sQuick}, 50);
    viewer.Open(m_folder / "a.trc");
    ASSERT_NE(WaitForPid(m_folder / "a.trc"), 0);
    // The script reports its id shortly before it ends, so its end has to be waited for.
    for (int i = 0; i < 2000 && viewer.IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(viewer.IsRunning());
    // With no viewer left Close does nothing, and the object can open another file.
    viewer.Close();
    viewer.Open(m_folder / "b.trc");
    EXPECT_NE(WaitForPid(m_folder / "b.trc"), 0);

    CTraceFileViewer none({"/nonexistent/tfv"}, 50);
    none.Open(m_folder / "c.trc");
    EXPECT_FALSE(none.IsRunning());
}

TEST_F(TraceViewerTest, DestroyingTheObjectEndsItsViewer)
{
    // Declared outside the block, as it is needed after the destructor has run.
    pid_t pid = 0;
    {
        CTraceFileViewer viewer({m_sStubborn}, 50);
        viewer.Open(m_folder / "d.trc");
        pid = WaitForPid(m_folder / "d.trc");
        ASSERT_NE(pid, 0);
    }
    EXPECT_FALSE(IsAlive(pid));
}

} // namespace
} // namespace Zeq::Ng
